#ifndef SOURCEHOOK_SH_MEMORY_H
#define SOURCEHOOK_SH_MEMORY_H

namespace SourceHook
{
// Writes into vtables. They sit in .rodata or in the RELRO segment, read-only once the
// loader is done, so the page is opened for the one write and then put back exactly as the
// process mapped it: code elsewhere on the page may rely on it staying executable, and
// leaving it writable would turn any stray write into a silent vtable corruption.
class CMemoryPatcher
{
public:
    static bool WritePointer(void **where, void *value);
    // PROT_* bits of the mapping holding addr, or -1 when /proc/self/maps has no such mapping.
    static int Protection(const void *addr);
};
} // namespace SourceHook

#endif
