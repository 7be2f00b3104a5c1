/*
 * Tests how server settings and plugin state become effective client rates, warnings, server tags,
 * the settings dump and the connect banner. Tables drive the rate, warning and tag-edit checks, so
 * a new row is a new test; the other tests set up a scene and read back what came out. FakeEngine
 * records chat, console and menu text per player, and CvarEnv supplies server variables. Much of
 * the input is global (g_QXPlugin.m_State, g_ServerCvars, qx_warmode, g_iQXStatus), so the
 * fixtures set it first and put fixed or saved values back afterwards.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "core/server_tags.h"
#include "core/status.h"
#include "core/switches.h"
#include "tier1/convar.h"

namespace
{
// One row of the rate table: the client's request, the server's bounds and the rates that must
// come out. Rows are filled by position, so reordering the fields here or in the two rate
// structures silently changes what the numbers mean.
struct RateCase
{
    // The order is rate, command rate, update rate: {25000, 66, 20} asks for 66 commands and 20
    // updates.
    QXRates requested;
    QXRateLimits limits;
    QXRates expected;
};

// sv_minrate, sv_maxrate, sv_mincmdrate, sv_maxcmdrate, sv_minupdaterate, sv_maxupdaterate,
// sv_client_cmdrate_difference
const QXRateLimits STOCK = {5000, 0, 0, 66, 10, 66, 1};
// Minimum and maximum are equal for all three rates and the allowed difference is 0, so both rows
// that use it end at 20000, 66 and 66. In STOCK, by contrast, the 0 for sv_maxrate means no upper
// bound: a request for 25000 stays 25000.
const QXRateLimits LOCKED = {20000, 20000, 66, 66, 66, 66, 0};

class EffectiveRateTable : public ::testing::TestWithParam<RateCase>
{
};

// The checks are not fatal, so a row with several wrong rates reports all of them in one run.
TEST_P(EffectiveRateTable, server_bounds_apply_in_order)
{
    const RateCase &c = GetParam();
    QXRates got = EffectiveRates(c.requested, c.limits);
    EXPECT_EQ(got.iRate, c.expected.iRate);
    EXPECT_EQ(got.iCmdRate, c.expected.iCmdRate);
    EXPECT_EQ(got.iUpdateRate, c.expected.iUpdateRate);
}

// With an allowed difference of 1 and a minimum command rate of 10, a request for 66 commands and
// 20 updates comes down to 20 + 1 = 21, and one for 10 and 66 goes up to 66 - 1 = 65. Under STOCK
// the minimum command rate is 0, so 66 and 20 stay apart. The ceiling of 100 holds even when
// sv_maxcmdrate is higher: with a maximum of 150, a request for 200 still ends at 100.
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveRateTable,
                         ::testing::Values(
                             // A small rate stays when there is no maximum and no minimum ...
                             RateCase{{500, 66, 66}, {0, 0, 0, 100, 10, 100, 1}, {500, 66, 66}},
                             // ... becomes 1000 below a maximum, then the minimum raises it.
                             RateCase{{500, 66, 66}, {0, 20000, 0, 100, 10, 100, 1}, {1000, 66, 66}},
                             RateCase{{500, 66, 66}, STOCK, {5000, 66, 66}},
                             // Capped by the maximum, then by the engine's own ceiling.
                             RateCase{{30000, 66, 66}, LOCKED, {20000, 66, 66}},
                             RateCase{{2000000, 66, 66}, {5000, 0, 0, 100, 10, 100, -1}, {1048576, 66, 66}},
                             // The command rate follows the update rate within the allowed difference, but only
                             // when a minimum command rate is set.
                             RateCase{{25000, 66, 20}, {5000, 0, 10, 100, 10, 100, 1}, {25000, 21, 20}},
                             RateCase{{25000, 10, 66}, {5000, 0, 10, 100, 10, 100, 1}, {25000, 65, 66}},
                             RateCase{{25000, 66, 20}, STOCK, {25000, 66, 20}},
                             // Update rate clamped to the server's range; command rate to the maximum and 10..100.
                             RateCase{{25000, 101, 200}, LOCKED, {20000, 66, 66}},
                             RateCase{{25000, 5, 5}, STOCK, {25000, 10, 10}},
                             RateCase{{25000, 200, 66}, {5000, 0, 0, 150, 10, 66, -1}, {25000, 100, 66}},
                             // Client texts that are not numbers read as 0.
                             RateCase{{0, 0, 0}, STOCK, {5000, 10, 10}}));

// Gives the baseline state that raises neither a warning nor a notice. Every field that a case
// changes is assigned here, so a row differs from it only in what its own change sets.
QXIssueState Clean()
{
    QXIssueState s;
    s.bCheats = false;
    s.iPureLevel = 2;
    s.bWarMode = false;
    s.iStatus = 1;
    s.bVacDisabled = false;
    s.bLan = false;
    s.bHasTvDelay = true;
    // Well above 30, the smallest delay that passes without a notice.
    s.iTvDelay = 90;
    s.bNetFilterBlind = false;
    return s;
}

// Expected outcome for one issue state. The two flags are separate because a state can be critical
// and give a notice at once, as in war_pure1.
struct WarningCase
{
    // Becomes part of the test's name, so GoogleTest needs it to be unique in the table and made
    // of letters, digits and underscores.
    const char *pszName;
    QXIssueState state;
    bool bCritical;
    bool bNotice;
    const char *pszText; // everything the player's console receives
};

// Applies the change to a fresh copy of Clean(), so rows cannot affect each other. The parameter
// is a plain function pointer: a lambda without captures converts to it, one with captures does
// not compile.
QXIssueState With(void (*change)(QXIssueState &))
{
    QXIssueState s = Clean();
    change(s);
    return s;
}

// Texts are compared in full, including the order of lines and the line with a single space that
// separates critical warnings from what follows. A change of wording in the report therefore has
// to be repeated here.
const WarningCase s_WarningCases[] = {
    {"clean", Clean(), false, false, "[Qorvex] No issues identified\n"},
    // An unreachable web site alone is not an issue worth a warning.
    {"status7_only", With([](QXIssueState &s) { s.iStatus = 7; }), false, false, "[Qorvex] No issues identified\n"},
    {"tv_delay_30", With([](QXIssueState &s) { s.iTvDelay = 30; }), false, false, "[Qorvex] No issues identified\n"},
    {"tv_delay_29", With([](QXIssueState &s) { s.iTvDelay = 29; }), false, true,
     "-The Source TV delay is very small\nNotices (Non-Critical Issues):\n"},
    {"tv_delay_29_lan",
     With(
         [](QXIssueState &s)
         {
             // A delay of 29 gives a notice in the row above; on a LAN server the same value is
             // quiet.
             s.iTvDelay = 29;
             s.bLan = true;
         }),
     false, false, "[Qorvex] No issues identified\n"},
    {"no_sourcetv",
     With(
         [](QXIssueState &s)
         {
             // Without a tv_delay variable the 0 must not be taken for a very small delay.
             s.bHasTvDelay = false;
             s.iTvDelay = 0;
         }),
     false, false, "[Qorvex] No issues identified\n"},
    {"pure1_with_status7",
     With(
         [](QXIssueState &s)
         {
             // Status 7 is quiet on its own, but once pure level 1 gives a notice its line about
             // the web site is printed too.
             s.iPureLevel = 1;
             s.iStatus = 7;
         }),
     false, true,
     "Notices (Non-Critical Issues):\n-sv_pure set to 1, the server is following a white-list (use command "
     "\"sv_pure\" to view)\n-Plugin is unable to contact the Qorvex website! Consistency can not be verified!\n"},
    {"pure0", With([](QXIssueState &s) { s.iPureLevel = 0; }), true, false,
     "Critical Warnings:\n-sv_pure is disabled\n"},
    {"war_pure1",
     With(
         [](QXIssueState &s)
         {
             // Outside war mode pure level 1 is just a notice. War mode makes it critical as well,
             // so both flags are true and both sections are printed.
             s.bWarMode = true;
             s.iPureLevel = 1;
         }),
     true, true,
     "Critical Warnings:\n-sv_pure is set to 1\n \nNotices (Non-Critical Issues):\n-sv_pure set to 1, the server is "
     "following a white-list (use command \"sv_pure\" to view)\n"},
    {"war_pure2", With([](QXIssueState &s) { s.bWarMode = true; }), false, false, "[Qorvex] No issues identified\n"},
    {"everything",
     With(
         [](QXIssueState &s)
         {
             // Level 3 is reported as disabled, just like level 0. bLan stays false from the
             // baseline, which lets the VAC and delay lines appear.
             s.bCheats = true;
             s.iPureLevel = 3;
             s.iStatus = 8;
             s.bVacDisabled = true;
             s.iTvDelay = 0;
         }),
     true, true,
     "Critical Warnings:\n-sv_cheats is active\n-sv_pure is disabled\n-The server has been modified in a way which "
     "may affect competitive play\n-VAC has been disabled\n \n-The Source TV delay is very small\nNotices "
     "(Non-Critical Issues):\n"},
    {"net_filter_blind", With([](QXIssueState &s) { s.bNetFilterBlind = true; }), false, true,
     "Notices (Non-Critical Issues):\n-The datagram filter is not seeing traffic on this server (qx_dosprotect and "
     "qx_ignoreplayerqueries have no effect)\n"},
    {"corrupted", With([](QXIssueState &s) { s.iStatus = 6; }), true, false,
     "Critical Warnings:\n-Qorvex module has become corrupted or has been modified!\n"},
    // VAC off only matters on the internet.
    {"insecure_lan",
     With(
         [](QXIssueState &s)
         {
             s.bVacDisabled = true;
             s.bLan = true;
         }),
     false, false, "[Qorvex] No issues identified\n"},
};

// GoogleTest builds a new fixture object for each row, so each starts with an empty engine and no
// console text carries over.
class WarningTable : public ::testing::TestWithParam<WarningCase>
{
protected:
    void SetUp() override { engine.Install(); }
    void TearDown() override { FakeEngine::Uninstall(); }
    FakeEngine engine;
};

TEST_P(WarningTable, predicates_and_report)
{
    const WarningCase &c = GetParam();
    EXPECT_EQ(IsCritical(c.state), c.bCritical);
    EXPECT_EQ(HasNotice(c.state), c.bNotice);

    edict_t *pAlice = engine.AddHuman("Alice", "STEAM_0:1:5");
    PrintWarnings(pAlice, c.state);
    std::string text;
    // The fake engine keeps every print as its own entry. Joining them makes the comparison
    // independent of how the report is split into prints.
    for (const std::string &line : engine.Player(pAlice).console)
        text += line;
    EXPECT_EQ(text, c.pszText);
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningTable, ::testing::ValuesIn(s_WarningCases),
                         [](const ::testing::TestParamInfo<WarningCase> &info) { return info.param.pszName; });

// sv_tags as the engine holds it, with the plugin's switches around it.
class ServerTagsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tags = env.AddServerVar("sv_tags", "");
        // A failure here is fatal: GoogleTest then skips the test body but still runs TearDown.
        ASSERT_TRUE(holder.Init());
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_State.iPureLevel = 2;
        qx_warmode.SetValue(0);
    }
    void TearDown() override
    {
        // Plugin state and qx_warmode are globals that outlive the fixture, so later tests would
        // otherwise inherit whatever this one left in them.
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_State.iPureLevel = 0;
        qx_warmode.SetValue(0);
    }

    CvarEnv env;
    ConVar *tags = nullptr;
    QXServerTags holder;
};

// The steps share one variable, so each update has to correct the result of the one before. In the
// last step war mode and pure level 2 are still set, yet all three tags go because the plugin is
// inactive.
TEST_F(ServerTagsTest, update_follows_activity_war_mode_and_pure_level)
{
    holder.UpdateServerTags();
    EXPECT_STREQ(tags->GetString(), "qorvex,sv_pure2");

    qx_warmode.SetValue(1);
    holder.UpdateServerTags();
    EXPECT_STREQ(tags->GetString(), "qorvex,sv_pure2,qx_warmode");

    g_QXPlugin.m_State.bActive = false;
    holder.UpdateServerTags();
    EXPECT_STREQ(tags->GetString(), "");
}

TEST_F(ServerTagsTest, administrator_tags_survive)
{
    // The plugin's tag is recognised in capitals and removed together with the comma before it,
    // which leaves the other two joined by a single comma.
    tags->SetValue("competitive,QORVEX,fast");
    g_QXPlugin.m_State.bActive = false;
    holder.UpdateServerTags();
    EXPECT_STREQ(tags->GetString(), "competitive,fast");
}

struct TagCase
{
    const char *pszBefore;
    bool bAdd;
    const char *pszTag;
    const char *pszAfter;
};

// Uses WithParamInterface because ServerTagsTest is already a ::testing::Test; TestWithParam would
// bring in that base a second time.
class ServerTagEdits : public ServerTagsTest, public ::testing::WithParamInterface<TagCase>
{
};

TEST_P(ServerTagEdits, add_and_remove)
{
    const TagCase &c = GetParam();
    tags->SetValue(c.pszBefore);
    // Adding respects case: QX_WARMODE does not count as qx_warmode, so both end up in the list.
    // Removing ignores case: "a,SV_PURE1,b,sv_pure1" loses both spellings and becomes "a,b". An
    // empty tag changes nothing either way.
    if (c.bAdd)
        holder.AddServerTag(c.pszTag);
    else
        holder.RemoveServerTag(c.pszTag);
    EXPECT_STREQ(tags->GetString(), c.pszAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerTagEdits,
    ::testing::Values(TagCase{"", true, "qorvex", "qorvex"}, TagCase{"cs", true, "qorvex", "cs,qorvex"},
                      // Contained as a substring, even inside a longer tag: nothing is added.
                      TagCase{"qx_warmode2", true, "qx_warmode", "qx_warmode2"},
                      TagCase{"QX_WARMODE", true, "qx_warmode", "QX_WARMODE,qx_warmode"}, TagCase{"cs", true, "", "cs"},
                      // ",tag" wherever it occurs, in any case; the bare tag only when there is no such form.
                      TagCase{"a,SV_PURE1,b,sv_pure1", false, "sv_pure1", "a,b"},
                      TagCase{"sv_pure1,a", false, "sv_pure1", ",a"}, TagCase{"", false, "qorvex", ""},
                      TagCase{"cs", false, "", "cs"}));

class ReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_State.iPureLevel = 2;
    }
    void TearDown() override
    {
        FakeEngine::Uninstall();
        g_QXPlugin.m_State.iPureLevel = 0;
    }
    FakeEngine engine;
    CvarEnv env;
};

TEST_F(ReportsTest, dump_settings_lists_every_variable_in_order)
{
    env.AddServerVar("qx_antiflash", "1");
    edict_t *pTv = engine.AddSourceTV();
    DumpSettings(pTv);
    // A null edict has to be tolerated. The size check below also shows that this call adds
    // nothing to the SourceTV client's chat.
    DumpSettings(nullptr);

    const std::vector<std::string> &chat = engine.Player(pTv).chat;
    // One heading and 13 variables. The check is fatal so that the fixed indices below stay inside
    // the vector.
    ASSERT_EQ(chat.size(), 14u);
    EXPECT_EQ(chat[0], "Qorvex settings:\n");
    EXPECT_EQ(chat[1], "qx_allowcashcalling \"1\"\n");
    EXPECT_EQ(chat[10], "qx_startmoney \"800\"\n");
    EXPECT_EQ(chat[11], "qx_fadetoblack \"0\"\n");
    EXPECT_EQ(chat[2], "qx_antiflash \"1\"\n");
    EXPECT_EQ(chat[8], "qx_force_dx \"0\"\n");
    EXPECT_EQ(chat[12], "qx_status \"1\"\n");
    EXPECT_EQ(chat[13], "sv_pure \"2\"\n");
}

// The bot is tried while the plugin is active, so only its being a bot can explain the silence.
// Alice is tried after the plugin is switched off, for the same reason.
TEST_F(ReportsTest, banner_only_for_active_connected_humans)
{
    edict_t *pBot = engine.AddBot("Bot");
    edict_t *pAlice = engine.AddHuman("Alice", "STEAM_0:1:5");
    ShowConnectBanner(pBot);
    EXPECT_TRUE(engine.Player(pBot).console.empty());

    g_QXPlugin.m_State.bActive = false;
    ShowConnectBanner(pAlice);
    EXPECT_TRUE(engine.Player(pAlice).console.empty());
    EXPECT_TRUE(engine.Player(pAlice).chat.empty());
}

// The banner's parts go to the right people: the announcement to all, the warning and the
// menu to the new player alone, the console banner last.
class BannerTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // Copied before the pointers below are replaced with variables made through this fixture's
        // env, so that TearDown can put the earlier ones back.
        saved = g_ServerCvars;
        savedTickRate = g_QXPlugin.m_State.iTickRate;
        g_QXPlugin.m_State.iTickRate = 66;
        g_ServerCvars.sv_cheats = env.AddServerVar("sv_cheats", "0");
        g_ServerCvars.sv_lan = env.AddServerVar("sv_lan", "0");
        g_ServerCvars.tv_delay = env.AddServerVar("tv_delay", "90");
        alice = engine.AddHuman("Alice", "STEAM_0:1:5");
        // Replaces the "Alice" that the fake engine stored. The percent sign shows that a player's
        // name is printed as it is: used as a format string, it would not come out unchanged.
        engine.Player(alice).cvars["name"] = "Al%sice";
        bob = engine.AddHuman("Bob", "STEAM_0:0:7");
    }
    void TearDown() override
    {
        // Reset before the base TearDown clears the engine pointers, because changing this switch
        // can send chat.
        qx_warmode.SetValue(0);
        g_iQXStatus = 1;
        g_ServerCvars = saved;
        g_QXPlugin.m_State.iTickRate = savedTickRate;
        ReportsTest::TearDown();
    }
    // The switch announces itself in chat; only what the banner sends is of interest.
    void WarModeOn()
    {
        qx_warmode.SetValue(1);
        // Menus are not cleared, so the menu counts in the tests cover everything since SetUp.
        for (edict_t *p : {alice, bob})
        {
            engine.Player(p).chat.clear();
            engine.Player(p).console.clear();
        }
    }
    static std::string Joined(const std::vector<std::string> &lines)
    {
        std::string all;
        for (const std::string &line : lines)
            all += line;
        return all;
    }

    QXServerCvars saved;
    int savedTickRate = 0;
    edict_t *alice = nullptr;
    edict_t *bob = nullptr;
};

TEST_F(BannerTest, war_mode_with_critical_issue)
{
    WarModeOn();
    // Together with war mode this level is critical, which selects the strong warning.
    g_QXPlugin.m_State.iPureLevel = 1;
    ShowConnectBanner(alice);

    const FakePlayer &a = engine.Player(alice);
    const FakePlayer &b = engine.Player(bob);
    // Bob gets the announcement alone. Alice gets it first and the warning second, which is why
    // hers is read at index 1.
    ASSERT_EQ(b.chat.size(), 1u);
    EXPECT_EQ(b.chat[0], "\x03Qorvex 4.73 [\x04 Al%sice - 0:1:5 \x03]\n");
    ASSERT_EQ(a.chat.size(), 2u);
    EXPECT_EQ(a.chat[1], "\x03WARNING: Qorvex reported a critical issue! [\x01qx_warnings\x03]\n");
    EXPECT_TRUE(b.menu.empty());
    ASSERT_EQ(a.menu.size(), 1u);
    EXPECT_NE(a.menu[0].find("->1.This server is protected by:\nQorvex Server Plugin [4.73]\n \n->2.Configuration"),
              std::string::npos);

    std::string console = Joined(a.console);
    // Position 0 means that the warnings report opens the console output, ahead of the banner
    // searched for next.
    EXPECT_EQ(console.find("\n[Qorvex] qx_warnings output:\nCritical Warnings:\n-sv_pure is set to 1\n \nNotices"), 0u);
    EXPECT_NE(
        console.find(" \n\n==============================================================\nThis server is protected "
                     "by Qorvex 4.73 Server Plugin\n\nRecognised Console Commands: 'qx_status' / 'qx_netinfo' / "
                     "'qx_players' / 'qx_warnings' / 'qx_teamcash'\n\nServer Tickrate: 66\n\nQorvex Status (1)"),
        std::string::npos)
        << console;
    // 62 equals signs and two newlines make up the 64 characters, so nothing is printed after the
    // closing rule.
    EXPECT_EQ(console.substr(console.size() - 64),
              "==============================================================\n\n");
    EXPECT_TRUE(b.console.empty());
}

TEST_F(BannerTest, outside_war_mode_only_status_eight_warns)
{
    g_QXPlugin.m_State.iPureLevel = 1; // a notice, but outside war mode only status 8 is shown
    ShowConnectBanner(alice);
    EXPECT_TRUE(engine.Player(alice).chat.empty());
    EXPECT_TRUE(engine.Player(alice).menu.empty());
    EXPECT_EQ(Joined(engine.Player(alice).console).find("\n=============="), 0u);

    // Chat and menu were just found empty, so the single entries checked below come from the
    // second banner and its status 8.
    engine.Player(alice).console.clear();
    g_iQXStatus = 8;
    ShowConnectBanner(alice);
    ASSERT_EQ(engine.Player(alice).chat.size(), 1u);
    EXPECT_EQ(engine.Player(alice).chat[0], "\x03WARNING: Qorvex reported a critical issue! [\x01qx_warnings\x03]\n");
    EXPECT_TRUE(engine.Player(bob).chat.empty());
    EXPECT_EQ(engine.Player(alice).menu.size(), 1u);
}

TEST_F(BannerTest, notice_in_war_mode_warns_gently)
{
    WarModeOn();
    // 10 is below the limit of 30 and gives a notice. With pure level 2 and cheats off nothing is
    // critical, so the milder text follows the announcement.
    g_ServerCvars.tv_delay->SetValue(10);
    ShowConnectBanner(alice);
    ASSERT_EQ(engine.Player(alice).chat.size(), 2u);
    EXPECT_EQ(engine.Player(alice).chat[1], "Notice: Protections may be weakened \x03 [\x01qx_warnings\x03]\n");
}
} // namespace
