#ifndef QX_CORE_MODULE_FILES_H
#define QX_CORE_MODULE_FILES_H

// The plugin's own files beside its module (the logs in qx_logs/, qx_rules.txt, the game-data
// file) go through the engine's file system like every other file of the server. While a
// QXModuleFiles lives, the module directory is the search path QX_MODULE_PATH_ID, so names
// relative to that directory work with every IFileSystem call; the path is gone again after,
// leaving the server's search paths as they were.

#define QX_MODULE_PATH_ID "QORVEX"

class QXModuleFiles
{
public:
    // pszModuleDir ends with a separator; null or empty leaves the object not ready.
    explicit QXModuleFiles(const char *pszModuleDir);
    ~QXModuleFiles();

    // The file system is there and the module directory is on the path.
    bool IsReady() const { return m_bReady; }

private:
    QXModuleFiles(const QXModuleFiles &);
    QXModuleFiles &operator=(const QXModuleFiles &);

    const char *m_pszDirectory;
    bool m_bReady;
    // This object added the path (an enclosing one with the same directory may have done so).
    bool m_bAdded;
};

enum QXFileTextResult
{
    QX_FILE_TEXT_OK,
    QX_FILE_TEXT_MISSING,   // no such file on that path
    QX_FILE_TEXT_TOO_LARGE, // more than the caller's limit
    QX_FILE_TEXT_NO_MEMORY,
    QX_FILE_TEXT_UNREADABLE, // a short read, or a zero byte inside the text
};

// Reads a whole text file through the engine's file system into *ppszText (malloc'ed,
// NUL-terminated, the caller frees it; null on any result but QX_FILE_TEXT_OK). The plugin
// parses its own files itself: a tree the engine builds is made of the engine's objects,
// which only the engine's own code may read and free.
QXFileTextResult ReadFileText(const char *pszFileName, const char *pszPathID, unsigned int uMaxSize, char **ppszText);

#endif
