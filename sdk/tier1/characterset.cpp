/*
 * Builds a 256-entry lookup table with a flag for each byte value found in a string.
 */
#include <tier1/characterset.h>

#include <string.h>

void CharacterSetBuild(characterset_t* pSetBuffer, const char* pSetString)
{
    if (!pSetBuffer)
        return;
    memset(pSetBuffer->set, 0, sizeof(pSetBuffer->set));
    if (!pSetString)
        return;
    // Unsigned, so bytes above 127 index forwards.
    for (const unsigned char* p = (const unsigned char*)pSetString; *p; ++p)
        pSetBuffer->set[*p] = 1;
}
