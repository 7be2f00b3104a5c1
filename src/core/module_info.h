#ifndef QX_CORE_MODULE_INFO_H
#define QX_CORE_MODULE_INFO_H

// Where the plugin's own module file lies and its digest. The directory locates the logs and
// the game-data file; the name and digest serve the updater.

#include <stddef.h>

class QXModuleInfo
{
public:
    QXModuleInfo();
    ~QXModuleInfo();

    // Finds the module containing this code and digests it. On failure every field is empty.
    bool Fill();
    // Same for a given file path (the module lookup stays out of the way in tests).
    bool FillFromPath(const char *pszPath);
    void Clear();

    const char *GetPath() const { return m_pszPath; }
    const char *GetDirectory() const { return m_pszDirectory; }
    const char *GetFileName() const { return m_pszFileName; }
    const char *GetMD5() const { return m_szMD5; }

private:
    QXModuleInfo(const QXModuleInfo &) = delete;
    QXModuleInfo &operator=(const QXModuleInfo &) = delete;

    char *m_pszPath;
    char *m_pszDirectory; // with trailing separator
    char *m_pszFileName;
    char m_szMD5[33];
};

// 32 lower-case hex digits of the file's MD5 digest into a 33-byte buffer; false when the file
// cannot be opened or a read stops before its end.
bool QXComputeFileMD5(const char *pszPath, char szOut[33]);

#endif
