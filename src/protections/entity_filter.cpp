#include "protections/entity_filter.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// A map's lump is a megabyte of short blocks; what costs is not the bytes but the steps per block.
// So the vector walks index the text once and step only where a block with a model key needs it,
// and the kept text is copied in long runs: a copy happens only where a block is cut out.

namespace
{
const char s_ModelKey[] = "\"model\"";
const size_t s_ModelKeyLen = sizeof(s_ModelKey) - 1;

bool IsKeyAt(const char *p, const char *pEnd)
{
    return (size_t)(pEnd - p) >= s_ModelKeyLen && memcmp(p, s_ModelKey, s_ModelKeyLen) == 0;
}

// Quoted text runs from a quote to the next one, as the game's tokenizer reads it: braces and
// "model" inside it are text. Every walk starts outside quotes and only ever stops outside them.

// The quote that closes the text quoted at p, or null when it never closes.
const char *ClosingQuote(const char *p, const char *pEnd)
{
    return (const char *)memchr(p + 1, '"', (size_t)(pEnd - p - 1));
}

// The first "}" outside quotes at or after p, or, when bWantKey, the first "model" key if it begins
// earlier; pEnd when there is neither (a quote that never closes hides the rest).
const char *NextCloseOrKeyBytes(const char *p, const char *pEnd, bool bWantKey)
{
    for (; p < pEnd; p++)
    {
        if (*p == '}')
            return p;
        if (*p == '"')
        {
            if (bWantKey && IsKeyAt(p, pEnd))
                return p;
            p = ClosingQuote(p, pEnd);
            if (!p)
                return pEnd;
        }
    }
    return pEnd;
}

#if defined(__x86_64__) || defined(__i386__)
#define QX_FILTER_VECTORS 1

// Where in 64 bytes of text braces, quotes and "model" key candidates stand, one bit per byte. A
// candidate has a quote, an 'm' one byte on and a quote six bytes on, which few other texts have;
// the walk checks each inside a block whole. Every load reaches at most six bytes past the 64.
struct QXChunkIndex
{
    uint64_t uOpen;
    uint64_t uClose;
    uint64_t uKey;
    uint64_t uQuote;
    // Bit i: the parity of the chunk's quotes up to and including byte i. With the parity the
    // chunks before carry in, it tells which bytes lie in quoted text.
    uint64_t uParity;
};

// The parity of uQuotes' bits up to each bit: one carry-less multiply by all ones.
__attribute__((target("pclmul"))) inline uint64_t QuoteParityClmul(uint64_t uQuotes)
{
    __m128i vProduct = _mm_clmulepi64_si128(_mm_set_epi64x(0, (long long)uQuotes), _mm_set1_epi8((char)0xFF), 0);
    uint64_t uParity;
    _mm_storel_epi64((__m128i *)&uParity, vProduct);
    return uParity;
}

// The same with shifted XORs, for the processors of the SSE2 walk that lack the multiply.
inline uint64_t QuoteParityShifts(uint64_t x)
{
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

__attribute__((target("avx512bw,pclmul"))) inline QXChunkIndex IndexAvx512(const char *p)
{
    const __m512i vQuote = _mm512_set1_epi8('"');
    __m512i a = _mm512_loadu_si512((const void *)p);
    QXChunkIndex index;
    index.uOpen = _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8('{'));
    index.uClose = _mm512_cmpeq_epi8_mask(a, _mm512_set1_epi8('}'));
    // Compared apart and joined in a general register: a chain of masked compares waits on each.
    index.uQuote = _mm512_cmpeq_epi8_mask(a, vQuote);
    uint64_t uM = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512((const void *)(p + 1)), _mm512_set1_epi8('m'));
    uint64_t uQuote6 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512((const void *)(p + s_ModelKeyLen - 1)), vQuote);
    index.uKey = index.uQuote & uM & uQuote6;
    index.uParity = QuoteParityClmul(index.uQuote);
    return index;
}

