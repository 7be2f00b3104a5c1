// A lookup table of the characters that break tokens apart, used by the tokenisers.
#ifndef TIER1_CHARACTERSET_H
#define TIER1_CHARACTERSET_H

struct characterset_t
{
    char set[256];
};

// Builds the set from the characters of pSetString.
void CharacterSetBuild(characterset_t* pSetBuffer, const char* pSetString);

#define IN_CHARACTERSET(SetBuffer, character) ((SetBuffer).set[(unsigned char)(character)])

#endif // TIER1_CHARACTERSET_H
