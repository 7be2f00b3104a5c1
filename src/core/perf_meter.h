// What the plugin's own code costs the server, per frame, for qx_perf.
//
// A frame's cost is the time spent in GameFrame plus the time spent in the hooks between two
// GameFrames. GameFrame is timed on every call (two clock reads a frame). The hooks run far
// more often (every user command, every snapshot, every voice pair), so each counts its calls
// and times one call in kSampleEvery; a frame is charged each hook's calls times that hook's
// mean sampled duration. The meter thus costs an increment per hook call and a clock read pair
// per 64 calls, well below what it reports. Nothing allocates: the last minute of frames is a
// fixed ring.
#ifndef QX_CORE_PERF_METER_H
#define QX_CORE_PERF_METER_H

#include <stddef.h>
#include <stdint.h>

class QXPerfMeter
{
public:
    enum Path
    {
        kGameFrame,
        kUserCommand,     // IGameMovement::ProcessMovement
        kSnapshot,        // IServerGameEnts::CheckTransmit
        kVoicePair,       // IVoiceServer::SetClientListening
        kCommandDispatch, // ConCommand::Dispatch of guarded server commands
        kClientCommand,   // the plugin's ClientCommand callback
        kDatagram,        // the engine's recvfrom through the network wrapper
        kPathCount
    };
    static const char *PathName(Path path);

    static constexpr int kSampleEvery = 64;
    // A minute at 66 ticks, rounded up.
    static constexpr int kFrames = 4096;

    struct Summary
    {
        int frames;       // in the window
        double meanShare; // of the tick
        double p99Share;
        double worstShare;
        uint64_t calls[kPathCount]; // in the window
    };

    // Monotonic nanoseconds (clock_gettime).
    static uint64_t Now();

    // A hook's call: counted, and timed when it is the sampled one. Returns the start time for
    // Leave, 0 when not sampled.
    uint64_t Enter(Path path)
    {
        PathState &state = m_Paths[path];
        ++state.frameCalls;
        return (++state.sequence % kSampleEvery) == 0 ? Now() : 0;
    }
    void Leave(Path path, uint64_t start)
    {
        if (start)
            AddSample(path, Now() - start);
    }
    void AddSample(Path path, uint64_t ns)
    {
        m_Paths[path].sampledNs += ns;
        ++m_Paths[path].sampledCalls;
    }

    // Closes the frame whose GameFrame took frameNs: its cost enters the ring.
    void EndFrame(uint64_t frameNs);
    // Over the last `frames` frames (at most kFrames, the frames recorded); tickSeconds is the
    // tick interval the shares are of.
    Summary Summarize(int frames, double tickSeconds) const;
    // The text qx_perf prints, into a fixed buffer.
    void Format(char *out, size_t size, int frames, double tickSeconds) const;
    void Reset();

private:
    struct PathState
    {
        uint32_t frameCalls;
        uint32_t sequence;
        uint64_t sampledNs;
        uint64_t sampledCalls;
    };
    struct FrameRecord
    {
        uint32_t costNs;
        uint32_t calls[kPathCount];
    };

    PathState m_Paths[kPathCount] = {};
    FrameRecord m_Ring[kFrames] = {};
    int m_Next = 0;
    int m_Recorded = 0;
    // Sorting space for the percentile, kept here so that qx_perf allocates nothing either.
    mutable uint32_t m_Scratch[kFrames] = {};
};

// Times one hook call through the meter (see Enter).
class QXPerfScope
{
public:
    QXPerfScope(QXPerfMeter &meter, QXPerfMeter::Path path) : m_Meter(meter), m_Path(path), m_Start(meter.Enter(path))
    {
    }
    ~QXPerfScope() { m_Meter.Leave(m_Path, m_Start); }
    QXPerfScope(const QXPerfScope &) = delete;
    QXPerfScope &operator=(const QXPerfScope &) = delete;

private:
    QXPerfMeter &m_Meter;
    QXPerfMeter::Path m_Path;
    uint64_t m_Start;
};

extern QXPerfMeter g_QXPerf;

#endif