__attribute__((target("avx2,pclmul"))) inline QXChunkIndex IndexAvx2(const char *p)
{
    const __m256i vQuote = _mm256_set1_epi8('"');
    uint64_t uMasks[4][2];
    for (int i = 0; i < 2; i++)
    {
        const char *q = p + 32 * i;
        __m256i a = _mm256_loadu_si256((const __m256i *)q);
        __m256i vIsQuote = _mm256_cmpeq_epi8(a, vQuote);
        __m256i m = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(q + 1)), _mm256_set1_epi8('m'));
        __m256i e = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i *)(q + s_ModelKeyLen - 1)), vQuote);
        uMasks[0][i] = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_set1_epi8('{')));
        uMasks[1][i] = (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_set1_epi8('}')));
        uMasks[2][i] = (uint32_t)_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(vIsQuote, m), e));
        uMasks[3][i] = (uint32_t)_mm256_movemask_epi8(vIsQuote);
    }
    QXChunkIndex index;
    index.uOpen = uMasks[0][0] | uMasks[0][1] << 32;
    index.uClose = uMasks[1][0] | uMasks[1][1] << 32;
    index.uKey = uMasks[2][0] | uMasks[2][1] << 32;
    index.uQuote = uMasks[3][0] | uMasks[3][1] << 32;
    index.uParity = QuoteParityClmul(index.uQuote);
    return index;
}

__attribute__((target("sse2"))) inline QXChunkIndex IndexSse2(const char *p)
{
    const __m128i vQuote = _mm_set1_epi8('"');
    QXChunkIndex index = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; i++)
    {
        const char *q = p + 16 * i;
        __m128i a = _mm_loadu_si128((const __m128i *)q);
        __m128i vIsQuote = _mm_cmpeq_epi8(a, vQuote);
        index.uQuote |= (uint64_t)(uint32_t)_mm_movemask_epi8(vIsQuote) << (16 * i);
        __m128i m = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(q + 1)), _mm_set1_epi8('m'));
        __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(q + s_ModelKeyLen - 1)), vQuote);
        index.uOpen |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8('{'))) << (16 * i);
        index.uClose |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_set1_epi8('}'))) << (16 * i);
        index.uKey |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(vIsQuote, m), e)) << (16 * i);
    }
    index.uParity = QuoteParityShifts(index.uQuote);
    return index;
}

#endif

// The next "{" outside quotes from p: between blocks it is mostly a byte or two on. Null when
// there is none.
const char *NextOpen(const char *p, const char *pEnd)
{
    for (; p < pEnd; p++)
    {
        if (*p == '{')
            return p;
        if (*p == '"')
        {
            p = ClosingQuote(p, pEnd);
            if (!p)
                return nullptr;
        }
    }
    return nullptr;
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

// The value of the model key at pKey, when both its quotes come before the block's "}" at pClose.
bool ValueAfterKey(const char *pKey, const char *pClose, const char **ppValue, size_t *puLen)
{
    const char *pFirst = NextQuote(pKey + s_ModelKeyLen, pClose);
    const char *pSecond = pFirst ? NextQuote(pFirst + 1, pClose) : nullptr;
    if (!pSecond)
        return false;
    *ppValue = pFirst + 1;
    *puLen = (size_t)(pSecond - pFirst - 1);
    return true;
}

// The text from pKept up to pCut goes to the output: kept text is copied only where a cut ends it.
inline void CopyKept(const char *pKept, const char *pCut, char *pszOut, size_t &uOut)
{
    memcpy(pszOut + uOut, pKept, (size_t)(pCut - pKept));
    uOut += (size_t)(pCut - pKept);
}

// The portable walk, block by block with byte loops, over a text of uLen bytes into an output of as
// many; returns the output's length.
size_t FilterBytes(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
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
        const char *pClose = NextCloseOrKeyBytes(pOpen + 1, pEnd, true);
        bool bRemove = false;
        if (pClose < pEnd && *pClose == '"')
        {
            const char *pKey = pClose;
            pClose = NextCloseOrKeyBytes(pKey + s_ModelKeyLen, pEnd, false);
            const char *pValue;
            size_t uValue;
            if (pClose < pEnd && ValueAfterKey(pKey, pClose, &pValue, &uValue))
                bRemove = fnRemove(pContext, pValue, uValue);
        }
        // A block that never closes: the rest stays as it is.
        if (pClose == pEnd)
            break;
        if (bRemove)
        {
            CopyKept(pKept, c, pszOut, uOut);
            pKept = pClose + 1;
        }
        p = pClose + 1;
    }
    if (pStop > pKept)
        CopyKept(pKept, pStop, pszOut, uOut);
    return uOut;
}

