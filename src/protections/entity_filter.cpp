#include "protections/entity_filter.h"

#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// A map's lump is a megabyte of short blocks; what costs is not the bytes but a call or two per
// block. So the text is walked once, a block's end and its "model" key are looked for in the same
// sweep, and the kept text is copied in long runs: a copy happens only where a block is cut out.

namespace
{
const char s_ModelKey[] = "\"model\"";
const size_t s_ModelKeyLen = sizeof(s_ModelKey) - 1;

bool IsKeyAt(const char *p, const char *pEnd)
{
    return (size_t)(pEnd - p) >= s_ModelKeyLen && memcmp(p, s_ModelKey, s_ModelKeyLen) == 0;
}

// The first "}" at or after p, or, when bWantKey, the first "model" key if it begins earlier;
// pEnd when there is neither. The vector loops look at many starting positions at a time: a key
// candidate has a quote, an 'm' one byte on and a quote six bytes on, which few other texts have,
// and each is checked whole. Their loads reach further than the position looked at, so the last
// stretch is left to the byte loop.
const char *NextCloseOrKeyBytes(const char *p, const char *pEnd, bool bWantKey)
{
    for (; p < pEnd; p++)
    {
        if (*p == '}' || (bWantKey && *p == '"' && IsKeyAt(p, pEnd)))
            return p;
    }
    return pEnd;
}

#if defined(__x86_64__) || defined(__i386__)
#define QX_FILTER_VECTORS 1
__attribute__((target("avx2"))) const char *NextCloseOrKeyAvx2(const char *p, const char *pEnd, bool bWantKey)
{
    const __m256i vClose = _mm256_set1_epi8('}');
    const __m256i vQuote = _mm256_set1_epi8('"');
    const __m256i vM = _mm256_set1_epi8('m');
    while (pEnd - p >= 32 + (ptrdiff_t)s_ModelKeyLen - 1)
    {
        __m256i a = _mm256_loadu_si256((const __m256i *)p);
        __m256i hits = _mm256_cmpeq_epi8(a, vClose);
        if (bWantKey)
        {
            __m256i m = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(p + 1)), vM);
            __m256i q = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(p + s_ModelKeyLen - 1)), vQuote);
            hits = _mm256_or_si256(hits, _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(a, vQuote), m), q));
        }
        unsigned uMask = (unsigned)_mm256_movemask_epi8(hits);
        while (uMask)
        {
            const char *pHit = p + __builtin_ctz(uMask);
            if (*pHit == '}' || IsKeyAt(pHit, pEnd))
                return pHit;
            uMask &= uMask - 1;
        }
        p += 32;
    }
    return NextCloseOrKeyBytes(p, pEnd, bWantKey);
}

__attribute__((target("sse2"))) const char *NextCloseOrKeySse2(const char *p, const char *pEnd, bool bWantKey)
{
    const __m128i vClose = _mm_set1_epi8('}');
    const __m128i vQuote = _mm_set1_epi8('"');
    const __m128i vM = _mm_set1_epi8('m');
    while (pEnd - p >= 16 + (ptrdiff_t)s_ModelKeyLen - 1)
    {
        __m128i a = _mm_loadu_si128((const __m128i *)p);
        __m128i hits = _mm_cmpeq_epi8(a, vClose);
        if (bWantKey)
        {
            __m128i m = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + 1)), vM);
            __m128i q = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + s_ModelKeyLen - 1)), vQuote);
            hits = _mm_or_si128(hits, _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, vQuote), m), q));
        }
        unsigned uMask = (unsigned)_mm_movemask_epi8(hits);
        while (uMask)
        {
            const char *pHit = p + __builtin_ctz(uMask);
            if (*pHit == '}' || IsKeyAt(pHit, pEnd))
                return pHit;
            uMask &= uMask - 1;
        }
        p += 16;
    }
    return NextCloseOrKeyBytes(p, pEnd, bWantKey);
}
#endif

// The next "{" from p: between blocks it is mostly a byte or two on.
const char *NextOpen(const char *p, const char *pEnd)
{
    for (const char *pNear = p + 2 < pEnd ? p + 2 : pEnd; p < pNear; p++)
    {
        if (*p == '{')
            return p;
    }
    return (const char *)memchr(p, '{', (size_t)(pEnd - p));
}

// The next quote in [p, pEnd): a value's quotes stand close to its key.
const char *NextQuote(const char *p, const char *pEnd)
{
    for (const char *pNear = p + 2 < pEnd ? p + 2 : pEnd; p < pNear; p++)
    {
        if (*p == '"')
            return p;
    }
    return (const char *)memchr(p, '"', (size_t)(pEnd - p));
}

