/*
 * Keeps a ready list and a roster for each of teams 2 and 3, and starts the live-on-three sequence
 * once enough players are ready. StartReadyUp fills the rosters from the players present, team
 * events keep them current, and OnReady and OnUnready move players in and out of the ready lists.
 * Completion is tested when a player gets ready and when qx_readyup_max changes. The lists hold
 * plain edict pointers, so a leaving player has to be taken out of them, and ending the mode
 * empties them all.
 */
#include "match/ready_up.h"

#include <string.h>

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "logs/server_log.h"
#include "match/live_on_three.h"

namespace
{
// Declared ahead of its body because the variable's constructor below needs its address.
void ReadyUpMaxChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);

// The ready-up qx_readyup and the variable's callback reach: the first one built, the plugin's.
QXReadyUp *s_pOwner = nullptr;
} // namespace

// The lower bound of 1 keeps IsComplete false while nobody is ready; with 0, changing the variable
// would complete an empty ready-up at once. There is no upper bound.
ConVar qx_readyup_max("qx_readyup_max", "10", 0,
                      "The number of players which must be ready to complete ready-up (Note: All players on both teams "
                      "must still be ready)",
                      true, 1.0f, false, 0.0f, ReadyUpMaxChanged);

CON_COMMAND(qx_readyup, "Starts/Ends Ready-Up Mode")
{
    // ArgC counts the command name as well, so "qx_readyup 1" arrives as one argument with the
    // text "1", and a bare "qx_readyup" as none with an empty text.
    if (s_pOwner)
        s_pOwner->RunCommand(args.ArgC() - 1, args.ArgC() > 1 ? args.Arg(1) : "");
}

namespace
{
void ReadyUpMaxChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (s_pOwner && QXTextChanged(pVar, pszOldValue))
        s_pOwner->OnMaxChanged();
}
} // namespace

// Does not look for duplicates. The counts are shown and compared as numbers of players, so
// callers clear the list or remove the player before adding him.
bool QXPlayerList::Add(edict_t *pEdict)
{
    if (m_iCount >= CAPACITY)
    {
        Warning("[Qorvex] Ready-Up player list full (%i players)\n", CAPACITY);
        return false;
    }
    m_Entries[m_iCount++] = pEdict;
    return true;
}

void QXPlayerList::Remove(edict_t *pEdict)
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Entries[i] != pEdict)
            continue;
        // Closes the gap by moving the later entries down one place: removing index 1 of 4 moves
        // two pointers. For the last entry the size is zero and only the count changes.
        memmove(&m_Entries[i], &m_Entries[i + 1], (size_t)(m_iCount - i - 1) * sizeof(m_Entries[0]));
        m_iCount--;
        return;
    }
}

bool QXPlayerList::Contains(const edict_t *pEdict) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Entries[i] == pEdict)
            return true;
    }
    return false;
}

QXReadyUp::QXReadyUp(const QXServerState &state, QXLiveOnThree &liveOnThree)
    : m_State(state), m_LiveOnThree(liveOnThree), m_bActive(false), m_flLastShown(0.0f), m_pszFirstTeam("T Team"),
      m_pszSecondTeam("CT Team"), m_Claim(s_pOwner, this)
{
}

int QXReadyUp::ReadyCount(int iTeam) const
{
    return iTeam == 2 ? m_ReadyFirst.Count() : iTeam == 3 ? m_ReadySecond.Count() : 0;
}

int QXReadyUp::RosterCount(int iTeam) const
{
    return iTeam == 2 ? m_RosterFirst.Count() : iTeam == 3 ? m_RosterSecond.Count() : 0;
}

void QXReadyUp::RunCommand(int iArgs, const char *pszArgument)
{
    if (!m_State.bActive)
    {
        Msg("[Qorvex] Plugin must be active to run this command! (qx_active)\n");
        return;
    }
    if (!IsWarMode())
        return;
    // The text is compared exactly and only when it is the sole argument, so "qx_readyup 1 1" or
    // "qx_readyup 01" falls through to the toggle. Asking for the state the mode is already in
    // does nothing, which keeps a second "1" from wiping the ready lists.
    if (iArgs == 1 && strcmp(pszArgument, "0") == 0)
    {
        if (m_bActive)
            EndReadyUp(true);
        return;
    }
    if (iArgs == 1 && strcmp(pszArgument, "1") == 0)
    {
        if (!m_bActive)
            StartReadyUp();
        return;
    }
    if (m_bActive)
        EndReadyUp(true);
    else
        StartReadyUp();
}

