#include "engine/server_command.h"

#include <stdarg.h>
#include <string.h>

#include "tier1/strtools.h"

namespace
{
// Kicks and the ban lists (the kick and ban queue, SourceBans' forwarding), the level and the match
// configuration (restart, live on three), SourceTV demos and the switches' reset.
const char *const s_IssuedCommands[] = {
    "kickid", "banid",       "writeid",        "addip",     "writeip",       "sm_addban",      "sm_banip",
    "exec",   "changelevel", "mp_restartgame", "tv_record", "tv_stoprecord", "sv_showimpacts",
};
} // namespace

bool QXIsIssuedCommandName(const char *pszName)
{
    for (const char *pszIssued : s_IssuedCommands)
    {
        if (V_stricmp(pszName, pszIssued) == 0)
            return true;
    }
    return false;
}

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
