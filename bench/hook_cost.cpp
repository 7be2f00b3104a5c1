// Makes a given number of calls of one kind, for counting instructions from outside
// (scripts/hook_cost.sh): `hook_cost direct|hooked|unhooked CALLS`. The three kinds are
// bench_hooks's three cases. Without the benchmark library, so it builds for i386 as well.
#include "hook_bench.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using bench::Counter;
using bench::NullCounter;
using bench::PreIgnored;

namespace
{
template <class T> T *Hide(T *p)
{
    asm volatile("" : "+r"(p));
    return p;
}

// The loop bench_hooks's benchmark loop compiles to: the argument and the result pass through
// an opaque asm each time, and the count runs down, so a direct call costs the same here.
__attribute__((noinline)) void RunCalls(ICounter *counter, long calls)
{
    int x = 1;
    for (long i = calls; i > 0; --i)
    {
        asm volatile("" : : "r"(x) : "memory");
        int r = counter->Add(x);
        asm volatile("" : : "r"(r) : "memory");
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s direct|hooked|unhooked CALLS\n", argv[0]);
        return 2;
    }
    const char *kind = argv[1];
    long calls = strtol(argv[2], nullptr, 10);
    Counter counter, other;
    NullCounter null;
    Hide<ICounter>(&null)->Add(1);

    if (strcmp(kind, "direct") == 0)
    {
        RunCalls(Hide<ICounter>(&counter), calls);
        return 0;
    }
    const bool hooked = strcmp(kind, "hooked") == 0;
    if (!hooked && strcmp(kind, "unhooked") != 0)
    {
        fprintf(stderr, "unknown kind %s\n", kind);
        return 2;
    }
    // "unhooked": the instance called is not the hooked one but shares its patched vtable.
    ICounter *target = Hide<ICounter>(&counter);
    if (!SH_ADD_HOOK(ICounter, Add, Hide<ICounter>(hooked ? &counter : &other), SH_STATIC(PreIgnored), false))
    {
        fprintf(stderr, "hook not added\n");
        return 1;
    }
    RunCalls(target, calls);
    SH_REMOVE_HOOK(ICounter, Add, Hide<ICounter>(hooked ? &counter : &other), SH_STATIC(PreIgnored), false);
    return 0;
}
