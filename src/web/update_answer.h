#ifndef QX_WEB_UPDATE_ANSWER_H
#define QX_WEB_UPDATE_ANSWER_H

// The updater's judgements that need no engine: the update service's answer and the signed
// manifest it carries, the version text that becomes part of a file name, the version order,
// the loader-file line rewrite, where the loader file of each architecture lies, and the
// old-module note's file name.

#include <stddef.h>

#include "core/version.h"
#include "web/update_crypto.h"

#define QX_UPDATE_VERSION_SIZE 32
#define QX_UPDATE_MD5_SIZE 33
#define QX_UPDATE_ID_SIZE 256
#define QX_UPDATE_ARCH_SIZE 16
// A manifest is a few short lines; anything longer is not one.
#define QX_UPDATE_MANIFEST_SIZE 512

// The architecture this module runs in, as manifests and download requests name it.
#if defined(__x86_64__)
#define QX_UPDATE_ARCH "x86_64"
#elif defined(__i386__)
#define QX_UPDATE_ARCH "i386"
#else
#error "the updater knows modules for i386 and x86_64 only"
#endif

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
    // The fifth piece: the manifest's bytes (Base64 in the answer); the sixth: its signature.
    bool bHasManifest;
    bool bHasSignature;
    unsigned char manifest[QX_UPDATE_MANIFEST_SIZE];
    size_t uManifestLen;
    unsigned char signature[QX_ED25519_SIGNATURE_SIZE];
};

// What the update service signs: the build that the decision is about.
//   qorvex-update-manifest 1
//   version 4.74
//   arch i386
//   size 1234567
//   sha256 <64 hexadecimal digits>
// Every line ends with "\n"; the four keys come once each, in any order, and nothing else.
struct QXUpdateManifest
{
    char szVersion[QX_UPDATE_VERSION_SIZE];
    char szArch[QX_UPDATE_ARCH_SIZE];
    unsigned long long ullSize;
    unsigned char sha256[QX_SHA256_SIZE];
};

// False for anything but a complete manifest with a safe version, a known architecture, a size
// from 1 byte to the download cap and a digest of 64 hexadecimal digits.
bool QXParseUpdateManifest(const unsigned char *pData, size_t uLen, QXUpdateManifest *pManifest);

// pszBody null: no answer could be read.
void QXParseUpdateAnswer(const char *pszBody, size_t uLen, QXUpdateAnswer *pAnswer);

// [0-9A-Za-z._-]{1,31}: safe inside a file name.
bool QXIsSafeVersion(const char *pszVersion);
// Dotted parts compared as numbers (missing parts count 0): <0, 0, >0 like strcmp.
int QXCompareVersions(const char *pszA, const char *pszB);

// A loader-file line with "file" "...qorvex<old>" gets the new digits in place of <old>.
// Returns true when the line was changed; pszOut always receives the line to write.
bool QXRewriteLoaderLine(const char *pszLine, const char *pszDigits, char *pszOut, size_t uSize);
// The old-module note may only name a module file beside the plugin: 9 to 20 characters,
// starting "qorvex", ending ".so", no path parts.
bool QXIsOldModuleName(const char *pszName);

// Where the loader file of the x86_64 module lies: it names
// "addons/qorvex/bin/linux64/qorvex" from addons/, so a module in <dir>/qorvex/bin/linux64/ has
// it in <dir>/; a module anywhere else has it beside itself. pszOut gets a directory with its
// trailing "/"; false when it does not fit.
bool QXLoaderDirectory(const char *pszModuleDir, char *pszOut, size_t uSize);
// A download left half-written: "qorvex<version digits>.so.part".
bool QXIsPartialDownloadName(const char *pszName);

// Percent-encodes everything but unreserved characters; false when it does not fit.
bool QXUrlEncode(const char *pszIn, char *pszOut, size_t uSize);
// 64 hexadecimal digits into 32 bytes.
bool QXParseHexKey(const char *pszHex, unsigned char key[QX_ED25519_KEY_SIZE]);

#endif
