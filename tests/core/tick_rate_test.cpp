#include <gtest/gtest.h>

#include "core/interfaces.h"

namespace
{
struct TickCase
{
    float interval;
    int rate;
};

class TickRate : public ::testing::TestWithParam<TickCase>
{
};

// The server's own intervals must come back as the whole tick rate on both architectures.
TEST_P(TickRate, interval_gives_truncated_rate)
{
    EXPECT_EQ(TickRateFromInterval(GetParam().interval), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(Intervals, TickRate,
                         ::testing::Values(TickCase{1.0f / 66.0f, 66}, TickCase{0.015f, 66},
                                           TickCase{1.0f / 100.0f, 100}, TickCase{1.0f / 33.0f, 33},
                                           TickCase{0.0151f, 66}, TickCase{0.0152f, 65}, TickCase{0.0f, 0},
                                           TickCase{-1.0f, 0}));
} // namespace