typedef size_t (*QXFilterFn)(const char *, size_t, char *, QXRemoveModelFn, void *);

#if defined(QX_FILTER_VECTORS)
// The vector walks index 64 bytes at a time and stop only at the blocks that have a model key: at
// the key and at the block's end. A block without one costs no step of its own.
//
// A byte is inside a block when the last brace at or before it is a "{" (a stray "}" outside and a
// further "{" inside change nothing). So the bits of a chunk follow from one addition: each "{"
// starts a carry that runs up through the bytes that are not "}" and stops at the first one, the
// block's end. The same holds one level down for "has a key": set by a key inside a block, reset at
// the block's end.
inline uint64_t SpanBits(uint64_t uSet, uint64_t uReset, uint64_t &uCarry)
{
    uint64_t uNotReset = ~uReset;
    uint64_t uSpan = ((uSet + uNotReset + uCarry) ^ uNotReset) | uSet;
    // The sets and resets never share a byte, so the later of the two is the higher number; with
    // neither the carry passes through. No branch: chunks with and without braces alternate.
    uCarry = (uint64_t)(uSet > uReset) | (uCarry & (uint64_t)((uSet | uReset) == 0));
    return uSpan;
}

// Which bytes of a chunk lie in quoted text, from its quote parity and uCarry (all ones when the
// chunk before ended inside quotes). An opening quote is inside, a closing one outside, so a
// "model" key candidate counts only where its first quote opens.
inline uint64_t QuotedBits(uint64_t uParity, uint64_t &uCarry)
{
    uint64_t uQuoted = uParity ^ uCarry;
    uCarry = (uint64_t)0 - (uQuoted >> 63);
    return uQuoted;
}

// The walk's state at the blocks with a key.
struct QXKeyWalk
{
    uint64_t uHasKey;      // 1 when the previous chunk ended inside a block that has a model key
    const char *pBlock;    // after the end of the block before the open one with a key
    const char *pKey;      // its first model key
    const char *pValue;    // its value, when the index showed both quotes
    const char *pValueEnd; // the quote after that value, or null when the index did not reach it
};

// The candidates that are the whole key; a candidate's closing quote is in the text, so is the rest.
inline uint64_t KeysOfCandidates(const char *p, uint64_t uCandidates)
{
    uint64_t uKeys = 0;
    while (uCandidates)
    {
        unsigned uBit = (unsigned)__builtin_ctzll(uCandidates);
        uCandidates &= uCandidates - 1;
        if (memcmp(p + uBit, s_ModelKey, s_ModelKeyLen) == 0)
            uKeys |= (uint64_t)1 << uBit;
    }
    return uKeys;
}

