/*
 * Keeps the plugin's module current: asks the update service, downloads an accepted build, checks
 * it and points the loader files at it for the next restart. m_iState carries the work from IDLE
 * through CHECKING, FOUND and DOWNLOADING to UPDATED. LoadTimeUpdate runs the chain in one
 * blocking call, while Tick moves the same methods along frame by frame. Configure has to come
 * first, since it supplies the address, the key and the module paths. Without a key an offer is
 * reported but not downloaded; with one, the download must match the size and digest saved in
 * m_Offer.
 */
#include "web/updater.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "core/module_info.h"
#include "core/switches.h"
#include "core/version.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/server_state.h"
#include "game/server/iplayerinfo.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier0/icommandline.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "web/update_offer.h"
#include "web/web_clock.h"

namespace
{
// Each engine loads only modules of its own architecture, so each module points only its own
// loader files at its successor and keeps its own old-module note: the other architecture's
// module, loader file and note stay as they are.
#if defined(__x86_64__)
const char *const s_LoaderFiles[] = {"qorvex_x64.vdf"};
const char s_szOldNote[] = "qorvexold_x64.txt";
#else
// Rewriting one of these is enough for an install to succeed; RewriteLoaderFile passes over a file
// it cannot open.
const char *const s_LoaderFiles[] = {"qorvex.vdf", "qorvex_css.vdf", "qorvex_dods.vdf", "qorvex_tf2.vdf",
                                     "qorvex_hl2mp.vdf"};
const char s_szOldNote[] = "qorvexold.txt";
#endif
// Seconds of game time between looks at the rate limit, not between queries: CheckRateLimit
// decides whether a query goes out.
const float QX_UPDATE_AUTO_CHECK_INTERVAL = 10.0f;

// The updater the console reaches: the first one made (the plugin's), not one a test makes
// beside it.
QXUpdater *s_pOwner = nullptr;

// A file replaced only once its successor is complete: the rename is atomic on one disk.
bool ReplaceFile(const char *pszTemp, const char *pszPath)
{
    if (rename(pszTemp, pszPath) == 0)
        return true;
    remove(pszTemp);
    return false;
}
} // namespace

ConVar qx_autoupdate("qx_autoupdate", "1", FCVAR_UNLOGGED, "Enable/Disable Qorvex plugin auto-updating", true, 0.0f,
                     true, 1.0f, QXUpdater::AutoUpdateChangedCallback);
ConCommand qx_update("qx_update", QXUpdater::UpdateCommandCallback,
                     "Manually checks for an update to the Qorvex plugin", 0);

// An m_tLastCheck of 0 stands for "never asked", which CheckRateLimit lets through at once. The
// zero timers likewise let the first Tick pass without waiting.
QXUpdater::QXUpdater(const QXServerState &state)
    : m_State(state), m_Transfer("QXUpdater"), m_flNextPoll(0.0f), m_flNextAutoCheck(0.0f), m_tLastCheck(0),
      m_iStoredAutoUpdate(1), m_iState(QX_UPDATER_IDLE), m_bHasKey(false), m_pszModuleDir(nullptr),
      m_pszModuleFile(nullptr), m_pszModuleMD5(nullptr), m_bWritten(false), m_bInstalled(false), m_pRequester(nullptr),
      m_bManual(false)
{
    m_szBaseUrl[0] = '\0';
    m_szDownloadUrl[0] = '\0';
    m_szNewVersion[0] = '\0';
    m_szTempPath[0] = '\0';
    m_szTargetPath[0] = '\0';
    memset(m_Key, 0, sizeof(m_Key));
    memset(&m_Offer, 0, sizeof(m_Offer));
    memset(m_InstalledSHA, 0, sizeof(m_InstalledSHA));
    if (!s_pOwner)
        s_pOwner = this;
}

QXUpdater::~QXUpdater()
{
    if (s_pOwner == this)
        s_pOwner = nullptr;
}

