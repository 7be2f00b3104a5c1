/*
 * Decides which auth page is in use and passes the plugin's events on to it. The text of
 * qx_authhost goes from AuthHostCommand to SetHostFromText, which picks a row of the known table
 * or fills m_Typed, and SetHost makes the switch. Those hosts live inside the manager and are
 * reused, so one in use has to be taken out of service before its address is overwritten. Tick
 * reaches the current host only while the plugin is active in war mode; Reset and RemovePlayer
 * reach it at any time.
 */
#include "web/auth_host_manager.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "core/interfaces.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/chat_pieces.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
const char s_szKnownHostsFile[] = "qx_authhosts.txt";

// The manager the console reaches: the first one made (the plugin's), not one a test makes
// beside it.
QXAuthHostManager *s_pOwner = nullptr;
} // namespace

// The engine calls both commands as plain functions without an object, so they find their manager
// through s_pOwner.
ConCommand qx_authhost("qx_authhost", QXAuthHostManager::AuthHostCommand,
                       "Sets the hostname/url or alias from which Qorvex should authenticate players (set to 'none' to "
                       "remove)",
                       0);
ConCommand qx_players("qx_players", QXAuthHostManager::PlayersCommand,
                      "Displays player information on all connected players (requires authhost)", 0);

// One row per known host: the array has no default to fall back on.
static_assert(QX_AUTH_KNOWN_HOSTS == 6, "one initialiser per known host");

QXAuthHostManager::QXAuthHostManager(const QXServerState &state, QXBanQueue &banQueue)
    : m_State(state), m_Known{{state, banQueue}, {state, banQueue}, {state, banQueue},
                              {state, banQueue}, {state, banQueue}, {state, banQueue}},
      m_iKnown(0), m_Typed(state, banQueue), m_pCurrent(nullptr)
{
    if (!s_pOwner)
        s_pOwner = this;
}

QXAuthHostManager::~QXAuthHostManager()
{
    // Destroying a second manager leaves the owner in place. Once the owner itself is gone, the
    // commands find null and do nothing.
    if (s_pOwner == this)
        s_pOwner = nullptr;
}

bool QXAuthHostManager::AuthEnabled() const
{
    return m_State.bActive && IsWarMode();
}

namespace
{
// Accepts 1 to 31 characters, so that Set never has to cut an alias. Capitals are refused in the
// file, although Matches later ignores case.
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
        // One byte stays free for the NUL: a buffer of 1024 holds 1023 characters, and the next
        // one sets the flag.
        if (uLen + 1 < uSize)
            pszLine[uLen++] = (char)c;
        else
            *pbTooLong = true;
    }
    pszLine[uLen] = '\0';
    // An empty line counts because its newline was read, and so does a last line without a
    // newline. Only an end of file with nothing before it gives false.
    return bAny;
}

// The length limit keeps Set from cutting the address, which would leave a different one.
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
    // The rows are about to be overwritten, so a known host in use is retired first. A typed host
    // is not part of the table and stays in use.
    if (m_pCurrent && m_pCurrent->IsKnown())
        SetHost(nullptr);
    m_iKnown = 0;
    if (!pszModuleDir)
        return;
    char szPath[1024];
    // The two parts are joined as they are, so pszModuleDir must end with a path separator.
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
        // Both buffers take more than is allowed, so an overlong field is refused and not silently
        // cut: 63 characters against 31 for an alias, 512 against 511 for a URL. szExtra is there
        // to catch a third field.
        char szAlias[64], szUrl[QX_AUTH_URL_SIZE + 1], szExtra[8];
        char *pszText = szLine;
        // The file is read in binary mode, so a line may end with a carriage return; isspace and
        // sscanf both take it as white space.
        while (isspace((unsigned char)*pszText))
            pszText++;
        // Blank lines and comments are skipped without a report, but only when they were read
        // whole and hold no zero byte.
        if (!bTooLong && !bZeroByte && (!*pszText || (pszText[0] == '/' && pszText[1] == '/')))
            continue;
        // A flagged line is not parsed; its zero fields send it to the report below. A third word
        // gives 3 fields and is refused as well.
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
        // Tested after the line has proved good, so blank or bad lines after the sixth host do not
        // set off this message.
        if (m_iKnown >= QX_AUTH_KNOWN_HOSTS)
        {
            LogMessage(true, "[Qorvex] %s holds more than %d auth hosts, line %d and later ignored\n",
                       s_szKnownHostsFile, QX_AUTH_KNOWN_HOSTS, iLineNo);
            break;
        }
        m_Known[m_iKnown++].Set(szUrl, szAlias, true);
    }
    // With ten bad lines, three were named above and this reports the other 7.
    if (iBadLines > kReportedBadLines)
        LogMessage(true, "[Qorvex] %s: %d more bad line(s) ignored\n", s_szKnownHostsFile,
                   iBadLines - kReportedBadLines);
    fclose(pFile);
    LogMessage(false, "[Qorvex] %d known auth host(s) read from %s\n", m_iKnown, s_szKnownHostsFile);
}