// The quotes of the value after the key at uBit of the chunk at pText, from the quotes of this
// chunk and the next (uNext; zero when that is not indexed). pValueEnd stays null when fewer than
// two lie in the window: the value is then looked for in the text at the block's end.
inline void FindValue(QXKeyWalk &walk, unsigned uBit, const char *pText, uint64_t uQuotes, uint64_t uNext)
{
    walk.pValueEnd = nullptr;
    unsigned uFrom = uBit + (unsigned)s_ModelKeyLen;
    uint64_t uLow = uFrom < 64 ? uQuotes & (~(uint64_t)0 << uFrom) : 0;
    uint64_t uHigh = uFrom < 64 ? uNext : uNext & (~(uint64_t)0 << (uFrom - 64));
    unsigned uFirst, uSecond;
    if (uLow)
    {
        uFirst = (unsigned)__builtin_ctzll(uLow);
        uLow &= uLow - 1;
        if (uLow)
            uSecond = (unsigned)__builtin_ctzll(uLow);
        else if (uHigh)
            uSecond = 64 + (unsigned)__builtin_ctzll(uHigh);
        else
            return;
    }
    else if (uHigh & (uHigh - 1))
    {
        uFirst = 64 + (unsigned)__builtin_ctzll(uHigh);
        uSecond = 64 + (unsigned)__builtin_ctzll(uHigh & (uHigh - 1));
    }
    else
        return;
    walk.pValue = pText + uFirst + 1;
    walk.pValueEnd = pText + uSecond;
}

typedef void (*QXIndexFn)(const char *p, size_t uChunks, QXChunkIndex *pIndex);

// The vector code only indexes, a batch of chunks at a time, and the walk over the index is plain
// code: mixed in one loop, the compiler kept the walk's bit masks in vector mask registers, whose
// moves cost more than the work. Each chunk of the batch but the text's last sees the index of the
// next, for the quotes of a value that runs on.
size_t FilterIndexed(QXIndexFn fnIndex, const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove,
                     void *pContext)
{
    const size_t uChunk = 64;
    const size_t uReach = s_ModelKeyLen - 1;
    const size_t uBatch = 64;
    QXChunkIndex index[uBatch + 1];
    const char *pEnd = pszInput + uLen;

    uint64_t uInside = 0;         // 1 when the previous chunk ended inside a block
    uint64_t uInQuotes = 0;       // all ones when the previous chunk ended inside quotes
    const char *pFree = pszInput; // after the last block's end: text from here on precedes the next block
    const char *pKept = pszInput; // kept text from here on is not copied yet
    size_t uOut = 0;
    QXKeyWalk walk = {0, pszInput, nullptr, nullptr, nullptr};

    // The last bytes are indexed from a zero-padded copy, where nothing is a brace or a quote.
    char szTail[2 * uChunk + uReach + 1];
    const char *p = pszInput;
    while (p < pEnd)
    {
        size_t uLeft = (size_t)(pEnd - p);
        size_t uChunks, uIndexed;
        if (uLeft >= uChunk + uReach)
        {
            size_t uFull = (uLeft - uReach) / uChunk;
            uChunks = uFull < uBatch ? uFull : uBatch;
            uIndexed = uFull > uChunks ? uChunks + 1 : uChunks;
            fnIndex(p, uIndexed, index);
        }
        else
        {
            memset(szTail, 0, sizeof(szTail));
            memcpy(szTail, p, uLeft);
            uChunks = uIndexed = (uLeft + uChunk - 1) / uChunk;
            fnIndex(szTail, uIndexed, index);
        }
        for (size_t i = 0; i < uChunks; i++, p += uChunk)
        {
            const QXChunkIndex &chunk = index[i];
            uint64_t uQuoted = QuotedBits(chunk.uParity, uInQuotes);
            uint64_t uClose = chunk.uClose & ~uQuoted;
            uint64_t uInBlock = SpanBits(chunk.uOpen & ~uQuoted, uClose, uInside);
            uint64_t uEnds = uClose & uInBlock;
            uint64_t uCandidates = chunk.uKey & uQuoted & uInBlock;
            // Most chunks of a map hold no key and lie in no block with one: only their ends count.
            if (uCandidates | walk.uHasKey)
            {
                uint64_t uHadKey = walk.uHasKey;
                uint64_t uKeys = KeysOfCandidates(p, uCandidates);
                uint64_t uHasKey = SpanBits(uKeys, uEnds, walk.uHasKey);
                uint64_t uFirstKeys = uKeys & ~(((uHasKey & ~uEnds) << 1) | uHadKey);
                uint64_t uEvents = uFirstKeys | (uEnds & uHasKey);
                while (uEvents)
                {
                    unsigned uBit = (unsigned)__builtin_ctzll(uEvents);
                    uEvents &= uEvents - 1;
                    const char *pAt = p + uBit;
                    if ((uFirstKeys >> uBit) & 1)
                    {
                        uint64_t uBefore = uEnds & (((uint64_t)1 << uBit) - 1);
                        walk.pBlock = uBefore ? p + 64 - __builtin_clzll(uBefore) : pFree;
                        walk.pKey = pAt;
                        FindValue(walk, uBit, p, chunk.uQuote, i + 1 < uIndexed ? index[i + 1].uQuote : 0);
                        continue;
                    }
                    // A value's quotes both before the block's end, as the index showed them or, past
                    // its reach, as a search up to the end finds them.
                    const char *pValue = nullptr;
                    size_t uValue = 0;
                    if (walk.pValueEnd)
                    {
                        if (walk.pValueEnd < pAt)
                        {
                            pValue = walk.pValue;
                            uValue = (size_t)(walk.pValueEnd - pValue);
                        }
                    }
                    else if (!ValueAfterKey(walk.pKey, pAt, &pValue, &uValue))
                        pValue = nullptr;
                    if (pValue && fnRemove(pContext, pValue, uValue))
                    {
                        CopyKept(pKept, walk.pBlock, pszOut, uOut);
                        pKept = pAt + 1;
                    }
                }
            }
            pFree = uEnds ? p + 64 - __builtin_clzll(uEnds) : pFree;
        }
    }

    // A block still open at the end keeps the rest as it is, unless its "{" is the last byte.
    const char *pStop = pEnd;
    if (uInside && NextOpen(pFree, pEnd) == pEnd - 1)
        pStop = pFree;
    if (pStop > pKept)
        CopyKept(pKept, pStop, pszOut, uOut);
    return uOut;
}