// The three module strings are kept as pointers, not copied, so they must outlive the updater's
// use of them. Address and key flag are cleared first, so a second call with an option missing
// does not keep the earlier setting.
void QXUpdater::Configure(const char *pszModuleDir, const char *pszModuleFile, const char *pszModuleMD5)
{
    m_pszModuleDir = pszModuleDir;
    m_pszModuleFile = pszModuleFile;
    m_pszModuleMD5 = pszModuleMD5;
    m_szBaseUrl[0] = '\0';
    m_bHasKey = false;

    ICommandLine *pCmd = CommandLine();
    const char *pszUrl = pCmd ? pCmd->ParmValue("-qx_update_url", (const char *)nullptr) : nullptr;
    if (pszUrl && pszUrl[0])
    {
        bool bWeb = V_strnicmp(pszUrl, "http://", 7) == 0 || V_strnicmp(pszUrl, "https://", 8) == 0;
        if (!bWeb || strlen(pszUrl) >= sizeof(m_szBaseUrl))
        {
            LogMessage(true, "[Qorvex] -qx_update_url must be an http:// or https:// address under %u characters\n",
                       (unsigned int)sizeof(m_szBaseUrl));
        }
        else
        {
            V_strncpy(m_szBaseUrl, pszUrl, sizeof(m_szBaseUrl));
            size_t uLen = strlen(m_szBaseUrl);
            // The request paths begin with "/io/", so trailing slashes have to go: a base ending
            // in "//" loses both, and the joined address has just one.
            while (uLen > 0 && m_szBaseUrl[uLen - 1] == '/')
                m_szBaseUrl[--uLen] = '\0';
        }
    }
    const char *pszKey = pCmd ? pCmd->ParmValue("-qx_update_key", (const char *)nullptr) : nullptr;
    if (pszKey && pszKey[0])
    {
        m_bHasKey = QXParseHexKey(pszKey, m_Key);
        if (!m_bHasKey)
            LogMessage(true, "[Qorvex] -qx_update_key is not 64 hexadecimal digits, updates will not be installed\n");
    }
}

// Allows a query once more than the interval has passed since m_tLastCheck. With an interval of,
// say, 300 seconds, 120 elapsed give TOO_SOON with 180 remaining, exactly 300 still give TOO_SOON
// with 0, and 301 are allowed. A clock reading of 0 means the time is unknown, so nothing can be
// judged.
QXUpdater::RateLimit QXUpdater::CheckRateLimit(bool bManual, int *pRemaining) const
{
    *pRemaining = 0;
    time_t tNow = QXWallClockNow();
    if (tNow == 0)
        return QX_RATE_NO_CLOCK;
    if (m_tLastCheck == 0)
        return QX_RATE_ALLOWED;
    long long llElapsed = (long long)(tNow - m_tLastCheck);
    int iInterval = bManual ? QX_UPDATE_MANUAL_INTERVAL : QX_UPDATE_AUTO_INTERVAL;
    if (llElapsed > iInterval)
        return QX_RATE_ALLOWED;
    *pRemaining = (int)(iInterval - llElapsed);
    return QX_RATE_TOO_SOON;
}

// Drops whatever is under way and returns to IDLE. During a download the transfer is aborted
// before the partial file is removed, so that nothing is still writing to it. In other states the
// file is left alone, because m_szTempPath may still hold the path of an earlier download.
void QXUpdater::Reset()
{
    m_Check.End();
    m_bWritten = false;
    if (m_iState == QX_UPDATER_DOWNLOADING && m_szTempPath[0])
    {
        m_Transfer.Abort();
        remove(m_szTempPath);
    }
    m_Transfer.Abort();
    m_iState = QX_UPDATER_IDLE;
    m_pRequester = nullptr;
    m_bManual = false;
}

// The connection is tested when the text is sent, since the player may have left while the
// transfer ran.
void QXUpdater::TellRequester(const char *pszText)
{
    if (m_pRequester && IsConnectedHuman(m_pRequester))
        ChatToPlayer(m_pRequester, pszText);
}

// Starts a query and, when it completes synchronously, also handles its answer. Only a manual call
// is held to the rate limit here: Tick asks CheckRateLimit before its automatic call, and the
// query of LoadTimeUpdate goes out regardless.
void QXUpdater::CheckForUpdate(QXHttpMode eMode, edict_t *pRequester, bool bBeta, bool bManual)
{
    m_pRequester = pRequester;
    m_bManual = bManual;
    if (!IsConfigured())
    {
        if (bManual)
            Msg("[Qorvex] No update service is configured (start the server with -qx_update_url)\n");
        return;
    }
    if (bManual)
    {
        int iRemaining = 0;
        RateLimit eLimit = CheckRateLimit(true, &iRemaining);
        if (eLimit == QX_RATE_ALLOWED)
        {
            Msg("[Qorvex] Checking for update...\n");
        }
        else if (eLimit == QX_RATE_TOO_SOON)
        {
            Msg("[Qorvex] Insufficient time between update queries, please try again later\n");
            // 125 remaining seconds print as 2 minutes 5 seconds.
            Msg("[Qorvex] %i minutes %i seconds remain...\n", iRemaining / 60, iRemaining % 60);
            return;
        }
        else
        {
            Msg("[Qorvex] Note: Unable to retrieve the time, please try again later\n");
            return;
        }
    }
    // Stamped before the transfer starts, so a failed query uses up the interval too, and a manual
    // query also puts off the next automatic one.
    m_tLastCheck = QXWallClockNow();

    char szUrl[1024];
    V_snprintf(szUrl, sizeof(szUrl), "%s/io/update.php?MD5=%s&arch=%s%s", m_szBaseUrl,
               m_pszModuleMD5 ? m_pszModuleMD5 : "", QX_UPDATE_ARCH, bBeta ? "&beta=1" : "");
    // Kept because a request that cannot be set up must leave things as they were; UPDATED, for
    // one, has to survive it.
    int iPrevious = m_iState;
    m_iState = QX_UPDATER_CHECKING;
    m_Transfer.SetTimeout(QXHttpTimeoutSetting());
    QXHttpResult eResult = m_Transfer.Begin("CheckForUpdate", szUrl, nullptr, QX_HTTP_TO_MEMORY, nullptr, eMode);
    switch (eResult)
    {
    case QX_HTTP_RUNNING:
        break;
    case QX_HTTP_SETUP_FAILED:
        m_iState = iPrevious;
        break;
    case QX_HTTP_SUCCEEDED:
        // Parsing comes before Abort because the body is read through the transfer that Abort
        // ends. ParseCheckAnswer also chooses the next state, so none is set here.
        ParseCheckAnswer(m_Transfer.HasResponse() ? m_Transfer.Response() : nullptr, m_Transfer.ResponseLength());
        m_Transfer.Abort();
        break;
    case QX_HTTP_FAILED:
        SetStatus(QX_STATUS_NO_CONTACT);
        m_Transfer.Abort();
        m_iState = QX_UPDATER_IDLE;
        break;
    default:
        Reset();
        break;
    }
}

