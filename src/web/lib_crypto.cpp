#include "web/lib_crypto.h"

#include <dlfcn.h>
#include <tier0/dbg.h>

namespace
{
// Newest first; a library the process already holds (libcurl brings its own) is taken before
// another is loaded next to it.
const char *const s_Candidates[] = {"libcrypto.so.3", "libcrypto.so.1.1"};

template <typename T> bool Bind(void *pHandle, const char *pszName, T &pfn)
{
    pfn = reinterpret_cast<T>(dlsym(pHandle, pszName));
    return pfn != nullptr;
}

bool BindAll(void *pHandle, QXLibCrypto &lib)
{
    return Bind(pHandle, "EVP_PKEY_new_raw_public_key", lib.pfnPkeyNewRawPublicKey) &&
           Bind(pHandle, "EVP_PKEY_free", lib.pfnPkeyFree) && Bind(pHandle, "EVP_MD_CTX_new", lib.pfnMdCtxNew) &&
           Bind(pHandle, "EVP_MD_CTX_free", lib.pfnMdCtxFree) &&
           Bind(pHandle, "EVP_DigestVerifyInit", lib.pfnDigestVerifyInit) &&
           Bind(pHandle, "EVP_DigestVerify", lib.pfnDigestVerify) && Bind(pHandle, "EVP_sha256", lib.pfnSha256) &&
           Bind(pHandle, "EVP_DigestInit_ex", lib.pfnDigestInitEx) &&
           Bind(pHandle, "EVP_DigestUpdate", lib.pfnDigestUpdate) &&
           Bind(pHandle, "EVP_DigestFinal_ex", lib.pfnDigestFinalEx);
}

const QXLibCrypto *Load()
{
    static QXLibCrypto s_Lib;
    for (int iPass = 0; iPass < 2; iPass++)
    {
        for (const char *pszName : s_Candidates)
        {
            // The handle is never closed: OpenSSL does not support being unloaded, and the
            // library stays in use by libcurl anyway.
            void *pHandle = dlopen(pszName, RTLD_NOW | RTLD_LOCAL | (iPass == 0 ? RTLD_NOLOAD : 0));
            if (!pHandle)
                continue;
            if (BindAll(pHandle, s_Lib))
            {
                s_Lib.pszLibrary = pszName;
                return &s_Lib;
            }
            dlclose(pHandle);
        }
    }
    Warning("[Qorvex] No usable libcrypto (libcrypto.so.3 or libcrypto.so.1.1) on this server: updates cannot "
            "be verified and will be refused\n");
    return nullptr;
}
} // namespace

const QXLibCrypto *QXGetLibCrypto()
{
    // A function-local static: bound once even when a background transfer asks first.
    static const QXLibCrypto *s_pLib = Load();
    return s_pLib;
}
