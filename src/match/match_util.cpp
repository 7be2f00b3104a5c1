/*
 * Gates match commands on the plugin's state, finds the SourceTV client and quotes text for a
 * server command line. The functions are independent of each other and keep nothing between calls.
 */
#include "match/match_util.h"

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "game/server/iplayerinfo.h"
#include "tier0/dbg.h"

bool QXMatchCommandAllowed(const QXServerState &state)
{
    if (!state.bActive)
    {
        Msg("[Qorvex] Plugin must be active to run this command! (qx_active)\n");
        return false;
    }
    if (!IsWarMode())
    {
        Msg("[Qorvex] qx_warmode must be enabled to use this function\n");
        return false;
    }
    return true;
}

edict_t *QXFindSourceTV()
{
    return FindPlayerEdict([](edict_t *, IPlayerInfo *pInfo, void *) { return pInfo->IsHLTV(); }, nullptr);
}

void QXQuoteArgument(char *pszOut, size_t uSize, const char *pszText)
{
    if (uSize < 3)
    {
        if (uSize)
            pszOut[0] = '\0';
        return;
    }
    size_t uLen = 0;
    pszOut[uLen++] = '"';
    // Two bytes stay reserved for the closing quote and the terminator: with uSize 6, "abcdef"
    // keeps abc, which fills the buffer exactly. Null text gives an empty pair of quotes.
    for (const char *p = pszText ? pszText : ""; *p && uLen + 2 < uSize; p++)
    {
        if (*p == '"' || *p == ';' || *p == '\n' || *p == '\r')
            continue;
        pszOut[uLen++] = *p;
    }
    pszOut[uLen++] = '"';
    pszOut[uLen] = '\0';
}
