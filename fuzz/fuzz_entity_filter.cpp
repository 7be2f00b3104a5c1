// Feeds arbitrary lumps to the map clean-up's filter: it must stay inside its buffers and
// give back the input minus whole removed blocks (never longer than the input).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "protections/entity_filter.h"

namespace
{
bool RemoveSome(void *, const char *model, size_t len)
{
    // Values beginning with 'j' go, as junk would; an empty value stays.
    return len > 0 && model[0] == 'j';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';

    char *out = QXFilterEntityText(text.data(), RemoveSome, nullptr);
    if (out)
    {
        if (strlen(out) > strlen(text.data()))
            abort();
        free(out);
    }
    return 0;
}
