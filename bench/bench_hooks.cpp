// Cost of a hooked virtual call against a plain one. BM_DirectCall runs with the vtable
// untouched; BM_HookedCall on an instance with one pre hook answering MRES_IGNORED; and
// BM_UnhookedSharedVtable on an instance whose class vtable is patched because another
// instance is hooked (the lookup-miss path every other object of a hooked class takes).
// hook_cost.cpp runs the same three cases for instruction counts (scripts/hook_cost.sh).
#include "hook_bench.h"

#include <benchmark/benchmark.h>

using bench::Counter;
using bench::NullCounter;
using bench::PreIgnored;

namespace
{
// The pointer passes through an opaque asm, so every call below is a real virtual call.
ICounter *Hide(ICounter *p)
{
    benchmark::DoNotOptimize(p);
    return p;
}

void RunCalls(benchmark::State &state, ICounter *counter)
{
    int x = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(counter->Add(x));
    }
}

void BM_DirectCall(benchmark::State &state)
{
    Counter counter;
    NullCounter other;
    benchmark::DoNotOptimize(Hide(&other)->Add(1));
    RunCalls(state, Hide(&counter));
}
BENCHMARK(BM_DirectCall);

void BM_HookedCall(benchmark::State &state)
{
    Counter counter;
    ICounter *p = Hide(&counter);
    if (!SH_ADD_HOOK(ICounter, Add, p, SH_STATIC(PreIgnored), false))
    {
        state.SkipWithError("hook not added");
        return;
    }
    RunCalls(state, p);
    SH_REMOVE_HOOK(ICounter, Add, p, SH_STATIC(PreIgnored), false);
}
BENCHMARK(BM_HookedCall);

void BM_UnhookedSharedVtable(benchmark::State &state)
{
    Counter hooked, plain;
    if (!SH_ADD_HOOK(ICounter, Add, Hide(&hooked), SH_STATIC(PreIgnored), false))
    {
        state.SkipWithError("hook not added");
        return;
    }
    RunCalls(state, Hide(&plain));
    SH_REMOVE_HOOK(ICounter, Add, Hide(&hooked), SH_STATIC(PreIgnored), false);
}
BENCHMARK(BM_UnhookedSharedVtable);
} // namespace

BENCHMARK_MAIN();
