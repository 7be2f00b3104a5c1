// The hooked interface both hook-cost programs call: bench_hooks (time, Google Benchmark) and
// hook_cost (instruction counts under callgrind or qemu, no benchmark library, so it builds
// for i386 too).
#ifndef QX_BENCH_HOOK_BENCH_H
#define QX_BENCH_HOOK_BENCH_H

#include <sourcehook/sourcehook.h>

// Named, not anonymous: a class hierarchy private to the file would let the compiler resolve
// the calls without the vtable.
namespace bench
{
class ICounter
{
public:
    virtual int Add(int x) = 0;

protected:
    ~ICounter() = default;
};

class Counter : public ICounter
{
public:
    __attribute__((noinline)) int Add(int x) override { return m_Total += x; }
    int m_Total = 0;
};

// A second implementation, so the compiler cannot assume every ICounter is a Counter.
class NullCounter : public ICounter
{
public:
    __attribute__((noinline)) int Add(int) override { return 0; }
};

inline int PreIgnored(int)
{
    RETURN_META_VALUE(SourceHook::MRES_IGNORED, 0);
}
} // namespace bench

// The declaration macros paste the interface's name into identifiers: it must be unqualified.
using bench::ICounter;
SH_DECL_HOOK1(ICounter, Add, SH_NOATTRIB, 0, int, int);

#endif