// Turns an answer into the next state. IDLE is set first, so an early return leaves the updater
// free to ask again later; only an accepted, newer offer moves it to FOUND, or to UPDATED when
// that very build is already installed.
void QXUpdater::ParseCheckAnswer(const char *pszBody, size_t uLen)
{
    m_iState = QX_UPDATER_IDLE;
    QXUpdateAnswer answer;
    QXParseUpdateAnswer(pszBody, uLen, &answer);
    switch (answer.eKind)
    {
    case QX_UPDATE_NO_BODY:
        SetStatus(QX_STATUS_NO_CONTACT);
        LogMessage(true, "[Qorvex] Failed to read response from update server\n[Qorvex] Update Failed\n");
        return;
    case QX_UPDATE_PAGE_GONE:
        LogMessage(true, "[Qorvex] Looks like the update page has disappeared, please search for a Qorvex update :(\n");
        return;
    case QX_UPDATE_CURRENT:
        LogMessage(true, "[Qorvex] Your plugin version is up-to-date\n");
        SetStatus(QX_STATUS_OK);
        TellRequester("\x03[Qorvex]\x04 Your plugin version is up-to-date\n");
        return;
    case QX_UPDATE_INVALID:
        SetStatus(QX_STATUS_NO_CONTACT);
        LogMessage(true, "[Qorvex] Invalid response from update server\n[Qorvex] Update Failed\n");
        return;
    case QX_UPDATE_ODD:
        SetStatus(QX_STATUS_NO_CONTACT);
        LogMessage(true, "[Qorvex] ERROR: Odd update response, there appears to be no update available (Update "
                         "Failed)\n");
        return;
    case QX_UPDATE_OFFER:
        break;
    }

    QXUpdateManifest manifest;
    char szWhy[128];
    if (!QXCheckUpdateOffer(answer, m_bHasKey ? m_Key : nullptr, &manifest, szWhy, sizeof(szWhy)))
    {
        RefuseOffer(szWhy);
        return;
    }
    // A valid signature does not make a build newer, so an old signed manifest stops here. Parts
    // compare as numbers: with 4.74 running, 4.9 is refused because 9 is below 74, and 4.74 itself
    // is refused as equal.
    if (QXCompareVersions(manifest.szVersion, QX_VERSION) <= 0)
    {
        LogMessage(true, "[Qorvex] Update refused: version %s is not newer than the running version %s\n",
                   manifest.szVersion, QX_VERSION);
        return;
    }
    // Only a build that was really installed in this run ends the check here; one that was
    // offered and failed is fetched again.
    if (m_bInstalled && memcmp(manifest.sha256, m_InstalledSHA, sizeof(m_InstalledSHA)) == 0)
    {
        // The query has overwritten the earlier UPDATED state, so the flag and the digest are what
        // remember the install. Without them the same build would be found and fetched again until
        // the restart.
        m_iState = QX_UPDATER_UPDATED;
        return;
    }

    // Percent-encoding turns one byte into at most three characters: an id of 255 characters needs
    // up to 765 plus the terminator, which fits the 768 here.
    char szId[QX_UPDATE_ID_SIZE * 3];
    if (!QXUrlEncode(answer.szId, szId, sizeof(szId)))
    {
        SetStatus(QX_STATUS_NO_CONTACT);
        LogMessage(true, "[Qorvex] Invalid response from update server\n[Qorvex] Update Failed\n");
        return;
    }
    V_snprintf(m_szDownloadUrl, sizeof(m_szDownloadUrl), "%s/io/download.php?id=%s&ext=so&arch=%s", m_szBaseUrl, szId,
               QX_UPDATE_ARCH);
    V_strncpy(m_szNewVersion, manifest.szVersion, sizeof(m_szNewVersion));
    // DownloadUpdate runs later, often frames later, and takes the expected size and digest from
    // this copy.
    m_Offer = manifest;
    SetStatus(QX_STATUS_UPDATE_FOUND);
    m_iState = QX_UPDATER_FOUND;
    LogMessage(true, "[Qorvex] An update was found! (Version: %s)\n", m_szNewVersion);
    if (!m_bHasKey)
        LogMessage(true, "[Qorvex] No update key is configured (-qx_update_key): the update is reported, never "
                         "installed\n");
    char szText[256];
    V_snprintf(szText, sizeof(szText),
               "\x03[Qorvex]\x04 An update is available for the plugin (Version: \x03%s\x04) [\x01qx_update\x04]\n",
               m_szNewVersion);
    TellRequester(szText);
}

