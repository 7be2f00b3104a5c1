/*
 * Finds the shared object that holds this code, splits its path at the last slash and digests its
 * bytes. Fill looks up the path and hands it to FillFromPath, which empties the fields first and
 * empties them again on any failure, so the object ends up either wholly filled or wholly empty.
 */
#include "core/module_info.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "tier1/checksum_md5.h"

namespace
{
// Anchor for dladdr: any function of this module will do.
void ModuleAnchor() {}
} // namespace

bool QXComputeFileMD5(const char *pszPath, char szOut[33])
{
    FILE *pFile = fopen(pszPath, "rb");
    if (!pFile)
        return false;

    MD5Context_t ctx;
    MD5Init(&ctx);
    unsigned char block[1024];
    bool bOk = true;
    for (;;)
    {
        size_t uRead = fread(block, 1, sizeof(block), pFile);
        if (uRead > 0)
            MD5Update(&ctx, block, (unsigned int)uRead);
        // A short block means end of file or a read error, told apart below. A file of exactly
        // 1024 bytes takes a second read that returns 0.
        if (uRead < sizeof(block))
        {
            bOk = feof(pFile) && !ferror(pFile);
            break;
        }
    }
    fclose(pFile);

    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &ctx);
    if (!bOk)
        return false;

    static const char s_Hex[] = "0123456789abcdef";
    for (int i = 0; i < MD5_DIGEST_LENGTH; i++)
    {
        // High nibble first: 0x3f gives '3', then 'f'.
        szOut[i * 2] = s_Hex[digest[i] >> 4];
        szOut[i * 2 + 1] = s_Hex[digest[i] & 0xF];
    }
    szOut[32] = '\0';
    return true;
}

QXModuleInfo::QXModuleInfo() : m_pszPath(nullptr), m_pszDirectory(nullptr), m_pszFileName(nullptr)
{
    m_szMD5[0] = '\0';
}

QXModuleInfo::~QXModuleInfo()
{
    Clear();
}

void QXModuleInfo::Clear()
{
    free(m_pszPath);
    free(m_pszDirectory);
    free(m_pszFileName);
    m_pszPath = m_pszDirectory = m_pszFileName = nullptr;
    m_szMD5[0] = '\0';
}

bool QXModuleInfo::Fill()
{
    Dl_info info;
    if (!dladdr((void *)&ModuleAnchor, &info) || !info.dli_fname || !info.dli_fname[0])
    {
        Clear();
        return false;
    }
    return FillFromPath(info.dli_fname);
}

bool QXModuleInfo::FillFromPath(const char *pszPath)
{
    // This frees the old strings before pszPath is read, so never pass in this object's own
    // GetPath().
    Clear();
    if (!pszPath)
        return false;

    const char *pszSlash = strrchr(pszPath, '/');
    if (!pszSlash || !pszSlash[1])
        return false;

    // The count includes the slash: for "/a/b.so" it is 2 + 1 = 3, which copies "/a/".
    size_t uDirLen = (size_t)(pszSlash - pszPath) + 1;
    m_pszPath = QXCopyText(pszPath, strlen(pszPath));
    m_pszDirectory = QXCopyText(pszPath, uDirLen);
    m_pszFileName = QXCopyText(pszSlash + 1, strlen(pszSlash + 1));
    if (!m_pszPath || !m_pszDirectory || !m_pszFileName || !QXComputeFileMD5(pszPath, m_szMD5))
    {
        Clear();
        return false;
    }
    return true;
}