// The walk itself, over a text of uLen bytes into an output of as many; returns the output's
// length. Each processor's copy has its scan inlined.
template <const char *(*NextCloseOrKey)(const char *, const char *, bool)>
inline size_t FilterWith(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
{
    const char *pEnd = pszInput + uLen;
    const char *p = pszInput;
    // Input from pKept on is kept but not yet copied; pStop is where the copied text ends.
    const char *pKept = pszInput;
    const char *pStop = pEnd;
    size_t uOut = 0;
    while (p < pEnd)
    {
        const char *c = p;
        const char *pOpen = NextOpen(p, pEnd);
        if (!pOpen)
            break;
        if (pOpen + 1 == pEnd)
        {
            pStop = c;
            break;
        }
        const char *pClose = NextCloseOrKey(pOpen + 1, pEnd, true);
        bool bRemove = false;
        if (pClose < pEnd && *pClose == '"')
        {
            // The key comes first: the block ends at the next "}", and the value lies between the
            // next two quotes when both come before it.
            const char *pAfter = pClose + s_ModelKeyLen;
            pClose = NextCloseOrKey(pAfter, pEnd, false);
            if (pClose < pEnd)
            {
                const char *pFirst = NextQuote(pAfter, pClose);
                const char *pSecond = pFirst ? NextQuote(pFirst + 1, pClose) : nullptr;
                if (pSecond)
                    bRemove = fnRemove(pContext, pFirst + 1, (size_t)(pSecond - pFirst - 1));
            }
        }
        // A block that never closes: the rest stays as it is.
        if (pClose == pEnd)
            break;
        if (bRemove)
        {
            memcpy(pszOut + uOut, pKept, (size_t)(c - pKept));
            uOut += (size_t)(c - pKept);
            pKept = pClose + 1;
        }
        p = pClose + 1;
    }
    if (pStop > pKept)
    {
        memcpy(pszOut + uOut, pKept, (size_t)(pStop - pKept));
        uOut += (size_t)(pStop - pKept);
    }
    return uOut;
}

typedef size_t (*QXFilterFn)(const char *, size_t, char *, QXRemoveModelFn, void *);

size_t FilterBytes(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterWith<NextCloseOrKeyBytes>(pszInput, uLen, pszOut, fnRemove, pContext);
}

#if defined(QX_FILTER_VECTORS)
__attribute__((target("avx2"), flatten)) size_t FilterAvx2(const char *pszInput, size_t uLen, char *pszOut,
                                                           QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterWith<NextCloseOrKeyAvx2>(pszInput, uLen, pszOut, fnRemove, pContext);
}

__attribute__((target("sse2"), flatten)) size_t FilterSse2(const char *pszInput, size_t uLen, char *pszOut,
                                                           QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterWith<NextCloseOrKeySse2>(pszInput, uLen, pszOut, fnRemove, pContext);
}
#endif

// The walk for the asked instruction set, or the widest narrower one this processor runs.
QXFilterFn ChooseFilter(QXEntityScan eScan)
{
#if defined(QX_FILTER_VECTORS)
    __builtin_cpu_init();
    if (eScan >= QX_SCAN_AVX2 && __builtin_cpu_supports("avx2"))
        return FilterAvx2;
    if (eScan >= QX_SCAN_SSE2 && __builtin_cpu_supports("sse2"))
        return FilterSse2;
#else
    (void)eScan;
#endif
    return FilterBytes;
}

const QXFilterFn s_BestFilter = ChooseFilter(QX_SCAN_BEST);
} // namespace

char *QXFilterEntityTextWith(QXEntityScan eScan, const char *pszInput, QXRemoveModelFn fnRemove, void *pContext)
{
    if (!pszInput || !pszInput[0])
        return nullptr;
    size_t uLen = strlen(pszInput);
    char *pszOut = (char *)malloc(uLen + 1);
    if (!pszOut)
        return nullptr;
    QXFilterFn fnFilter = eScan == QX_SCAN_BEST ? s_BestFilter : ChooseFilter(eScan);
    size_t uOut = fnFilter(pszInput, uLen, pszOut, fnRemove, pContext);
    pszOut[uOut] = '\0';

    char *pszShrunk = (char *)realloc(pszOut, uOut + 1);
    return pszShrunk ? pszShrunk : pszOut;
}

char *QXFilterEntityText(const char *pszInput, QXRemoveModelFn fnRemove, void *pContext)
{
    return QXFilterEntityTextWith(QX_SCAN_BEST, pszInput, fnRemove, pContext);
}