void QXUpdater::RefuseOffer(const char *pszWhy)
{
    SetStatus(QX_STATUS_NO_CONTACT);
    LogMessage(true, "[Qorvex] Update refused: %s\n[Qorvex] Update Failed\n", pszWhy);
}

// Acts only on an offer in FOUND. A missing key leaves that state as it is, while unusable details
// go through Reset and so give the offer up.
void QXUpdater::DownloadUpdate(QXHttpMode eMode)
{
    if (m_iState != QX_UPDATER_FOUND)
        return;
    if (!m_bHasKey)
    {
        LogMessage(true, "[Qorvex] No update key is configured (-qx_update_key): the update is reported, never "
                         "installed\n");
        return;
    }
    if (!m_szDownloadUrl[0] || !m_szNewVersion[0] || m_Offer.ullSize == 0)
    {
        LogMessage(true, "[Qorvex] Unable to update, download details are invalid\n");
        Reset();
        return;
    }
    if (!m_pszModuleDir || !m_pszModuleDir[0])
    {
        LogMessage(true, "[Qorvex] File download failed, unable to locate the current installation of Qorvex\n");
        Reset();
        return;
    }
    char szDigits[32];
    if (!QXVersionDigits(m_szNewVersion, szDigits, sizeof(szDigits)))
    {
        LogMessage(true, "[Qorvex] Failed parsing the version number\n");
        Reset();
        return;
    }
    // Both names lie in the module's directory, so the later rename stays on one disk. The ".part"
    // ending is what RemoveStaleDownloads looks for after a run that was cut short.
    V_snprintf(m_szTargetPath, sizeof(m_szTargetPath), "%sqorvex%s.so", m_pszModuleDir, szDigits);
    V_snprintf(m_szTempPath, sizeof(m_szTempPath), "%sqorvex%s.so.part", m_pszModuleDir, szDigits);
    // The check reads the file from its start: nothing older may stand in for the first bytes.
    remove(m_szTempPath);
    // The check is set up before the transfer so that Tick can digest bytes while later ones are
    // still arriving.
    if (!m_Check.Begin(m_szTempPath, m_Offer.ullSize, m_Offer.sha256))
    {
        LogMessage(true, "[Qorvex] Unable to update, the download cannot be checked\n");
        Reset();
        return;
    }

    m_iState = QX_UPDATER_DOWNLOADING;
    m_bWritten = false;
    SetStatus(QX_STATUS_DOWNLOADING);
    m_Transfer.SetTimeout(QXHttpTimeoutSetting());
    QXHttpResult eResult =
        m_Transfer.Begin("DownloadUpdate", m_szDownloadUrl, nullptr, QX_HTTP_TO_FILE, m_szTempPath, eMode);
    switch (eResult)
    {
    case QX_HTTP_RUNNING:
        break;
    case QX_HTTP_SETUP_FAILED:
        // The request never started, so the offer still stands: from FOUND, a later Tick may try
        // again.
        m_Check.End();
        m_iState = QX_UPDATER_FOUND;
        break;
    case QX_HTTP_SUCCEEDED:
        // Before any map: no frame waits, so the whole check runs now.
        DownloadWritten();
        // Each call digests one slice. The loop ends once the matter is settled, by an install or
        // by a failure.
        while (m_iState == QX_UPDATER_DOWNLOADING && !ContinueVerification(QX_DOWNLOAD_STEP_BYTES))
        {
        }
        break;
    default:
        FailDownload("the transfer failed");
        break;
    }
}

