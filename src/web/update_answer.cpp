/*
 * Turns text and bytes fetched for an update into checked values, and builds the file names,
 * loader lines and URL text that go with it. An answer body is split into pieces; its manifest and
 * signature are only decoded here, and the manifest bytes then need their own parse. Nothing here
 * verifies a signature or compares a digest, so a successful parse says the form is right, not
 * that the content is genuine. The functions keep no state between calls and write only to buffers
 * the caller supplies.
 */
#include "web/update_answer.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "web/auth_answer.h"
#include "web/base64.h"
#include "web/http_transfer.h"

namespace
{
// The piece must be shorter than the buffer, since the terminator takes one byte: 32 characters do
// not fit in 32. A piece that is too long leaves an empty string, never a cut one. The buffer must
// hold at least one byte.
bool CopyPiece(const char *pStart, size_t uLen, char *pszOut, size_t uSize)
{
    if (uLen >= uSize)
    {
        pszOut[0] = '\0';
        return false;
    }
    memcpy(pszOut, pStart, uLen);
    pszOut[uLen] = '\0';
    return true;
}

// An empty run counts as hex, so callers check the length as well.
bool IsHex(const char *pszText, size_t uLen)
{
    for (size_t i = 0; i < uLen; i++)
        if (!isxdigit((unsigned char)pszText[i]))
            return false;
    return true;
}
} // namespace

// The result is cleared first, so whichever way the parse ends, fields it did not reach are zero
// and their flags false. The order of the tests matters: a web page or the single letter N is
// recognised before the body is split into pieces.
void QXParseUpdateAnswer(const char *pszBody, size_t uLen, QXUpdateAnswer *pAnswer)
{
    memset(pAnswer, 0, sizeof(*pAnswer));
    if (!pszBody)
    {
        pAnswer->eKind = QX_UPDATE_NO_BODY;
        return;
    }
    uLen = strnlen(pszBody, uLen);
    if (QXContainsHtml(pszBody, uLen))
    {
        pAnswer->eKind = QX_UPDATE_PAGE_GONE;
        return;
    }
    if (uLen == 1 && pszBody[0] == 'N')
    {
        pAnswer->eKind = QX_UPDATE_CURRENT;
        return;
    }
    const char *pStart[6];
    size_t uPiece[6];
    int iPieces = QXSplitPieces(pszBody, uLen, pStart, uPiece, 6);
    if (iPieces < 4)
    {
        pAnswer->eKind = QX_UPDATE_INVALID;
        return;
    }
    if (uPiece[0] != 1 || pStart[0][0] != '1')
    {
        pAnswer->eKind = QX_UPDATE_ODD;
        return;
    }
    // From here the kind stays an offer even if a field is refused; each flag speaks for its own
    // field. A version that fits but has a forbidden character remains in szVersion, so the flag
    // must be tested, not the text.
    pAnswer->eKind = QX_UPDATE_OFFER;
    pAnswer->bIdFits = CopyPiece(pStart[1], uPiece[1], pAnswer->szId, sizeof(pAnswer->szId));
    pAnswer->bVersionSafe = CopyPiece(pStart[2], uPiece[2], pAnswer->szVersion, sizeof(pAnswer->szVersion)) &&
                            QXIsSafeVersion(pAnswer->szVersion);
    pAnswer->bMD5Valid = uPiece[3] == 32 && IsHex(pStart[3], 32) &&
                         CopyPiece(pStart[3], uPiece[3], pAnswer->szMD5, sizeof(pAnswer->szMD5));
    // An answer of the older form, with a signature over the module and no manifest, has only
    // five pieces: it carries nothing the decision could rest on.
    if (iPieces < 6)
        return;
    // Base64 turns every 3 bytes into 4 characters, so this is an upper bound on the text of a
    // manifest that fits: for a limit of 100 bytes it would be (33 + 1) * 4 = 136. Longer text is
    // not decoded, and bHasManifest stays false.
    if (uPiece[4] <= (QX_UPDATE_MANIFEST_SIZE / 3 + 1) * 4)
    {
        unsigned char decoded[QX_UPDATE_MANIFEST_SIZE + 1];
        int iLen = QXBase64Decode(pStart[4], uPiece[4], decoded, sizeof(decoded));
        if (iLen > 0 && (size_t)iLen <= QX_UPDATE_MANIFEST_SIZE)
        {
            memcpy(pAnswer->manifest, decoded, (size_t)iLen);
            pAnswer->uManifestLen = (size_t)iLen;
            pAnswer->bHasManifest = true;
        }
    }
    if (uPiece[5] < 128)
    {
        unsigned char decoded[QX_ED25519_SIGNATURE_SIZE + 8];
        int iLen = QXBase64Decode(pStart[5], uPiece[5], decoded, sizeof(decoded));
        // Only the exact length counts; a shorter or longer result leaves bHasSignature false.
        if (iLen == QX_ED25519_SIGNATURE_SIZE)
        {
            memcpy(pAnswer->signature, decoded, QX_ED25519_SIGNATURE_SIZE);
            pAnswer->bHasSignature = true;
        }
    }
}