__attribute__((target("avx512bw,pclmul"))) void IndexBatchAvx512(const char *p, size_t uChunks, QXChunkIndex *pIndex)
{
    for (size_t i = 0; i < uChunks; i++)
        pIndex[i] = IndexAvx512(p + 64 * i);
}

__attribute__((target("avx2,pclmul"))) void IndexBatchAvx2(const char *p, size_t uChunks, QXChunkIndex *pIndex)
{
    for (size_t i = 0; i < uChunks; i++)
        pIndex[i] = IndexAvx2(p + 64 * i);
}

__attribute__((target("sse2"))) void IndexBatchSse2(const char *p, size_t uChunks, QXChunkIndex *pIndex)
{
    for (size_t i = 0; i < uChunks; i++)
        pIndex[i] = IndexSse2(p + 64 * i);
}

size_t FilterAvx512(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterIndexed(IndexBatchAvx512, pszInput, uLen, pszOut, fnRemove, pContext);
}

size_t FilterAvx2(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterIndexed(IndexBatchAvx2, pszInput, uLen, pszOut, fnRemove, pContext);
}

size_t FilterSse2(const char *pszInput, size_t uLen, char *pszOut, QXRemoveModelFn fnRemove, void *pContext)
{
    return FilterIndexed(IndexBatchSse2, pszInput, uLen, pszOut, fnRemove, pContext);
}
#endif

// The walk for the asked instruction set, or the widest narrower one this processor runs.
QXFilterFn ChooseFilter(QXEntityScan eScan)
{
#if defined(QX_FILTER_VECTORS)
    __builtin_cpu_init();
    // The wide walks find quoted text with a carry-less multiply.
    bool bClmul = __builtin_cpu_supports("pclmul");
    if (eScan >= QX_SCAN_AVX512 && bClmul && __builtin_cpu_supports("avx512bw"))
        return FilterAvx512;
    if (eScan >= QX_SCAN_AVX2 && bClmul && __builtin_cpu_supports("avx2"))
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
