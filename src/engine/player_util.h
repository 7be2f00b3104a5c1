#ifndef QX_ENGINE_PLAYER_UTIL_H
#define QX_ENGINE_PLAYER_UTIL_H

// Small per-player lookups shared by the registry, the ban queue and the reports.

#include <stddef.h>

struct edict_t;
class IPlayerInfo;

// The first in-use player edict (slots 1 to maxClients) whose player info the test accepts;
// null when none does or the engine is not there.
typedef bool (*QXPlayerTest)(edict_t *pEdict, IPlayerInfo *pInfo, void *pContext);
edict_t *FindPlayerEdict(QXPlayerTest pfnTest, void *pContext);

// The host part (before the first ':') of the player's network address. False when the player
// has no channel, the address has no ':' or the host does not fit the buffer.
bool GetPlayerIp(edict_t *pEdict, char *pszBuffer, size_t uSize);

// Host part of "host:port" into the buffer; the engine-independent half of GetPlayerIp.
bool SplitAddressHost(const char *pszAddress, char *pszBuffer, size_t uSize);

// The network id without its "STEAM_" prefix when it is longer than six characters.
const char *ShortSteamId(const char *pszNetworkId);

#endif
