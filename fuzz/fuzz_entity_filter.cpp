// Feeds arbitrary lumps to the map clean-up's filter: it must stay inside its buffers and give
// back exactly what the plain reading of the rules gives (the tests' reference: block by block,
// token by token, quoted text read as the game reads it).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "entity_filter_reference.h"
#include "protections/entity_filter.h"

namespace
{
bool RemoveSome(void *, const char *model, size_t len)
{
    // Values beginning with 'j' or holding "junk" go, as junk would; an empty value stays.
    return len > 0 && (model[0] == 'j' || memmem(model, len, "junk", 4) != nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';

    // The filter sees the text up to its first NUL, as the game does; every walk it has must
    // give the reference's answer.
    std::string expected = qx_reference::FilterEntityText(std::string(text.data()), [](const char *model, size_t len)
                                                          { return RemoveSome(nullptr, model, len); });
    for (QXEntityScan scan : {QX_SCAN_BYTES, QX_SCAN_SSE2, QX_SCAN_AVX2, QX_SCAN_AVX512})
    {
        char *out = QXFilterEntityTextWith(scan, text.data(), RemoveSome, nullptr);
        if (!out)
        {
            if (text[0] != '\0')
                abort();
            continue;
        }
        if (expected != out)
            abort();
        free(out);
    }
    return 0;
}
