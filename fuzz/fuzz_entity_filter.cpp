// Feeds arbitrary lumps to the map clean-up's filter: it must stay inside its buffers and give
// back exactly what the plain reading of the rules gives, the slow way below: block by block,
// each looked at on its own.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "protections/entity_filter.h"

namespace
{
bool RemoveSome(void *, const char *model, size_t len)
{
    // Values beginning with 'j' or holding "junk" go, as junk would; an empty value stays.
    return len > 0 && (model[0] == 'j' || memmem(model, len, "junk", 4) != nullptr);
}

const char *Find(const char *from, const char *end, char ch)
{
    for (; from < end; from++)
        if (*from == ch)
            return from;
    return nullptr;
}

std::string Reference(const std::string &in)
{
    static const std::string key = "\"model\"";
    std::string out;
    size_t p = 0, n = in.size();
    while (p < n)
    {
        size_t c = p;
        size_t open = in.find('{', p);
        if (open == std::string::npos)
            return out + in.substr(c);
        if (open + 1 == n)
            return out;
        size_t close = in.find('}', open + 1);
        if (close == std::string::npos)
            return out + in.substr(c);
        bool remove = false;
        size_t k = in.find(key, open + 1);
        if (k != std::string::npos && k < close)
        {
            const char *end = in.data() + close;
            const char *q1 = Find(in.data() + k + key.size(), end, '"');
            const char *q2 = q1 ? Find(q1 + 1, end, '"') : nullptr;
            if (q2)
                remove = RemoveSome(nullptr, q1 + 1, (size_t)(q2 - q1 - 1));
        }
        if (!remove)
            out += in.substr(c, close + 1 - c);
        p = close + 1;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';

    // The filter sees the text up to its first NUL, as the game does; every walk it has must
    // give the reference's answer.
    std::string expected = Reference(std::string(text.data()));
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