// Marks the end of writing. The target is closed before m_bWritten is set, since the flag tells
// m_Check.Step that no more bytes will come and that a file still short of its size has failed.
void QXUpdater::DownloadWritten()
{
    m_Transfer.CloseTarget();
    m_Transfer.Abort();
    m_bWritten = true;
}

// Returns true when there is nothing left to wait for, which covers failure as well as success;
// m_iState tells which. False means the check is still pending and the caller has to come back.
bool QXUpdater::ContinueVerification(size_t uBudget)
{
    if (m_iState != QX_UPDATER_DOWNLOADING)
        return true;
    switch (m_Check.Step(uBudget, m_bWritten))
    {
    case QX_DOWNLOAD_PENDING:
        return false;
    case QX_DOWNLOAD_MATCHES:
        // The check is ended before InstallDownload renames the file it was reading.
        m_Check.End();
        InstallDownload();
        return true;
    case QX_DOWNLOAD_TOO_LARGE:
        FailDownload("the download is larger than its manifest says");
        return true;
    case QX_DOWNLOAD_SHORT:
        FailDownload("the download is shorter than its manifest says");
        return true;
    case QX_DOWNLOAD_DIFFERS:
        FailDownload("the download's SHA-256 is not its manifest's");
        return true;
    case QX_DOWNLOAD_UNREADABLE:
        FailDownload("the download cannot be read back");
        return true;
    }
    return true;
}

// Shared ending for a failed download or install. Check and transfer are ended before the file is
// removed, and the removal is logged only if a file was really there.
void QXUpdater::FailDownload(const char *pszWhy)
{
    m_Check.End();
    m_Transfer.Abort();
    m_bWritten = false;
    if (m_szTempPath[0] && remove(m_szTempPath) == 0)
        LogMessage(true, "[Qorvex] Removed a corrupted download\n");
    LogMessage(true, "[Qorvex] Error downloading update, %s\n[Qorvex] Update Failed\n", pszWhy);
    m_iState = QX_UPDATER_IDLE;
    m_pRequester = nullptr;
    m_bManual = false;
    // A build installed earlier in this run still waits for the restart.
    SetStatusAfterDownload(m_bInstalled ? QX_STATUS_DOWNLOADED : QX_STATUS_NO_CONTACT);
}

// The checked file gets its final name first, and only then are the loader files pointed at it.
// The other way round, a failure between the two steps would leave a loader file naming a module
// that does not exist.
void QXUpdater::InstallDownload()
{
    if (!ReplaceFile(m_szTempPath, m_szTargetPath))
    {
        char szWhy[1100];
        V_snprintf(szWhy, sizeof(szWhy), "unable to put \"%s\" in place", m_szTargetPath);
        FailDownload(szWhy);
        return;
    }
    LogMessage(true, "[Qorvex] Update Successfully Downloaded\n");
    char szDigits[32];
    if (!QXVersionDigits(m_szNewVersion, szDigits, sizeof(szDigits)))
    {
        // The file already has its final name, and FailDownload removes only the ".part" path, so
        // it has to be cleared away here.
        remove(m_szTargetPath);
        FailDownload("the version number cannot be parsed");
        return;
    }
    UpdateLoaderFiles(szDigits);
}

void QXUpdater::UpdateLoaderFiles(const char *pszDigits)
{
    LogMessage(true, "[Qorvex] Updating VDF files...\n");
    bool bAny = false;
    // The call stands to the left of ||, so each loader file is tried even after one has
    // succeeded. Swapped, the first success would skip the rest.
    for (const char *pszName : s_LoaderFiles)
        bAny = RewriteLoaderFile(pszName, pszDigits) || bAny;
    if (!bAny)
    {
        LogMessage(true, "[Qorvex] There was an error updating the plugin vdf file\n[Qorvex] Please re-download the "
                         "Qorvex vdf file and place in the same directory as the plugin module\n");
        // No loader file names the new module: it would only lie there.
        remove(m_szTargetPath);
        // The rename has already used up the ".part" file; an empty path keeps FailDownload from
        // trying to remove it.
        m_szTempPath[0] = '\0';
        FailDownload("no loader file could be pointed at it");
        return;
    }
    LogMessage(true, "[Qorvex] VDF files successfully updated following download of update!\n");
    // The note names the module running now, for CompleteOldVersionRemoval to delete in a later
    // run. Failing to write it leaves the old file behind, which does not undo the install.
    if (m_pszModuleFile && m_pszModuleFile[0] && !WriteOldModuleNote())
        LogMessage(true, "[Qorvex] Error: Unable to save old filename...\n");
    LogMessage(true, "[Qorvex] Updating Finished. Restart the game-server to complete the update!\n");
    m_bInstalled = true;
    memcpy(m_InstalledSHA, m_Offer.sha256, sizeof(m_InstalledSHA));
    SetStatusAfterDownload(QX_STATUS_DOWNLOADED);
    m_iState = QX_UPDATER_UPDATED;
}