// Accepts the header line followed by exactly one line for each of version, arch, size and sha256,
// in any order. An unknown key, a repeated key or an empty line fails the whole manifest. After a
// failure the output may be partly filled and must not be used.
bool QXParseUpdateManifest(const unsigned char *pData, size_t uLen, QXUpdateManifest *pManifest)
{
    memset(pManifest, 0, sizeof(*pManifest));
    static const char s_szHeader[] = "qorvex-update-manifest 1\n";
    const size_t uHeader = sizeof(s_szHeader) - 1;
    // The newline demanded as the last byte is what lets the loop use the memchr result for the
    // line end without a null test.
    if (!pData || uLen < uHeader || memcmp(pData, s_szHeader, uHeader) != 0 || pData[uLen - 1] != '\n')
        return false;
    const char *p = (const char *)pData + uHeader;
    const char *pEnd = (const char *)pData + uLen;
    bool bVersion = false, bArch = false, bSize = false, bDigest = false;
    while (p < pEnd)
    {
        const char *pLineEnd = (const char *)memchr(p, '\n', (size_t)(pEnd - p));
        const char *pSpace = (const char *)memchr(p, ' ', (size_t)(pLineEnd - p));
        if (!pSpace)
            return false;
        size_t uKey = (size_t)(pSpace - p);
        const char *pValue = pSpace + 1;
        size_t uValue = (size_t)(pLineEnd - pValue);
        // The text fields are later compared as C strings, which stop at a zero byte: "i386", a
        // zero byte and more text would otherwise pass as "i386".
        if (memchr(pValue, '\0', uValue))
            return false;
        if (uKey == 7 && memcmp(p, "version", 7) == 0 && !bVersion)
        {
            bVersion = CopyPiece(pValue, uValue, pManifest->szVersion, sizeof(pManifest->szVersion)) &&
                       QXIsSafeVersion(pManifest->szVersion);
            if (!bVersion)
                return false;
        }
        else if (uKey == 4 && memcmp(p, "arch", 4) == 0 && !bArch)
        {
            bArch = CopyPiece(pValue, uValue, pManifest->szArch, sizeof(pManifest->szArch)) &&
                    (strcmp(pManifest->szArch, "i386") == 0 || strcmp(pManifest->szArch, "x86_64") == 0);
            if (!bArch)
                return false;
        }
        else if (uKey == 4 && memcmp(p, "size", 4) == 0 && !bSize)
        {
            // Ten digits at most cannot overflow the sum, and refusing a leading zero also refuses
            // a size of 0. The cap below is inclusive: 67108864 passes, 67108865 does not.
            if (uValue < 1 || uValue > 10 || pValue[0] == '0')
                return false;
            unsigned long long ullSize = 0;
            for (size_t i = 0; i < uValue; i++)
            {
                if (!isdigit((unsigned char)pValue[i]))
                    return false;
                ullSize = ullSize * 10 + (unsigned)(pValue[i] - '0');
            }
            if (ullSize > QX_HTTP_FILE_CAP)
                return false;
            pManifest->ullSize = ullSize;
            bSize = true;
        }
        else if (uKey == 6 && memcmp(p, "sha256", 6) == 0 && !bDigest)
        {
            if (uValue != QX_SHA256_SIZE * 2 || !IsHex(pValue, uValue))
                return false;
            for (size_t i = 0; i < QX_SHA256_SIZE; i++)
            {
                char byte[3] = {pValue[i * 2], pValue[i * 2 + 1], 0};
                pManifest->sha256[i] = (unsigned char)strtoul(byte, nullptr, 16);
            }
            bDigest = true;
        }
        else
        {
            return false;
        }
        p = pLineEnd + 1;
    }
    return bVersion && bArch && bSize && bDigest;
}

