// The speed-hack window's arithmetic: strikes, the kick condition and the slowing factor.
#include <gtest/gtest.h>

#include <vector>

#include "protections/movement_guard.h"

namespace
{
// At 66 commands a second the 8% limit falls at 71.28 and the 40% limit at 92.4, so the counts 71
// and 72, and 92 and 93, sit on either side of them.
const float kTickRate = 66.0f;

// Each count fills one one-second window (starting at t = 10) with that many commands; one
// more command at the start of the next window closes the last. What that command did.
QXSpeedStep CloseWindows(QXSpeedWindow &window, const std::vector<int> &counts, bool kickMode)
{
    float start = 10.0f;
    for (int count : counts)
    {
        // The factor 0.9 keeps all of a window's commands clear of its end, so none closes it
        // early: with a count of 72 the last one falls 0.8875 s after start.
        for (int i = 0; i < count; i++)
            QXCountSpeedCommand(window, start + 0.9f * (float)i / (float)count, kTickRate, kickMode);
        start += 1.0f;
    }
    // By now start is the end of the last filled window, so this command closes it and is itself
    // the first one of the next.
    return QXCountSpeedCommand(window, start, kTickRate, kickMode);
}

struct SpeedCase
{
    const char *what;
    std::vector<int> counts;
    bool kickMode;
    int strikes;
    // True only on the step that brings the strikes to two; a third strike leaves it false.
    bool secondStrike;
    bool kick;
    float scale;
};

TEST(SpeedWindow, strikes_kicks_and_slowing_follow_the_closed_windows)
{
    const SpeedCase cases[] = {
        {"up to 8% over is honest", {71, 71, 71}, true, 0, false, false, 1.0f},
        {"one window over is a strike, not yet slowed", {72}, false, 1, false, false, 1.0f},
        {"the second strike is reported and slows", {72, 72}, false, 2, true, false, 66.0f / 72.0f},
        {"later strikes slow without a new report", {72, 72, 80}, false, 3, false, false, 66.0f / 80.0f},
        {"one honest window clears the strikes", {72, 72, 71}, false, 0, false, false, 1.0f},
        {"kick mode: the fifth strike far over kicks", {93, 93, 93, 93, 93}, true, 5, false, true, 66.0f / 93.0f},
        {"kick mode: four strikes are not enough", {93, 93, 93, 93}, true, 4, false, false, 66.0f / 93.0f},
        {"kick mode: the fifth only 40% over does not", {93, 93, 93, 93, 92}, true, 5, false, false, 66.0f / 92.0f},
        {"slow mode never kicks", {93, 93, 93, 93, 93}, false, 5, false, false, 66.0f / 93.0f},
    };
    for (const SpeedCase &c : cases)
    {
        // Zeroed for each case, so no strikes carry over from the one before.
        QXSpeedWindow window = {};
        QXSpeedStep step = CloseWindows(window, c.counts, c.kickMode);
        EXPECT_EQ(step.iClosedCount, c.counts.back()) << c.what;
        EXPECT_EQ(window.iStrikes, c.strikes) << c.what;
        EXPECT_EQ(step.bSecondStrike, c.secondStrike) << c.what;
        EXPECT_EQ(step.bKick, c.kick) << c.what;
        EXPECT_FLOAT_EQ(step.flScale, c.scale) << c.what;
    }
}

TEST(SpeedWindow, a_window_closes_at_its_end_and_not_before)
{
    QXSpeedWindow window = {};
    EXPECT_EQ(QXCountSpeedCommand(window, 5.0f, kTickRate, false).iClosedCount, 0);
    EXPECT_FLOAT_EQ(window.flWindowEnd, 6.0f);
    for (int i = 0; i < 99; i++)
        EXPECT_EQ(QXCountSpeedCommand(window, 5.999f, kTickRate, false).iClosedCount, 0);
    EXPECT_EQ(window.iCount, 100);
    // The end belongs to the next window: 6.0 closes the one opened at 5.0. Its 100 commands are
    // above 71.28, hence one strike, and the closing command starts the new count at 1.
    QXSpeedStep step = QXCountSpeedCommand(window, 6.0f, kTickRate, false);
    EXPECT_EQ(step.iClosedCount, 100);
    EXPECT_EQ(window.iStrikes, 1);
    EXPECT_EQ(window.iCount, 1);
    EXPECT_FLOAT_EQ(window.flWindowEnd, 7.0f);
}

TEST(SpeedWindow, a_slowing_of_less_than_four_percent_is_left_out)
{
    // Struck twice already; the factor follows the window that closed last.
    QXSpeedWindow window = {2, 103, 0, 1000.0f};
    // Time 0 lies before the window end of 1000, so neither call closes a window. 100/103 is about
    // 0.971 and is dropped, 100/105 is about 0.952 and is applied.
    EXPECT_FLOAT_EQ(QXCountSpeedCommand(window, 0.0f, 100.0f, false).flScale, 1.0f) << "100/103 is above 0.96";
    window.iPreviousCount = 105;
    EXPECT_FLOAT_EQ(QXCountSpeedCommand(window, 0.0f, 100.0f, false).flScale, 100.0f / 105.0f);
}
} // namespace
