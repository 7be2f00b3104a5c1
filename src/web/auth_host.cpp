/*
 * Asks an auth page about players one at a time and keeps what it said. Ask posts the request for
 * m_pCurrent, Tick polls the transfer, and OnCompleted turns the reply into a kick or a stored,
 * announced record. A failed request takes the same path as an acceptance, with a fixed line as
 * its text. The queue, the current player and the records hold plain edict pointers, so
 * RemovePlayer has to be called when a player leaves, before the edict serves somebody else.
 */
#include "web/auth_host.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/version.h"
#include "edict.h"
#include "eiface.h"
#include "engine/chat_pieces.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "logs/ban_queue.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier1/strtools.h"
#include "web/auth_answer.h"

namespace
{
const char s_szFailureLine[] = "Unable to authenticate with auth-host";

const char *PlayerShortId(edict_t *pPlayer)
{
    // A null ID from the engine becomes an empty string before ShortSteamId sees it.
    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pPlayer);
    return ShortSteamId(pszId ? pszId : "");
}
} // namespace

void QXAuthPrintTo(edict_t *pTo, const char *pszText)
{
    // The server console gets the text through "%s", so a percent sign in a player name or an
    // answer is not read as a format.
    if (pTo)
        ConsoleToPlayer(pTo, pszText);
    else
        Msg("%s", pszText);
}

QXAuthHost::QXAuthHost(const QXServerState &state, QXBanQueue &banQueue)
    : m_State(state), m_BanQueue(banQueue), m_bKnown(false), m_Transfer("QXAuthHost"), m_flNextPoll(0.0f), m_iQueued(0),
      m_pCurrent(nullptr), m_iAnswers(0)
{
    m_szUrl[0] = '\0';
    m_szAlias[0] = '\0';
    memset(m_Answers, 0, sizeof(m_Answers));
}

QXAuthHost::~QXAuthHost()
{
    ClearAnswers();
}

// Changes only the address and the name. The queue, a running transfer and the stored answers
// stay, so a host in use needs a Reset first, or old answers would be listed under the new name.
void QXAuthHost::Set(const char *pszUrl, const char *pszAlias, bool bKnown)
{
    V_strncpy(m_szUrl, pszUrl, sizeof(m_szUrl));
    V_strncpy(m_szAlias, pszAlias ? pszAlias : "", sizeof(m_szAlias));
    m_bKnown = bKnown;
}

bool QXAuthHost::Matches(const char *pszText) const
{
    // A host typed as a URL has an empty alias, so the alias counts only for known hosts;
    // otherwise an empty text would match a typed one.
    return (m_bKnown && V_stricmp(pszText, m_szAlias) == 0) || V_stricmp(pszText, m_szUrl) == 0;
}

void QXAuthHost::QueuePlayer(edict_t *pPlayer)
{
    // With nobody waiting and no transfer running, the player skips the queue and is asked about
    // at once instead of at the next poll.
    if (m_iQueued == 0 && !m_Transfer.IsInTransfer())
    {
        Ask(pPlayer);
        return;
    }
    for (int i = 0; i < m_iQueued; i++)
        if (m_pQueue[i] == pPlayer)
            return;
    if (m_iQueued >= QX_AUTH_QUEUE_SIZE)
    {
        LogMessage(true, "[Qorvex] Auth-host queue full (%d players), a player is not asked about\n",
                   QX_AUTH_QUEUE_SIZE);
        return;
    }
    m_pQueue[m_iQueued++] = pPlayer;
}

void QXAuthHost::RemovePlayer(edict_t *pPlayer)
{
    for (int i = 0; i < m_iQueued; i++)
    {
        if (m_pQueue[i] != pPlayer)
            continue;
        // Closes the gap and keeps the order: with five waiting and i at 1, three entries move
        // down. One removal is enough, since QueuePlayer never lets a player wait twice.
        memmove(&m_pQueue[i], &m_pQueue[i + 1], (size_t)(m_iQueued - i - 1) * sizeof(m_pQueue[0]));
        m_iQueued--;
        break;
    }
    for (int i = 0; i < m_iAnswers; i++)
    {
        if (m_Answers[i].pPlayer == pPlayer)
        {
            RemoveAnswerAt(i);
            break;
        }
    }
    // The reply would otherwise be credited to whoever holds this edict when it arrives.
    if (m_pCurrent == pPlayer && m_Transfer.IsInTransfer())
    {
        m_Transfer.Abort();
        m_pCurrent = nullptr;
    }
}

