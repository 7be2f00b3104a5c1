// The low-level MD5 calls are deprecated in OpenSSL 3 in favour of EVP, but EVP keeps its
// state on the heap, which a caller-held plain context cannot free reliably.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <tier1/checksum_md5.h>

#include <openssl/md5.h>

static_assert(sizeof(MD5_CTX) <= sizeof(MD5Context_t::state), "MD5Context_t too small for MD5_CTX");
static_assert(alignof(MD5_CTX) <= 8, "MD5Context_t alignment too small for MD5_CTX");

namespace {

MD5_CTX* State(MD5Context_t* context)
{
    return reinterpret_cast<MD5_CTX*>(context->state);
}

} // namespace

void MD5Init(MD5Context_t* context)
{
    MD5_Init(State(context));
}

void MD5Update(MD5Context_t* context, const unsigned char* buf, unsigned int len)
{
    if (len)
        MD5_Update(State(context), buf, len);
}

void MD5Final(unsigned char digest[MD5_DIGEST_LENGTH], MD5Context_t* context)
{
    MD5_Final(digest, State(context));
}

const char* MD5_Print(unsigned char* digest, int hashlen)
{
    // Per thread, because digests are also computed by background transfers.
    static thread_local char s_szText[MD5_DIGEST_LENGTH * 2 + 1];
    if (hashlen > MD5_DIGEST_LENGTH)
        hashlen = MD5_DIGEST_LENGTH;
    static const char s_Hex[] = "0123456789abcdef";
    int n = 0;
    for (int i = 0; digest && i < hashlen; ++i)
    {
        s_szText[n++] = s_Hex[digest[i] >> 4];
        s_szText[n++] = s_Hex[digest[i] & 0xf];
    }
    s_szText[n] = '\0';
    return s_szText;
}
