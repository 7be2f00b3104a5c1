// String helpers every module uses. All of them accept the engine's habits: sizes are int,
// copies are bounded and always terminated, case-insensitive comparison is ASCII only.
#ifndef TIER1_STRTOOLS_H
#define TIER1_STRTOOLS_H

#include <stdarg.h>
#include <stddef.h>

#define COPY_ALL_CHARACTERS -1

#define PATHSEPARATOR(c) ((c) == '\\' || (c) == '/')

// Bounded formatting: writes at most maxLen bytes including the terminator, always
// terminates when maxLen > 0, and returns the number of characters actually written (so a
// running offset built from the results never passes the end of the buffer).
int V_snprintf(char* pDest, int maxLen, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));
int V_vsnprintf(char* pDest, int maxLen, const char* pFormat, va_list params);

void V_strncpy(char* pDest, const char* pSrc, int maxLen);
// Appends at most max_chars_to_copy characters of pSrc (all when COPY_ALL_CHARACTERS),
// never past destBufferSize.
char* V_strncat(char* pDest, const char* pSrc, size_t destBufferSize, int max_chars_to_copy = COPY_ALL_CHARACTERS);

int V_strlen(const char* str);
int V_strcmp(const char* s1, const char* s2);
int V_strncmp(const char* s1, const char* s2, int count);
int V_stricmp(const char* s1, const char* s2);
int V_strnicmp(const char* s1, const char* s2, int n);
const char* V_strstr(const char* s1, const char* search);
// Case-insensitive V_strstr; an empty search text matches at the start.
const char* V_stristr(const char* pStr, const char* pSearch);
char* V_stristr(char* pStr, const char* pSearch);

// The engine's own number parsers. Unlike atoi/atof they skip no leading whitespace and
// accept no '+' sign and no exponent. They read an optional '-', then "0x" hexadecimal
// digits, or a character constant "'c" (its character code), or decimal digits in which the
// last '.' places the decimal point; they stop at the first other character.
int V_atoi(const char* str);
float V_atof(const char* str);
// float to int without the undefined behaviour of the cast: NaN gives 0, values outside the
// int range saturate. Values come from consoles and players.
int V_FloatToInt(float f);

// Cuts the last path component and the separator before it: "a/b/c.txt" -> "a/b",
// "a/b/" -> "a/b". A path without a separator, or whose only separator is the first
// character, becomes "".
void V_StripFilename(char* path);
// Removes one trailing separator, if there is one.
void V_StripTrailingSlash(char* ppath);
// Appends the correct separator unless the text is empty or already ends with one.
void V_AppendSlash(char* pStr, int strSize);
// Turns both kinds of separator into the given one.
void V_FixSlashes(char* pname, char separator = '/');
// path + separator + filename, bounded by destSize.
void V_ComposeFileName(const char* path, const char* filename, char* dest, int destSize);

#define Q_snprintf V_snprintf
#define Q_vsnprintf V_vsnprintf
#define Q_strncpy V_strncpy
#define Q_strncat V_strncat
#define Q_strlen V_strlen
#define Q_strcmp V_strcmp
#define Q_strncmp V_strncmp
#define Q_stricmp V_stricmp
#define Q_strcasecmp V_stricmp
#define Q_strnicmp V_strnicmp
#define Q_strncasecmp V_strnicmp
#define Q_strstr V_strstr
#define Q_stristr V_stristr
#define Q_atoi V_atoi
#define Q_atof V_atof
#define Q_StripFilename V_StripFilename
#define Q_StripTrailingSlash V_StripTrailingSlash
#define Q_FixSlashes V_FixSlashes
#define Q_ComposeFileName V_ComposeFileName

#endif // TIER1_STRTOOLS_H