// Copies the loader file line by line into a ".tmp" beside it, and swaps that in only if a line
// changed and the writes succeeded. Otherwise the original stays as it was. False also covers a
// file with no matching line, so UpdateLoaderFiles can tell when nothing points at the new module.
bool QXUpdater::RewriteLoaderFile(const char *pszName, const char *pszDigits)
{
    char szDir[1024], szPath[1024], szTemp[1040];
#if defined(__x86_64__)
    // A module in addons/qorvex/bin/linux64/ has its loader file up in addons/, so the directory
    // must be worked out; the i386 module has its loader files beside it.
    if (!QXLoaderDirectory(m_pszModuleDir, szDir, sizeof(szDir)))
        return false;
#else
    V_strncpy(szDir, m_pszModuleDir, sizeof(szDir));
#endif
    V_snprintf(szPath, sizeof(szPath), "%s%s", szDir, pszName);
    V_snprintf(szTemp, sizeof(szTemp), "%s.tmp", szPath);
    FILE *pIn = fopen(szPath, "r");
    if (!pIn)
    {
        LogMessage(false, "[Qorvex] Unable to open \"%s\" for reading\n", pszName);
        return false;
    }
    FILE *pOut = fopen(szTemp, "w");
    if (!pOut)
    {
        fclose(pIn);
        LogMessage(true, "[Qorvex] Unable to open \"%s\" for writing\n", pszName);
        return false;
    }
    // fgets delivers at most 1023 characters at a time and the digits are at most 31, so even a
    // full line that gains all of them comes to 1054, within the 1100 of szNew.
    char szLine[1024], szNew[1100];
    bool bChanged = false, bWriteOk = true, bAnyLine = false;
    while (fgets(szLine, sizeof(szLine), pIn))
    {
        bAnyLine = true;
        bChanged = QXRewriteLoaderLine(szLine, pszDigits, szNew, sizeof(szNew)) || bChanged;
        bWriteOk = fputs(szNew, pOut) >= 0 && bWriteOk;
    }
    fclose(pIn);
    // fclose flushes what stdio still holds, so a full disk may show only here. Its result has to
    // count before the original is replaced.
    bWriteOk = fclose(pOut) == 0 && bWriteOk;
    if (!bAnyLine || !bChanged || !bWriteOk)
    {
        remove(szTemp);
        if (!bWriteOk)
            LogMessage(true, "[Qorvex] Unable to open \"%s\" for writing\n", pszName);
        return false;
    }
    if (!ReplaceFile(szTemp, szPath))
    {
        LogMessage(true, "[Qorvex] Unable to open \"%s\" for writing\n", pszName);
        return false;
    }
    LogMessage(true, "[Qorvex] \"%s\" successfully updated\n", pszName);
    return true;
}

// Goes through a temporary file as well, so a later run finds either a whole note or the previous
// one.
bool QXUpdater::WriteOldModuleNote()
{
    char szPath[1024], szTemp[1040];
    V_snprintf(szPath, sizeof(szPath), "%s%s", m_pszModuleDir, s_szOldNote);
    V_snprintf(szTemp, sizeof(szTemp), "%s.tmp", szPath);
    FILE *pFile = fopen(szTemp, "w");
    if (!pFile)
        return false;
    bool bOk = fputs(m_pszModuleFile, pFile) >= 0;
    bOk = fclose(pFile) == 0 && bOk;
    if (!bOk)
    {
        remove(szTemp);
        return false;
    }
    return ReplaceFile(szTemp, szPath);
}

// Deletes the module that an earlier install replaced, named by the first line of the note, and
// returns whether it was removed. The note's text becomes part of a path, so only a name that
// passes QXIsOldModuleName is joined to the directory.
bool QXUpdater::CompleteOldVersionRemoval()
{
    if (!m_pszModuleDir || !m_pszModuleDir[0])
        return false;
    char szPath[1024];
    V_snprintf(szPath, sizeof(szPath), "%s%s", m_pszModuleDir, s_szOldNote);
    FILE *pFile = fopen(szPath, "r");
    if (!pFile)
        return false;
    char szName[1024] = "";
    bool bRemoved = false;
    if (fgets(szName, sizeof(szName), pFile))
    {
        // fgets keeps the line ending, and with it the name would match neither the ".so" ending
        // nor the running module's name.
        szName[strcspn(szName, "\r\n")] = '\0';
        // Never the module that is running now, whatever the note says.
        if (QXIsOldModuleName(szName) && !(m_pszModuleFile && strcmp(szName, m_pszModuleFile) == 0))
        {
            char szOld[1100];
            V_snprintf(szOld, sizeof(szOld), "%s%s", m_pszModuleDir, szName);
            bRemoved = remove(szOld) == 0;
        }
    }
    fclose(pFile);
    remove(szPath);
    return bRemoved;
}

