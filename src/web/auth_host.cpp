#include "web/auth_host.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/chat_pieces.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier0/icommandline.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "web/auth_answer.h"

namespace
{
const char s_szKnownHostsFile[] = "qx_authhosts.txt";
const char s_szFailureLine[] = "Unable to authenticate with auth-host";

void AuthHostCommand(const CCommand &args);
void PlayersCommand(const CCommand &args);
} // namespace

ConCommand qx_authhost("qx_authhost", AuthHostCommand,
                       "Sets the hostname/url or alias from which Qorvex should authenticate players (set to 'none' to "
                       "remove)",
                       0);
ConCommand qx_players("qx_players", PlayersCommand,
                      "Displays player information on all connected players (requires authhost)", 0);

long QXHttpTimeoutSetting()
{
    ICommandLine *pCmd = CommandLine();
    int iSeconds = pCmd ? pCmd->ParmValue("-qx_http_timeout", (int)QX_HTTP_DEFAULT_TIMEOUT)
                        : (int)QX_HTTP_DEFAULT_TIMEOUT;
    if (iSeconds < 1 || iSeconds > QX_HTTP_DEFAULT_TIMEOUT)
        iSeconds = QX_HTTP_DEFAULT_TIMEOUT;
    return iSeconds;
}

namespace
{
const char *PlayerName(edict_t *pPlayer)
{
    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "name");
    return pszName ? pszName : "";
}

const char *PlayerShortId(edict_t *pPlayer)
{
    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pPlayer);
    return ShortSteamId(pszId ? pszId : "");
}

// Output of qx_players: the player's console, or the server console.
void PrintTo(edict_t *pTo, const char *pszText)
{
    if (pTo)
        ConsoleToPlayer(pTo, pszText);
    else
        Msg("%s", pszText);
}

bool AuthEnabled()
{
    return g_QXPlugin.m_State.bActive && IsWarMode();
}
} // namespace

QXAuthHost::QXAuthHost()
    : m_bKnown(false), m_Transfer("QXAuthHost"), m_flNextPoll(0.0f), m_iQueued(0), m_pCurrent(nullptr), m_iAnswers(0)
{
    m_szUrl[0] = '\0';
    m_szAlias[0] = '\0';
    memset(m_Answers, 0, sizeof(m_Answers));
}

QXAuthHost::~QXAuthHost()
{
    ClearAnswers();
}

void QXAuthHost::Set(const char *pszUrl, const char *pszAlias, bool bKnown)
{
    V_strncpy(m_szUrl, pszUrl, sizeof(m_szUrl));
    V_strncpy(m_szAlias, pszAlias ? pszAlias : "", sizeof(m_szAlias));
    m_bKnown = bKnown;
}

bool QXAuthHost::Matches(const char *pszText) const
{
    return (m_bKnown && V_stricmp(pszText, m_szAlias) == 0) || V_stricmp(pszText, m_szUrl) == 0;
}

void QXAuthHost::QueuePlayer(edict_t *pPlayer)
{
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
    if (m_pCurrent == pPlayer && m_Transfer.IsInTransfer())
    {
        m_Transfer.Abort();
        m_pCurrent = nullptr;
    }
}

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
        memmove(&m_pQueue[0], &m_pQueue[1], (size_t)(m_iQueued - 1) * sizeof(m_pQueue[0]));
        m_iQueued--;
        Ask(pNext);
    }
}

void QXAuthHost::Reset()
{
    m_flNextPoll = 0.0f;
    m_Transfer.Abort();
    m_iQueued = 0;
    m_pCurrent = nullptr;
    ClearAnswers();
}

