// Feeds arbitrary text to the key-values reader: it must fail cleanly (no crash, no leak,
// no unbounded recursion) on anything malformed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tier1/KeyValues.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';

    KeyValues *kv = new KeyValues("fuzz");
    if (kv->LoadFromBuffer("fuzz.txt", text.data()))
    {
        // Walk what was read, as callers do, so that a broken tree shows up here.
        for (KeyValues *pSub = kv->GetFirstSubKey(); pSub; pSub = pSub->GetNextKey())
        {
            pSub->GetString();
            pSub->GetInt();
            kv->FindKey(pSub->GetName());
        }
    }
    kv->deleteThis();
    return 0;
}
