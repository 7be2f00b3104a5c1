#include "engine/server_command.h"

#include <stdarg.h>
#include <string.h>

#include "tier1/strtools.h"

void QXFormatServerCommand(char *pszLine, size_t uSize, const char *pszFormat, ...)
{
    if (!pszLine || uSize < 2)
    {
        if (pszLine && uSize)
            pszLine[0] = '\0';
        return;
    }
    // Room for the text, then the newline and the terminator.
    va_list args;
    va_start(args, pszFormat);
    V_vsnprintf(pszLine, (int)(uSize - 1), pszFormat, args);
    va_end(args);
    size_t uLen = strlen(pszLine);
    pszLine[uLen] = '\n';
    pszLine[uLen + 1] = '\0';
}
