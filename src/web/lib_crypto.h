// OpenSSL's libcrypto, bound at run time to whichever major version the server has (3 or 1.1),
// so that one module loads on servers of either generation. The module needs it only to check
// the signature of an update and the SHA-256 of its download; the module's own digest it
// computes itself.
#ifndef QX_WEB_LIB_CRYPTO_H
#define QX_WEB_LIB_CRYPTO_H

#include <openssl/evp.h>

// The few calls the update checks make. Their signatures are the same in 1.1.1 and 3.
struct QXLibCrypto
{
    decltype(&EVP_PKEY_new_raw_public_key) pfnPkeyNewRawPublicKey;
    decltype(&EVP_PKEY_free) pfnPkeyFree;
    decltype(&EVP_MD_CTX_new) pfnMdCtxNew;
    decltype(&EVP_MD_CTX_free) pfnMdCtxFree;
    decltype(&EVP_DigestVerifyInit) pfnDigestVerifyInit;
    decltype(&EVP_DigestVerify) pfnDigestVerify;
    decltype(&EVP_sha256) pfnSha256;
    decltype(&EVP_DigestInit_ex) pfnDigestInitEx;
    decltype(&EVP_DigestUpdate) pfnDigestUpdate;
    decltype(&EVP_DigestFinal_ex) pfnDigestFinalEx;
    // The file name that answered, e.g. "libcrypto.so.3".
    const char *pszLibrary;
};

// The library, bound on the first call (any thread) and kept for the life of the process; null
// when no usable libcrypto is installed, which is said once on the console.
const QXLibCrypto *QXGetLibCrypto();

#endif
