#ifndef QX_CORE_VERSION_H
#define QX_CORE_VERSION_H

// The release this module is; the updater compares offers against it, so it moves only with a
// release.
#define QX_VERSION "4.73"
#define QX_DESCRIPTION "Qorvex Server Plugin [" QX_VERSION "]"

#include <stddef.h>

// "4.73" -> "473": the version without its dots, in lower case, as the game-data file and the
// module's file name carry it. False when empty or longer than uSize - 1.
bool QXVersionDigits(const char *pszVersion, char *pszOut, size_t uSize);

#endif
