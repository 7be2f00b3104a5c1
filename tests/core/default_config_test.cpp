// The default qorvex.cfg: each variable's block as the engine will execute it, and which
// variables are written in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/default_config.h"
#include "../support/test_env.h"
#include "tier1/convar.h"

namespace
{
// One row holds the constructor arguments of a ConVar and the exact text expected for it. flMin
// and flMax count only when bMin or bMax is set, so rows without a bound pass 0.0f and expect no
// mention of it.
struct EntryCase
{
    const char *pszWhat;
    const char *pszName;
    const char *pszDefault;
    int iFlags;
    const char *pszHelp;
    bool bMin;
    float flMin;
    bool bMax;
    float flMax;
    const char *pszEntry;
};

class ConfigEntryTest : public ::testing::TestWithParam<EntryCase>
{
};

TEST_P(ConfigEntryTest, comments_then_setting)
{
    const EntryCase &c = GetParam();
    ConVar var(c.pszName, c.pszDefault, c.iFlags, c.pszHelp, c.bMin, c.flMin, c.bMax, c.flMax);
    char szEntry[1024];
    // Stops the test on failure, since szEntry is uninitialised and must not be compared unless it
    // was filled.
    ASSERT_TRUE(FormatConfigEntry(var, szEntry, sizeof(szEntry)));
    EXPECT_EQ(std::string(szEntry), c.pszEntry);
}

// Help that ends in a line break gives no empty comment line after it. In the read-only row the
// setting itself is commented out, so executing the file does not try to set it.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigEntryTest,
    ::testing::Values(
        EntryCase{"both bounds", "qxt_a", "1", 0, "On/Off", true, 0.0f, true, 1.0f,
                  "// qxt_a: On/Off\n// Default \"1\", minimum 0, maximum 1\nqxt_a \"1\"\n\n"},
        EntryCase{"no bounds", "qxt_b", "300", 0, "Seconds", false, 0.0f, false, 0.0f,
                  "// qxt_b: Seconds\n// Default \"300\"\nqxt_b \"300\"\n\n"},
        EntryCase{"maximum only, fraction", "qxt_c", "0.5", 0, "Ratio", false, 0.0f, true, 2.5f,
                  "// qxt_c: Ratio\n// Default \"0.5\", maximum 2.5\nqxt_c \"0.5\"\n\n"},
        // A line break in the help would otherwise end the comment and run the rest as a command.
        EntryCase{"help over lines", "qxt_d", "0", 0, "First line\nqx_active 0\n", false, 0.0f, false, 0.0f,
                  "// qxt_d: First line\n//   qx_active 0\n// Default \"0\"\nqxt_d \"0\"\n\n"},
        EntryCase{"no help", "qxt_e", "", 0, "", false, 0.0f, false, 0.0f, "// qxt_e\n// Default \"\"\nqxt_e \"\"\n\n"},
        EntryCase{"read-only shown, not set", "qxt_f", "4.73", FCVAR_NOTIFY | FCVAR_CHEAT, "Version", false, 0.0f,
                  false, 0.0f, "// qxt_f: Version\n// Default \"4.73\", read-only\n// qxt_f \"4.73\"\n\n"}),
    [](const ::testing::TestParamInfo<EntryCase> &info)
    {
        std::string name = info.param.pszWhat;
        // Test names may hold only letters, digits and underscores, so "maximum only, fraction"
        // becomes "maximum_only__fraction". A row whose description uses other punctuation needs
        // it added here.
        for (char &c : name)
            if (c == ' ' || c == ',' || c == '-')
                c = '_';
        return name;
    });

TEST(ConfigEntry, too_small_buffer_is_refused)
{
    ConVar var("qxt_g", "1", 0, "A help text longer than the buffer");
    // The help text alone is 34 characters, so the entry cannot fit in 24 bytes.
    char szEntry[24];
    EXPECT_FALSE(FormatConfigEntry(var, szEntry, sizeof(szEntry)));
}

TEST(ConfigVars, only_the_plugins_variables_in_readme_order_undocumented_last)
{
    // Declared first so that it is built before the variables and destroyed after them.
    CvarEnv env;
    // Registered at once (the module is registered): one undocumented variable whose name sorts
    // first, a command and a variable without the prefix, neither of which belongs in the file.
    ConVar undocumented("qx_aaa_undocumented", "0", 0, "test");
    ConVar other("qxt_other", "0", 0, "test");
    ConCommand command(
        "qx_aab_command", [](const CCommand &) {}, "test");

    ConVar *pVars[QX_CONFIG_MAX_VARS];
    // Starts as true so that the check below proves the call cleared it.
    bool bTruncated = true;
    int iCount = CollectConfigVars(pVars, QX_CONFIG_MAX_VARS, &bTruncated);
    EXPECT_FALSE(bTruncated);
    std::vector<std::string> names;
    for (int i = 0; i < iCount; i++)
        names.push_back(pVars[i]->GetName());
    // Guards front() and back(), which are undefined on an empty vector.
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names.front(), "qx_version");
    EXPECT_EQ(names.back(), "qx_aaa_undocumented");
    // Equal ranks pass, so ties may stand in either order.
    for (size_t i = 1; i < names.size(); i++)
        EXPECT_LE(ConfigOrderRank(names[i - 1].c_str()), ConfigOrderRank(names[i].c_str())) << names[i];
    for (const std::string &name : names)
        EXPECT_EQ(name.compare(0, 3, "qx_"), 0) << name;
    // The command carries the qx_ prefix and would pass the loop above, so it needs its own check.
    EXPECT_EQ(std::count(names.begin(), names.end(), "qx_aab_command"), 0);

    // Room for one variable when at least two qualify: the array is filled and the cut is
    // reported.
    ConVar *pFew[1];
    EXPECT_EQ(CollectConfigVars(pFew, 1, &bTruncated), 1);
    EXPECT_TRUE(bTruncated);
}

TEST(ConfigVars, readme_order_ranks)
{
    EXPECT_EQ(ConfigOrderRank("qx_version"), 0);
    EXPECT_LT(ConfigOrderRank("qx_warmode"), ConfigOrderRank("qx_bancheaters"));
    EXPECT_LT(ConfigOrderRank("qx_bancheaters"), ConfigOrderRank("qx_kicknamethieves"));
    // An unknown name ranks behind the documented ones, which is why qx_aaa_undocumented comes
    // last above although it sorts first by name.
    EXPECT_GT(ConfigOrderRank("qx_not_documented"), ConfigOrderRank("qx_kicknamethieves"));
}
} // namespace
