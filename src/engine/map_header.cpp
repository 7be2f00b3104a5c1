/*
 * Tells from a map file's header alone whether its world-lights lump holds data.
 */
#include "engine/map_header.h"

#include <stdlib.h>
#include <string.h>

#include "filesystem.h"
#include "tier1/strtools.h"

namespace
{
const int BSP_LUMP_WORLDLIGHTS = 15;

unsigned int ReadLE32(const unsigned char *p)
{
    // Each byte is cast before shifting, since a promoted signed int could overflow at 24 bits.
    return (unsigned int)p[0] | ((unsigned int)p[1] << 8) | ((unsigned int)p[2] << 16) | ((unsigned int)p[3] << 24);
}
} // namespace

bool QXMapHeaderHasWorldLights(const unsigned char *pHeader, size_t uSize)
{
    if (!pHeader || uSize < QX_MAP_HEADER_SIZE)
        return false;
    if (memcmp(pHeader, "VBSP", 4) != 0)
        return false;
    unsigned int uVersion = ReadLE32(pHeader + 4);
    if (uVersion != 19 && uVersion != 20)
        return false;
    // Past identifier and version come 15 entries of 16 bytes: 8 + 15 * 16 = 248. The length
    // follows the entry's four-byte offset, so it is read at 252.
    const unsigned char *pLump = pHeader + 8 + BSP_LUMP_WORLDLIGHTS * 16;
    return ReadLE32(pLump + 4) != 0;
}

bool QXMapFileHasWorldLights(IFileSystem *pFileSystem, const char *pszMap)
{
    if (!pFileSystem || !pszMap)
        return false;
    // Ten more bytes hold "maps/" (5), ".bsp" (4) and the terminator (1).
    size_t uSize = strlen(pszMap) + 10;
    char *pszPath = (char *)malloc(uSize);
    if (!pszPath)
        return false;
    V_snprintf(pszPath, uSize, "maps/%s.bsp", pszMap);
    FileHandle_t hFile = pFileSystem->Open(pszPath, "rb", nullptr);
    free(pszPath);
    if (!hFile)
        return false;

    unsigned char header[QX_MAP_HEADER_SIZE];
    int iRead = pFileSystem->Read(header, sizeof(header), hFile);
    pFileSystem->Close(hFile);
    return iRead == (int)sizeof(header) && QXMapHeaderHasWorldLights(header, sizeof(header));
}
