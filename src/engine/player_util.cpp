/*
 * Looks up players by slot, user id or game event, and reads details such as name and address.
 * Searches walk the slots from 1 to QXMaxClients and take edicts from QXPlayerEdict, which leaves
 * out free ones. QXMaxClients gives 0 while the engine pointers are unset, so a search then finds
 * nobody.
 */
#include "engine/player_util.h"

#include <string.h>

#include "core/interfaces.h"
#include "edict.h"
#include "eiface.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "inetchannelinfo.h"
#include "tier1/convar.h"

edict_t *FindPlayerEdict(QXPlayerTest pfnTest, void *pContext)
{
    if (!g_pPlayerInfoManager)
        return nullptr;
    const int iMax = QXMaxClients();
    for (int i = 1; i <= iMax; i++)
    {
        edict_t *pEdict = QXPlayerEdict(i);
        if (!pEdict)
            continue;
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
        // The first slot that passes ends the search. pContext carries what the test compares
        // against, since a plain function pointer cannot capture.
        if (pInfo && pfnTest(pEdict, pInfo, pContext))
            return pEdict;
    }
    return nullptr;
}

int QXMaxClients()
{
    if (!g_pEngine || !gpGlobals)
        return 0;
    return gpGlobals->maxClients < QX_MAX_PLAYER_SLOTS ? gpGlobals->maxClients : QX_MAX_PLAYER_SLOTS;
}

edict_t *QXPlayerEdict(int iSlot)
{
    if (!g_pEngine || !gpGlobals || iSlot < 1 || iSlot > gpGlobals->maxClients)
        return nullptr;
    edict_t *pEdict = g_pEngine->PEntityOfEntIndex(iSlot);
    return pEdict && !pEdict->IsFree() ? pEdict : nullptr;
}

edict_t *QXFindPlayerByUserID(int iUserId)
{
    // g_pEngine needs no check inside the test: without it QXMaxClients is 0 and the test never
    // runs.
    return FindPlayerEdict([](edict_t *pEdict, IPlayerInfo *pInfo, void *pContext)
                           { return pInfo->IsPlayer() && g_pEngine->GetPlayerUserId(pEdict) == *(int *)pContext; },
                           &iUserId);
}

bool SplitAddressHost(const char *pszAddress, char *pszBuffer, size_t uSize)
{
    if (!pszAddress || !pszBuffer || uSize == 0)
        return false;
    const char *pszColon = strchr(pszAddress, ':');
    if (!pszColon)
        return false;
    size_t uLen = (size_t)(pszColon - pszAddress);
    // Equality is refused too, to leave room for the terminator: a 9-character host needs 10
    // bytes.
    if (uLen >= uSize)
        return false;
    memcpy(pszBuffer, pszAddress, uLen);
    pszBuffer[uLen] = '\0';
    return true;
}

bool GetPlayerIp(edict_t *pEdict, char *pszBuffer, size_t uSize)
{
    if (!g_pEngine || !pEdict)
        return false;
    INetChannelInfo *pChannel = g_pEngine->GetPlayerNetInfo(g_pEngine->IndexOfEdict(pEdict));
    if (!pChannel)
        return false;
    return SplitAddressHost(pChannel->GetAddress(), pszBuffer, uSize);
}

const char *ShortSteamId(const char *pszNetworkId)
{
    if (!pszNetworkId)
        return "";
    // Drops the six characters of "STEAM_", so "STEAM_0:1:23" becomes "0:1:23"; "BOT" is returned
    // whole. The result points into the argument and lives only as long.
    return strlen(pszNetworkId) > 6 ? pszNetworkId + 6 : pszNetworkId;
}

edict_t *QXEventPlayer(IGameEvent *pEvent)
{
    int iUserId = pEvent ? pEvent->GetInt("userid", 0) : 0;
    return iUserId > 0 ? QXFindPlayerByUserID(iUserId) : nullptr;
}

const char *QXPlayerName(edict_t *pEdict)
{
    if (!g_pEngine || !pEdict)
        return "";
    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pEdict), "name");
    return pszName ? pszName : "";
}

int QXPlayerSlot(edict_t *pEdict)
{
    if (!g_pEngine || !pEdict)
        return -1;
    // Zero-based, so edict index 1 gives 0, whereas QXPlayerEdict counts its slots from 1.
    return g_pEngine->IndexOfEdict(pEdict) - 1;
}

float QXNow()
{
    return gpGlobals ? gpGlobals->curtime : 0.0f;
}

bool QXTextChanged(IConVar *pVar, const char *pszOldValue)
{
    // The cast holds only if pVar really is a ConVar.
    const ConVar *pConVar = static_cast<const ConVar *>(pVar);
    return strcmp(pConVar->GetString(), pszOldValue ? pszOldValue : "") != 0;
}
