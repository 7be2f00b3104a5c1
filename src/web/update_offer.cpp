/*
 * Decides whether an update answer may be acted on, stopping at the first check that fails and
 * leaving its reason in pszWhy. The signature covers the raw manifest bytes and is checked before
 * they are parsed, so with a key the parser sees only verified data.
 */
#include "web/update_offer.h"

#include <string.h>

#include "tier1/strtools.h"
#include "web/update_crypto.h"

bool QXCheckUpdateOffer(const QXUpdateAnswer &answer, const unsigned char *pKey, QXUpdateManifest *pManifest,
                        char *pszWhy, int iWhySize)
{
    if (!answer.bIdFits || !answer.bVersionSafe || !answer.bMD5Valid)
    {
        V_strncpy(pszWhy, "the offered download id, version text or MD5 is unusable", iWhySize);
        return false;
    }
    if (!answer.bHasManifest || !answer.bHasSignature)
    {
        V_strncpy(pszWhy, "the answer carries no signed manifest", iWhySize);
        return false;
    }
    // Without a key nothing can be verified: the offer is only reported, never downloaded.
    if (pKey && !QXVerifyEd25519(pKey, answer.signature, answer.manifest, answer.uManifestLen))
    {
        V_strncpy(pszWhy, "the manifest's signature does not verify", iWhySize);
        return false;
    }
    // A refusal further down leaves *pManifest filled, so its contents count only when true is
    // returned.
    if (!QXParseUpdateManifest(answer.manifest, answer.uManifestLen, pManifest))
    {
        V_strncpy(pszWhy, "the manifest is malformed", iWhySize);
        return false;
    }
    // The caller reads only the signed manifest; the answer's own version text must agree.
    if (strcmp(pManifest->szVersion, answer.szVersion) != 0)
    {
        V_snprintf(pszWhy, iWhySize, "the answer names version %s, its manifest %s", answer.szVersion,
                   pManifest->szVersion);
        return false;
    }
    // A signature says nothing about where a build can run: a correctly signed i386 module is
    // still refused on an x86_64 server.
    if (strcmp(pManifest->szArch, QX_UPDATE_ARCH) != 0)
    {
        V_snprintf(pszWhy, iWhySize, "the offered module is built for %s, this server runs %s", pManifest->szArch,
                   QX_UPDATE_ARCH);
        return false;
    }
    return true;
}
