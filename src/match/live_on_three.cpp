/*
 * Runs the restart sequence as a small state machine around m_bInProgress and m_iRestartCount.
 * Start announces the sequence and arms a timer, Tick fires that timer once for the first restart,
 * and OnRoundStart counts the rounds that follow, asking for the next restart or calling Finish.
 * Finish announces the result and ends in Reset, which makes the object ready for another run.
 * Console lines are executed immediately through RunServerLine, which needs the engine pointer to
 * be set.
 */
#include "match/live_on_three.h"

#include <string.h>

#include "core/interfaces.h"
#include "core/version.h"
#include "core/status.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_command.h"
#include "game/server/iplayerinfo.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "tier0/dbg.h"
#include "match/match_util.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// Enough lines to push everything earlier out of the chat area.
const int ANNOUNCE_REPEATS = 12;
const int SPACER_LINES = 8;

void ChatToAllTimes(const char *pszText, int iTimes)
{
    for (int i = 0; i < iTimes; i++)
        ChatToAll(pszText);
}

// The sequence qx_lo3 and qx_ko3 reach: the first one built, the plugin's.
QXLiveOnThree *s_pOwner = nullptr;

// ServerCommand only queues the line; ServerExecute runs the queue now, so the command has taken
// its turn before the caller goes on.
void RunServerLine(const char *pszLine)
{
    g_pEngine->ServerCommand(pszLine);
    g_pEngine->ServerExecute();
}
} // namespace

namespace
{
// The longest config name that still fits whole into the exec line the sequence runs.
const size_t MATCH_CONFIG_MAX = 96;

// A longer name would be cut and so execute a different file: it is refused and the previous
// name kept.
void MatchConfigGuard(IConVar *pVar, const char *pszOldValue, float flOldValue);
} // namespace

// The guard is declared ahead of this variable and defined after it because each refers to the
// other.
ConVar qx_matchconfig("qx_matchconfig", "", 0,
                      "The name of the config file to be executed when Qorvex performs a LO3 (Leave empty to not "
                      "execute a config)",
                      MatchConfigGuard);

namespace
{
// Runs after the value has changed, so refusing a name means writing the earlier one back. A name
// of 96 characters passes and one of 97 is refused.
void MatchConfigGuard(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    size_t uLen = strlen(qx_matchconfig.GetString());
    if (uLen <= MATCH_CONFIG_MAX)
        return;
    // The earlier value is measured too. SetValue below calls this guard again, and a kept name
    // within the limit makes that second call return at once.
    const char *pszKept = pszOldValue && strlen(pszOldValue) <= MATCH_CONFIG_MAX ? pszOldValue : "";
    LogMessage(true, "[Qorvex] qx_matchconfig refused: %u characters, at most %u allowed; kept \"%s\"\n",
               (unsigned)uLen, (unsigned)MATCH_CONFIG_MAX, pszKept);
    qx_matchconfig.SetValue(pszKept);
}
} // namespace
ConVar qx_startmoney("qx_startmoney", "800", 0, "After running 'qx_lo3' the start money will be reset to this value",
                     true, 0.0f, true, 16000.0f);

CON_COMMAND(qx_lo3, "Prepares for a match going live by performing a live-on-three restarts sequence")
{
    // The command is registered on its own, so it can be typed while no sequence object exists.
    if (s_pOwner)
        s_pOwner->RunCommand(true);
}

CON_COMMAND(qx_ko3, "Prepares for a knife round by performing a knives-on-three restarts sequence")
{
    if (s_pOwner)
        s_pOwner->RunCommand(false);
}

QXLiveOnThree::QXLiveOnThree(const QXServerState &state)
    : m_State(state), m_bLive(true), m_bInProgress(false), m_iRestartCount(0), m_flNextPoll(0.0f), m_bTimerArmed(false),
      m_flFireTime(0.0f), m_Claim(s_pOwner, this)
{
    m_iDelays[0] = 1;
    m_iDelays[1] = 1;
    m_iDelays[2] = 3;
}

void QXLiveOnThree::RunCommand(bool bLive)
{
    if (!QXMatchCommandAllowed(m_State))
        return;
    // Start would reset the count and the timer in the middle of a run, so a second request is
    // turned away here.
    if (m_bInProgress)
    {
        LogMessage(true, "[Qorvex] Unable to execute %s, LO3/KO3 already in progress\n", bLive ? "LO3" : "KO3");
        return;
    }
    Start(bLive);
}

void QXLiveOnThree::Start(bool bLive)
{
    m_bInProgress = true;
    m_bLive = bLive;
    m_iRestartCount = 0;
    m_iDelays[0] = 1;
    m_iDelays[1] = 1;
    m_iDelays[2] = 3;

    // Only the live sequence runs the match config and lists the Steam IDs; the knife round goes
    // straight to its announcement.
    if (bLive)
    {
        const char *pszConfig = qx_matchconfig.GetString();
        if (pszConfig && pszConfig[0])
        {
            LogMessage(true, "Executing \"%s\" (Config File)\n", pszConfig);
            // The file name is an administrator's setting, but still one argument of one line.
            char szQuoted[MATCH_CONFIG_MAX + 3];
            // The buffer holds the longest accepted name, 96 characters, with two quotes and the
            // terminator.
            QXQuoteArgument(szQuoted, sizeof(szQuoted), pszConfig);
            char szLine[sizeof(szQuoted) + 16];
            QXFormatServerCommand(szLine, sizeof(szLine), "exec %s", szQuoted);
            RunServerLine(szLine);
        }
        AnnounceSteamIds(false);
        QXServerLogWorld("lo3_start", nullptr, 0);
        CenterToAll("LIVE ON THREE RESTARTS");
        ChatToAllTimes("\x03[Qorvex]\x04 LIVE on three restarts!!!\n", ANNOUNCE_REPEATS);
    }
    else
    {
        QXServerLogWorld("ko3_start", nullptr, 0);
        CenterToAll("KNIVES ON THREE RESTARTS");
        ChatToAllTimes("\x03[Qorvex]\x04 KNIVES on three restarts!!!\n", ANNOUNCE_REPEATS);
    }
    // Armed last, once the announcements are out. Started at 50.0, the first restart is due at
    // 51.6.
    m_bTimerArmed = true;
    m_flFireTime = gpGlobals->curtime + QX_LO3_FIRST_RESTART_DELAY;
}

