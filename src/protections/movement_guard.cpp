/*
 * Inspects and adjusts players' movement commands just before the game processes them. The
 * pre-hook on ProcessMovement sorts out who is to be checked, then runs the map-spot, speed, angle
 * and crouch steps on the same CMoveData, so a lowered velocity or a cleared duck button is what
 * the game goes on to use. Kicks go through the ban queue, which is asked first whether the player
 * is already queued. Timers and counters live in one record per player slot, wiped when the hook
 * is installed and when a player spawns or leaves. CheckMap must run for each map, as its answer
 * is cached.
 */
#include "protections/movement_guard.h"

#include "core/perf_meter.h"

#include <math.h>
#include <string.h>

#include "core/interfaces.h"
#include "edict.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "game/server/iplayerinfo.h"
#include "logs/ban_queue.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "serverlock/cvar_lock.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
// The guard the variables' callbacks reach: the first one built, the plugin's. Guards a test
// builds beside it never take the callbacks over.
QXMovementGuard *s_pOwner = nullptr;

// These match the engine's move types for walking and ladder climbing; players with another move
// type are left alone.
const unsigned char MOVETYPE_WALK_VALUE = 2;
const unsigned char MOVETYPE_LADDER_VALUE = 9;
// The duck bit of the button mask, IN_DUCK in the SDK.
const int DUCK_BUTTON = 4;

// A spot on de_inferno from which players could see and shoot through the map.
const float EXPLOIT_X = 127.39367f;
const float EXPLOIT_Y = 2665.0647f;
const float EXPLOIT_Z = 194.37927f;
// Applies to each axis on its own: x, for example, must lie between about 127.384 and 127.404.
const float EXPLOIT_TOLERANCE = 0.01f;

// Seconds it takes to duck or stand: a new press sooner than this after a release is dropped.
const float DUCK_DELAY = 0.35f;

// Asked as "inside the range": a NaN fails every comparison, so it lands outside, with the
// infinities.
bool WithinNinetyDegrees(float flAngle)
{
    // The limits themselves are allowed: 90.0 passes and 90.5 does not.
    return flAngle >= -90.0f && flAngle <= 90.0f;
}

} // namespace

// The value is read again on each checked command, so a change between 1 and 2 needs no
// reinstallation of the hook.
ConVar qx_antispeedhack("qx_antispeedhack", "1", 0, "Enable/Disable speed-hack prevention (1=Prevent/2=Kick)", true,
                        0.0f, true, 2.0f,
                        QXForwardChange<QXMovementGuard, s_pOwner, &QXMovementGuard::OnSpeedHackChanged>);
ConVar qx_checkviewangles("qx_checkviewangles", "1", 0,
                          "Enable/Disable detection of cheats which manipulate the view-angles", true, 0.0f, true, 1.0f,
                          QXForwardChange<QXMovementGuard, s_pOwner, &QXMovementGuard::OnViewAnglesChanged>);
ConVar qx_crouchfix("qx_crouchfix", "0", 0,
                    "Enables/Disables the crouch fix (players can't crouch again until the time it takes to "
                    "duck/unduck passes)",
                    true, 0.0f, true, 1.0f,
                    QXForwardChange<QXMovementGuard, s_pOwner, &QXMovementGuard::OnCrouchFixChanged>);

QXMovementGuard::QXMovementGuard(const QXServerState &state, QXBanQueue &banQueue, QXOffsets &offsets,
                                 QXCvarLock &cvarLock)
    : m_State(state), m_BanQueue(banQueue), m_Offsets(offsets), m_CvarLock(cvarLock),
      m_CrouchFixSwitch(state, "CrouchFix"), m_ViewAnglesSwitch(state, "View-Angles Check"),
      m_SpeedHackSwitch(state, "Anti-Speedhack"),
      m_Hook("[Qorvex] Movement Hook Enabled\n", "[Qorvex] Movement Hook Disabled\n"), m_pHooked(nullptr),
      m_bInferno(false), m_Claim(s_pOwner, this)
{
    // Zeroed deadlines lie in the past, so a new record is due for its checks at once.
    memset(m_Records, 0, sizeof(m_Records));
}

void QXMovementGuard::OnCrouchFixChanged(IConVar *pVar, const char *pszOldValue)
{
    if (!m_CrouchFixSwitch.Passes(pVar, pszOldValue))
        return;
    m_CrouchFixSwitch.Announce(QXFeatureSwitch::IsOn(pVar));
    RefreshHook();
    // The lock holds the game's own duck delay while the fix is on.
    m_CvarLock.Refresh();
}

void QXMovementGuard::OnViewAnglesChanged(IConVar *pVar, const char *pszOldValue)
{
    // The hook's state depends on the server being active, not on this variable. CheckAngles reads
    // the variable itself, so the new value counts from the next command.
    m_ViewAnglesSwitch.Apply(pVar, pszOldValue, [this] { RefreshHook(); });
}

void QXMovementGuard::OnSpeedHackChanged(IConVar *pVar, const char *pszOldValue)
{
    m_SpeedHackSwitch.Apply(pVar, pszOldValue, [this] { RefreshHook(); });
}