void QXAuthHost::Ask(edict_t *pPlayer)
{
    if (!pPlayer || pPlayer->IsFree() || !IsConnectedHuman(pPlayer))
        return;
    m_pCurrent = pPlayer;

    const char *pszUid = PlayerShortId(pPlayer);
    const char *pszIp = g_QXPlugin.m_State.pszServerIP ? g_QXPlugin.m_State.pszServerIP : "unknown";
    const char *pszPort = g_QXPlugin.m_State.pszServerPort ? g_QXPlugin.m_State.pszServerPort : "unknown";
    const char *pszGame = "0";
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
    QXHttpResult eResult = m_Transfer.Begin("AuthPlayer", m_szUrl, pszPost, QX_HTTP_TO_MEMORY, nullptr,
                                            QX_HTTP_NONBLOCKING);
    free(pszPost);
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
    m_Transfer.Abort();

    switch (s_Answer.eKind)
    {
    case QX_AUTH_OFFLINE:
        LogMessage(true, "Qorvex: The auth-host appears to be offline or URL is invalid!\n");
        FailureAnswer();
        break;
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
        g_QXPlugin.m_BanQueue.Kick(pPlayer, "Qorvex - Kick requested by Auth-Host");
        break;
    }
    case QX_AUTH_ACCEPTED:
    {
        for (int i = 0; i < s_Answer.iTooLong; i++)
            LogMessage(true, "Qorvex: Received a response from the auth-host which was too long to process\n");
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
        m_pCurrent = nullptr;
        return;
    }
    QXAuthRecord &record = m_Answers[m_iAnswers];
    record.pPlayer = pPlayer;
    record.iLines = 0;
    for (int i = 0; i < iLines && i < QX_AUTH_MAX_LINES; i++)
    {
        char *pszCopy = QXCopyText(ppszLines[i], strlen(ppszLines[i]));
        if (pszCopy)
            record.pszLines[record.iLines++] = pszCopy;
    }
    m_iAnswers++;
    Announce(record);
}

void QXAuthHost::AnnouncePlayer(edict_t *pPlayer) const
{
    char szText[1024];
    V_snprintf(szText, sizeof(szText), "\x03Qorvex %s [\x04 %s - %s \x03]\n", QX_VERSION, PlayerName(pPlayer),
               PlayerShortId(pPlayer));
    ChatToAll(szText);
}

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
        PrintTo(pTo, "[Qorvex] There are no players authed with the auth-host!\n");
        return;
    }
    char szLine[512];
    char szHead[256];
    V_snprintf(szHead, sizeof(szHead), "[Qorvex] qx_authhost \"%s\" (%s)\nAuthenticated Players:\n \n",
               DisplayName(), m_bKnown ? "Known" : "UNKNOWN");
    PrintTo(pTo, szHead);
    for (int i = 0; i < m_iAnswers; i++)
    {
        const QXAuthRecord &record = m_Answers[i];
        V_snprintf(szLine, sizeof(szLine), ">> %s - %s\n", PlayerName(record.pPlayer), PlayerShortId(record.pPlayer));
        PrintTo(pTo, szLine);
        for (int j = 0; j < record.iLines; j++)
        {
            if (pTo)
            {
                ConsoleToPlayer(pTo, record.pszLines[j]);
                ConsoleToPlayer(pTo, "\n");
            }
            else
            {
                Msg("%s\n", record.pszLines[j]);
            }
        }
        if (i + 1 < m_iAnswers)
            PrintTo(pTo, "-----\n");
    }

    bool bHeader = false;
    for (int i = 1; gpGlobals && i <= gpGlobals->maxClients; i++)
    {
        edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
        if (!IsConnectedHuman(pEdict))
            continue;
        bool bAnswered = false;
        for (int j = 0; j < m_iAnswers && !bAnswered; j++)
            bAnswered = m_Answers[j].pPlayer == pEdict;
        if (bAnswered)
            continue;
        if (!bHeader)
        {
            V_snprintf(szLine, sizeof(szLine), "Qorvex (Auth-Host) Unauthed Players:\n%-4s | %-20s | %-14s\n", "UID",
                       "Name", "Steam ID");
            PrintTo(pTo, szLine);
            bHeader = true;
        }
        V_snprintf(szLine, sizeof(szLine), "#%-3i | %-20s | %-14s\n", g_pEngine->GetPlayerUserId(pEdict),
                   PlayerName(pEdict), PlayerShortId(pEdict));
        PrintTo(pTo, szLine);
    }
}

QXAuthHostManager::QXAuthHostManager() : m_iKnown(0), m_pCurrent(nullptr) {}

