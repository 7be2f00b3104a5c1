// simds's stock client against the plugin: every variable the plugin's rule table asks about
// must exist on a real Counter-Strike: Source client, and a stock client must pass every rule.
// Also the game's interpolation time, computed from a client's user info.

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include "client_cvars.h"
#include "players/default_rules.h"

namespace
{

TEST(StockClient, has_every_variable_the_plugin_rules_ask_about)
{
    QXCvarRuleList rules;
    ASSERT_TRUE(BuildDefaultRules(rules));
    // An empty rule list would let the loop below pass without checking anything.
    ASSERT_GT(rules.Count(), 0);
    for (int i = 0; i < rules.Count(); i++)
    {
        // EXPECT rather than ASSERT, so one run names all the missing variables instead of
        // stopping at the first.
        EXPECT_NE(FindSimClientCvar(rules.Get(i)->m_szName), nullptr)
            << rules.Get(i)->m_szName << " is not a variable of the Counter-Strike: Source client";
    }
}

TEST(StockClient, passes_every_value_and_bound_of_the_plugin_rules)
{
    QXCvarRuleList rules;
    ASSERT_TRUE(BuildDefaultRules(rules));
    for (int i = 0; i < rules.Count(); i++)
    {
        const QXCvarRule *rule = rules.Get(i);
        const SimClientCvar *stock = FindSimClientCvar(rule->m_szName);
        if (!stock)
            continue; // reported by the test above
        // Stock values are kept as text, and atof turns text that is not a number into 0, which is
        // then what the rule's numbers are compared with.
        float value = (float)atof(stock->value);
        if (rule->m_bExact)
        {
            EXPECT_FLOAT_EQ(value, rule->m_flExpected) << rule->m_szName;
        }
        // The bounds are tested independently of each other and of the exact value, so a rule with
        // both a minimum and a maximum has to hold at both ends.
        if (rule->m_bHasMin)
        {
            EXPECT_GE(value, rule->m_flMin) << rule->m_szName;
        }
        if (rule->m_bHasMax)
        {
            EXPECT_LE(value, rule->m_flMax) << rule->m_szName;
        }
    }
}

TEST(StockClient, sends_the_settings_the_plugin_reads_without_a_query)
{
    // Read by the plugin through GetClientConVarValue, which answers user info only.
    const char *const read[] = {"name",           "rate",
                                "cl_cmdrate",     "cl_updaterate",
                                "cl_interp",      "cl_interp_ratio",
                                "cl_predict",     "cl_lagcompensation",
                                "net_maxroutable"};
    for (const char *name : read)
    {
        const SimClientCvar *stock = FindSimClientCvar(name);
        // This has to be an ASSERT, because the next line reads through the pointer.
        ASSERT_NE(stock, nullptr) << name;
        EXPECT_TRUE(stock->flags & SIM_CLIENT_USERINFO) << name;
    }
    // The counterexample: fps_max exists on the client but is not user info, which shows that the
    // flag tells variables apart.
    EXPECT_FALSE(FindSimClientCvar("fps_max")->flags & SIM_CLIENT_USERINFO);
}

// The settings are text, as a client sends them, with "" for one that was not sent. The expected
// lerp is in seconds.
struct LerpCase
{
    const char *what;
    const char *updateRate, *interp, *ratio, *interpolate;
    float minRate, minRatio;
    float lerp;
};

class GameLerpTime : public ::testing::TestWithParam<LerpCase>
{
};

TEST_P(GameLerpTime, follows_the_client_settings_within_the_server_bounds)
{
    const LerpCase &c = GetParam();
    // The upper bounds are the same in all cases: a rate of 100 is held to 66, and a ratio of 10
    // to 5.
    SimRateBounds bounds = {c.minRate, 66.0f, c.minRatio, 5.0f};
    float lerp = SimLerpTime(c.updateRate, c.interp, c.ratio, c.interpolate, bounds);
    // Infinity gets its own check because EXPECT_FLOAT_EQ tolerates a few representable steps and
    // would accept the largest finite float as equal to it.
    if (isinf(c.lerp))
        EXPECT_TRUE(isinf(lerp)) << c.what;
    else
        EXPECT_FLOAT_EQ(lerp, c.lerp) << c.what;
}

// The result is the larger of cl_interp and ratio / rate, after both have been held to their
// bounds. For the stock client 2 / 66 is about 0.03, so 0.1 wins. "20.9" counts as 20 and gives 2
// / 20 = 0.1, where the fraction would give about 0.096. A minimum ratio of -1 lifts the ratio
// bounds, so 0.5 stays 0.5. A rate of 0, let through by a minimum of 0, divides to infinity.
INSTANTIATE_TEST_SUITE_P(Cases, GameLerpTime,
                         ::testing::Values(LerpCase{"stock client", "66", "0.1", "2", "1", 10, 1, 0.1f},
                                           LerpCase{"rate above the bound", "100", "0", "1", "1", 10, 1, 1.0f / 66},
                                           LerpCase{"rate below the bound", "5", "0", "1", "1", 10, 1, 0.1f},
                                           LerpCase{"ratio 0 counts as 1", "66", "0", "0", "1", 10, 1, 1.0f / 66},
                                           LerpCase{"ratio above the bound", "66", "0", "10", "1", 10, 1, 5.0f / 66},
                                           LerpCase{"ratio below the bound", "66", "0", "0.5", "1", 10, 1, 1.0f / 66},
                                           LerpCase{"no ratio bound", "66", "0", "0.5", "1", 10, -1, 0.5f / 66},
                                           LerpCase{"cl_interp wins when larger", "66", "0.5", "1", "1", 10, 1, 0.5f},
                                           LerpCase{"rate read as an integer", "20.9", "0", "2", "1", 10, 1, 0.1f},
                                           LerpCase{"interpolation off", "66", "0.1", "2", "0", 10, 1, 0.0f},
                                           LerpCase{"no cl_interpolate sent", "66", "0.1", "2", "", 10, 1, 0.0f},
                                           LerpCase{"rate 0 allowed", "0", "0", "1", "1", 0, 1, INFINITY}));

} // namespace
