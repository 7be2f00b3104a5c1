// The map clean-up's cut through an entity lump, against a plain copy of the same lump.
//
// Counters: ratio_to_copy (filter time / time of a plain copy of the same bytes into a new heap
// buffer, as the filter hands out, both measured in this run; the goal is at most 5), bytes_per_second, and for the hostile lumps ns_per_byte, which must stay
// flat as the lump grows (the work is linear in its length).
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "protections/entity_filter.h"
#include "sim_mapents.h"

namespace
{
bool RemoveJunk(void *, const char *model, size_t len)
{
    static const char junk[] = "models/props_junk/";
    return len >= sizeof(junk) - 1 && memcmp(model, junk, sizeof(junk) - 1) == 0;
}

// About a megabyte of blocks as a map carries them; one in eight has a junk model.
std::string MapLump(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; i++)
    {
        text += "{\n\"origin\" \"-1024 512 64\"\n\"angles\" \"0 90 0\"\n\"classname\" \"prop_physics_multiplayer\"\n";
        text += (i % 8 == 0) ? "\"model\" \"models/props_junk/watermelon01.mdl\"\n"
                             : "\"model\" \"models/props/cs_office/file_box.mdl\"\n";
        text += "\"targetname\" \"prop" + std::to_string(i) + "\"\n}\n";
    }
    return text;
}

double TimeOf(const std::string &text, bool filter, int rounds)
{
    timespec a, b;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    for (int i = 0; i < rounds; i++)
    {
        if (filter)
        {
            char *p = QXFilterEntityText(text.c_str(), RemoveJunk, nullptr);
            benchmark::DoNotOptimize(p);
            free(p);
        }
        else
        {
            // The filter's result is a new heap text too: the copy pays for its own buffer.
            char *p = (char *)malloc(text.size() + 1);
            memcpy(p, text.c_str(), text.size() + 1);
            benchmark::DoNotOptimize(p);
            free(p);
        }
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return (double)(b.tv_sec - a.tv_sec) * 1e9 + (double)(b.tv_nsec - a.tv_nsec);
}

// The filter on a lump, and its time against a plain copy of the lump (rounds of each, in this run).
void AgainstCopy(benchmark::State &state, const std::string &text, int rounds)
{
    for (auto _ : state)
    {
        char *p = QXFilterEntityText(text.c_str(), RemoveJunk, nullptr);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    // A plain copy reads and writes the bytes once; the filter's allocation is part of its price.
    double filter = TimeOf(text, true, rounds), copy = TimeOf(text, false, rounds);
    state.counters["ratio_to_copy"] = copy > 0 ? filter / copy : 0;
    state.counters["bytes"] = (double)text.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}

void BM_FilterMapLump(benchmark::State &state)
{
    AgainstCopy(state, MapLump(1 << 20), 20);
}
BENCHMARK(BM_FilterMapLump)->Unit(benchmark::kMicrosecond);

// The floor of the walk: a megabyte with no brace and no quote costs the length search, the index
// pass and the copy of the whole text, and no step for any block.
void BM_FilterTextWithoutBlocks(benchmark::State &state)
{
    std::string text(MapLump(1 << 20).size(), 'x');
    for (size_t i = 63; i < text.size(); i += 64)
        text[i] = '\n';
    AgainstCopy(state, text, 20);
}
BENCHMARK(BM_FilterTextWithoutBlocks)->Unit(benchmark::kMicrosecond);

// The length search alone, against the same plain copy: the part of the floor the C library sets.
void BM_FilterLengthOnly(benchmark::State &state)
{
    std::string text = MapLump(1 << 20);
    for (auto _ : state)
    {
        size_t uLen = strlen(text.c_str());
        benchmark::DoNotOptimize(uLen);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_FilterLengthOnly)->Unit(benchmark::kMicrosecond);

void BM_FilterCopyOnly(benchmark::State &state)
{
    std::string text = MapLump(1 << 20);
    for (auto _ : state)
    {
        char *p = (char *)malloc(text.size() + 1);
        memcpy(p, text.c_str(), text.size() + 1);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_FilterCopyOnly)->Unit(benchmark::kMicrosecond);

// The hostile lump: state.range(0) copies of one piece of text.
void Hostile(benchmark::State &state, const char *piece)
{
    std::string text;
    for (int64_t i = 0; i < state.range(0); i++)
        text += piece;
    for (auto _ : state)
    {
        char *p = QXFilterEntityText(text.c_str(), RemoveJunk, nullptr);
        benchmark::DoNotOptimize(p);
        free(p);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["ns_per_byte"] = benchmark::Counter((double)text.size() * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Blocks with keys but no "model" key: each block's search must end at its own "}". The largest
// lump stays below the size from which the C library maps every allocation afresh (32 MB), where
// the page faults of the new buffer, not the walk, would set the time.
void BM_FilterBlocksWithoutModel(benchmark::State &state)
{
    Hostile(state, "{\"classname\" \"info_target\" \"targetname\" \"t\"}\n");
}
BENCHMARK(BM_FilterBlocksWithoutModel)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMicrosecond);

// Openings that never close.
void BM_FilterUnclosedBlocks(benchmark::State &state)
{
    Hostile(state, "{\"model\" \"models/props_junk/a.mdl\" ");
}
BENCHMARK(BM_FilterUnclosedBlocks)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Keys that look like "model" to a quick glance (a quote, an 'm', a quote six on) but are not.
void BM_FilterNearlyModelKeys(benchmark::State &state)
{
    Hostile(state, "{\"mode1\" \"x\" \"modal\" \"y\" \"mode \" \"z\"}\n");
}
BENCHMARK(BM_FilterNearlyModelKeys)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The lump simds writes into its de_inferno (about 310 kB), its junk cut out.
void BM_FilterStockLump(benchmark::State &state)
{
    AgainstCopy(state, SimGenerateEntityLump("de_inferno"), 50);
}
BENCHMARK(BM_FilterStockLump)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
