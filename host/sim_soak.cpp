// Scenario lines that depend on whether a client is still there. Long generated scenarios (the
// soak run) cannot know in advance which abuser the plugin has removed, so they guard what they
// do to him.
#include <ctype.h>
#include <malloc.h>

#include "simds.h"

#if defined(__SANITIZE_ADDRESS__)
#define SIMDS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMDS_ASAN 1
#endif
#endif
#ifdef SIMDS_ASAN
// The sanitizer runtime's allocator statistics (its allocator_interface.h is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" size_t __sanitizer_get_heap_size(void);
#endif

// The rest of a line as written, past its first `words` words and the blanks after them.
static std::string LineAfterWords(const std::string &raw, int words)
{
    size_t at = 0;
    for (int word = 0; word < words; word++)
    {
        while (at < raw.size() && isspace((unsigned char)raw[at]))
            at++;
        while (at < raw.size() && !isspace((unsigned char)raw[at]))
            at++;
    }
    while (at < raw.size() && isspace((unsigned char)raw[at]))
        at++;
    return raw.substr(at);
}

namespace
{
// The rest of the line runs only when the client's presence is the one wanted.
void IfClient(CSimServer &sim, SimArgs &a, bool wantConnected)
{
    if (!a.need(3))
        return;
    bool bConnected = sim.FindClient(a.w[1]) != nullptr;
    if (bConnected != wantConnected)
        return;
    sim.RunConsoleLine(LineAfterWords(a.raw, 2));
}
} // namespace

void CSimServer::ScnIfConnected(SimArgs &a)
{
    IfClient(*this, a, true);
}

void CSimServer::ScnIfAbsent(SimArgs &a)
{
    IfClient(*this, a, false);
}

// sim_if_arch ARCH LINE…: scenarios run on both trees, and what each engine loads differs.
void CSimServer::ScnIfArch(SimArgs &a)
{
    if (!a.need(3))
        return;
#if defined(__x86_64__)
    const char *pszArch = "x86_64";
#else
    const char *pszArch = "i386";
#endif
    if (a.w[1] != pszArch)
        return;
    RunConsoleLine(LineAfterWords(a.raw, 2));
}

// What the program holds on the heap now. Resident memory says little under AddressSanitizer:
// its allocator keeps freed blocks in quarantine, caches per thread and size class, and stores
// the stack of every distinct allocation site for good, so resident memory creeps for an hour
// while the program's own allocations are flat; the soak judges growth on this figure.
void CSimServer::ScnHeap(SimArgs &a)
{
    (void)a;
#ifdef SIMDS_ASAN
    ConPrintf("heap in use: %zu bytes (AddressSanitizer's allocator; %zu bytes mapped)\n",
              __sanitizer_get_current_allocated_bytes(), __sanitizer_get_heap_size());
#else
    // The main arena and the blocks mapped on their own; threads' arenas are not counted.
    struct mallinfo2 mi = mallinfo2();
    ConPrintf("heap in use: %zu bytes (malloc's main arena and mapped blocks; %zu bytes obtained)\n",
              mi.uordblks + mi.hblkhd, mi.arena + mi.hblkhd);
#endif
}