void QXMovementGuard::SetHooked(bool bAdd)
{
    if (bAdd)
    {
        // OnClientActive skips its reset while the hook is out, so records may be stale by now and
        // are wiped before the first command arrives.
        memset(m_Records, 0, sizeof(m_Records));
    }
    // The final false makes this a pre-hook: changes to the move data are in place before the
    // game's own movement code runs.
    QX_SET_MEMBER_HOOK(bAdd, m_pHooked, g_pGameMovement, IGameMovement, ProcessMovement,
                       &QXMovementGuard::OnProcessMovement, false);
}

// None of the three variables matters here; with all of them at 0 the hook stays in and each step
// returns early.
bool QXMovementGuard::RefreshHook()
{
    return m_Hook.Refresh(m_State.bActive, [this](bool bAdd) { SetHooked(bAdd); });
}

void QXMovementGuard::RemoveHook()
{
    m_Hook.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
}

void QXMovementGuard::CheckMap()
{
    const char *pszMap = gpGlobals ? STRING(gpGlobals->mapname) : nullptr;
    // Stays false when the globals or the map name are missing, which turns the spot check off.
    m_bInferno = pszMap && V_stricmp(pszMap, "de_inferno") == 0;
}

void QXMovementGuard::ResetSlot(edict_t *pEdict)
{
    if (!g_pEngine || !pEdict)
        return;
    // Entity indices of players start at 1, so index 1 is slot 0. The world's index 0 becomes -1
    // and is rejected by the range test.
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    if (iSlot >= 0 && iSlot < QX_MAX_PLAYER_SLOTS)
        memset(&m_Records[iSlot], 0, sizeof(Record));
}

void QXMovementGuard::OnClientActive(edict_t *pEdict)
{
    if (m_Hook.IsInstalled())
        ResetSlot(pEdict);
}

void QXMovementGuard::OnClientDisconnect(edict_t *pEdict)
{
    // Done whether or not the hook is in, so the next player in this slot does not inherit
    // counters or deadlines.
    ResetSlot(pEdict);
}

void QXMovementGuard::OnPlayerSpawn(IGameEvent *, edict_t *pPlayer)
{
    ResetSlot(pPlayer);
}

void QXMovementGuard::CheckExploitSpot(Record &rec, edict_t *pEdict, CMoveData *pMove, float flNow)
{
    if (!m_bInferno || flNow < rec.flNextExploitCheck)
        return;
    // Set before the position is compared, so a hit also waits: after a check at 100.0 the next
    // one comes at 100.25 or later.
    rec.flNextExploitCheck = flNow + 0.25f;
    const Vector &origin = pMove->m_vecAbsOrigin;
    if (fabsf(origin.x - EXPLOIT_X) < EXPLOIT_TOLERANCE && fabsf(origin.y - EXPLOIT_Y) < EXPLOIT_TOLERANCE &&
        fabsf(origin.z - EXPLOIT_Z) < EXPLOIT_TOLERANCE && !m_BanQueue.IsQueued(pEdict))
        m_BanQueue.Kick(pEdict, "[Qorvex] Attempting to use a map exploit");
}

namespace
{
void LogSpeedHack(edict_t *pEdict, int iCommands, float flTickRate, const char *pszAction)
{
    char szCommands[16];
    char szTickRate[16];
    V_snprintf(szCommands, sizeof(szCommands), "%d", iCommands);
    // The cast drops the fraction, so a rate of 66.67 is logged as 66.
    V_snprintf(szTickRate, sizeof(szTickRate), "%d", (int)flTickRate);
    QXLogProperty props[] = {{"commands", szCommands}, {"tickrate", szTickRate}, {"action", pszAction}};
    // The 3 is the number of entries in props and has to change together with the array.
    QXServerLogPlayer(pEdict, "speedhack", props, 3);
}
} // namespace

// Returns true only when it changed the velocity, which the caller reports as handled. The
// counting itself is kept in rec.speed and advanced by QXCountSpeedCommand once per command, so
// calling this twice for one command would count it twice.
bool QXMovementGuard::CheckSpeed(Record &rec, edict_t *pEdict, IPlayerInfo *pInfo, CMoveData *pMove, float flNow)
{
    int iMode = qx_antispeedhack.GetInt();
    if (iMode == 0)
        return false;
    float flTickRate = m_State.flTickRate;
    QXSpeedStep step = QXCountSpeedCommand(rec.speed, flNow, flTickRate, iMode == 2);
    if (step.bSecondStrike)
        LogSpeedHack(pEdict, step.iClosedCount, flTickRate, "slow");
    // A player stays connected for a while after being queued; the test keeps later commands from
    // logging and kicking him again.
    if (step.bKick && !m_BanQueue.IsQueued(pEdict))
    {
        LogSpeedHack(pEdict, step.iClosedCount, flTickRate, "kick");
        m_BanQueue.Kick(pEdict, "[Qorvex] Speed-Hack Detected");
        LogMessage(true, "[QXDEBUG] AntiSpeedhack - Kicked Player: %s (%i/%i)\n", pInfo->GetName(), step.iClosedCount,
                   (int)flTickRate);
    }
    // A scale of 1 or more leaves the velocity alone. Below that all three axes shrink alike, so
    // the direction is kept: at 0.5 a velocity of (250, 0, 0) becomes (125, 0, 0).
    if (step.flScale >= 1.0f)
        return false;
    pMove->m_vecVelocity.x *= step.flScale;
    pMove->m_vecVelocity.y *= step.flScale;
    pMove->m_vecVelocity.z *= step.flScale;
    return true;
}