bool QXIsSafeVersion(const char *pszVersion)
{
    size_t uLen = strlen(pszVersion);
    if (uLen < 1 || uLen > 31)
        return false;
    for (size_t i = 0; i < uLen; i++)
    {
        char c = pszVersion[i];
        if (!isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

// Compares part by part as numbers, so "1.10" is newer than "1.9". A missing part counts as 0,
// which makes "1.2" equal to "1.2.0", and "1.2b" equals "1.2" because the letter is skipped.
int QXCompareVersions(const char *pszA, const char *pszB)
{
    while (*pszA || *pszB)
    {
        // Each part's leading digits are its number; anything else in a part counts nothing.
        unsigned long long a = 0, b = 0;
        // Once the value reaches 100000000000 further digits are consumed but ignored, which
        // prevents overflow; numbers that share their first 12 digits, with no leading zeros,
        // therefore compare equal.
        for (; isdigit((unsigned char)*pszA); pszA++)
            a = a < 100000000000ull ? a * 10 + (unsigned)(*pszA - '0') : a;
        for (; isdigit((unsigned char)*pszB); pszB++)
            b = b < 100000000000ull ? b * 10 + (unsigned)(*pszB - '0') : b;
        if (a != b)
            return a < b ? -1 : 1;
        while (*pszA && *pszA != '.')
            pszA++;
        while (*pszB && *pszB != '.')
            pszB++;
        if (*pszA == '.')
            pszA++;
        if (*pszB == '.')
            pszB++;
    }
    return 0;
}

// Replaces everything between the last "qorvex" in the file value and the closing quote, an
// extension included. With digits "13", a value of "addons/qorvex/bin/qorvex12" becomes
// "addons/qorvex/bin/qorvex13". On false the output is the unchanged line, or empty if that does
// not fit; with a size of 0 nothing is written. The buffers must not overlap.
bool QXRewriteLoaderLine(const char *pszLine, const char *pszDigits, char *pszOut, size_t uSize)
{
    size_t uLineLen = strlen(pszLine);
    const char *pszKey = strstr(pszLine, "\"file\"");
    // The quoted key is six characters long; testing the one after it keeps the search from
    // starting beyond the terminator.
    const char *pszOpen = pszKey && pszKey[6] ? strchr(pszKey + 7, '"') : nullptr;
    const char *pszClose = pszOpen ? strchr(pszOpen + 1, '"') : nullptr;
    // The last "qorvex" inside the value: a directory of that name may come before it.
    const char *pszName = nullptr;
    for (const char *p = pszOpen ? strstr(pszOpen + 1, "qorvex") : nullptr; p && pszClose && p + 6 <= pszClose;
         p = strstr(p + 1, "qorvex"))
        pszName = p;
    if (uSize == 0)
        return false;
    if (!pszName || !pszName[6])
    {
        // A line that does not fit is written as nothing rather than left to what the buffer held.
        if (uLineLen >= uSize)
            pszOut[0] = '\0';
        else
            memcpy(pszOut, pszLine, uLineLen + 1);
        return false;
    }
    size_t uHead = (size_t)(pszName + 6 - pszLine);
    size_t uDigits = strlen(pszDigits);
    size_t uTail = strlen(pszClose);
    if (uHead + uDigits + uTail >= uSize)
    {
        if (uLineLen < uSize)
            memcpy(pszOut, pszLine, uLineLen + 1);
        else
            pszOut[0] = '\0';
        return false;
    }
    memcpy(pszOut, pszLine, uHead);
    memcpy(pszOut + uHead, pszDigits, uDigits);
    memcpy(pszOut + uHead + uDigits, pszClose, uTail + 1);
    return true;
}

// Nine is the length of "qorvex.so", so prefix and suffix cannot overlap; the upper limit leaves
// up to 11 characters between them.
bool QXIsOldModuleName(const char *pszName)
{
    size_t uLen = strlen(pszName);
    return uLen >= 9 && uLen <= 20 && !strstr(pszName, "..") && !strchr(pszName, '/') && !strchr(pszName, '\\') &&
           strncmp(pszName, "qorvex", 6) == 0 && strcmp(pszName + uLen - 3, ".so") == 0;
}

// Strips the tail when present: "/srv/addons/qorvex/bin/linux64/" gives "/srv/addons/", and any
// other path is copied as it is. A path that is only the tail gives an empty string.
bool QXLoaderDirectory(const char *pszModuleDir, char *pszOut, size_t uSize)
{
    static const char s_szTail[] = "qorvex/bin/linux64/";
    const size_t uTail = sizeof(s_szTail) - 1;
    size_t uLen = strlen(pszModuleDir);
    // The tail must be whole directories: "myqorvex/bin/linux64/" is not the layout.
    if (uLen >= uTail && strcmp(pszModuleDir + uLen - uTail, s_szTail) == 0 &&
        (uLen == uTail || pszModuleDir[uLen - uTail - 1] == '/'))
        uLen -= uTail;
    if (uLen >= uSize)
        return false;
    memcpy(pszOut, pszModuleDir, uLen);
    pszOut[uLen] = '\0';
    return true;
}

// At least one character must stand between prefix and ending: "qorvex12.so.part" passes,
// "qorvex.so.part" does not.
bool QXIsPartialDownloadName(const char *pszName)
{
    static const char s_szEnd[] = ".so.part";
    const size_t uEnd = sizeof(s_szEnd) - 1;
    size_t uLen = strlen(pszName);
    if (uLen <= 6 + uEnd || strncmp(pszName, "qorvex", 6) != 0 || strcmp(pszName + uLen - uEnd, s_szEnd) != 0)
        return false;
    // Between the two: version digits, which only ever hold these characters.
    for (size_t i = 6; i < uLen - uEnd; i++)
        if (!isalnum((unsigned char)pszName[i]) && pszName[i] != '_' && pszName[i] != '-')
            return false;
    return true;
}

// Writes "a b" as "a%20b", which needs 6 bytes with the terminator. On false the output may hold
// an unterminated beginning and must not be read.
bool QXUrlEncode(const char *pszIn, char *pszOut, size_t uSize)
{
    static const char s_Hex[] = "0123456789ABCDEF";
    size_t uOut = 0;
    // Bytes are read as unsigned so that those above 127 give a valid table index: 0xC3 becomes
    // %C3.
    for (const unsigned char *p = (const unsigned char *)pszIn; *p; p++)
    {
        bool bPlain = isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '~';
        size_t uNeed = bPlain ? 1 : 3;
        if (uOut + uNeed >= uSize)
            return false;
        if (bPlain)
        {
            pszOut[uOut++] = (char)*p;
        }
        else
        {
            pszOut[uOut++] = '%';
            pszOut[uOut++] = s_Hex[*p >> 4];
            pszOut[uOut++] = s_Hex[*p & 15];
        }
    }
    if (uSize == 0)
        return false;
    pszOut[uOut] = '\0';
    return true;
}

// Every check precedes the first write, so a refused text leaves the key as it was.
bool QXParseHexKey(const char *pszHex, unsigned char key[QX_ED25519_KEY_SIZE])
{
    if (!pszHex || strlen(pszHex) != QX_ED25519_KEY_SIZE * 2 || !IsHex(pszHex, QX_ED25519_KEY_SIZE * 2))
        return false;
    for (int i = 0; i < QX_ED25519_KEY_SIZE; i++)
    {
        char byte[3] = {pszHex[i * 2], pszHex[i * 2 + 1], 0};
        key[i] = (unsigned char)strtoul(byte, nullptr, 16);
    }
    return true;
}
