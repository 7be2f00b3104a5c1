#include "engine/player_util.h"

#include <string.h>

#include "core/interfaces.h"
#include "eiface.h"
#include "inetchannelinfo.h"

bool SplitAddressHost(const char *pszAddress, char *pszBuffer, size_t uSize)
{
    if (!pszAddress || !pszBuffer || uSize == 0)
        return false;
    const char *pszColon = strchr(pszAddress, ':');
    if (!pszColon)
        return false;
    size_t uLen = (size_t)(pszColon - pszAddress);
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
    return strlen(pszNetworkId) > 6 ? pszNetworkId + 6 : pszNetworkId;
}