void QXMovementGuard::CheckAngles(Record &rec, edict_t *pEdict, IPlayerInfo *pInfo, CMoveData *pMove, float flNow)
{
    if (qx_checkviewangles.GetInt() == 0 || flNow < rec.flNextAngleCheck)
        return;
    // Only pitch (x) and roll (z) are tested; yaw (y) may take any value.
    float flPitch = pMove->m_vecViewAngles.x;
    float flRoll = pMove->m_vecViewAngles.z;
    if ((!WithinNinetyDegrees(flPitch) || !WithinNinetyDegrees(flRoll)) && !m_BanQueue.IsQueued(pEdict))
    {
        char szPitch[32];
        char szRoll[32];
        V_snprintf(szPitch, sizeof(szPitch), "%.2f", (double)flPitch);
        V_snprintf(szRoll, sizeof(szRoll), "%.2f", (double)flRoll);
        QXLogProperty props[] = {{"pitch", szPitch}, {"roll", szRoll}};
        QXServerLogPlayer(pEdict, "eye_angles", props, 2);
        m_BanQueue.Kick(pEdict, "[Qorvex] Invalid Eye-Angles Detected");
        LogMessage(false, "Kicked player with invalid eye-angles: %s (x=%.2f, z=%.2f)\n", pInfo->GetName(),
                   (double)flPitch, (double)flRoll);
    }
    // Reached after valid and invalid angles alike, which spaces the checks at least 2 seconds
    // apart.
    rec.flNextAngleCheck = flNow + 2.0f;
}

bool QXMovementGuard::ApplyCrouchFix(Record &rec, CMoveData *pMove, float flNow)
{
    if (qx_crouchfix.GetInt() == 0)
        return false;
    bool bDown = (pMove->m_nButtons & DUCK_BUTTON) != 0;
    bool bWasDown = (pMove->m_nOldButtons & DUCK_BUTTON) != 0;
    if (bDown)
    {
        if (!bWasDown && rec.flDuckRelease > flNow - DUCK_DELAY)
        {
            pMove->m_nButtons &= ~DUCK_BUTTON;
            return true;
        }
    }
    else if (bWasDown)
    {
        // The first command without the button after one with it marks the release and starts the
        // delay.
        rec.flDuckRelease = flNow;
    }
    return false;
}

void QXMovementGuard::OnProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove)
{
    // Lives until the function returns, so the early exits are measured too.
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kUserCommand);
    if (!pPlayer || !pMove || !g_pGameEnts || !g_pEngine || !g_pPlayerInfoManager || !gpGlobals)
        RETURN_META(MRES_IGNORED);
    CBaseEntity *pEntity = reinterpret_cast<CBaseEntity *>(pPlayer);
    edict_t *pEdict = g_pGameEnts->BaseEntityToEdict(pEntity);
    if (!pEdict)
        RETURN_META(MRES_IGNORED);
    const unsigned char *pMoveType = m_Offsets.MoveType(pEntity);
    if (!pMoveType || (*pMoveType != MOVETYPE_WALK_VALUE && *pMoveType != MOVETYPE_LADDER_VALUE))
        RETURN_META(MRES_IGNORED);
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    // Dead players, observers and passengers do not move by the rules checked here.
    if (!pInfo || pInfo->IsDead() || pInfo->IsObserver() || pInfo->IsInAVehicle())
        RETURN_META(MRES_IGNORED);
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    if (iSlot < 0 || iSlot >= QX_MAX_PLAYER_SLOTS)
        RETURN_META(MRES_IGNORED);

    Record &rec = m_Records[iSlot];
    float flNow = gpGlobals->curtime;
    bool bHandled = false;
    // Bots skip the three cheat checks but still get the crouch fix below.
    if (!pInfo->IsFakeClient())
    {
        CheckExploitSpot(rec, pEdict, pMove, flNow);
        bHandled = CheckSpeed(rec, pEdict, pInfo, pMove, flNow);
        // On a ladder the angles are not looked at and the deadline does not move, so the check is
        // due as soon as the player walks again.
        if (*pMoveType != MOVETYPE_LADDER_VALUE)
            CheckAngles(rec, pEdict, pInfo, pMove, flNow);
    }
    // Called on its own rather than joined to bHandled with ||, which would skip the crouch fix
    // whenever the speed check had acted.
    if (ApplyCrouchFix(rec, pMove, flNow))
        bHandled = true;
    // Both results let the game's ProcessMovement run; it works on the move data as changed here.
    RETURN_META(bHandled ? MRES_HANDLED : MRES_IGNORED);
}