void QXUpdater::RemoveStaleDownloads()
{
    if (!m_pszModuleDir || !m_pszModuleDir[0])
        return;
    DIR *pDir = opendir(m_pszModuleDir);
    if (!pDir)
        return;
    // Names are gathered first: removing while reading a directory may skip entries.
    char szNames[8][64];
    // At most eight names are gathered in one call; further ones are left for a later load.
    int iCount = 0;
    for (struct dirent *pEntry = readdir(pDir); pEntry && iCount < 8; pEntry = readdir(pDir))
    {
        // A name of 64 characters or more is passed over, since cutting it to 63 would aim the
        // removal at a different file.
        if (strlen(pEntry->d_name) < sizeof(szNames[0]) && QXIsPartialDownloadName(pEntry->d_name))
            V_strncpy(szNames[iCount++], pEntry->d_name, sizeof(szNames[0]));
    }
    closedir(pDir);
    for (int i = 0; i < iCount; i++)
    {
        char szPath[1100];
        V_snprintf(szPath, sizeof(szPath), "%s%s", m_pszModuleDir, szNames[i]);
        if (remove(szPath) == 0)
            LogMessage(true, "[Qorvex] Removed \"%s\", a download an earlier run did not finish\n", szNames[i]);
    }
}

// Both requests are synchronous, so this returns only when the update is settled. True means that
// a new module is in place and a loader file names it, not that it is running. Leftovers are
// cleared even when no service is configured.
bool QXUpdater::LoadTimeUpdate()
{
    // A download cut short by an unload or a crash: never complete, never checked.
    RemoveStaleDownloads();
    if (!IsConfigured())
    {
        LogMessage(true, "[Qorvex] No update service is configured (-qx_update_url), the updater stays idle\n");
        return false;
    }
    Msg("[Qorvex] Performing update check\n");
    CheckForUpdate(QX_HTTP_SYNCHRONOUS, nullptr, false, false);
    if (m_iState == QX_UPDATER_FOUND && m_bHasKey)
    {
        Msg("[Qorvex] Downloading update\n");
        DownloadUpdate(QX_HTTP_SYNCHRONOUS);
    }
    return m_iState == QX_UPDATER_UPDATED;
}

// Entity 0 is the world, so clients run from 1 to maxClients. An HLTV client does not count as a
// player. Without the engine interfaces the answer is false, the same as for an empty server.
bool QXUpdater::ConnectedPlayers() const
{
    if (!g_pEngine || !gpGlobals || !g_pPlayerInfoManager)
        return false;
    for (int i = 1; i <= gpGlobals->maxClients; i++)
    {
        edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
        if (!pEdict || pEdict->IsFree())
            continue;
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
        if (pInfo && pInfo->IsConnected() && !pInfo->IsHLTV())
            return true;
    }
    return false;
}

// Each call digests a slice, polls the transfer, starts the download of a found update and last
// considers a new query. The two timers hold only while bSimulating is set; otherwise, or at a
// game time of 0, a call goes straight through them.
void QXUpdater::Tick(bool bSimulating)
{
    // The download is digested behind the writer a slice per frame, so its end costs no frame
    // more than its middle did.
    if (m_iState == QX_UPDATER_DOWNLOADING && !ContinueVerification(QX_DOWNLOAD_STEP_BYTES) && m_bWritten)
        return;
    float flNow = gpGlobals ? gpGlobals->curtime : 0.0f;
    if (bSimulating)
    {
        if (flNow < m_flNextPoll && flNow > 0.0f)
            return;
        m_flNextPoll = flNow + QX_HTTP_POLL_INTERVAL;
    }

    if (m_Transfer.IsInTransfer())
    {
        if (m_iState != QX_UPDATER_CHECKING && m_iState != QX_UPDATER_DOWNLOADING)
        {
            // In any other state nobody is waiting for this transfer's result.
            m_Transfer.Abort();
        }
        else
        {
            QXHttpResult eResult = m_Transfer.Poll();
            if (eResult == QX_HTTP_RUNNING)
                return;
            bool bCheck = m_iState == QX_UPDATER_CHECKING;
            if (eResult == QX_HTTP_SUCCEEDED && bCheck)
            {
                ParseCheckAnswer(m_Transfer.Response(), m_Transfer.ResponseLength());
                m_Transfer.Abort();
            }
            else if (eResult == QX_HTTP_SUCCEEDED)
            {
                // The rest of the file is digested from the next frame on.
                DownloadWritten();
                return;
            }
            else if (bCheck)
            {
                if (eResult != QX_HTTP_NO_COMPLETION)
                    SetStatus(QX_STATUS_NO_CONTACT);
                m_Transfer.Abort();
                m_iState = QX_UPDATER_IDLE;
            }
            else
            {
                FailDownload("the transfer failed");
            }
        }
    }

    if (m_iState == QX_UPDATER_FOUND)
    {
        // A manual request overrides both qx_autoupdate and the wait for an empty server, but not
        // the need for a key. An offer that may not start yet stays in FOUND, and the return below
        // keeps a new query from replacing it.
        if ((qx_autoupdate.GetInt() != 0 || m_bManual) && (!ConnectedPlayers() || m_bManual) && m_bHasKey)
            DownloadUpdate(QX_HTTP_NONBLOCKING);
        return;
    }

    if (bSimulating)
    {
        if (flNow < m_flNextAutoCheck && flNow > 0.0f)
            return;
        m_flNextAutoCheck = flNow + QX_UPDATE_AUTO_CHECK_INTERVAL;
    }
    int iRemaining = 0;
    // UPDATED does not stop the automatic queries, so a still newer build can be found before the
    // restart.
    if (m_iState != QX_UPDATER_CHECKING && m_iState != QX_UPDATER_DOWNLOADING && IsConfigured() &&
        CheckRateLimit(false, &iRemaining) == QX_RATE_ALLOWED)
        CheckForUpdate(QX_HTTP_NONBLOCKING, nullptr, false, false);
}

