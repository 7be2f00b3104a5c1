#ifndef QX_PROTECTIONS_MOVEMENT_GUARD_H
#define QX_PROTECTIONS_MOVEMENT_GUARD_H

// Checks on every user command before the game simulates it, through a pre-hook on
// IGameMovement::ProcessMovement: a known exploit spot on de_inferno, clients sending more
// commands than the tick rate allows (slowed in proportion, or kicked), impossible view
// angles, and duck presses repeated faster than the duck itself takes. The hook only edits
// the move data; the game's movement always runs.

#include "engine/callback_owner.h"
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

// A player's count of user commands in fixed one-second windows on the game clock.
struct QXSpeedWindow
{
    // Windows in a row that held more than 8% over the tick rate.
    int iStrikes;
    // Commands in the window that closed last.
    int iPreviousCount;
    // Commands in the current window so far.
    int iCount;
    float flWindowEnd;
};

// What one command did to the window.
struct QXSpeedStep
{
    // The command closed a window holding this many commands (0 when none closed).
    int iClosedCount;
    // The closed window was the second strike in a row: the server log hears of it once a run.
    bool bSecondStrike;
    // Kick mode, more than four strikes and the closed window over 40% above the rate.
    bool bKick;
    // The factor the command's velocity is slowed by; 1 when it is left alone. Slowing starts
    // with the second strike and follows the last closed window.
    float flScale;
};

// Counts one command at flNow. Windows last one second, each starting with the first command at
// or after the previous one's end. The arithmetic alone: the hook's handler does the logging,
// the kick and the slowing. Inline: it runs in every user command of every player.
inline QXSpeedStep QXCountSpeedCommand(QXSpeedWindow &window, float flNow, float flTickRate, bool bKickMode)
{
    QXSpeedStep step = {0, false, false, 1.0f};
    if (flNow >= window.flWindowEnd)
    {
        window.flWindowEnd = flNow + 1.0f;
        step.iClosedCount = window.iCount;
        if ((float)window.iCount > 1.08f * flTickRate)
        {
            window.iStrikes++;
            step.bSecondStrike = window.iStrikes == 2;
            step.bKick = bKickMode && window.iStrikes > 4 && (float)window.iCount > 1.4f * flTickRate;
        }
        else
        {
            window.iStrikes = 0;
        }
        window.iPreviousCount = window.iCount;
        window.iCount = 0;
    }
    window.iCount++;
    if (window.iStrikes <= 1 || window.iPreviousCount <= 0)
        return step;
    float flRatio = flTickRate / (float)window.iPreviousCount;
    if (flRatio < 0.96f)
        step.flScale = flRatio;
    return step;
}

class QXMovementGuard
{
public:
    // The lock is refreshed when the crouch fix changes: it holds the game's duck delay then.
    QXMovementGuard(const QXServerState &state, QXBanQueue &banQueue, QXOffsets &offsets, QXCvarLock &cvarLock);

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
    // With the player the event names, or null when it names none in the server.
    void OnPlayerSpawn(IGameEvent *pEvent, edict_t *pPlayer);

    // The hook handler.
    void OnProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove);

private:
    struct Record
    {
        QXSpeedWindow speed;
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
    QXCallbackClaim<QXMovementGuard> m_Claim;
};

#endif