void QXReadyUp::StartReadyUp()
{
    Msg("[Qorvex] Ready-Up Mode Started\n");
    // Set before ShowPanel so that Tick goes on refreshing the panel, and before the rosters are
    // filled from whoever is on a team now. Later arrivals come in through OnPlayerTeam.
    m_bActive = true;
    m_ReadyFirst.Clear();
    m_ReadySecond.Clear();
    m_RosterFirst.Clear();
    m_RosterSecond.Clear();
    if (g_pEngine && gpGlobals)
    {
        QXForEachConnectedHuman(
            [this](edict_t *pEdict)
            {
                IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
                int iTeam = pInfo ? pInfo->GetTeamIndex() : 0;
                // Players on any other team index enter neither roster, so they do not raise the
                // totals on the panel.
                if (iTeam == 2)
                    m_RosterFirst.Add(pEdict);
                else if (iTeam == 3)
                    m_RosterSecond.Add(pEdict);
            });
    }
    ShowPanel();
}

void QXReadyUp::EndReadyUp(bool bShowEndPanel)
{
    // Ending a mode that is not running has no effect, so Abandon can be called without asking
    // IsReadyUpActive first.
    if (!m_bActive || !g_pEngine)
        return;
    m_ReadyFirst.Clear();
    m_ReadySecond.Clear();
    m_RosterFirst.Clear();
    m_RosterSecond.Clear();
    m_bActive = false;
    if (!bShowEndPanel)
        return;
    ShowMenu(QX_MENU_HUMANS, nullptr, 1, "[Qorvex] Ready-Up Ended");
    Msg("[Qorvex] Ready Mode Ended\n");
}

void QXReadyUp::ShowPanel()
{
    char szPanel[1024];
    V_snprintf(szPanel, sizeof(szPanel),
               "[Qorvex] Ready-Up\n \nThe match will begin when all players are ready\nSay: \"!ready\" to confirm you "
               "are ready\n\"!unready\" to remove ready status\nConsole command: qx_readylist to see ready players\n "
               "\n%s: %i/%i\n%s: %i/%i",
               m_pszFirstTeam, m_ReadyFirst.Count(), m_RosterFirst.Count(), m_pszSecondTeam, m_ReadySecond.Count(),
               m_RosterSecond.Count());
    // Each panel replaces the need for the next timed one: the time noted below restarts the
    // refresh interval whichever method asked for the panel.
    ShowMenu(QX_MENU_HUMANS, nullptr, QX_READY_PANEL_SECONDS, szPanel);
    if (gpGlobals)
        m_flLastShown = gpGlobals->curtime;
}

void QXReadyUp::Tick()
{
    if (!m_bActive || !gpGlobals)
        return;
    // True once more than 4.5 seconds have passed since the last panel: one shown at 100.0 is sent
    // again on the first tick after 104.5, while the old one still has up to half a second left.
    if (gpGlobals->curtime - QX_READY_PANEL_SECONDS + QX_READY_PANEL_OVERLAP > m_flLastShown)
        ShowPanel();
}

bool QXReadyUp::IsComplete() const
{
    // The two teams are added together: with a limit of 10, six and four ready players complete it
    // just as five and five do.
    return m_ReadyFirst.Count() + m_ReadySecond.Count() >= qx_readyup_max.GetInt();
}

void QXReadyUp::Complete()
{
    // The mode ends before the sequence starts, so from then on Tick sends no more panels and
    // later ready or team events return early.
    EndReadyUp(true);
    QXServerLogWorld("ready_complete", nullptr, 0);
    m_LiveOnThree.Start(true);
}

void QXReadyUp::OnReady(edict_t *pPlayer)
{
    if (!m_bActive || !pPlayer)
        return;
    // Any earlier mark is dropped first, so a repeated "!ready" cannot count one player twice and
    // a mark for another team cannot survive. For a player who was not marked this returns
    // silently.
    OnUnready(pPlayer);
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pPlayer);
    if (!pInfo || !pInfo->IsPlayer() || pInfo->IsHLTV() || !pInfo->IsConnected())
        return;
    int iTeam = pInfo->GetTeamIndex();
    if (iTeam == 2)
        m_ReadyFirst.Add(pPlayer);
    else if (iTeam == 3)
        m_ReadySecond.Add(pPlayer);
    else
        return;
    ChatToPlayer(pPlayer, "\x03[Qorvex]\x04 You have been marked as ready\n");
    // When this player completes the count the panel is skipped, because Complete ends the mode
    // and shows its own closing menu.
    if (IsComplete())
        Complete();
    else
        ShowPanel();
}

void QXReadyUp::OnUnready(edict_t *pPlayer)
{
    // Without this test, players who were never ready would get the chat line and everyone a new
    // panel, since OnReady and OnPlayerTeam call here without checking.
    if (!m_bActive || !(m_ReadyFirst.Contains(pPlayer) || m_ReadySecond.Contains(pPlayer)))
        return;
    m_ReadyFirst.Remove(pPlayer);
    m_ReadySecond.Remove(pPlayer);
    ChatToPlayer(pPlayer, "\x03[Qorvex]\x04 You have been marked as not-ready\n");
    ShowPanel();
}

