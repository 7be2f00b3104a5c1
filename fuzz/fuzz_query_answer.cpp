// Feeds arbitrary answers to the query client's reader: whatever a server (or anyone on the
// network) sends, the description is built from the answer's own bytes only.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "query_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string answer(reinterpret_cast<const char *>(data), size);
    std::string text = simquery::Describe(answer);
    uint32_t challenge;
    simquery::ReadChallenge(answer, challenge);
    if (text.empty() || text.back() != '\n')
        __builtin_trap();
    return 0;
}
