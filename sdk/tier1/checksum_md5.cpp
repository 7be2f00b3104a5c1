// MD5 computed here rather than by a system library: the module then needs no particular
// OpenSSL on the server to digest its own file and downloads.
#include <tier1/checksum_md5.h>

#include <stdint.h>
#include <string.h>

namespace {

struct MD5State
{
    uint32_t abcd[4];
    // Total bytes fed in so far; its low six bits also tell how many of them are waiting in block.
    uint64_t uBytes;
    unsigned char block[64];
};

// The public context is only raw bytes, so these checks are what lets State view it as an
// MD5State.
static_assert(sizeof(MD5State) <= sizeof(MD5Context_t::state), "MD5Context_t too small for the MD5 state");
static_assert(alignof(MD5State) <= 8, "MD5Context_t alignment too small for the MD5 state");

MD5State* State(MD5Context_t* context)
{
    return reinterpret_cast<MD5State*>(context->state);
}

// Per-step left rotations and the additive constants (floor(abs(sin(i + 1)) * 2^32)).
const unsigned char s_Shift[64] = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21,
};
const uint32_t s_Add[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Mixes one 64-byte block into the running state.
void Transform(uint32_t abcd[4], const unsigned char block[64])
{
    uint32_t m[16];
    // Assembling words by shifts gives the same result on any byte order and lets block sit at any
    // alignment.
    for (int i = 0; i < 16; ++i)
        m[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) | ((uint32_t)block[i * 4 + 2] << 16) |
               ((uint32_t)block[i * 4 + 3] << 24);
    uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            // Each round visits the 16 words in another order: i = 16 gives 81 & 15 = 1, i = 17
            // gives 86 & 15 = 6.
            g = (5 * i + 1) & 15;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        uint32_t sum = a + f + s_Add[i] + m[g];
        a = d;
        d = c;
        c = b;
        // A left rotation. The shifts lie between 4 and 23, so the right shift never reaches 32,
        // which would be undefined.
        b += (sum << s_Shift[i]) | (sum >> (32 - s_Shift[i]));
    }
    // Adding to the old state, rather than replacing it, chains this block to those before it.
    abcd[0] += a;
    abcd[1] += b;
    abcd[2] += c;
    abcd[3] += d;
}

} // namespace

void MD5Init(MD5Context_t* context)
{
    MD5State* s = State(context);
    s->abcd[0] = 0x67452301;
    s->abcd[1] = 0xefcdab89;
    s->abcd[2] = 0x98badcfe;
    s->abcd[3] = 0x10325476;
    s->uBytes = 0;
}

void MD5Update(MD5Context_t* context, const unsigned char* buf, unsigned int len)
{
    MD5State* s = State(context);
    // Must be read before uBytes grows, as it is the fill level left by the previous call.
    unsigned int uHave = (unsigned int)(s->uBytes & 63);
    s->uBytes += len;
    if (uHave)
    {
        // Tops up a partly filled block first. With 60 bytes waiting and 100 arriving, 4 complete
        // the block, 64 are then hashed straight from buf and 32 are kept for later.
        unsigned int uTake = 64 - uHave < len ? 64 - uHave : len;
        memcpy(s->block + uHave, buf, uTake);
        buf += uTake;
        len -= uTake;
        if (uHave + uTake < 64)
            return;
        Transform(s->abcd, s->block);
    }
    for (; len >= 64; buf += 64, len -= 64)
        Transform(s->abcd, buf);
    if (len)
        memcpy(s->block, buf, len);
}

void MD5Final(unsigned char digest[MD5_DIGEST_LENGTH], MD5Context_t* context)
{
    MD5State* s = State(context);
    // Taken before padding, because MD5Update counts the padding bytes as well.
    uint64_t uBits = s->uBytes * 8;
    // 0x80, zeros up to 56 bytes into a block, then the message length in bits.
    static const unsigned char s_Pad[64] = {0x80};
    unsigned int uHave = (unsigned int)(s->uBytes & 63);
    // Fills up to 56 bytes within a block, leaving 8 for the length. With 10 bytes waiting it adds
    // 46; with 60 it adds 60 and ends in the next block. The result is 1 to 64, so the 0x80 mark
    // is present and s_Pad is long enough.
    MD5Update(context, s_Pad, uHave < 56 ? 56 - uHave : 120 - uHave);
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = (unsigned char)(uBits >> (8 * i));
    // These 8 bytes complete the block, so the last Transform runs here and abcd is final.
    MD5Update(context, length, 8);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = (unsigned char)(s->abcd[i] >> (8 * j));
}

const char* MD5_Print(unsigned char* digest, int hashlen)
{
    // Per thread, because digests are also computed by background transfers.
    static thread_local char s_szText[MD5_DIGEST_LENGTH * 2 + 1];
    if (hashlen > MD5_DIGEST_LENGTH)
        hashlen = MD5_DIGEST_LENGTH;
    static const char s_Hex[] = "0123456789abcdef";
    int n = 0;
    // A null digest or a hashlen of zero or less gives an empty string.
    for (int i = 0; digest && i < hashlen; ++i)
    {
        s_szText[n++] = s_Hex[digest[i] >> 4];
        s_szText[n++] = s_Hex[digest[i] & 0xf];
    }
    s_szText[n] = '\0';
    return s_szText;
}
