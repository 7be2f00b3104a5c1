#include "logs/log_file.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "core/interfaces.h"
#include "core/module_files.h"
#include "filesystem.h"
#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/strtools.h"

namespace
{
const char *s_pszModuleDir = nullptr;
const QXLogFile s_MainLog("qorvex.log", "qx");
const QXLogFile s_BanLog("qx_bans.log", "qx_bans");

void Emit(const QXLogFile &log, bool bEcho, const char *pszFormat, va_list args)
{
    // One byte short of the buffer: a message carries at most 1022 characters.
    char szMessage[QX_LOG_MESSAGE_MAX + 2];
    vsnprintf(szMessage, QX_LOG_MESSAGE_MAX + 1, pszFormat, args);

    if (bEcho)
        Msg("%s", szMessage);

    // The module directory is known only once the file system and module information are;
    // before that, messages reach the console alone.
    bool bWritten = log.Write(s_pszModuleDir, szMessage);

    // Every message reaches at least the console.
    if (!bWritten && !bEcho)
        Msg("%s", szMessage);
}
} // namespace

void QXLog_SetModuleDirectory(const char *pszModuleDir)
{
    s_pszModuleDir = pszModuleDir;
}

QXLogFile::QXLogFile(const char *pszFileName, const char *pszRotatePrefix)
    : m_pszFileName(pszFileName), m_pszRotatePrefix(pszRotatePrefix)
{
}

void QXLogFile::Rotate(const char *pszPath, const struct tm &now) const
{
    char szRotated[256];
    int iLen = V_snprintf(szRotated, sizeof(szRotated), "%s%s%02i%02i%02i_%02i%02i", QX_LOG_DIRECTORY,
                          m_pszRotatePrefix, now.tm_year - 100, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
    if (iLen <= 0 || iLen >= (int)sizeof(szRotated) - 8)
        return;

    // Two rotations within one minute would share a name: number the later ones instead of
    // overwriting the earlier file.
    char szTarget[256];
    V_snprintf(szTarget, sizeof(szTarget), "%s.log", szRotated);
    for (int i = 2; g_pFileSystem->FileExists(szTarget, QX_MODULE_PATH_ID); i++)
    {
        if (i > 999)
            return;
        V_snprintf(szTarget, sizeof(szTarget), "%s_%i.log", szRotated, i);
    }
    g_pFileSystem->RenameFile(pszPath, szTarget, QX_MODULE_PATH_ID);
}

bool QXLogFile::Write(const char *pszModuleDir, const char *pszMessage) const
{
    QXModuleFiles files(pszModuleDir);
    if (!files.IsReady())
        return false;

    g_pFileSystem->CreateDirHierarchy(QX_LOG_DIRECTORY, QX_MODULE_PATH_ID);

    char szPath[256];
    V_snprintf(szPath, sizeof(szPath), "%s%s", QX_LOG_DIRECTORY, m_pszFileName);

    struct tm now;
    time_t tNow = time(NULL);
    bool bHaveTime = Plat_localtime(&tNow, &now) != NULL;

    if (g_pFileSystem->FileExists(szPath, QX_MODULE_PATH_ID) &&
        g_pFileSystem->Size(szPath, QX_MODULE_PATH_ID) >= (unsigned int)QX_LOG_ROTATE_SIZE)
    {
        if (!bHaveTime)
            return false; // no name to rotate to: keep the old log untouched
        // A rotation that could not move the file leaves it in place, and the line is appended.
        Rotate(szPath, now);
    }

    FileHandle_t hFile = g_pFileSystem->Open(szPath, "a", QX_MODULE_PATH_ID);
    if (!hFile)
        return false;

    bool bWritten = false;
    if (bHaveTime)
    {
        char szLine[QX_LOG_MESSAGE_MAX + 32];
        int iLen = V_snprintf(szLine, sizeof(szLine), "[%02i/%02i/%02i-%02i:%02i] %s", now.tm_mday, now.tm_mon + 1,
                              now.tm_year - 100, now.tm_hour, now.tm_min, pszMessage);
        bWritten = g_pFileSystem->Write(szLine, iLen, hFile) == iLen;
    }
    g_pFileSystem->Close(hFile);
    return bWritten;
}

void LogMessage(bool bEcho, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    Emit(s_MainLog, bEcho, pszFormat, args);
    va_end(args);
}

void LogBanMessage(bool bEcho, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    Emit(s_BanLog, bEcho, pszFormat, args);
    va_end(args);
}
