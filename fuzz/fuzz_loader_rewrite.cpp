// Feeds arbitrary loader-file lines to the updater's line rewrite: whatever the line, what it
// hands back fits the buffer and is terminated, a line it leaves alone comes back unchanged,
// a rewritten line differs only in the module's version digits, and rewriting that again with
// the same digits changes nothing.
//
// Input: the version digits (up to the first newline, mapped to what the updater produces),
// then the line; the last byte chooses a small output size as well.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "web/update_answer.h"

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// Writes into a buffer of exactly uSize bytes, filled first so an unterminated result shows.
bool Rewrite(const char *pszLine, const char *pszDigits, size_t uSize, std::string *pOut)
{
    std::vector<char> out(uSize, 'X');
    bool bChanged = QXRewriteLoaderLine(pszLine, pszDigits, out.data(), uSize);
    size_t uLen = strnlen(out.data(), uSize);
    Check(uLen < uSize);
    pOut->assign(out.data(), uLen);
    return bChanged;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const char *pText = (const char *)data;
    const char *pNewline = (const char *)memchr(pText, '\n', size);
    size_t uDigits = pNewline ? (size_t)(pNewline - pText) : 0;
    if (uDigits >= QX_UPDATE_VERSION_SIZE)
        uDigits = QX_UPDATE_VERSION_SIZE - 1;
    // Version digits are lower-case letters, digits, '-' and '_' (QXVersionDigits); hex
    // letters keep the module's own name out of them.
    static const char s_Alphabet[] = "0123456789abcdef-_";
    std::string digits;
    for (size_t i = 0; i < uDigits; i++)
        digits += s_Alphabet[(unsigned char)pText[i] % (sizeof(s_Alphabet) - 1)];
    size_t uStart = pNewline ? (size_t)(pNewline - pText) + 1 : 0;
    std::string line(pText + uStart, size - uStart);
    line = line.c_str();

    // The updater reads lines of under 1024 bytes into a buffer of 1100; a small buffer as well.
    std::string out;
    bool bChanged = Rewrite(line.c_str(), digits.c_str(), 1100, &out);
    if (!bChanged)
    {
        Check(line.size() >= 1100 || out == line);
    }
    else
    {
        // Some "qorvex" ends the unchanged head, the new digits follow, and the tail is the
        // old one from a closing quote on; the old digits held no quote.
        bool bFound = false;
        for (size_t h = line.find("qorvex"); h != std::string::npos && !bFound; h = line.find("qorvex", h + 1))
        {
            size_t uHead = h + 6;
            if (uHead + digits.size() > out.size())
                continue;
            size_t uTail = out.size() - uHead - digits.size();
            if (uTail > line.size() || line.size() - uTail < uHead)
                continue;
            size_t uClose = line.size() - uTail;
            bFound = out.compare(0, uHead, line, 0, uHead) == 0 && out.compare(uHead, digits.size(), digits) == 0 &&
                     out.compare(uHead + digits.size(), uTail, line, uClose, uTail) == 0 && line[uClose] == '"' &&
                     line.find('"', uHead) == uClose;
        }
        Check(bFound);
        std::string again;
        Check(Rewrite(out.c_str(), digits.c_str(), 1100, &again));
        Check(again == out);
    }
    size_t uSmall = 1 + data[size - 1] % 64;
    std::string small;
    if (Rewrite(line.c_str(), digits.c_str(), uSmall, &small))
        Check(small == out);
    else
        Check(small.empty() || small == line);
    return 0;
}