void QXAuthHostManager::SetHost(QXAuthHost *pHost)
{
    // Choosing the host already in use keeps its answers and asks nobody again.
    if (pHost == m_pCurrent)
        return;
    if (m_pCurrent)
    {
        // Drops the old host's queue, transfer and records, so a host out of use holds no player
        // pointers.
        m_pCurrent->Reset();
        // The typed address is wiped on the way out. SetHostFromText therefore retires m_Typed
        // before filling it; the other way round, the new address would be lost.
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
        // Outside war mode the switch still takes effect, but chat is not told and nobody is
        // queued.
        if (!AuthEnabled())
            return;
        // The longest address, 511 characters, needs 546 bytes with the text around it and the
        // NUL.
        char szText[QX_AUTH_URL_SIZE + 64];
        V_snprintf(szText, sizeof(szText), "\x03Qorvex:\x04 Auth-Host changed to:\x01 %s%s\n", pHost->DisplayName(),
                   pHost->IsKnown() ? "\x03 (Known)" : "");
        ChatToAllInPieces(szText);
        // The old answers are gone, so everybody connected is asked about again at the new page.
        QXForEachConnectedHuman([pHost](edict_t *pEdict) { pHost->QueuePlayer(pEdict); });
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
    // Known hosts are tried before the text is taken as a new URL, so typing a known page's URL
    // selects its row and shows its alias.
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
    // When war mode goes off, a running transfer and the queue are left as they are, and polling
    // resumes once it is back.
    if (m_pCurrent && AuthEnabled())
        m_pCurrent->Tick();
}

void QXAuthHostManager::Reset()
{
    if (m_pCurrent)
        m_pCurrent->Reset();
}

// Does not depend on war mode, since the host may still hold the player from before it was
// switched off. The current host is enough, because SetHost empties the others.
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
    if (!m_State.bActive)
        QXAuthPrintTo(pTo, "[Qorvex] Players list unavailable whilst plugin is disabled\n");
    else if (!IsWarMode())
        QXAuthPrintTo(pTo, "[Qorvex] Players list unavailable whilst qx_warmode is disabled\n");
    else if (!m_pCurrent)
        QXAuthPrintTo(pTo, "[Qorvex] Players list unavailable, no auth-host in use!\n");
    else
        m_pCurrent->PrintPlayers(pTo);
}

void QXAuthHostManager::AuthHostCommand(const CCommand &args)
{
    if (!s_pOwner)
        return;
    QXAuthHostManager &manager = *s_pOwner;
    if (args.ArgC() <= 0)
    {
        Msg("[Qorvex] Error with qx_authhost format, example: qx_authhost \"alias/url\"\n");
        return;
    }
    // The command name counts as the first argument, so 1 means that nothing was typed after it,
    // and the current setting is shown.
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
        // Quotes and carriage returns left in the argument are dropped, as they would keep an
        // alias from matching.
        if (*p == '"' || *p == '\r')
            continue;
        // Up to 511 characters fit beside the NUL. A longer text is refused whole, since a
        // shortened URL would name another page.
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

void QXAuthHostManager::PlayersCommand(const CCommand &args)
{
    if (s_pOwner)
        s_pOwner->PrintPlayers(nullptr);
}
