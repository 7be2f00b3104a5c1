#ifndef QX_CORE_HEAP_TEXT_H
#define QX_CORE_HEAP_TEXT_H

// Heap texts owned by plugin objects are malloc'd and released with free.

#include <stdlib.h>
#include <string.h>

// A NUL-terminated copy of the first uLen bytes of pszText; null when memory runs out.
inline char *QXCopyText(const char *pszText, size_t uLen)
{
    char *pszCopy = (char *)malloc(uLen + 1);
    if (!pszCopy)
        return nullptr;
    memcpy(pszCopy, pszText, uLen);
    pszCopy[uLen] = '\0';
    return pszCopy;
}

#endif
