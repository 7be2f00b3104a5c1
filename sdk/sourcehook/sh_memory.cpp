#include "sh_memory.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace SourceHook
{
namespace
{
// "start-end perms ..." -> PROT_* when addr falls inside, -1 otherwise.
int MatchMapsLine(const char *line, uintptr_t addr)
{
    char *end = nullptr;
    unsigned long long start = strtoull(line, &end, 16);
    if (*end != '-')
        return -1;
    unsigned long long stop = strtoull(end + 1, &end, 16);
    if (*end != ' ' || addr < start || addr >= stop)
        return -1;
    const char *perms = end + 1;
    if (strlen(perms) < 3)
        return -1;
    int prot = PROT_NONE;
    if (perms[0] == 'r')
        prot |= PROT_READ;
    if (perms[1] == 'w')
        prot |= PROT_WRITE;
    if (perms[2] == 'x')
        prot |= PROT_EXEC;
    return prot;
}
} // namespace

int CMemoryPatcher::Protection(const void *addr)
{
    FILE *maps = fopen("/proc/self/maps", "r");
    if (!maps)
        return -1;
    uintptr_t where = reinterpret_cast<uintptr_t>(addr);
    char line[256];
    bool atLineStart = true;
    int prot = -1;
    while (prot < 0 && fgets(line, sizeof line, maps))
    {
        // A long path leaves the rest of its line for the next read; only line starts count.
        if (atLineStart)
            prot = MatchMapsLine(line, where);
        atLineStart = strchr(line, '\n') != nullptr;
    }
    fclose(maps);
    return prot;
}

bool CMemoryPatcher::WritePointer(void **where, void *value)
{
    int prot = Protection(where);
    if (prot >= 0 && (prot & PROT_WRITE))
    {
        *where = value;
        return true;
    }
    // Not found in the maps (should not happen) means we cannot know what to restore; the
    // read-only state a vtable almost always has is the safe guess.
    if (prot < 0)
        prot = PROT_READ;

    uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(where) & ~(pageSize - 1));
    if (mprotect(page, pageSize, prot | PROT_READ | PROT_WRITE) != 0)
        return false;
    *where = value;
    mprotect(page, pageSize, prot);
    return true;
}
} // namespace SourceHook
