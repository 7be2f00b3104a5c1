/*
 * Keeps a list of recently dead players whose sound is faded out, and gives the sound back when
 * their window ends or an event ends it early. OnPlayerDeath adds an entry and sends the first
 * fade; Tick then renews the silence or restores the player, and spawn, team change, round end and
 * switching off restore through RestorePlayer or RestoreAll. SetSoundFade is the one place that
 * calls the engine's volume fade, and it needs the engine and gpGlobals to be set. OnHeadshotDeath
 * shares none of this and depends on its own variable.
 */
#include "match/fade_to_black.h"

#include <string.h>

#include "basehandle.h"
#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "serverlock/cvar_lock.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "mathlib/vector.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"

namespace
{
// The instance qx_fadetoblack's callback reaches: the first one built, the plugin's.
QXFadeToBlack *s_pOwner = nullptr;

// An entity index is the low bits of a handle.
const unsigned int ENT_INDEX_MASK = 0xFFF;

bool ConnectedPlayer(edict_t *pEdict)
{
    if (!pEdict || pEdict->IsFree())
        return false;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    return pInfo && pInfo->IsConnected();
}
} // namespace

ConVar qx_fadetoblack("qx_fadetoblack", "0", 0, "Enables/Disables the Qorvex fade-to-black mode", true, 0.0f, true,
                      1.0f, QXForwardChange<QXFadeToBlack, s_pOwner, &QXFadeToBlack::OnSwitchChanged>);
ConVar qx_dramaticheadshots("qx_dramaticheadshots", "0", 0, "Just for fun!", true, 0.0f, true, 1.0f);

// Picks the fade values without touching the engine. Percent 0 gives the sound back and 100
// silences it; bAtOnce drops the gradual fade in either case.
QXVolumeFade QXSoundFadeArguments(bool bSilence, bool bAtOnce, float flEndTime, float flNow)
{
    QXVolumeFade fade = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!bSilence)
    {
        fade.flFadeIn = bAtOnce ? 0.0f : QX_FADE_IN_SECONDS;
        return fade;
    }
    fade.flPercent = 100.0f;
    if (bAtOnce)
    {
        fade.flHold = flEndTime - flNow;
        return fade;
    }
    // The fade-in is taken out of the window so that both end together: for a death at 100 with
    // the end at 106, the hold is 3.5 seconds and the fade-in 2.5. A window shorter than the
    // fade-in holds for 0, not a negative time.
    float flHold = flEndTime - flNow - QX_FADE_IN_SECONDS;
    fade.flHold = flHold < 0.0f ? 0.0f : flHold;
    fade.flFadeIn = QX_FADE_IN_SECONDS;
    return fade;
}

QXFadeToBlack::QXFadeToBlack(const QXServerState &state, QXOffsets &offsets, QXCvarLock &cvarLock)
    // Documented to act on a real change whatever the activity: the lock decides the rest.
    : m_State(state), m_Offsets(offsets), m_CvarLock(cvarLock),
      m_Switch(state, "FadeToBlack", QXFeatureSwitch::kChangedOnly), m_iCount(0), m_flNextTick(0.0f),
      m_Claim(s_pOwner, this)
{
}

// The lock is refreshed after the players are restored, and on both switching on and switching
// off.
void QXFadeToBlack::OnSwitchChanged(IConVar *pVar, const char *pszOldValue)
{
    if (!m_Switch.Passes(pVar, pszOldValue))
        return;
    bool bOn = QXFeatureSwitch::IsOn(pVar);
    m_Switch.Announce(bOn);
    // RestoreAll is called directly because IsOn already answers false at this point, so
    // OnRoundEnd would return without doing anything.
    if (!bOn)
        RestoreAll();
    m_CvarLock.Refresh();
}

bool QXFadeToBlack::IsOn() const
{
    return qx_fadetoblack.GetInt() != 0 && m_State.bActive && g_pEngine && gpGlobals;
}

void QXFadeToBlack::SetSoundFade(edict_t *pEdict, bool bSilence, bool bAtOnce, float flEndTime)
{
    QXVolumeFade fade = QXSoundFadeArguments(bSilence, bAtOnce, flEndTime, gpGlobals->curtime);
    g_pEngine->FadeClientVolume(pEdict, fade.flPercent, fade.flFadeOut, fade.flHold, fade.flFadeIn);
}

// Closes the gap and keeps the order. The next entry moves into slot i, so a loop that removes
// must look at i again before advancing. With 5 entries and i = 1, three are moved; removing the
// last moves none.
void QXFadeToBlack::RemoveAt(int i)
{
    memmove(&m_Entries[i], &m_Entries[i + 1], (size_t)(m_iCount - i - 1) * sizeof(Entry));
    m_iCount--;
}

void QXFadeToBlack::OnPlayerDeath(IGameEvent *event, edict_t *pEdict)
{
    if (!IsOn() || !event || !IsConnectedHuman(pEdict))
        return;
    float flNow = gpGlobals->curtime;
    // Tested before the fade is sent, so that a player is not silenced without an entry to restore
    // him from.
    if (m_iCount >= CAPACITY)
    {
        Warning("[Qorvex] Fade-to-black list full (%i entries)\n", CAPACITY);
        return;
    }
    SetSoundFade(pEdict, true, false, flNow + QX_FADE_WINDOW);
    m_Entries[m_iCount].pEdict = pEdict;
    m_Entries[m_iCount].flStart = flNow + QX_FADE_START_DELAY;
    m_Entries[m_iCount].flEnd = flNow + QX_FADE_WINDOW;
    m_iCount++;
}

