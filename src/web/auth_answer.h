#ifndef QX_WEB_AUTH_ANSWER_H
#define QX_WEB_AUTH_ANSWER_H

// What a league's auth page said about one player, judged from the body alone: offline (an
// HTML page), a refusal with an optional reason, an acceptance with up to six lines, or
// nothing usable. No engine is involved, so every answer can be tested and fuzzed as text.

#include <stddef.h>

#define QX_AUTH_MAX_LINES 6
// An encoded piece must be shorter than this; decoded lines are at most 1023 bytes.
#define QX_AUTH_MAX_PIECE 512
#define QX_AUTH_LINE_SIZE 1024

enum QXAuthAnswerKind
{
    QX_AUTH_OFFLINE,
    QX_AUTH_REFUSED,
    QX_AUTH_ACCEPTED,
    QX_AUTH_INVALID,
};

struct QXAuthAnswer
{
    QXAuthAnswerKind eKind;
    bool bHasReason;
    char szReason[QX_AUTH_LINE_SIZE];
    int iLines;
    char szLines[QX_AUTH_MAX_LINES][QX_AUTH_LINE_SIZE];
    // Pieces of an acceptance left out for being too long.
    int iTooLong;
};

// Parses a whole body (NUL-terminated; uLen bytes).
void QXParseAuthAnswer(const char *pszBody, size_t uLen, QXAuthAnswer *pAnswer);

// Case-insensitive search for "<html".
bool QXContainsHtml(const char *pszBody, size_t uLen);

// Splits at ',' dropping empty pieces; fills at most iMax (start, length) pairs and returns
// the number of pieces found, which may be larger than iMax.
int QXSplitPieces(const char *pszBody, size_t uLen, const char **ppStart, size_t *pLen, int iMax);

#endif
