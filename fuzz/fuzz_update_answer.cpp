// Feeds arbitrary bodies to the update-answer reader: an offer it accepts must carry a version
// that is safe in a file name and an id that URL-encodes into the download address; a manifest
// it carries, when read, names a safe version, a known architecture and a size the download
// cap allows.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "web/http_transfer.h"
#include "web/update_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> body(size + 1);
    memcpy(body.data(), data, size);
    body[size] = '\0';

    QXUpdateAnswer answer;
    QXParseUpdateAnswer(body.data(), size, &answer);
    if (answer.eKind != QX_UPDATE_OFFER)
        return 0;
    if (answer.bVersionSafe)
    {
        if (strchr(answer.szVersion, '/') || strchr(answer.szVersion, '\\'))
            __builtin_trap();
        char digits[32];
        if (QXVersionDigits(answer.szVersion, digits, sizeof digits) && (strchr(digits, '/') || strchr(digits, '.')))
            __builtin_trap();
    }
    if (answer.uManifestLen > sizeof(answer.manifest))
        __builtin_trap();
    QXUpdateManifest manifest;
    if (answer.bHasManifest && QXParseUpdateManifest(answer.manifest, answer.uManifestLen, &manifest))
    {
        if (!QXIsSafeVersion(manifest.szVersion) || manifest.ullSize == 0 || manifest.ullSize > QX_HTTP_FILE_CAP ||
            (strcmp(manifest.szArch, "i386") != 0 && strcmp(manifest.szArch, "x86_64") != 0))
            __builtin_trap();
    }
    char encoded[QX_UPDATE_ID_SIZE * 3];
    if (answer.bIdFits && QXUrlEncode(answer.szId, encoded, sizeof encoded) && strpbrk(encoded, "&?#/ "))
        __builtin_trap();
    return 0;
}