// Takes at most one step per poll interval: it either polls the running transfer or starts the
// next player, never both. After a completed transfer the next player therefore waits for a later
// tick.
void QXAuthHost::Tick()
{
    float flNow = gpGlobals ? gpGlobals->curtime : 0.0f;
    if (flNow < m_flNextPoll)
        return;
    m_flNextPoll = flNow + QX_HTTP_POLL_INTERVAL;
    if (m_Transfer.IsInTransfer())
    {
        QXHttpResult eResult = m_Transfer.Poll();
        if (eResult != QX_HTTP_RUNNING)
            OnCompleted(eResult == QX_HTTP_SUCCEEDED);
        return;
    }
    if (m_iQueued > 0)
    {
        edict_t *pNext = m_pQueue[0];
        // The head leaves the queue before Ask runs, so a player whom Ask turns away cannot block
        // those behind.
        memmove(&m_pQueue[0], &m_pQueue[1], (size_t)(m_iQueued - 1) * sizeof(m_pQueue[0]));
        m_iQueued--;
        Ask(pNext);
    }
}

void QXAuthHost::Reset()
{
    // The game clock starts over with a new level; a due time from the old one would hold off
    // polling until the new clock caught up.
    m_flNextPoll = 0.0f;
    m_Transfer.Abort();
    m_iQueued = 0;
    m_pCurrent = nullptr;
    ClearAnswers();
}

