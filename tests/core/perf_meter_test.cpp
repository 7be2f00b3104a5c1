// The statistics qx_perf prints: the window over the ring, the percentile, the hooks' sampled
// cost charged to their frame, and the bounded text.
#include "core/perf_meter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string.h>

namespace
{
constexpr double kTick = 1e-6; // 1000 ns, so a share reads as cost / 1000

std::unique_ptr<QXPerfMeter> Meter()
{
    return std::make_unique<QXPerfMeter>();
}

TEST(PerfMeter, mean_percentile_and_worst_of_the_window)
{
    auto m = Meter();
    // Costs 10, 20, ... 1000 ns in shuffled order: the order must not matter.
    for (int i = 0; i < 100; ++i)
        m->EndFrame(static_cast<uint64_t>(((i * 37) % 100 + 1) * 10));
    QXPerfMeter::Summary s = m->Summarize(100, kTick);
    EXPECT_EQ(s.frames, 100);
    EXPECT_DOUBLE_EQ(s.meanShare, 0.505);
    EXPECT_DOUBLE_EQ(s.p99Share, 0.99);
    EXPECT_DOUBLE_EQ(s.worstShare, 1.0);
    EXPECT_EQ(s.calls[QXPerfMeter::kGameFrame], 100u);

    // A window larger than what was recorded covers what was recorded.
    EXPECT_EQ(m->Summarize(5000, kTick).frames, 100);
    // The last ten frames only.
    QXPerfMeter::Summary last = m->Summarize(10, kTick);
    EXPECT_EQ(last.frames, 10);
    EXPECT_EQ(last.calls[QXPerfMeter::kGameFrame], 10u);
}

TEST(PerfMeter, old_frames_leave_the_ring)
{
    auto m = Meter();
    for (int i = 0; i < 10; ++i)
        m->EndFrame(900);
    for (int i = 0; i < QXPerfMeter::kFrames; ++i)
        m->EndFrame(100);
    QXPerfMeter::Summary s = m->Summarize(QXPerfMeter::kFrames, kTick);
    EXPECT_EQ(s.frames, QXPerfMeter::kFrames);
    EXPECT_DOUBLE_EQ(s.worstShare, 0.1);
    EXPECT_DOUBLE_EQ(s.p99Share, 0.1);
}

TEST(PerfMeter, hook_calls_are_charged_at_their_sampled_mean_to_their_frame)
{
    auto m = Meter();
    for (int i = 0; i < 10; ++i)
        m->Enter(QXPerfMeter::kVoicePair);
    m->AddSample(QXPerfMeter::kVoicePair, 40);
    m->AddSample(QXPerfMeter::kVoicePair, 60);
    for (int i = 0; i < 3; ++i)
        m->Enter(QXPerfMeter::kUserCommand); // never sampled: charged nothing, still counted
    m->EndFrame(200);
    // The next frame has no hook calls: only its GameFrame.
    m->EndFrame(200);

    QXPerfMeter::Summary s = m->Summarize(2, kTick);
    EXPECT_DOUBLE_EQ(s.worstShare, (200 + 10 * 50) / 1000.0);
    EXPECT_DOUBLE_EQ(s.meanShare, (700 + 200) / 2 / 1000.0);
    EXPECT_EQ(s.calls[QXPerfMeter::kVoicePair], 10u);
    EXPECT_EQ(s.calls[QXPerfMeter::kUserCommand], 3u);
    EXPECT_EQ(m->Summarize(1, kTick).calls[QXPerfMeter::kVoicePair], 0u);
}

TEST(PerfMeter, one_call_in_sample_every_is_timed)
{
    auto m = Meter();
    int timed = 0;
    for (int i = 0; i < 10 * QXPerfMeter::kSampleEvery; ++i)
        timed += m->Enter(QXPerfMeter::kSnapshot) != 0;
    EXPECT_EQ(timed, 10);
}

TEST(PerfMeter, text_is_bounded_and_names_every_hook)
{
    auto m = Meter();
    m->EndFrame(500);
    char text[1024];
    m->Format(text, sizeof text, 3960, 1.0 / 66);
    std::string out = text;
    EXPECT_NE(out.find("over the last 1 frames, as a share of the 15.15 ms tick"), std::string::npos) << out;
    for (int p = 0; p < QXPerfMeter::kPathCount; ++p)
        EXPECT_NE(out.find(QXPerfMeter::PathName(static_cast<QXPerfMeter::Path>(p))), std::string::npos);

    char small[40];
    memset(small, 'x', sizeof small);
    m->Format(small, 32, 3960, 1.0 / 66);
    EXPECT_EQ(strlen(small), 31u);
    EXPECT_EQ(small[32], 'x');
}
} // namespace
