#ifndef QX_PLAYERS_NAME_GUARD_H
#define QX_PLAYERS_NAME_GUARD_H

// Rules on player names and identity: names that break chat, logs or commands are refused,
// imitations of a present player's name are optionally refused, renaming is rate limited, and
// a player whose Steam ID never gets confirmed is removed. Removals go through the ban queue;
// only the refusal at connect answers the engine directly.

#include <stddef.h>

struct edict_t;
class ConVar;
class QXBanQueue;
struct QXPendingAuth;
struct QXPlayerRecord;
struct QXServerState;

extern ConVar qx_maxnamechanges;
extern ConVar qx_namechangeperiod;
extern ConVar qx_kicknamethieves;

// Empty, starting with '&', or holding a control byte or '%'. A missing name is not illegal.
bool IsIllegalName(const char *pszName);

// True when the name may be used; otherwise false with the kick or refusal text in the buffer.
bool NameCheck(edict_t *pPlayer, const char *pszName, char *pszReason, size_t uSize);

// Copies the name without blanks, no-break spaces and soft hyphens, cut to the buffer.
void StripName(const char *pszName, char *pszOut, size_t uSize);

// Stripped names a and b count as the same name: equal when short, otherwise one byte apart,
// either by one differing byte or by one byte added at the end.
bool AreNamesSimilar(const char *pszA, const char *pszB);

// The name of another connected human whose name is similar to this one, or null.
const char *FindSimilarName(edict_t *pPlayer, const char *pszName);

// "player_changename" while the plugin is active; pRecord is the player's (null: no slot).
void OnNameChanged(QXBanQueue &banQueue, edict_t *pPlayer, QXPlayerRecord *pRecord);

// The registry's authentication pass: true keeps the entry waiting, false drops it.
bool AuthenticationStep(QXBanQueue &banQueue, const QXPendingAuth &entry);

// Runs "ignorerad" once for a player who asked for it with qx_wantignorerad.
void ApplyIgnorerad(const QXServerState &state, edict_t *pPlayer, QXPlayerRecord *pRecord);

// Applies the current qx_namechangeperiod to the registry's QX_MAX_PLAYERS records.
void PruneNameChanges(QXPlayerRecord *pRecords);

#endif