void QXLiveOnThree::Tick()
{
    if (!m_bInProgress || !gpGlobals)
        return;
    float flNow = gpGlobals->curtime;
    if (flNow < m_flNextPoll)
        return;
    // The poll step makes the restart up to about 0.3 seconds late: with polls at 51.5 and 51.8,
    // one due at 51.6 is issued at 51.8.
    m_flNextPoll = flNow + QX_LO3_POLL_INTERVAL;
    if (m_bTimerArmed && flNow >= m_flFireTime)
    {
        // Disarmed before the restart is issued so that the timer fires once; later restarts come
        // from OnRoundStart.
        m_bTimerArmed = false;
        m_flFireTime = 0.0f;
        IssueRestart(m_iRestartCount + 1);
    }
}

void QXLiveOnThree::OnRoundStart()
{
    if (!m_bInProgress)
        return;
    // The count is read before it is raised. The first round start reads 0 and issues restart 2,
    // the second reads 1 and issues restart 3, and the third reads 2 and finishes.
    int iCounted = m_iRestartCount++;
    if (iCounted < 2)
        IssueRestart(iCounted + 2);
    else
        Finish();
}

void QXLiveOnThree::IssueRestart(int iNumber)
{
    // The number is used as an index into m_iDelays below, so anything outside 1 to 3 must stop
    // here.
    if (iNumber < 1 || iNumber > QX_LO3_RESTARTS)
        return;
    ChatToAllTimes(" \n", ANNOUNCE_REPEATS);
    char szText[64];
    V_snprintf(szText, sizeof(szText), "\x03[Qorvex]\x04 Restart %i\n", iNumber);
    ChatToAll(szText);
    char szLine[20];
    // Restarts are numbered from 1 and delays from 0: restart 3 reads m_iDelays[2] and sends
    // mp_restartgame 3, while the first two use 1.
    QXFormatServerCommand(szLine, sizeof(szLine), "mp_restartgame %i", m_iDelays[iNumber - 1]);
    RunServerLine(szLine);
}

void QXLiveOnThree::Finish()
{
    if (m_bLive)
    {
        // Start money is put back for a live match only, and the variable is left untouched when
        // it already has the value.
        ConVar *pStartMoney = g_ServerCvars.mp_startmoney;
        if (pStartMoney && pStartMoney->GetInt() != qx_startmoney.GetInt())
            pStartMoney->SetValue(qx_startmoney.GetInt());
        QXServerLogWorld("live", nullptr, 0);
        ChatToAllTimes("\x03[Qorvex]\x04 MATCH IS LIVE!!!\n", ANNOUNCE_REPEATS);
        CenterToAll("Match is LIVE!!!");
    }
    else
    {
        ChatToAllTimes("\x03[Qorvex]\x04 KNIVES!\n", ANNOUNCE_REPEATS);
        CenterToAll("KNIVES!!!");
    }
    Reset();
}

// m_bLive is not cleared, so IsLive goes on telling which kind of sequence ran last.
void QXLiveOnThree::Reset()
{
    m_bInProgress = false;
    m_iRestartCount = 0;
    m_bTimerArmed = false;
    m_flFireTime = 0.0f;
    m_flNextPoll = 0.0f;
}

// pTV doubles as the choice of audience: null means the chat of all players. When SourceTV is
// asked for and not found, nothing is sent, so the settings and the list do not end up in public
// chat.
void QXLiveOnThree::AnnounceSteamIds(bool bToSourceTV)
{
    if (!g_pEngine || !gpGlobals)
        return;
    edict_t *pTV = nullptr;
    if (bToSourceTV)
    {
        pTV = QXFindSourceTV();
        if (!pTV)
            return;
        for (int i = 0; i < SPACER_LINES; i++)
            ChatToPlayer(pTV, " \n");
        ChatToPlayer(pTV, QX_DESCRIPTION);
        ChatToPlayer(pTV, "\n");
        DumpSettings(pTV);
    }

    bool bHeader = false;
    char szLine[128];
    QXForEachConnectedHuman(
        [&](edict_t *pEdict)
        {
            // The heading is sent with the first human found, so a server without any gets no
            // heading over an empty list.
            if (!bHeader)
            {
                bHeader = true;
                if (pTV)
                    ChatToPlayer(pTV, "\n \nPlayer Steam IDs:\n");
                else
                {
                    ChatToAllTimes(" \n", SPACER_LINES);
                    ChatToAll("Player Steam IDs:\n");
                }
            }
            const char *pszId = g_pEngine->GetPlayerNetworkIDString(pEdict);
            V_snprintf(szLine, sizeof(szLine), "%s - %s\n", QXPlayerName(pEdict), pszId ? ShortSteamId(pszId) : "");
            if (pTV)
                ChatToPlayer(pTV, szLine);
            else
                ChatToAll(szLine);
        });
    // The closing blank lines are sent even if nobody was listed.
    for (int i = 0; i < SPACER_LINES; i++)
    {
        if (pTV)
            ChatToPlayer(pTV, " \n");
        else
            ChatToAll(" \n");
    }
}
