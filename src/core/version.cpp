/*
 * Reduces a version string to its lower-case characters without dots, in a buffer the caller
 * provides.
 */
#include "core/version.h"

#include <ctype.h>

bool QXVersionDigits(const char *pszVersion, char *pszOut, size_t uSize)
{
    if (!pszVersion || !pszOut || uSize == 0)
        return false;
    size_t uOut = 0;
    for (const char *p = pszVersion; *p; p++)
    {
        if (*p == '.')
            continue;
        // Keeps one byte for the NUL: "473" needs a uSize of 4. After a false return pszOut may be
        // unterminated, so check the result first.
        if (uOut + 1 >= uSize)
            return false;
        pszOut[uOut++] = (char)tolower((unsigned char)*p);
    }
    pszOut[uOut] = '\0';
    return uOut > 0;
}
