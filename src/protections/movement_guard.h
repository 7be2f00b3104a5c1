#ifndef QX_PROTECTIONS_MOVEMENT_GUARD_H
#define QX_PROTECTIONS_MOVEMENT_GUARD_H

// Checks on every user command before the game simulates it, through a pre-hook on
// IGameMovement::ProcessMovement: a known exploit spot on de_inferno, clients sending more
// commands than the tick rate allows (slowed in proportion, or kicked), impossible view
// angles, and duck presses repeated faster than the duck itself takes. The hook only edits
// the move data; the game's movement always runs.

#include "engine/feature_switch.h"
#include "engine/hooks.h"
#include "engine/player_util.h"
#include "engine/server_state.h"

struct edict_t;
class QXBanQueue;
class QXCvarLock;
class QXOffsets;
class ConVar;
class IGameEvent;
class IPlayerInfo;

extern ConVar qx_antispeedhack;
extern ConVar qx_checkviewangles;
extern ConVar qx_crouchfix;


class QXMovementGuard
{
public:
    // The lock is refreshed when the crouch fix changes: it holds the game's duck delay then.
    QXMovementGuard(const QXServerState &state, QXBanQueue &banQueue, QXOffsets &offsets, QXCvarLock &cvarLock);
    ~QXMovementGuard();

    // Installed exactly while m_bActive; installing forgets every player's record.
    bool RefreshHook();
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }
    // The change callbacks of qx_crouchfix, qx_checkviewangles and qx_antispeedhack.
    void OnCrouchFixChanged(IConVar *pVar, const char *pszOldValue);
    void OnViewAnglesChanged(IConVar *pVar, const char *pszOldValue);
    void OnSpeedHackChanged(IConVar *pVar, const char *pszOldValue);
    // At ServerActivate: whether the exploit spot applies.
    void CheckMap();

    void OnClientActive(edict_t *pEdict);
    void OnClientDisconnect(edict_t *pEdict);
    void OnPlayerSpawn(IGameEvent *pEvent);

    // The hook handler.
    void OnProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove);

private:
    struct Record
    {
        int iStrikes;
        int iPreviousCount;
        int iCount;
        float flWindowEnd;
        float flDuckRelease;
        float flNextAngleCheck;
        float flNextExploitCheck;
    };

    void SetHooked(bool bAdd);
    void ResetSlot(edict_t *pEdict);
    // Each rule says whether it changed the move data.
    bool CheckSpeed(Record &rec, edict_t *pEdict, IPlayerInfo *pInfo, CMoveData *pMove, float flNow);
    void CheckAngles(Record &rec, edict_t *pEdict, IPlayerInfo *pInfo, CMoveData *pMove, float flNow);
    void CheckExploitSpot(Record &rec, edict_t *pEdict, CMoveData *pMove, float flNow);
    bool ApplyCrouchFix(Record &rec, CMoveData *pMove, float flNow);

    const QXServerState &m_State;
    QXBanQueue &m_BanQueue;
    QXOffsets &m_Offsets;
    QXCvarLock &m_CvarLock;
    QXFeatureSwitch m_CrouchFixSwitch;
    QXFeatureSwitch m_ViewAnglesSwitch;
    QXFeatureSwitch m_SpeedHackSwitch;
    QXHookState m_Hook;
    IGameMovement *m_pHooked;
    bool m_bInferno;
    Record m_Records[QX_MAX_PLAYER_SLOTS];
};

#endif
