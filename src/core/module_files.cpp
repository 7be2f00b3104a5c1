#include "core/module_files.h"

#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "filesystem.h"

namespace
{
// The directory an enclosing object put on the path, and how many objects share it: a log line
// written while the game data is read must not take the path away from under the reader.
const char *s_pszSharedDirectory = nullptr;
int s_iSharers = 0;
} // namespace

QXModuleFiles::QXModuleFiles(const char *pszModuleDir) : m_pszDirectory(pszModuleDir), m_bReady(false), m_bAdded(false)
{
    if (!g_pFileSystem || !pszModuleDir || !pszModuleDir[0])
        return;
    m_bReady = true;
    if (s_iSharers > 0 && strcmp(s_pszSharedDirectory, pszModuleDir) == 0)
    {
        s_iSharers++;
        return;
    }
    g_pFileSystem->AddSearchPath(pszModuleDir, QX_MODULE_PATH_ID, PATH_ADD_TO_TAIL);
    m_bAdded = true;
    if (s_iSharers == 0)
    {
        s_pszSharedDirectory = pszModuleDir;
        s_iSharers = 1;
    }
}

QXModuleFiles::~QXModuleFiles()
{
    if (!m_bReady)
        return;
    bool bShared = s_iSharers > 0 && strcmp(s_pszSharedDirectory, m_pszDirectory) == 0;
    if (bShared && --s_iSharers > 0)
        return;
    if (bShared || m_bAdded)
        // Removed by the directory it was added with: the ID alone as a path would match
        // nothing and leave one more search path behind every time.
        g_pFileSystem->RemoveSearchPath(m_pszDirectory, QX_MODULE_PATH_ID);
    if (bShared)
        s_pszSharedDirectory = nullptr;
}

QXFileTextResult ReadFileText(const char *pszFileName, const char *pszPathID, unsigned int uMaxSize, char **ppszText)
{
    *ppszText = nullptr;
    FileHandle_t hFile = g_pFileSystem ? g_pFileSystem->Open(pszFileName, "rb", pszPathID) : FILESYSTEM_INVALID_HANDLE;
    if (!hFile)
        return QX_FILE_TEXT_MISSING;
    unsigned int uSize = g_pFileSystem->Size(hFile);
    if (uSize > uMaxSize)
    {
        g_pFileSystem->Close(hFile);
        return QX_FILE_TEXT_TOO_LARGE;
    }
    char *pszText = (char *)malloc((size_t)uSize + 1);
    if (!pszText)
    {
        g_pFileSystem->Close(hFile);
        return QX_FILE_TEXT_NO_MEMORY;
    }
    int iRead = g_pFileSystem->Read(pszText, (int)uSize, hFile);
    g_pFileSystem->Close(hFile);
    pszText[iRead > 0 ? iRead : 0] = '\0';
    if (iRead != (int)uSize || strlen(pszText) != uSize)
    {
        free(pszText);
        return QX_FILE_TEXT_UNREADABLE;
    }
    *ppszText = pszText;
    return QX_FILE_TEXT_OK;
}