// Goes through the whole list instead of stopping at the first match, so a player entered twice is
// cleared completely.
void QXFadeToBlack::RestorePlayer(edict_t *pEdict)
{
    for (int i = 0; i < m_iCount;)
    {
        if (m_Entries[i].pEdict != pEdict)
        {
            i++;
            continue;
        }
        SetSoundFade(pEdict, false, true, 0.0f);
        RemoveAt(i);
    }
}

void QXFadeToBlack::OnPlayerSpawn(IGameEvent *event, edict_t *pEdict)
{
    if (!IsOn() || !event)
        return;
    if (IsConnectedHuman(pEdict))
        RestorePlayer(pEdict);
}

void QXFadeToBlack::OnPlayerTeam(IGameEvent *event, edict_t *pEdict)
{
    // A team event sent for a disconnect, or one that leaves the team unchanged, does not end the
    // silence.
    if (!IsOn() || !event || event->GetBool("disconnect", false) ||
        event->GetInt("oldteam", 0) == event->GetInt("team", 0))
        return;
    if (IsConnectedHuman(pEdict))
        RestorePlayer(pEdict);
}

void QXFadeToBlack::RestoreAll()
{
    // Does not ask IsOn, since it must also work just after the mode went off, and so checks the
    // pointers itself. The list is emptied even when they are missing.
    if (g_pEngine && gpGlobals && g_pPlayerInfoManager)
    {
        for (int i = 0; i < m_iCount; i++)
        {
            if (ConnectedPlayer(m_Entries[i].pEdict))
                SetSoundFade(m_Entries[i].pEdict, false, true, 0.0f);
        }
    }
    m_iCount = 0;
}

void QXFadeToBlack::OnRoundEnd()
{
    if (!IsOn())
        return;
    RestoreAll();
}

// Runs at most once per QX_FADE_TICK_INTERVAL while there are entries, and decides for each one
// whether to renew, restore or drop it.
void QXFadeToBlack::Tick()
{
    if (!IsOn() || m_iCount == 0)
        return;
    float flNow = gpGlobals->curtime;
    if (flNow < m_flNextTick)
        return;
    m_flNextTick = flNow + QX_FADE_TICK_INTERVAL;
    for (int i = 0; i < m_iCount;)
    {
        // This reference names slot i, not a player: after RemoveAt it refers to the entry that
        // moved in. Each branch that removes must therefore leave the entry alone afterwards.
        Entry &entry = m_Entries[i];
        if (!ConnectedPlayer(entry.pEdict))
        {
            RemoveAt(i);
            continue;
        }
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(entry.pEdict);
        // An entry stays only while its player is on a playing team, observing and not reported
        // dead. Any other state gives the sound back now and drops the entry.
        if (pInfo->GetTeamIndex() > 1 && pInfo->IsObserver() && !pInfo->IsDead())
        {
            if (entry.flEnd <= flNow)
            {
                SetSoundFade(entry.pEdict, false, true, 0.0f);
                RemoveAt(i);
                continue;
            }
            // Renews the silence for the time left. For a death at 100 this runs from 102.5 until
            // just before 105.7; a pass at 103 holds for 3 seconds. The first pass at 106 or later
            // restores the sound.
            if (flNow >= entry.flStart && flNow < entry.flEnd - QX_FADE_END_MARGIN)
                SetSoundFade(entry.pEdict, true, true, entry.flEnd);
            i++;
            continue;
        }
        SetSoundFade(entry.pEdict, false, true, 0.0f);
        RemoveAt(i);
    }
}

void QXFadeToBlack::RemovePlayer(edict_t *pEdict)
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Entries[i].pEdict == pEdict)
        {
            RemoveAt(i);
            return;
        }
    }
}

void QXFadeToBlack::Reset()
{
    m_iCount = 0;
    // A value left ahead of curtime would stop Tick until the clock caught up with it.
    m_flNextTick = 0.0f;
}

void QXFadeToBlack::OnHeadshotDeath(IGameEvent *event, edict_t *pEdict)
{
    if (!event || !m_State.bActive || qx_dramaticheadshots.GetInt() == 0 || !g_pEngine)
        return;
    if (!event->GetBool("headshot", false) || !pEdict)
        return;
    CBaseEntity *pEntity = EntityOfEdict(pEdict);
    CBaseHandle *pHandle = pEntity ? m_Offsets.RagdollHandle(pEntity) : nullptr;
    if (!pHandle)
        return;
    // The bits above the mask are not part of the index: 0x5064 gives 0x064, entity 100.
    int iRagdoll = (int)((unsigned int)pHandle->ToInt() & ENT_INDEX_MASK);
    edict_t *pRagdollEdict = g_pEngine->PEntityOfEntIndex(iRagdoll);
    if (!pRagdollEdict || pRagdollEdict->IsFree())
        return;
    CBaseEntity *pRagdoll = EntityOfEdict(pRagdollEdict);
    Vector *pForce = pRagdoll ? m_Offsets.RagdollForce(pRagdoll) : nullptr;
    if (!pForce)
        return;
    // Scaling both sideways parts keeps the direction of the shot, while the upward part is
    // replaced outright: (100, -50, 20) becomes (340, -170, 9000).
    pForce->x *= QX_HEADSHOT_SIDEWAYS_SCALE;
    pForce->y *= QX_HEADSHOT_SIDEWAYS_SCALE;
    pForce->z = QX_HEADSHOT_UPWARD_FORCE;
}
