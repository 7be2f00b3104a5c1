#ifndef QX_PROTECTIONS_ENTITY_FILTER_H
#define QX_PROTECTIONS_ENTITY_FILTER_H

// The cut through a map's entity lump: every "{ ... }" block whose "model" value the caller
// wants gone is dropped together with the text before it since the previous block. Kept apart
// from the hook so it can be run on any text, hostile lumps included.

#include <stddef.h>

// pszModel is not NUL-terminated: uLen bytes.
typedef bool (*QXRemoveModelFn)(void *pContext, const char *pszModel, size_t uLen);

// A new malloc'd text (the caller frees it), or null when the input is null or empty or
// memory runs out. Work is linear in the input's length whatever its shape.
char *QXFilterEntityText(const char *pszInput, QXRemoveModelFn fnRemove, void *pContext);

// The filter has one walk per instruction set; QXFilterEntityText takes the widest this processor
// runs. Tests reach each in turn through this: one the processor lacks falls back to the next
// narrower. The result is the same whichever runs.
enum QXEntityScan
{
    QX_SCAN_BYTES,
    QX_SCAN_SSE2,
    QX_SCAN_AVX2,
    QX_SCAN_AVX512,
    QX_SCAN_BEST
};
char *QXFilterEntityTextWith(QXEntityScan eScan, const char *pszInput, QXRemoveModelFn fnRemove, void *pContext);

#endif
