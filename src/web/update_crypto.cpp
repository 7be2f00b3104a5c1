#include "web/update_crypto.h"

#include <openssl/evp.h>

bool QXVerifyEd25519(const unsigned char key[QX_ED25519_KEY_SIZE],
                     const unsigned char signature[QX_ED25519_SIGNATURE_SIZE], const unsigned char *pData, size_t uLen)
{
    EVP_PKEY *pKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, QX_ED25519_KEY_SIZE);
    if (!pKey)
        return false;
    EVP_MD_CTX *pCtx = EVP_MD_CTX_new();
    bool bOk = pCtx && EVP_DigestVerifyInit(pCtx, nullptr, nullptr, nullptr, pKey) == 1 &&
               EVP_DigestVerify(pCtx, signature, QX_ED25519_SIGNATURE_SIZE, pData, uLen) == 1;
    EVP_MD_CTX_free(pCtx);
    EVP_PKEY_free(pKey);
    return bOk;
}

QXSha256::QXSha256() : m_pCtx(nullptr), m_bReady(false)
{
}

QXSha256::~QXSha256()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX *>(m_pCtx));
}

bool QXSha256::Begin()
{
    if (!m_pCtx)
        m_pCtx = EVP_MD_CTX_new();
    m_bReady = m_pCtx && EVP_DigestInit_ex(static_cast<EVP_MD_CTX *>(m_pCtx), EVP_sha256(), nullptr) == 1;
    return m_bReady;
}

bool QXSha256::Update(const void *pData, size_t uLen)
{
    if (!m_bReady)
        return false;
    m_bReady = EVP_DigestUpdate(static_cast<EVP_MD_CTX *>(m_pCtx), pData, uLen) == 1;
    return m_bReady;
}

bool QXSha256::Finish(unsigned char digest[QX_SHA256_SIZE])
{
    if (!m_bReady)
        return false;
    m_bReady = false;
    unsigned int uLen = 0;
    return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX *>(m_pCtx), digest, &uLen) == 1 && uLen == QX_SHA256_SIZE;
}