// The deadlines are in game time, which starts again with a new map: one of 3600 left from a long
// map would hold Tick back for an hour on the next.
void QXUpdater::ResetTimers()
{
    m_flNextPoll = 0.0f;
    m_flNextAutoCheck = 0.0f;
}

void QXUpdater::OnClientDisconnect()
{
    if (m_iState == QX_UPDATER_FOUND && !ConnectedPlayers() && m_bHasKey)
        DownloadUpdate(QX_HTTP_NONBLOCKING);
}

// The first use asks the service; once an offer is in FOUND, the command starts its download
// instead. It is turned away while a check or download runs, since both use the one m_Transfer.
void QXUpdater::UpdateCommand(edict_t *pRequester, bool bBeta)
{
    if (!m_State.bActive)
    {
        Msg("[Qorvex] This command is only available whilst the plugin is active!\n");
        return;
    }
    if (!IsConfigured())
    {
        Msg("[Qorvex] No update service is configured (start the server with -qx_update_url)\n");
        return;
    }
    if (m_iState == QX_UPDATER_CHECKING)
    {
        Msg("[Qorvex] Currently checking for an update, try again later\n");
        return;
    }
    if (m_iState == QX_UPDATER_DOWNLOADING)
    {
        Msg("[Qorvex] Already downloading an update\n");
        return;
    }
    m_pRequester = pRequester;
    if (m_iState == QX_UPDATER_FOUND)
    {
        // If the request cannot be set up, the state falls back to FOUND, and this flag lets Tick
        // try again with players still connected.
        m_bManual = true;
        DownloadUpdate(QX_HTTP_NONBLOCKING);
        return;
    }
    CheckForUpdate(QX_HTTP_NONBLOCKING, pRequester, bBeta, true);
}

// Before the server runs, a new value is simply remembered; afterwards a change is undone. With 1
// stored and 0 entered, SetValue(1) triggers the callback once more, but then the new value equals
// the stored one and the recursion ends.
void QXUpdater::AutoUpdateChanged(int iNewValue, int iOldValue)
{
    bool bRunning = gpGlobals && (gpGlobals->curtime > 0.0f || gpGlobals->framecount > 0);
    if (!bRunning)
    {
        m_iStoredAutoUpdate = iNewValue;
        return;
    }
    if (iNewValue != m_iStoredAutoUpdate)
    {
        qx_autoupdate.SetValue(m_iStoredAutoUpdate);
        Msg("[Qorvex] This cvar may not be changed whilst the server is active (in game)\n");
    }
}

void QXUpdater::AutoUpdateChangedCallback(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (s_pOwner)
        s_pOwner->AutoUpdateChanged(qx_autoupdate.GetInt(), (int)flOldValue);
}

void QXUpdater::UpdateCommandCallback(const CCommand &args)
{
    if (!s_pOwner)
        return;
    int iClient = s_pOwner->m_State.iCommandClient;
    // iCommandClient counts from 0 and entity 0 is the world, so client 0 is entity 1. A negative
    // value gives no requester, and TellRequester then stays silent.
    edict_t *pRequester = (iClient >= 0 && g_pEngine) ? g_pEngine->PEntityOfEntIndex(iClient + 1) : nullptr;
    bool bBeta = args.ArgC() == 2 && V_stricmp(args.Arg(1), "beta") == 0;
    s_pOwner->UpdateCommand(pRequester, bBeta);
}