void QXReadyUp::OnPlayerTeam(IGameEvent *event, edict_t *pPlayer)
{
    if (!m_bActive || !event || !IsConnectedHuman(pPlayer))
        return;

    // A leaving player is removed directly, not through OnUnready, so no chat line is sent to him.
    // The ready lists must lose him too, or his old pointer would still count towards completion.
    if (event->GetBool("disconnect", false))
    {
        m_RosterFirst.Remove(pPlayer);
        m_RosterSecond.Remove(pPlayer);
        m_ReadyFirst.Remove(pPlayer);
        m_ReadySecond.Remove(pPlayer);
        // With nobody left on either team the mode stops without the closing menu. Otherwise the
        // remaining players get the new counts.
        if (m_RosterFirst.Count() == 0 && m_RosterSecond.Count() == 0)
        {
            EndReadyUp(false);
            return;
        }
        ShowPanel();
        return;
    }
    int iTeam = event->GetInt("team", 0);
    // Removing the player from both rosters before adding him keeps him in at most one. Moving
    // from team 2 to 3 turns rosters of 5 and 4 into 4 and 5; moving to any other team leaves him
    // in neither.
    if (event->GetInt("oldteam", 0) != iTeam)
    {
        m_RosterFirst.Remove(pPlayer);
        m_RosterSecond.Remove(pPlayer);
        if (iTeam == 2)
            m_RosterFirst.Add(pPlayer);
        else if (iTeam == 3)
            m_RosterSecond.Add(pPlayer);
        // Readiness was declared for the old team.
        OnUnready(pPlayer);
    }
    ShowPanel();
}

void QXReadyUp::OnMaxChanged()
{
    if (m_bActive)
    {
        // Lowering the limit can complete a ready-up by itself: with 7 players ready, a change
        // from 10 to 6 starts the match without another "!ready".
        if (IsComplete())
            Complete();
        else
            ShowPanel();
    }
    char szText[128];
    V_snprintf(szText, sizeof(szText), "\x03Qorvex:\x04 qx_readyup_max changed - now \"%i\"\n",
               qx_readyup_max.GetInt());
    ChatToAll(szText);
}

// iIndex must be the slot of pEdict, since the name is read by slot and the Steam ID by edict.
// g_pEngine is used unchecked; PrintReadyList has tested it.
void QXReadyUp::PrintPlayerLine(edict_t *pTo, int iIndex, edict_t *pEdict)
{
    const char *pszName = g_pEngine->GetClientConVarValue(iIndex, "name");
    char szLine[512];
    V_snprintf(szLine, sizeof(szLine), "%s - %s\n", pszName ? pszName : "",
               ShortSteamId(g_pEngine->GetPlayerNetworkIDString(pEdict)));
    g_pEngine->ClientPrintf(pTo, szLine);
}

void QXReadyUp::PrintReadyList(edict_t *pPlayer)
{
    if (!g_pEngine || !gpGlobals || !pPlayer)
        return;
    if (!m_bActive)
    {
        g_pEngine->ClientPrintf(pPlayer,
                                "\n[Qorvex] Unable to display Ready/Not-Ready list whilst Ready-Up Mode not active\n");
        return;
    }
    if (m_ReadyFirst.Count() + m_ReadySecond.Count() > 0)
    {
        if (qx_readyup_max.GetInt() != 0)
        {
            char szNote[128];
            V_snprintf(szNote, sizeof(szNote),
                       "Note: At least %i players must also be ready to go live (qx_readyup_max)\n",
                       qx_readyup_max.GetInt());
            g_pEngine->ClientPrintf(pPlayer, szNote);
        }
        g_pEngine->ClientPrintf(pPlayer, "\nPlayers Ready:\n");
        QXForEachPlayerSlot(
            [this, pPlayer](int i, edict_t *pEdict)
            {
                if (IsConnectedHuman(pEdict) && (m_ReadyFirst.Contains(pEdict) || m_ReadySecond.Contains(pEdict)))
                    PrintPlayerLine(pPlayer, i, pEdict);
            });
    }
    bool bHeader = false;
    QXForEachPlayerSlot(
        [&](int i, edict_t *pEdict)
        {
            if (!IsConnectedHuman(pEdict) || m_ReadyFirst.Contains(pEdict) || m_ReadySecond.Contains(pEdict))
                return;
            IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
            int iTeam = pInfo ? pInfo->GetTeamIndex() : 0;
            // Spectators and players without a team are left out, as they are not expected to get
            // ready.
            if (iTeam != 2 && iTeam != 3)
                return;
            // The heading is printed with the first match only, so it does not appear when every
            // player on a team is ready.
            if (!bHeader)
            {
                bHeader = true;
                g_pEngine->ClientPrintf(pPlayer, "\nPlayers Not-Ready:\n");
            }
            PrintPlayerLine(pPlayer, i, pEdict);
        });
}
