#ifndef QX_ENGINE_PLAYER_UTIL_H
#define QX_ENGINE_PLAYER_UTIL_H

// Small per-player lookups shared by the registry, the ban queue and the reports.

#include <stddef.h>

struct edict_t;
class IConVar;
class IPlayerInfo;

// The engine never gives a server more player slots than this; per-slot tables are this long.
const int QX_MAX_PLAYER_SLOTS = 64;

// Slots 1 to maxClients, capped at QX_MAX_PLAYER_SLOTS; 0 when the engine is not there.
int QXMaxClients();
// The edict of a player slot (1-based); null for an empty or free slot or without an engine.
edict_t *QXPlayerEdict(int iSlot);

// Calls fn(int iSlot, edict_t *) for every player slot whose edict is in use (bots, SourceTV and
// players still connecting included), in slot order.
template <typename Fn> void QXForEachPlayerSlot(Fn &&fn)
{
    const int iMax = QXMaxClients();
    for (int i = 1; i <= iMax; i++)
    {
        edict_t *pEdict = QXPlayerEdict(i);
        if (pEdict)
            fn(i, pEdict);
    }
}

// Edict in use, a real, connected player: not a bot (network id "B..."), not SourceTV.
bool IsConnectedHuman(edict_t *pEdict);
// Calls fn(edict_t *) for every connected human, in slot order.
template <typename Fn> void QXForEachConnectedHuman(Fn &&fn)
{
    const int iMax = QXMaxClients();
    for (int i = 1; i <= iMax; i++)
    {
        edict_t *pEdict = QXPlayerEdict(i);
        if (pEdict && IsConnectedHuman(pEdict))
            fn(pEdict);
    }
}

// The first player slot whose user id matches, bots and SourceTV included.
edict_t *QXFindPlayerByUserID(int iUserId);

// The first in-use player edict (slots 1 to maxClients) whose player info the test accepts;
// null when none does or the engine is not there.
typedef bool (*QXPlayerTest)(edict_t *pEdict, IPlayerInfo *pInfo, void *pContext);
edict_t *FindPlayerEdict(QXPlayerTest pfnTest, void *pContext);

// The host part (before the first ':') of the player's network address. False when the player
// has no channel, the address has no ':' or the host does not fit the buffer.
bool GetPlayerIp(edict_t *pEdict, char *pszBuffer, size_t uSize);

// Host part of "host:port" into the buffer; the engine-independent half of GetPlayerIp.
bool SplitAddressHost(const char *pszAddress, char *pszBuffer, size_t uSize);

// The player's own "name" setting as the engine holds it; "" when unknown or without an engine.
const char *QXPlayerName(edict_t *pEdict);
// The 0-based client slot of the player's edict (entity index - 1); -1 without an engine or edict.
int QXPlayerSlot(edict_t *pEdict);
// The game's clock (curtime); 0 before the engine is there.
float QXNow();

// The network id without its "STEAM_" prefix when it is longer than six characters.
const char *ShortSteamId(const char *pszNetworkId);

class IGameEvent;
// The player a game event's "userid" names: a player in use whose userid it is; null when the
// event names none (no userid, or one not above 0) or that player is not in the server.
edict_t *QXEventPlayer(IGameEvent *pEvent);

// A change callback's question: does the variable's text now differ from the old one (a null
// old text counts as "")?
bool QXTextChanged(IConVar *pVar, const char *pszOldValue);

#endif
