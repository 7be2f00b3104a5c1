#ifndef QX_PROTECTIONS_DEFUSE_GUARD_H
#define QX_PROTECTIONS_DEFUSE_GUARD_H

// Refuses the defuse of the planted bomb through walls and other static objects. The game's
// use search finds the bomb within reach whatever lies between; a post-hook on the
// FindUseEntity of every living counter-terrorist (added and removed as players spawn, die,
// change team and leave) traces a line from the player's eyes to the bomb and, when it is
// blocked, answers "nothing found" and tells the player why. Two spots of de_train are closed
// by position alone. The owner calls RefreshHook when the plugin's activity or the setting
// changes, CheckMap at level start, OnLevelShutdown before the level's entities go, and
// forwards player spawns, deaths and connections.
//
// Each hook is kept by its id, never looked up through the entity: an entity can be gone
// (a level change deletes every one) while its hook would otherwise stay filed under it and
// keep the game's player table patched.

#include "engine/callback_owner.h"
#include "engine/feature_switch.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "engine/hooks.h"
#include "mathlib/vector.h"

struct edict_t;
class ConVar;
class IGameEvent;
class QXOffsets;

extern ConVar qx_illegaldefusefix;

// The line a defuse is judged along: from just below the eyes to just above the bomb, so a
// bomb lying behind a thin floor edge is seen from where the player really looks.
struct QXDefuseLine
{
    Vector start;
    Vector end;
};
QXDefuseLine QXMakeDefuseLine(const Vector &eye, const Vector &bomb);

// de_train's two spots where the bomb can be reached through the floor: true when the
// defuser must be refused whatever the traces say. bomb is the bomb's origin.
bool QXTrainSpotDenies(const QXDefuseLine &line, const Vector &bomb);

class QXDefuseGuard
{
public:
    QXDefuseGuard(const QXServerState &state, QXOffsets &offsets);

    // Enabled exactly while m_bActive and qx_illegaldefusefix; switching on hooks every living
    // counter-terrorist, switching off unhooks everyone. Silent; true when it changed.
    bool RefreshHook();
    // Unload's form: every per-player hook goes.
    void RemoveHook();
    bool IsEnabled() const { return m_Enabled.IsInstalled(); }
    // qx_illegaldefusefix's change callback.
    void OnSwitchChanged(IConVar *pVar, const char *pszOldValue);
    bool IsHooked(int iSlot) const { return m_Records[iSlot].iHookId != 0; }
    // At ServerActivate, after RefreshHook.
    void CheckMap();
    // The level's entities are about to be deleted: every per-player hook goes with them.
    // Players are hooked again as they spawn on the next level.
    void OnLevelShutdown();

    // "player_spawn" and "player_death".
    // player_spawn and player_death, with the player the event names (null when none).
    void OnGameEvent(IGameEvent *pEvent, edict_t *pPlayer);
    void OnClientActive(edict_t *pEdict);
    void OnClientDisconnect(edict_t *pEdict);

    // The hook handler, run after the game's FindUseEntity of a hooked player.
    CBaseEntity *OnFindUseEntity();

private:
    struct Record
    {
        // The hook on the entity the slot had when it was added; 0 without one.
        int iHookId;
        bool bMayDefuse;
        float flLastCheck;
    };

    void HookAll();
    void UnhookAll();
    // Adds the hook on the player's entity unless the slot has one; false when he has none.
    bool HookPlayer(edict_t *pEdict, int iSlot);
    void UnhookPlayer(edict_t *pEdict);
    // By id alone: the entity the hook sits on may be gone already.
    void UnhookSlot(int iSlot);
    void OnSpawn(edict_t *pEdict);
    // The full check: whether the player may use the bomb now.
    bool MayDefuse(CBaseEntity *pPlayer, CBaseEntity *pBomb, bool *pbKnown);

    const QXServerState &m_State;
    QXOffsets &m_Offsets;
    QXFeatureSwitch m_Switch;
    QXHookState m_Enabled;
    bool m_bTrain;
    Record m_Records[QX_MAX_PLAYER_SLOTS];
    QXCallbackClaim<QXDefuseGuard> m_Claim;
};

#endif
