#include "protections/entity_filter.h"

#include <stdlib.h>
#include <string.h>

// memmem is a GNU extension of <string.h>.

namespace
{
const char s_ModelKey[] = "\"model\"";
const size_t s_ModelKeyLen = sizeof(s_ModelKey) - 1;

// The first occurrence of the key in [pBegin, pEnd), or null. Bounded by the block so that a
// lump of blocks without a model key is not searched to its end once per block.
const char *FindKey(const char *pBegin, const char *pEnd)
{
    return (const char *)memmem(pBegin, (size_t)(pEnd - pBegin), s_ModelKey, s_ModelKeyLen);
}
} // namespace

char *QXFilterEntityText(const char *pszInput, QXRemoveModelFn fnRemove, void *pContext)
{
    if (!pszInput || !pszInput[0])
        return nullptr;
    size_t uLen = strlen(pszInput);
    char *pszOut = (char *)malloc(uLen + 1);
    if (!pszOut)
        return nullptr;

    const char *pEnd = pszInput + uLen;
    const char *p = pszInput;
    size_t uOut = 0;
    while (p < pEnd)
    {
        const char *c = p;
        const char *pOpen = (const char *)memchr(p, '{', (size_t)(pEnd - p));
        if (!pOpen)
        {
            memcpy(pszOut + uOut, c, (size_t)(pEnd - c));
            uOut += (size_t)(pEnd - c);
            break;
        }
        if (pOpen + 1 == pEnd)
            break;
        const char *pClose = (const char *)memchr(pOpen + 1, '}', (size_t)(pEnd - pOpen - 1));
        if (!pClose)
        {
            memcpy(pszOut + uOut, c, (size_t)(pEnd - c));
            uOut += (size_t)(pEnd - c);
            break;
        }

        bool bRemove = false;
        const char *pKey = FindKey(pOpen + 1, pClose);
        if (pKey)
        {
            const char *pAfter = pKey + s_ModelKeyLen;
            const char *pFirst = (const char *)memchr(pAfter, '"', (size_t)(pClose - pAfter));
            const char *pSecond =
                pFirst ? (const char *)memchr(pFirst + 1, '"', (size_t)(pClose - pFirst - 1)) : nullptr;
            if (pSecond)
                bRemove = fnRemove(pContext, pFirst + 1, (size_t)(pSecond - pFirst - 1));
        }
        if (!bRemove)
        {
            memcpy(pszOut + uOut, c, (size_t)(pClose + 1 - c));
            uOut += (size_t)(pClose + 1 - c);
        }
        p = pClose + 1;
    }
    pszOut[uOut] = '\0';

    char *pszShrunk = (char *)realloc(pszOut, uOut + 1);
    return pszShrunk ? pszShrunk : pszOut;
}
