// Feeds arbitrary pairs of names to the name rules' stripping and similarity: the stripped name
// fits its buffer, holds no blank and is a part of the name; similarity is reflexive, needs
// lengths within one byte, and is symmetric between names long enough to allow a difference.
//
// Input: two names separated by a zero byte (the second may be missing).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "players/name_guard.h"

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

bool IsSubsequence(const std::string &part, const char *pszWhole)
{
    size_t i = 0;
    for (const char *p = pszWhole; *p && i < part.size(); p++)
        if (*p == part[i])
            i++;
    return i == part.size();
}

std::string Strip(const char *pszName, size_t uSize)
{
    std::vector<char> out(uSize + 1, 'X');
    StripName(pszName, out.data(), uSize);
    if (uSize == 0)
    {
        Check(out[0] == 'X');
        return std::string();
    }
    size_t uLen = strnlen(out.data(), uSize);
    Check(uLen < uSize);
    std::string stripped(out.data(), uLen);
    Check(stripped.find(' ') == std::string::npos);
    Check(stripped.size() <= strlen(pszName));
    Check(IsSubsequence(stripped, pszName));
    return stripped;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1024)
        return 0;
    std::string input((const char *)data, size);
    std::string a = input.c_str();
    std::string b = a.size() < input.size() ? input.substr(a.size() + 1).c_str() : a;

    // The plugin strips into 128 bytes; every smaller buffer gives a cut of the same result.
    std::string sa = Strip(a.c_str(), 128), sb = Strip(b.c_str(), 128);
    for (size_t uSize = 0; uSize < 8 && uSize < sa.size() + 2; uSize++)
    {
        std::string cut = Strip(a.c_str(), uSize);
        Check(sa.compare(0, cut.size(), cut) == 0);
    }
    // Without the two-byte blanks' lead byte a stripped name is stripped already.
    if (sa.find('\xC2') == std::string::npos)
        Check(Strip(sa.c_str(), 128) == sa);

    Check(AreNamesSimilar(sa.c_str(), sa.c_str()));
    bool bSimilar = AreNamesSimilar(sa.c_str(), sb.c_str());
    size_t uLonger = sa.size() > sb.size() ? sa.size() : sb.size();
    size_t uShorter = sa.size() + sb.size() - uLonger;
    if (uLonger - uShorter > 1)
        Check(!bSimilar);
    if (uLonger <= 5)
        Check(bSimilar == (sa == sb));
    if (uShorter > 5)
        Check(bSimilar == AreNamesSimilar(sb.c_str(), sa.c_str()));
    if (bSimilar && uShorter > 5)
    {
        // At most one byte apart.
        size_t uDiffs = uLonger - uShorter;
        for (size_t i = 0; i < uShorter; i++)
            uDiffs += sa[i] != sb[i];
        Check(uDiffs <= 1);
    }

    // A name with a control byte or '%' is refused before anything else looks at it.
    bool bHostile = a.empty() || a[0] == '&' || a.find('%') != std::string::npos;
    for (unsigned char c : a)
        bHostile = bHostile || c < 0x20;
    Check(IsIllegalName(a.c_str()) == bHostile);
    return 0;
}
