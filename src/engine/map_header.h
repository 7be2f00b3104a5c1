#ifndef QX_ENGINE_MAP_HEADER_H
#define QX_ENGINE_MAP_HEADER_H

// The header of a map file: four-byte identifier "VBSP", four-byte version, 64 lump entries of
// 16 bytes (offset, length, version, four-CC), four-byte map revision; all little-endian.

#include <stddef.h>

class IFileSystem;

const size_t QX_MAP_HEADER_SIZE = 1036;

// A whole header of a map version this game reads (19 or 20) with a non-empty world-lights
// lump. False for anything shorter than a header.
bool QXMapHeaderHasWorldLights(const unsigned char *pHeader, size_t uSize);

// Reads "maps/<name>.bsp" through the game's file system and judges its header; false when
// the file cannot be opened or read whole.
bool QXMapFileHasWorldLights(IFileSystem *pFileSystem, const char *pszMap);

#endif