void QXAuthHost::Ask(edict_t *pPlayer)
{
    // A queued player may have left or lost the connection while waiting.
    if (!pPlayer || pPlayer->IsFree() || !IsConnectedHuman(pPlayer))
        return;
    m_pCurrent = pPlayer;

    const char *pszUid = PlayerShortId(pPlayer);
    const char *pszIp = m_State.pszServerIP ? m_State.pszServerIP : "unknown";
    const char *pszPort = m_State.pszServerPort ? m_State.pszServerPort : "unknown";
    const char *pszGame = "0";
    // The fixed text takes 28 characters ("uid=" 4, "&game=" 6, "&gameIP=" 8, "&gamePort=" 10) and
    // the NUL one more, which makes 29. A new field must be added to this sum too, or V_snprintf
    // cuts the request short.
    size_t uSize = strlen(pszUid) + strlen(pszGame) + strlen(pszIp) + strlen(pszPort) + 29;
    char *pszPost = (char *)malloc(uSize);
    if (!pszPost)
    {
        LogMessage(true, "[Qorvex] Failed to allocate memory for post fields in AuthPlayer()\n");
        FailureAnswer();
        m_Transfer.Abort();
        return;
    }
    V_snprintf(pszPost, uSize, "uid=%s&game=%s&gameIP=%s&gamePort=%s", pszUid, pszGame, pszIp, pszPort);

    m_Transfer.SetTimeout(QXHttpTimeoutSetting());
    QXHttpResult eResult =
        m_Transfer.Begin("AuthPlayer", m_szUrl, pszPost, QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
    free(pszPost);
    // A nonblocking start is expected to be still running here, so any other result counts as a
    // failure.
    if (eResult != QX_HTTP_RUNNING)
    {
        FailureAnswer();
        m_Transfer.Abort();
    }
}

void QXAuthHost::OnCompleted(bool bSucceeded)
{
    if (!bSucceeded)
    {
        FailureAnswer();
        m_Transfer.Abort();
        return;
    }
    // Kept in a local because announcing an answer clears m_pCurrent.
    edict_t *pPlayer = m_pCurrent;
    if (!pPlayer || pPlayer->IsFree() || !IsConnectedHuman(pPlayer))
    {
        m_Transfer.Abort();
        return;
    }

    // Parsed into static storage: six decoded lines and a reason are too large for the stack
    // of a frame callback, and only one answer is ever handled at a time.
    static QXAuthAnswer s_Answer;
    QXParseAuthAnswer(m_Transfer.Response(), m_Transfer.ResponseLength(), &s_Answer);
    // The body belongs to the transfer, so it is parsed into s_Answer before the transfer is
    // ended.
    m_Transfer.Abort();

    switch (s_Answer.eKind)
    {
    case QX_AUTH_OFFLINE:
        LogMessage(true, "Qorvex: The auth-host appears to be offline or URL is invalid!\n");
        FailureAnswer();
        break;
    // A refusal stores no record: the player is announced with the reason, if there is one, and
    // then kicked.
    case QX_AUTH_REFUSED:
    {
        AnnouncePlayer(pPlayer);
        if (s_Answer.bHasReason)
        {
            ChatToAllInPieces(s_Answer.szReason);
            ChatToAll("\n");
        }
        ConsoleToPlayer(pPlayer, "[Qorvex] The Auth-Host refused your connection to the server...\n");
        char szLine[128];
        V_snprintf(szLine, sizeof(szLine), "qx_authhost \"%s\"\n", DisplayName());
        ConsoleToPlayer(pPlayer, szLine);
        m_BanQueue.Kick(pPlayer, "Qorvex - Kick requested by Auth-Host");
        break;
    }
    case QX_AUTH_ACCEPTED:
    {
        for (int i = 0; i < s_Answer.iTooLong; i++)
            LogMessage(true, "Qorvex: Received a response from the auth-host which was too long to process\n");
        // These point into s_Answer, which the next reply overwrites; AddAnswer makes the copies
        // that last.
        const char *ppszLines[QX_AUTH_MAX_LINES];
        for (int i = 0; i < s_Answer.iLines; i++)
            ppszLines[i] = s_Answer.szLines[i];
        AddAnswer(pPlayer, ppszLines, s_Answer.iLines);
        break;
    }
    case QX_AUTH_INVALID:
        LogMessage(true, "Qorvex: Invalid or unknown response from auth-host\n");
        FailureAnswer();
        break;
    }
}

// Answers for the current player with the fixed failure line. The result is an ordinary record, so
// PrintPlayers lists this player among the answered ones. Without a current player nothing
// happens.
void QXAuthHost::FailureAnswer()
{
    if (!m_pCurrent)
        return;
    const char *ppszLines[1] = {s_szFailureLine};
    AddAnswer(m_pCurrent, ppszLines, 1);
}

void QXAuthHost::AddAnswer(edict_t *pPlayer, const char *const *ppszLines, int iLines)
{
    if (m_iAnswers >= QX_AUTH_QUEUE_SIZE)
    {
        // One record per player slot at most stays here; a full list means stale records.
        LogMessage(true, "[Qorvex] Auth-host answer list full (%d), answer not kept\n", QX_AUTH_QUEUE_SIZE);
        // Announce is not reached on this path, so the question is closed here instead.
        m_pCurrent = nullptr;
        return;
    }
    QXAuthRecord &record = m_Answers[m_iAnswers];
    record.pPlayer = pPlayer;
    record.iLines = 0;
    for (int i = 0; i < iLines && i < QX_AUTH_MAX_LINES; i++)
    {
        char *pszCopy = QXCopyText(ppszLines[i], strlen(ppszLines[i]));
        // A line that cannot be copied is left out. iLines counts only stored copies, so every
        // pointer below it may be printed and freed.
        if (pszCopy)
            record.pszLines[record.iLines++] = pszCopy;
    }
    m_iAnswers++;
    Announce(record);
}

void QXAuthHost::AnnouncePlayer(edict_t *pPlayer) const
{
    char szText[1024];
    // The \x03 and \x04 bytes switch the chat colour.
    V_snprintf(szText, sizeof(szText), "\x03Qorvex %s [\x04 %s - %s \x03]\n", QX_VERSION, QXPlayerName(pPlayer),
               PlayerShortId(pPlayer));
    ChatToAll(szText);
}

// Tells everybody the player's name and, if the record has lines, the host and each line. An
// acceptance without lines shows the player alone.
void QXAuthHost::Announce(const QXAuthRecord &record)
{
    AnnouncePlayer(record.pPlayer);
    if (record.iLines > 0)
    {
        const char *pszName = DisplayName();
        if (V_strnicmp(pszName, "http://", 7) == 0)
            pszName += 7;
        else if (V_strnicmp(pszName, "https://", 8) == 0)
            pszName += 8;
        ChatToAllInPieces(pszName);
        ChatToAll("\n");
        for (int i = 0; i < record.iLines; i++)
        {
            ChatToAllInPieces(record.pszLines[i]);
            ChatToAll("\n");
        }
    }
    m_pCurrent = nullptr;
}

// Frees the record's lines, then moves the later records down together with their pointers. The
// slot past the new end still holds old pointers, but AddAnswer sets its iLines to 0 before reuse,
// so they are not freed twice.
void QXAuthHost::RemoveAnswerAt(int i)
{
    for (int j = 0; j < m_Answers[i].iLines; j++)
        free(m_Answers[i].pszLines[j]);
    memmove(&m_Answers[i], &m_Answers[i + 1], (size_t)(m_iAnswers - i - 1) * sizeof(m_Answers[0]));
    m_iAnswers--;
}

void QXAuthHost::ClearAnswers()
{
    while (m_iAnswers > 0)
        RemoveAnswerAt(m_iAnswers - 1);
}

void QXAuthHost::PrintPlayers(edict_t *pTo) const
{
    if (m_iAnswers == 0)
    {
        QXAuthPrintTo(pTo, "[Qorvex] There are no players authed with the auth-host!\n");
        return;
    }
    char szLine[512];
    char szHead[256];
    V_snprintf(szHead, sizeof(szHead), "[Qorvex] qx_authhost \"%s\" (%s)\nAuthenticated Players:\n \n", DisplayName(),
               m_bKnown ? "Known" : "UNKNOWN");
    QXAuthPrintTo(pTo, szHead);
    for (int i = 0; i < m_iAnswers; i++)
    {
        const QXAuthRecord &record = m_Answers[i];
        V_snprintf(szLine, sizeof(szLine), ">> %s - %s\n", QXPlayerName(record.pPlayer), PlayerShortId(record.pPlayer));
        QXAuthPrintTo(pTo, szLine);
        for (int j = 0; j < record.iLines; j++)
        {
            if (pTo)
            {
                // Sent straight from the record, because a line may be longer than szLine.
                ConsoleToPlayer(pTo, record.pszLines[j]);
                ConsoleToPlayer(pTo, "\n");
            }
            else
            {
                Msg("%s\n", record.pszLines[j]);
            }
        }
        if (i + 1 < m_iAnswers)
            QXAuthPrintTo(pTo, "-----\n");
    }

    bool bHeader = false;
    QXForEachConnectedHuman(
        [&](edict_t *pEdict)
        {
            bool bAnswered = false;
            for (int j = 0; j < m_iAnswers && !bAnswered; j++)
                bAnswered = m_Answers[j].pPlayer == pEdict;
            if (bAnswered)
                return;
            // The heading waits for the first player without an answer, so nothing is printed when
            // everybody has one.
            if (!bHeader)
            {
                V_snprintf(szLine, sizeof(szLine), "Qorvex (Auth-Host) Unauthed Players:\n%-4s | %-20s | %-14s\n",
                           "UID", "Name", "Steam ID");
                QXAuthPrintTo(pTo, szLine);
                bHeader = true;
            }
            // '#' and a three-wide number fill the same four columns as the "UID" heading.
            V_snprintf(szLine, sizeof(szLine), "#%-3i | %-20s | %-14s\n", g_pEngine->GetPlayerUserId(pEdict),
                       QXPlayerName(pEdict), PlayerShortId(pEdict));
            QXAuthPrintTo(pTo, szLine);
        });
}
