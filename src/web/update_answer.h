#ifndef QX_WEB_UPDATE_ANSWER_H
#define QX_WEB_UPDATE_ANSWER_H

// The updater's judgements that need no engine: the update service's answer, the version
// text that becomes part of a file name, the version order, the loader-file line rewrite, the
// old-module note's file name and the Ed25519 signature over a module.

#include <stddef.h>

#define QX_UPDATE_VERSION_SIZE 32
#define QX_UPDATE_MD5_SIZE 33
#define QX_UPDATE_ID_SIZE 256
#define QX_ED25519_SIGNATURE_SIZE 64
#define QX_ED25519_KEY_SIZE 32

enum QXUpdateAnswerKind
{
    QX_UPDATE_NO_BODY,
    QX_UPDATE_PAGE_GONE, // an HTML page
    QX_UPDATE_CURRENT,   // "N"
    QX_UPDATE_INVALID,   // fewer than four pieces
    QX_UPDATE_ODD,       // the update form without the "1"
    QX_UPDATE_OFFER,
};

struct QXUpdateAnswer
{
    QXUpdateAnswerKind eKind;
    char szId[QX_UPDATE_ID_SIZE];
    char szVersion[QX_UPDATE_VERSION_SIZE];
    char szMD5[QX_UPDATE_MD5_SIZE];
    // An offer is only usable with all of these true.
    bool bIdFits;
    bool bVersionSafe;
    bool bMD5Valid;
    bool bHasSignature;
    unsigned char signature[QX_ED25519_SIGNATURE_SIZE];
};

// pszBody null: no answer could be read.
void QXParseUpdateAnswer(const char *pszBody, size_t uLen, QXUpdateAnswer *pAnswer);

// [0-9A-Za-z._-]{1,31}: safe inside a file name.
bool QXIsSafeVersion(const char *pszVersion);
// The version without its dots, in lower case; false when empty or longer than uSize - 1.
bool QXVersionDigits(const char *pszVersion, char *pszOut, size_t uSize);
// Dotted parts compared as numbers (missing parts count 0): <0, 0, >0 like strcmp.
int QXCompareVersions(const char *pszA, const char *pszB);

// A loader-file line with "file" "...qorvex<old>" gets the new digits in place of <old>.
// Returns true when the line was changed; pszOut always receives the line to write.
bool QXRewriteLoaderLine(const char *pszLine, const char *pszDigits, char *pszOut, size_t uSize);
// The old-module note may only name a module file beside the plugin: 9 to 20 characters,
// starting "qorvex", ending ".so", no path parts.
bool QXIsOldModuleName(const char *pszName);

// Percent-encodes everything but unreserved characters; false when it does not fit.
bool QXUrlEncode(const char *pszIn, char *pszOut, size_t uSize);
// 64 hexadecimal digits into 32 bytes.
bool QXParseHexKey(const char *pszHex, unsigned char key[QX_ED25519_KEY_SIZE]);
bool QXVerifyEd25519(const unsigned char key[QX_ED25519_KEY_SIZE],
                     const unsigned char signature[QX_ED25519_SIGNATURE_SIZE], const unsigned char *pData,
                     size_t uLen);

#endif
