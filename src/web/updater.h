#ifndef QX_WEB_UPDATER_H
#define QX_WEB_UPDATER_H

// QXUpdater keeps the plugin current from an update service the administrator names on the
// command line ("-qx_update_url"): a check at load (blocking, before any map), every six
// hours and on qx_update. An offer counts only through its manifest, signed with the key of
// "-qx_update_key": the manifest's version must be newer than the running one and its
// architecture this module's. The module of that architecture is then downloaded beside the
// running one, held to the manifest's size and SHA-256 while it arrives, and installed by
// pointing this architecture's loader files at it; the next load deletes the old module.

#include <stddef.h>
#include <time.h>

#include "web/download_check.h"
#include "web/http_transfer.h"
#include "web/update_answer.h"

struct edict_t;
class CCommand;
class IConVar;
struct QXServerState;

enum QXUpdaterState
{
    QX_UPDATER_IDLE = 0,
    QX_UPDATER_CHECKING = 1,
    QX_UPDATER_FOUND = 2,
    QX_UPDATER_DOWNLOADING = 3,
    QX_UPDATER_UPDATED = 4,
};

// Seconds between two checks asked for with qx_update, and between automatic ones.
static const int QX_UPDATE_MANUAL_INTERVAL = 1800;
static const int QX_UPDATE_AUTO_INTERVAL = 21600;

class QXUpdater
{
public:
    explicit QXUpdater(const QXServerState &state);
    ~QXUpdater();

    // Reads the service address and key from the command line. Called by Load before the
    // load-time check; the module facts give the directory, file name and digest.
    void Configure(const char *pszModuleDir, const char *pszModuleFile, const char *pszModuleMD5);
    bool LoadTimeUpdate();
    bool CompleteOldVersionRemoval();
    void Tick(bool bSimulating);
    void ResetTimers();
    void OnClientDisconnect();
    // qx_update: bBeta asks the service for a beta build.
    void UpdateCommand(edict_t *pRequester, bool bBeta);
    void AutoUpdateChanged(int iNewValue, int iOldValue);
    // At unload: a running exchange stops and a half-written download is removed.
    void Shutdown() { Reset(); }

    int State() const { return m_iState; }
    bool IsConfigured() const { return m_szBaseUrl[0] != '\0'; }
    bool HasKey() const { return m_bHasKey; }
    const char *NewVersion() const { return m_szNewVersion; }
    time_t LastCheckTime() const { return m_tLastCheck; }

    // The engine's callbacks for qx_update and qx_autoupdate.
    static void UpdateCommandCallback(const CCommand &args);
    static void AutoUpdateChangedCallback(IConVar *pVar, const char *pszOldValue, float flOldValue);

private:
    void CheckForUpdate(QXHttpMode eMode, edict_t *pRequester, bool bBeta, bool bManual);
    void DownloadUpdate(QXHttpMode eMode);
    void ParseCheckAnswer(const char *pszBody, size_t uLen);
    void RefuseOffer(const char *pszWhy);
    // The download's bytes are all written; the digest may still need frames.
    void DownloadWritten();
    // bWriterDone: the transfer has finished. Returns false while more frames are needed.
    bool ContinueVerification(size_t uBudget);
    void InstallDownload();
    // Ends a download that was started: the half-file goes, the status says so, the next
    // check offers the build again.
    void FailDownload(const char *pszWhy);
    void RemoveStaleDownloads();
    void UpdateLoaderFiles(const char *pszDigits);
    bool RewriteLoaderFile(const char *pszName, const char *pszDigits);
    bool WriteOldModuleNote();
    enum RateLimit
    {
        QX_RATE_ALLOWED,
        QX_RATE_TOO_SOON, // *pRemaining seconds are left
        QX_RATE_NO_CLOCK,
    };
    RateLimit CheckRateLimit(bool bManual, int *pRemaining) const;
    bool ConnectedPlayers() const;
    void Reset();
    void TellRequester(const char *pszText);

    const QXServerState &m_State;
    QXHttpTransfer m_Transfer;
    float m_flNextPoll;
    float m_flNextAutoCheck;
    time_t m_tLastCheck;
    int m_iStoredAutoUpdate;
    int m_iState;

    char m_szBaseUrl[512];
    bool m_bHasKey;
    unsigned char m_Key[QX_ED25519_KEY_SIZE];
    const char *m_pszModuleDir;
    const char *m_pszModuleFile;
    const char *m_pszModuleMD5;

    char m_szDownloadUrl[1024];
    char m_szNewVersion[QX_UPDATE_VERSION_SIZE];
    // The signed facts of the current offer.
    QXUpdateManifest m_Offer;
    QXDownloadCheck m_Check;
    bool m_bWritten;
    // A build installed in this run (its loader file rewritten): offered again, it is not
    // fetched again; a later failure leaves the status at "update ready".
    bool m_bInstalled;
    unsigned char m_InstalledSHA[QX_SHA256_SIZE];
    char m_szTempPath[1024];
    char m_szTargetPath[1024];
    edict_t *m_pRequester;
    bool m_bManual;
};

extern class ConVar qx_autoupdate;

#endif
