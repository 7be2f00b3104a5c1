/*
 * Sorts the text body of an answer into offline, refused, accepted or invalid and decodes its
 * base64 parts. QXParseAuthAnswer tests in a fixed order: an HTML page first, then the "1," prefix
 * of a refusal, and only then the comma-separated lines that QXSplitPieces cuts out. The result
 * starts as invalid, so an early return leaves it so.
 */
#include "web/auth_answer.h"

#include <ctype.h>
#include <string.h>

#include "web/base64.h"

bool QXContainsHtml(const char *pszBody, size_t uLen)
{
    static const char s_szTag[] = "<html";
    const size_t uTag = sizeof(s_szTag) - 1;
    for (size_t i = 0; i + uTag <= uLen; i++)
    {
        size_t j = 0;
        while (j < uTag && tolower((unsigned char)pszBody[i + j]) == s_szTag[j])
            j++;
        if (j == uTag)
            return true;
    }
    return false;
}

// Returns the count of all non-empty pieces, even beyond iMax, though only iMax are stored; the
// caller spots too many that way. "a,,b" gives 2.
int QXSplitPieces(const char *pszBody, size_t uLen, const char **ppStart, size_t *pLen, int iMax)
{
    int iCount = 0;
    size_t i = 0;
    while (i < uLen)
    {
        size_t uStart = i;
        while (i < uLen && pszBody[i] != ',')
            i++;
        if (i > uStart)
        {
            if (iCount < iMax)
            {
                ppStart[iCount] = pszBody + uStart;
                pLen[iCount] = i - uStart;
            }
            iCount++;
        }
        i++;
    }
    return iCount;
}

void QXParseAuthAnswer(const char *pszBody, size_t uLen, QXAuthAnswer *pAnswer)
{
    pAnswer->eKind = QX_AUTH_INVALID;
    pAnswer->bHasReason = false;
    pAnswer->szReason[0] = '\0';
    pAnswer->iLines = 0;
    pAnswer->iTooLong = 0;
    // The body is text: whatever follows an embedded NUL is not part of it.
    uLen = strnlen(pszBody, uLen);

    if (QXContainsHtml(pszBody, uLen))
    {
        pAnswer->eKind = QX_AUTH_OFFLINE;
        return;
    }
    if (uLen >= 2 && pszBody[0] == '1' && pszBody[1] == ',')
    {
        pAnswer->eKind = QX_AUTH_REFUSED;
        // The reason needs a closing comma: "1,QUJD," decodes the four characters between, while
        // "1,QUJD" is refused without a reason.
        const char *pszComma = uLen > 3 ? (const char *)memchr(pszBody + 2, ',', uLen - 2) : nullptr;
        if (pszComma && (size_t)(pszComma - pszBody - 2) < QX_AUTH_MAX_PIECE)
        {
            pAnswer->bHasReason = QXBase64Decode(pszBody + 2, (size_t)(pszComma - pszBody - 2),
                                                 (unsigned char *)pAnswer->szReason, sizeof(pAnswer->szReason)) >= 0;
        }
        return;
    }
    const char *pStart[QX_AUTH_MAX_LINES];
    size_t uPieceLen[QX_AUTH_MAX_LINES];
    int iPieces = QXSplitPieces(pszBody, uLen, pStart, uPieceLen, QX_AUTH_MAX_LINES);
    if (iPieces < 1 || iPieces > QX_AUTH_MAX_LINES || (uLen == 1 && pszBody[0] == '0'))
        return;
    pAnswer->eKind = QX_AUTH_ACCEPTED;
    for (int i = 0; i < iPieces; i++)
    {
        char *pszLine = pAnswer->szLines[pAnswer->iLines];
        if (uPieceLen[i] >= QX_AUTH_MAX_PIECE ||
            QXBase64Decode(pStart[i], uPieceLen[i], (unsigned char *)pszLine, QX_AUTH_LINE_SIZE) < 0)
        {
            // Counts pieces that fail to decode as well as long ones. iLines stays put, so the
            // next piece reuses this slot.
            pAnswer->iTooLong++;
            continue;
        }
        pAnswer->iLines++;
    }
}
