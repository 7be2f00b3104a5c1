#ifndef QX_WEB_BASE64_H
#define QX_WEB_BASE64_H

// Standard Base64 (RFC 4648 alphabet) as the league and update pages send it. Decoding is
// lenient the way those pages need: anything outside the alphabet, '=' included, is skipped.

#include <stddef.h>

// Decodes the first uLen characters of pszIn into pOut (at most uOutSize - 1 bytes, then a
// NUL). Returns the decoded length, or -1 when the result does not fit.
int QXBase64Decode(const char *pszIn, size_t uLen, unsigned char *pOut, size_t uOutSize);

#endif
