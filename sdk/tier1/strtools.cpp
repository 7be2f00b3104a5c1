/*
 * Provides NULL-tolerant text helpers over the C library: bounded formatting and copying, ASCII
 * case-insensitive comparison and search, number parsing and path editing. The functions share no
 * state and allocate nothing; path editing works in place in the caller's buffer. Larger helpers
 * build on smaller ones, so bounds and NULL handling sit in the inner function: V_snprintf relies
 * on V_vsnprintf, V_stricmp on V_strnicmp, and V_ComposeFileName chains a copy, a slash and an
 * append.
 */
#include <tier1/strtools.h>

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {

// Takes an unsigned char so that bytes above 127 stay positive and pass through unchanged,
// whatever the locale.
inline int LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// The -1 for any other character, the terminator included, is what ends the hexadecimal loops in
// V_atoi and V_atof.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int V_vsnprintf(char* pDest, int maxLen, const char* pFormat, va_list params)
{
    if (!pDest || maxLen <= 0)
        return 0;
    int len = vsnprintf(pDest, (size_t)maxLen, pFormat, params);
    if (len < 0)
    {
        pDest[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the full text would have had. With maxLen 8 and a 20-character
    // result, 7 characters were stored, so 7 is returned.
    if (len >= maxLen)
        return maxLen - 1;
    return len;
}

int V_snprintf(char* pDest, int maxLen, const char* pFormat, ...)
{
    va_list params;
    va_start(params, pFormat);
    int len = V_vsnprintf(pDest, maxLen, pFormat, params);
    va_end(params);
    return len;
}

void V_strncpy(char* pDest, const char* pSrc, int maxLen)
{
    if (!pDest || maxLen <= 0)
        return;
    if (!pSrc)
        pSrc = "";
    int i = 0;
    for (; i < maxLen - 1 && pSrc[i]; ++i)
        pDest[i] = pSrc[i];
    pDest[i] = '\0';
}

char* V_strncat(char* pDest, const char* pSrc, size_t destBufferSize, int max_chars_to_copy)
{
    if (!pDest || !pSrc || destBufferSize == 0)
        return pDest;
    // A buffer with no terminator within destBufferSize is left untouched. Past this check len is
    // below destBufferSize, so the unsigned subtraction further down cannot wrap.
    size_t len = strnlen(pDest, destBufferSize);
    if (len >= destBufferSize)
        return pDest;
    size_t n = strlen(pSrc);
    if (max_chars_to_copy >= 0 && n > (size_t)max_chars_to_copy)
        n = (size_t)max_chars_to_copy;
    // One byte is kept for the terminator: with a buffer of 8 holding "abcde", at most 8 - 5 - 1 =
    // 2 characters are added.
    if (n > destBufferSize - len - 1)
        n = destBufferSize - len - 1;
    memcpy(pDest + len, pSrc, n);
    pDest[len + n] = '\0';
    return pDest;
}

int V_strlen(const char* str)
{
    return str ? (int)strlen(str) : 0;
}

int V_strcmp(const char* s1, const char* s2)
{
    return strcmp(s1 ? s1 : "", s2 ? s2 : "");
}

int V_strncmp(const char* s1, const char* s2, int count)
{
    if (count <= 0)
        return 0;
    return strncmp(s1 ? s1 : "", s2 ? s2 : "", (size_t)count);
}

int V_stricmp(const char* s1, const char* s2)
{
    return V_strnicmp(s1, s2, -1);
}

// A negative n compares whole strings.
int V_strnicmp(const char* s1, const char* s2, int n)
{
    const unsigned char* a = (const unsigned char*)(s1 ? s1 : "");
    const unsigned char* b = (const unsigned char*)(s2 ? s2 : "");
    // A negative n is never decremented, so only a difference or the terminator ends the loop. A
    // positive n counts down to 0, which means equal so far.
    for (; n != 0; ++a, ++b)
    {
        int ca = LowerAscii(*a);
        int cb = LowerAscii(*b);
        if (ca != cb)
            return ca - cb;
        if (!ca)
            break;
        if (n > 0)
            --n;
    }
    return 0;
}

const char* V_strstr(const char* s1, const char* search)
{
    if (!s1 || !search)
        return NULL;
    return strstr(s1, search);
}

const char* V_stristr(const char* pStr, const char* pSearch)
{
    if (!pStr || !pSearch)
        return NULL;
    for (const char* p = pStr;; ++p)
    {
        const unsigned char* a = (const unsigned char*)p;
        const unsigned char* b = (const unsigned char*)pSearch;
        // The end of the searched text differs from any remaining search character, so this loop
        // cannot read past it.
        while (*b && LowerAscii(*a) == LowerAscii(*b))
        {
            ++a;
            ++b;
        }
        if (!*b)
            return p;
        if (!*p)
            return NULL;
    }
}

char* V_stristr(char* pStr, const char* pSearch)
{
    return const_cast<char*>(V_stristr(static_cast<const char*>(pStr), pSearch));
}

int V_atoi(const char* str)
{
    if (!str)
        return 0;
    bool bNegative = false;
    if (*str == '-')
    {
        bNegative = true;
        ++str;
    }

    // Unsigned so that an overlong number wraps as the engine's does instead of being
    // undefined behaviour.
    unsigned int val = 0;
    if (str[0] == '0' && (str[1] == 'x' || str[1] == 'X'))
    {
        for (str += 2; HexDigit(*str) >= 0; ++str)
            val = val * 16u + (unsigned int)HexDigit(*str);
    }
    else if (str[0] == '\'')
    {
        val = (unsigned int)(int)str[1];
    }
    else
    {
        for (; *str >= '0' && *str <= '9'; ++str)
            val = val * 10u + (unsigned int)(*str - '0');
    }
    // Negating in unsigned arithmetic keeps "-2147483648" well defined: 0 - 2147483648 wraps to
    // the same bits, which convert to INT_MIN.
    return (int)(bNegative ? 0u - val : val);
}

float V_atof(const char* str)
{
    if (!str)
        return 0.0f;
    double sign = 1.0;
    if (*str == '-')
    {
        sign = -1.0;
        ++str;
    }

    if (str[0] == '0' && (str[1] == 'x' || str[1] == 'X'))
    {
        double val = 0.0;
        for (str += 2; HexDigit(*str) >= 0; ++str)
            val = val * 16.0 + HexDigit(*str);
        return (float)(val * sign);
    }
    if (str[0] == '\'')
        return (float)(sign * str[1]);

    double val = 0.0;
    int nDigits = 0;
    int nPointAt = -1;
    // Digits are gathered as one whole number while nPointAt remembers how many preceded the
    // latest point. "1.25" gives val 125, nPointAt 1 and nDigits 3, so two divisions by 10 follow;
    // "1.2.3" gives 123 with one division, 12.3.
    for (;; ++str)
    {
        char c = *str;
        if (c == '.')
        {
            nPointAt = nDigits;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        val = val * 10.0 + (c - '0');
        ++nDigits;
    }
    // Dividing digit by digit rounds the way the engine does, which callers compare against.
    if (nPointAt >= 0)
    {
        for (int i = nPointAt; i < nDigits; ++i)
            val /= 10.0;
    }
    return (float)(val * sign);
}

void V_StripFilename(char* path)
{
    if (!path)
        return;
    int i = (int)strlen(path) - 1;
    while (i >= 0 && !PATHSEPARATOR(path[i]))
        --i;
    // An index of 0 (leading separator) and -1 (no separator or empty text) both cut at the start.
    path[i > 0 ? i : 0] = '\0';
}

void V_StripTrailingSlash(char* ppath)
{
    if (!ppath)
        return;
    size_t len = strlen(ppath);
    if (len > 0 && PATHSEPARATOR(ppath[len - 1]))
        ppath[len - 1] = '\0';
}

void V_AppendSlash(char* pStr, int strSize)
{
    if (!pStr || strSize <= 0)
        return;
    int len = (int)strnlen(pStr, (size_t)strSize);
    // Needs room for the slash and the terminator: with strSize 4, "ab" becomes "ab/" but "abc"
    // stays as it is.
    if (len > 0 && len + 1 < strSize && !PATHSEPARATOR(pStr[len - 1]))
    {
        pStr[len] = '/';
        pStr[len + 1] = '\0';
    }
}

void V_FixSlashes(char* pname, char separator)
{
    if (!pname)
        return;
    for (; *pname; ++pname)
    {
        if (PATHSEPARATOR(*pname))
            *pname = separator;
    }
}

void V_ComposeFileName(const char* path, const char* filename, char* dest, int destSize)
{
    V_strncpy(dest, path, destSize);
    V_AppendSlash(dest, destSize);
    // The check stops a negative size from turning into a huge size_t. An empty path gets no
    // slash, so the result is then the filename alone.
    if (destSize > 0)
        V_strncat(dest, filename, (size_t)destSize);
}

int V_FloatToInt(float f)
{
    // Only NaN differs from itself. It must be caught first, because both range comparisons are
    // false for it and the cast would be reached.
    if (f != f)
        return 0;
    // The bound is 2^31 because INT_MAX has no exact float; the lower bound, -2^31, is exact and
    // may go through the cast.
    if (f >= 2147483648.0f)
        return INT_MAX;
    if (f < -2147483648.0f)
        return INT_MIN;
    return (int)f;
}
