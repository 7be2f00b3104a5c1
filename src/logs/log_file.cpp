#include "logs/log_file.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/strtools.h"

namespace
{
const char *s_pszModuleDir = nullptr;
const QXLogFile s_MainLog("qorvex.log", "qx");
const QXLogFile s_BanLog("qx_bans.log", "qx_bans");

bool FileExists(const char *pszPath)
{
    struct stat st;
    return stat(pszPath, &st) == 0;
}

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

void QXLogFile::Rotate(const char *pszLogDir, const char *pszPath, const struct tm &now) const
{
    char szRotated[1024];
    int iLen = V_snprintf(szRotated, sizeof(szRotated), "%s%s%02i%02i%02i_%02i%02i", pszLogDir, m_pszRotatePrefix,
                          now.tm_year - 100, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
    if (iLen <= 0 || iLen >= (int)sizeof(szRotated) - 8)
        return;

    // Two rotations within one minute would share a name: number the later ones instead of
    // overwriting the earlier file.
    char szTarget[1024];
    V_snprintf(szTarget, sizeof(szTarget), "%s.log", szRotated);
    for (int i = 2; FileExists(szTarget); i++)
    {
        if (i > 999)
            return;
        V_snprintf(szTarget, sizeof(szTarget), "%s_%i.log", szRotated, i);
    }
    rename(pszPath, szTarget);
}

bool QXLogFile::Write(const char *pszModuleDir, const char *pszMessage) const
{
    if (!pszModuleDir || !pszModuleDir[0])
        return false;

    char szLogDir[1024];
    int iLen = V_snprintf(szLogDir, sizeof(szLogDir), "%sqx_logs/", pszModuleDir);
    if (iLen <= 0 || iLen >= (int)sizeof(szLogDir) - 64)
        return false;

    struct stat st;
    if (stat(szLogDir, &st) != 0)
        mkdir(szLogDir, 0755);

    char szPath[1024];
    V_snprintf(szPath, sizeof(szPath), "%s%s", szLogDir, m_pszFileName);

    struct tm now;
    time_t tNow = time(NULL);
    bool bHaveTime = Plat_localtime(&tNow, &now) != NULL;

    const char *pszMode = "w";
    if (stat(szPath, &st) == 0)
    {
        if (st.st_size >= QX_LOG_ROTATE_SIZE)
        {
            if (!bHaveTime)
                return false; // no name to rotate to: keep the old log untouched
            Rotate(szLogDir, szPath, now);
            // A rotation that could not move the file must not cost the old lines.
            if (FileExists(szPath))
                pszMode = "a";
        }
        else
        {
            pszMode = "a";
        }
    }

    FILE *pFile = fopen(szPath, pszMode);
    if (!pFile)
        return false;

    bool bWritten = false;
    if (bHaveTime)
    {
        fprintf(pFile, "[%02i/%02i/%02i-%02i:%02i] %s", now.tm_mday, now.tm_mon + 1, now.tm_year - 100, now.tm_hour,
                now.tm_min, pszMessage);
        bWritten = true;
    }
    fclose(pFile);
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
