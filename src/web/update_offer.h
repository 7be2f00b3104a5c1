#ifndef QX_WEB_UPDATE_OFFER_H
#define QX_WEB_UPDATE_OFFER_H

// Whether an offered update can be trusted: the answer's fields are usable, it carries a
// manifest whose Ed25519 signature the configured key verifies, and the signed manifest names
// the answer's version and this server's architecture. Whether the version is newer is the
// updater's question, not this one's.

#include "web/update_answer.h"

// pKey is null when no key is configured: the signature is then not verified, and the offer
// is only ever reported. On refusal pszWhy says why and false is returned; on acceptance the
// signed manifest is in *pManifest.
bool QXCheckUpdateOffer(const QXUpdateAnswer &answer, const unsigned char *pKey, QXUpdateManifest *pManifest,
                        char *pszWhy, int iWhySize);

#endif
