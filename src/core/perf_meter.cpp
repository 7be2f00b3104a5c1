/*
 * Turns the hooks' counters into a cost for each frame and reports the recent ones as shares of a
 * tick. While a frame runs, calls and samples gather in m_Paths; EndFrame folds them into one ring
 * record and zeroes the frame's call counts, but keeps the sampled times, so a hook's mean spans
 * everything since the last Reset. Summarize walks the ring back from the newest record, and
 * Format prints its result.
 */
#include "core/perf_meter.h"

#include <algorithm>
#include <time.h>

#include "core/interfaces.h"
#include "edict.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

QXPerfMeter g_QXPerf;

// Here rather than in a file of its own: nothing would pull that file out of the static
// library into the module.
CON_COMMAND(qx_perf, "Shows the plugin's own cost per frame over the last minute and the calls of each hook")
{
    // Without globals or an interval the tick is taken as 1/66 s. An interval of 0.015 s gives 60
    // / 0.015 = 4000 frames, which fits the ring.
    double tick = gpGlobals && gpGlobals->interval_per_tick > 0.0f ? gpGlobals->interval_per_tick : 1.0 / 66.0;
    int frames = static_cast<int>(60.0 / tick + 0.5);
    char text[1024];
    g_QXPerf.Format(text, sizeof text, frames, tick);
    Msg("%s", text);
}

const char *QXPerfMeter::PathName(Path path)
{
    static const char *const kNames[kPathCount] = {"GameFrame",        "user command",   "snapshot", "voice pair",
                                                   "command dispatch", "client command", "datagram"};
    return path >= 0 && path < kPathCount ? kNames[path] : "?";
}

uint64_t QXPerfMeter::Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void QXPerfMeter::EndFrame(uint64_t frameNs)
{
    FrameRecord &record = m_Ring[m_Next];
    double cost = static_cast<double>(frameNs);
    for (int p = 0; p < kPathCount; ++p)
    {
        PathState &state = m_Paths[p];
        // GameFrame's time is already in frameNs. For another path, 128 calls with 2 samples
        // totalling 6000 ns add 128 * 6000 / 2 = 384000 ns; a path without samples adds nothing.
        if (p != kGameFrame && state.frameCalls && state.sampledCalls)
            cost += static_cast<double>(state.frameCalls) * static_cast<double>(state.sampledNs) /
                    static_cast<double>(state.sampledCalls);
        record.calls[p] = state.frameCalls;
        state.frameCalls = 0;
    }
    record.calls[kGameFrame] = 1;
    // Costs from 4 seconds up are stored as the largest value, since they may not fit 32 bits.
    record.costNs = cost >= 4.0e9 ? UINT32_MAX : static_cast<uint32_t>(cost);
    m_Next = (m_Next + 1) % kFrames;
    if (m_Recorded < kFrames)
        ++m_Recorded;
}

QXPerfMeter::Summary QXPerfMeter::Summarize(int frames, double tickSeconds) const
{
    Summary s = {};
    int n = std::min(std::max(frames, 0), m_Recorded);
    s.frames = n;
    if (n == 0 || tickSeconds <= 0)
        return s;
    double tickNs = tickSeconds * 1e9;
    double total = 0;
    uint32_t worst = 0;
    for (int i = 0; i < n; ++i)
    {
        // m_Next is the slot written next, so the newest record lies just before it. Adding
        // kFrames keeps the index from going negative: m_Next 0 and i 0 give 4095.
        const FrameRecord &r = m_Ring[(m_Next - 1 - i + kFrames) % kFrames];
        m_Scratch[i] = r.costNs;
        total += r.costNs;
        worst = std::max(worst, r.costNs);
        for (int p = 0; p < kPathCount; ++p)
            s.calls[p] += r.calls[p];
    }
    // The smallest cost that at least 99% of the frames do not exceed.
    int rank = (99 * n + 99) / 100 - 1;
    // For n = 4000 the rank is 396099 / 100 - 1 = 3959, which leaves 40 frames above it; n = 1
    // gives 0. Only the scratch copy is reordered, so the ring keeps its order.
    std::nth_element(m_Scratch, m_Scratch + rank, m_Scratch + n);
    s.meanShare = total / n / tickNs;
    s.p99Share = m_Scratch[rank] / tickNs;
    s.worstShare = worst / tickNs;
    return s;
}

void QXPerfMeter::Format(char *out, size_t size, int frames, double tickSeconds) const
{
    Summary s = Summarize(frames, tickSeconds);
    const int room = static_cast<int>(size);
    int used = V_snprintf(out, room,
                          "[Qorvex] Plugin cost per frame over the last %d frames, as a share of the %.2f ms tick:\n"
                          "  mean %.3f%%  99th percentile %.3f%%  worst %.3f%%\n"
                          "  %-18s %12s %10s\n",
                          s.frames, tickSeconds * 1000.0, s.meanShare * 100.0, s.p99Share * 100.0, s.worstShare * 100.0,
                          "hook", "calls", "per frame");
    for (int p = 0; p < kPathCount; ++p)
    {
        used += V_snprintf(out + used, room - used, "  %-18s %12llu %10.1f\n", PathName(static_cast<Path>(p)),
                           static_cast<unsigned long long>(s.calls[p]),
                           s.frames ? static_cast<double>(s.calls[p]) / s.frames : 0.0);
    }
}

void QXPerfMeter::Reset()
{
    for (PathState &state : m_Paths)
        state = PathState{};
    // The ring needs no wiping: with m_Recorded at 0, Summarize reads none of it.
    m_Next = 0;
    m_Recorded = 0;
}
