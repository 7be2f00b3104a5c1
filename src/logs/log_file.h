#ifndef QX_LOGS_LOG_FILE_H
#define QX_LOGS_LOG_FILE_H

// The plugin's own text logs in "qx_logs" beside its module: the main log that every subsystem
// writes its notable events to, and the ban log. Each write opens, appends one stamped line and
// closes, so administrators can move or delete the files while the server runs. The files are
// reached through the engine's file system (see core/module_files.h).

#include <stddef.h>
#include <time.h>

// A file of 409600 bytes or more is moved aside under a dated name before the next write.
static const long QX_LOG_ROTATE_SIZE = 409600;
// Messages are cut to this many characters.
static const int QX_LOG_MESSAGE_MAX = 1022;
// The logs' directory, relative to the module directory.
#define QX_LOG_DIRECTORY "qx_logs/"

class QXLogFile
{
public:
    // pszRotatePrefix becomes "<prefix>YYMMDD_HHMM.log" on rotation.
    QXLogFile(const char *pszFileName, const char *pszRotatePrefix);

    // Appends "[dd/mm/yy-HH:MM] <message>" to the file in pszModuleDir/qx_logs/. False when
    // nothing could be written (no file system or directory, no local time, open failed).
    bool Write(const char *pszModuleDir, const char *pszMessage) const;

private:
    // Moves a full log aside; never overwrites an earlier rotated file.
    // pszPath is the log's name relative to the module directory.
    void Rotate(const char *pszPath, const struct tm &now) const;

    const char *m_pszFileName;
    const char *m_pszRotatePrefix;
};

// Module directory (with trailing separator) under which "qx_logs/" lives; null or empty
// means nothing is written to files. Set once the module information is known.
void QXLog_SetModuleDirectory(const char *pszModuleDir);

void LogMessage(bool bEcho, const char *pszFormat, ...) __attribute__((format(printf, 2, 3)));
void LogBanMessage(bool bEcho, const char *pszFormat, ...) __attribute__((format(printf, 2, 3)));

#endif