namespace
{
bool IsAliasText(const char *pszAlias)
{
    size_t uLen = strlen(pszAlias);
    if (uLen == 0 || uLen >= QX_AUTH_ALIAS_SIZE)
        return false;
    for (size_t i = 0; i < uLen; i++)
    {
        char c = pszAlias[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

// One line of the hosts file without its end, false at the end of the file. A line is counted
// as one however long it is: what does not fit the buffer is read past and flagged, and so is a
// zero byte, which would otherwise end the text early and leave a different address.
bool ReadHostsLine(FILE *pFile, char *pszLine, size_t uSize, bool *pbTooLong, bool *pbZeroByte)
{
    size_t uLen = 0;
    bool bAny = false;
    *pbTooLong = false;
    *pbZeroByte = false;
    int c;
    while ((c = getc(pFile)) != EOF)
    {
        bAny = true;
        if (c == '\n')
            break;
        if (c == '\0')
            *pbZeroByte = true;
        if (uLen + 1 < uSize)
            pszLine[uLen++] = (char)c;
        else
            *pbTooLong = true;
    }
    pszLine[uLen] = '\0';
    return bAny;
}

bool IsWebUrl(const char *pszUrl)
{
    return (V_strnicmp(pszUrl, "http://", 7) == 0 || V_strnicmp(pszUrl, "https://", 8) == 0) &&
           strlen(pszUrl) < QX_AUTH_URL_SIZE;
}

// A whole address: the scheme and at least one character of a host after it. The console
// cuts an unquoted URL at "//" (a comment) and at ':', leaving "http", which must never
// become a host name that players' Steam IDs are sent to.
bool IsWholeWebUrl(const char *pszUrl)
{
    if (!IsWebUrl(pszUrl))
        return false;
    const char *pszHost = pszUrl + (V_strnicmp(pszUrl, "http://", 7) == 0 ? 7 : 8);
    return *pszHost && *pszHost != '/' && *pszHost != ':';
}
} // namespace

void QXAuthHostManager::LoadKnownHosts(const char *pszModuleDir)
{
    if (m_pCurrent && m_pCurrent->IsKnown())
        SetHost(nullptr);
    m_iKnown = 0;
    if (!pszModuleDir)
        return;
    char szPath[1024];
    V_snprintf(szPath, sizeof(szPath), "%s%s", pszModuleDir, s_szKnownHostsFile);
    FILE *pFile = fopen(szPath, "rb");
    if (!pFile)
        return;
    // A damaged or binary file must not flood the log: the first few bad lines are named, the
    // rest only counted.
    const int kReportedBadLines = 3;
    int iBadLines = 0;
    char szLine[1024];
    int iLineNo = 0;
    bool bTooLong, bZeroByte;
    while (ReadHostsLine(pFile, szLine, sizeof(szLine), &bTooLong, &bZeroByte))
    {
        iLineNo++;
        char szAlias[64], szUrl[QX_AUTH_URL_SIZE + 1], szExtra[8];
        char *pszText = szLine;
        while (isspace((unsigned char)*pszText))
            pszText++;
        if (!bTooLong && !bZeroByte && (!*pszText || (pszText[0] == '/' && pszText[1] == '/')))
            continue;
        int iFields = bTooLong || bZeroByte ? 0 : sscanf(pszText, "%63s %512s %7s", szAlias, szUrl, szExtra);
        if (iFields != 2 || !IsAliasText(szAlias) || !IsWebUrl(szUrl))
        {
            if (++iBadLines <= kReportedBadLines)
                LogMessage(true, "[Qorvex] %s line %d ignored: %s\n", s_szKnownHostsFile, iLineNo,
                           bZeroByte  ? "it holds a zero byte"
                           : bTooLong ? "longer than a line may be"
                                      : "want an alias (a-z 0-9 _ - .) and an http(s) URL");
            continue;
        }
        if (m_iKnown >= QX_AUTH_KNOWN_HOSTS)
        {
            LogMessage(true, "[Qorvex] %s holds more than %d auth hosts, line %d and later ignored\n",
                       s_szKnownHostsFile, QX_AUTH_KNOWN_HOSTS, iLineNo);
            break;
        }
        m_Known[m_iKnown++].Set(szUrl, szAlias, true);
    }
    if (iBadLines > kReportedBadLines)
        LogMessage(true, "[Qorvex] %s: %d more bad line(s) ignored\n", s_szKnownHostsFile,
                   iBadLines - kReportedBadLines);
    fclose(pFile);
    LogMessage(false, "[Qorvex] %d known auth host(s) read from %s\n", m_iKnown, s_szKnownHostsFile);
}

void QXAuthHostManager::SetHost(QXAuthHost *pHost)
{
    if (pHost == m_pCurrent)
        return;
    if (m_pCurrent)
    {
        m_pCurrent->Reset();
        if (!m_pCurrent->IsKnown())
            m_pCurrent->Set("", "", false);
    }
    m_pCurrent = pHost;
    if (pHost)
    {
        if (pHost->IsKnown())
            Msg("[Qorvex] Auth-Host changed to: %s (KNOWN)\n", pHost->DisplayName());
        else
            Msg("[Qorvex] Auth-Host changed to: %s\n", pHost->DisplayName());
        if (!AuthEnabled())
            return;
        char szText[QX_AUTH_URL_SIZE + 64];
        V_snprintf(szText, sizeof(szText), "\x03Qorvex:\x04 Auth-Host changed to:\x01 %s%s\n", pHost->DisplayName(),
                   pHost->IsKnown() ? "\x03 (Known)" : "");
        ChatToAllInPieces(szText);
        for (int i = 1; gpGlobals && i <= gpGlobals->maxClients; i++)
        {
            edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
            if (IsConnectedHuman(pEdict))
                pHost->QueuePlayer(pEdict);
        }
    }
    else
    {
        Msg("[Qorvex] Auth-Host Removed\n");
        if (AuthEnabled())
            ChatToAll("\x03Qorvex:\x04 Auth-Host Removed\n");
    }
}

void QXAuthHostManager::SetHostFromText(const char *pszText)
{
    if (m_pCurrent && m_pCurrent->Matches(pszText))
        return;
    if (V_stricmp(pszText, "none") == 0 || strcmp(pszText, " ") == 0 || !pszText[0])
    {
        SetHost(nullptr);
        return;
    }
    LogMessage(true, "[Qorvex] Attempting to set qx_authhost \"%s\"\n", pszText);
    for (int i = 0; i < m_iKnown; i++)
    {
        if (m_Known[i].Matches(pszText))
        {
            SetHost(&m_Known[i]);
            return;
        }
    }
    if (!IsWholeWebUrl(pszText))
    {
        LogMessage(true,
                   "[Qorvex] qx_authhost \"%s\" is neither a known alias nor a whole http(s) URL, auth-host not "
                   "changed; put a URL in quotes: qx_authhost \"http://host:port/path\"\n",
                   pszText);
        return;
    }
    // The typed host is replaced in place: take it out of service first.
    if (m_pCurrent == &m_Typed)
        SetHost(nullptr);
    m_Typed.Set(pszText, "", false);
    SetHost(&m_Typed);
}

void QXAuthHostManager::Tick()
{
    if (m_pCurrent && AuthEnabled())
        m_pCurrent->Tick();
}

void QXAuthHostManager::Reset()
{
    if (m_pCurrent)
        m_pCurrent->Reset();
}

void QXAuthHostManager::RemovePlayer(edict_t *pPlayer)
{
    if (m_pCurrent)
        m_pCurrent->RemovePlayer(pPlayer);
}

void QXAuthHostManager::QueuePlayer(edict_t *pPlayer)
{
    if (m_pCurrent)
        m_pCurrent->QueuePlayer(pPlayer);
}

void QXAuthHostManager::PrintPlayers(edict_t *pTo) const
{
    if (!g_QXPlugin.m_State.bActive)
        PrintTo(pTo, "[Qorvex] Players list unavailable whilst plugin is disabled\n");
    else if (!IsWarMode())
        PrintTo(pTo, "[Qorvex] Players list unavailable whilst qx_warmode is disabled\n");
    else if (!m_pCurrent)
        PrintTo(pTo, "[Qorvex] Players list unavailable, no auth-host in use!\n");
    else
        m_pCurrent->PrintPlayers(pTo);
}

namespace
{
void AuthHostCommand(const CCommand &args)
{
    QXAuthHostManager &manager = g_QXPlugin.m_AuthHosts;
    if (args.ArgC() <= 0)
    {
        Msg("[Qorvex] Error with qx_authhost format, example: qx_authhost \"alias/url\"\n");
        return;
    }
    if (args.ArgC() == 1)
    {
        if (manager.CurrentHost())
            Msg("[Qorvex] qx_authhost is currently set to \"%s\"\n", manager.CurrentHost()->DisplayName());
        else
            Msg("[Qorvex] No auth-host is currently configured\n");
        return;
    }
    const char *pszTyped = args.Arg(1);
    char szText[QX_AUTH_URL_SIZE];
    size_t uOut = 0;
    bool bFits = true;
    for (const char *p = pszTyped; *p; p++)
    {
        if (*p == '"' || *p == '\r')
            continue;
        if (uOut + 1 >= sizeof(szText))
        {
            bFits = false;
            break;
        }
        szText[uOut++] = *p;
    }
    szText[uOut] = '\0';
    if (!bFits)
    {
        LogMessage(true, "[Qorvex] Failed to change auth-host, didn't understand URL or Alias \"%s\"\n", pszTyped);
        return;
    }
    manager.SetHostFromText(szText);
}

void PlayersCommand(const CCommand &args)
{
    g_QXPlugin.m_AuthHosts.PrintPlayers(nullptr);
}
} // namespace
