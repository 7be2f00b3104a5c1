// Three restarts announced to everyone, then the match (or the knife round) begins.
#include "match_support.h"

#include "match/live_on_three.h"

namespace
{
// The hex escapes end where they should because neither '[' nor a space is a hex digit; a letter
// from a to f right after one would be swallowed into it.
const char LIVE_ANNOUNCE[] = "\x03[Qorvex]\x04 LIVE on three restarts!!!\n";
const char KNIVES_ANNOUNCE[] = "\x03[Qorvex]\x04 KNIVES on three restarts!!!\n";
const char LIVE[] = "\x03[Qorvex]\x04 MATCH IS LIVE!!!\n";

class LiveOnThreeTest : public MatchTest
{
protected:
    void SetUp() override
    {
        MatchTest::SetUp();
        alice = Human("Alice", 2);
    }
    // These settings are changed by single tests and would otherwise leak into the next one.
    void TearDown() override
    {
        qx_matchconfig.SetValue("");
        qx_startmoney.SetValue(800);
        MatchTest::TearDown();
    }
    void Run(const char *line) { cvars.Run(line); }
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The lines keep the order in which they were issued, which the tests compare.
    std::vector<std::string> Restarts() const
    {
        std::vector<std::string> lines;
        for (const std::string &c : engine.commands)
            if (c.rfind("mp_restartgame", 0) == 0)
                lines.push_back(c);
        return lines;
    }
    std::vector<std::string> &Chat() { return engine.Player(alice).chat; }

    edict_t *alice = nullptr;
};

TEST_F(LiveOnThreeTest, restarts_one_one_three_then_live_at_the_fourth_round_start)
{
    // The clock starts at 100.0, so the first restart falls due at 101.6, between the two times
    // checked below.
    Run("qx_lo3");
    EXPECT_EQ(Count(Chat(), LIVE_ANNOUNCE), 12);
    EXPECT_EQ(engine.Player(alice).center, std::vector<std::string>{"LIVE ON THREE RESTARTS"});
    At(101.5f);
    EXPECT_TRUE(Restarts().empty()) << "the first restart waits 1.6 s";
    At(101.9f);
    EXPECT_EQ(Restarts(), std::vector<std::string>{"mp_restartgame 1\n"});
    EXPECT_EQ(Count(Chat(), "\x03[Qorvex]\x04 Restart 1\n"), 1);
    EXPECT_EQ(Count(Chat(), " \n"), 12 + 8 + 8) << "the scroll lines before restart 1 and the Steam-ID spacers";

    // Only restart 1 comes from the timer. Each of these round starts, which a restart causes in
    // the real game, issues the next one, and the third restart is the longer, with an argument of
    // 3.
    Fire(FakeEvent("round_start"));
    Fire(FakeEvent("round_start"));
    std::vector<std::string> expected = {"mp_restartgame 1\n", "mp_restartgame 1\n", "mp_restartgame 3\n"};
    EXPECT_EQ(Restarts(), expected);
    EXPECT_EQ(Count(Chat(), "\x03[Qorvex]\x04 Restart 3\n"), 1);
    EXPECT_EQ(Count(Chat(), LIVE), 0);

    // With all three restarts issued, the next round start begins the match instead of restarting
    // again.
    Fire(FakeEvent("round_start"));
    EXPECT_EQ(Count(Chat(), LIVE), 12);
    EXPECT_EQ(engine.Player(alice).center.back(), "Match is LIVE!!!");
    EXPECT_FALSE(g_QXPlugin.m_LiveOnThree.IsInProgress());
    // A late look at the clock shows that no timer is still armed after the match has begun.
    At(110.0f);
    EXPECT_EQ(Restarts().size(), 3u);
}

// The round start that comes within the 1.6 s counts as the first: restart 2 at once, and
// the timer then issues restart count + 1, which is restart 2 again.
TEST_F(LiveOnThreeTest, an_early_round_start_counts_as_the_first)
{
    Run("qx_lo3");
    Fire(FakeEvent("round_start"));
    EXPECT_EQ(Restarts(), std::vector<std::string>{"mp_restartgame 1\n"});
    EXPECT_EQ(Count(Chat(), "\x03[Qorvex]\x04 Restart 2\n"), 1);
    At(101.6f);
    EXPECT_EQ(Count(Chat(), "\x03[Qorvex]\x04 Restart 2\n"), 2);
}

TEST_F(LiveOnThreeTest, knives_announce_and_begin_without_steam_ids_or_start_money)
{
    // A value other than the default, so that the final check for 800 proves the knife round left
    // the game's own start money alone.
    qx_startmoney.SetValue(16000);
    Run("qx_ko3");
    EXPECT_EQ(Count(Chat(), KNIVES_ANNOUNCE), 12);
    EXPECT_EQ(Count(Chat(), "Player Steam IDs:\n"), 0);
    // Moves past the 1.6 s so the timer issues restart 1; the three round starts then bring
    // restarts 2 and 3 and the beginning.
    At(102.0f);
    for (int i = 0; i < 3; i++)
        Fire(FakeEvent("round_start"));
    EXPECT_EQ(Count(Chat(), "\x03[Qorvex]\x04 KNIVES!\n"), 12);
    EXPECT_EQ(engine.Player(alice).center.back(), "KNIVES!!!");
    EXPECT_EQ(startMoney->GetInt(), 800);
}

TEST_F(LiveOnThreeTest, going_live_lists_steam_ids_runs_the_config_and_resets_start_money)
{
    edict_t *bob = Human("Bob", 3);
    Bot("Bot", 2);
    engine.Player(bob).networkId = "LAN_42"; // six characters or fewer: printed whole
    qx_matchconfig.SetValue("match.cfg");
    qx_startmoney.SetValue(1000);
    Run("qx_lo3");
    // Checked before the clock moves: the config is executed on the command itself, ahead of the
    // first restart, and not when the match goes live.
    EXPECT_EQ(engine.commands.front(), "exec \"match.cfg\"\n");
    EXPECT_EQ(Count(Chat(), "Player Steam IDs:\n"), 1);
    // The first six characters, the length of "STEAM_", are left out of the printed id.
    EXPECT_EQ(Count(Chat(), "Alice - 0:1:1\n"), 1);
    EXPECT_EQ(Count(Chat(), "Bob - LAN_42\n"), 1);
    EXPECT_EQ(Count(Chat(), "Bot - BOT\n"), 0);
    At(102.0f);
    for (int i = 0; i < 3; i++)
        Fire(FakeEvent("round_start"));
    EXPECT_EQ(startMoney->GetInt(), 1000);
}

TEST_F(LiveOnThreeTest, an_empty_match_config_executes_and_logs_nothing)
{
    Run("qx_lo3");
    At(102.0f);
    for (int i = 0; i < 3; i++)
        Fire(FakeEvent("round_start"));
    EXPECT_EQ(startMoney->GetInt(), 800);
    EXPECT_EQ(console.Count("Executing"), 0);
    EXPECT_EQ(Count(engine.commands, "exec \"\"\n"), 0);
}

TEST_F(LiveOnThreeTest, a_config_name_cannot_add_a_command)
{
    // In the console a quote would close the argument and a semicolon would start a new command.
    // Both characters are removed, so the rest stays one harmless file name.
    qx_matchconfig.SetValue("match.cfg\"; quit; \"x");
    Run("qx_lo3");
    EXPECT_EQ(engine.commands.front(), "exec \"match.cfg quit x\"\n");
}

struct RefusalCase
{
    const char *name;
    bool active;
    int warmode;
    const char *running; // the sequence already running, or null
    const char *command;
    const char *line;
};
class LiveOnThreeRefusalTest : public LiveOnThreeTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(LiveOnThreeRefusalTest, refused_commands_say_why_and_start_nothing)
{
    const RefusalCase &c = GetParam();
    // The first sequence has to start before war mode and the active flag are changed, because
    // those settings could refuse it as well.
    if (c.running)
        Run(c.running);
    qx_warmode.SetValue(c.warmode);
    g_QXPlugin.m_State.bActive = c.active;
    // Clearing here also drops what the running sequence has issued so far; its first restart is
    // still waiting on the timer and is counted at the end.
    engine.commands.clear();
    console.Clear();
    Run(c.command);
    EXPECT_EQ(console.Count(c.line), 1) << console.Text();
    // Exactly one line with the plugin's prefix means that no second reason and no announcement
    // was printed beside the expected one.
    EXPECT_EQ(console.Count("[Qorvex]"), 1) << console.Text();
    // Made active again so that inactivity cannot hide a sequence started by mistake. By 103.0 a
    // running sequence has issued its own single restart, and the refused command must add none.
    g_QXPlugin.m_State.bActive = true;
    At(103.0f);
    EXPECT_EQ(Restarts().size(), c.running ? 1u : 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Match, LiveOnThreeRefusalTest,
    ::testing::Values(RefusalCase{"inactive", false, 1, nullptr, "qx_lo3",
                                  "[Qorvex] Plugin must be active to run this command! (qx_active)\n"},
                      RefusalCase{"no_war_mode", true, 0, nullptr, "qx_ko3",
                                  "[Qorvex] qx_warmode must be enabled to use this function\n"},
                      RefusalCase{"lo3_during_knives", true, 1, "qx_ko3", "qx_lo3",
                                  "[Qorvex] Unable to execute LO3, LO3/KO3 already in progress\n"},
                      RefusalCase{"ko3_during_live", true, 1, "qx_lo3", "qx_ko3",
                                  "[Qorvex] Unable to execute KO3, LO3/KO3 already in progress\n"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST_F(LiveOnThreeTest, a_level_change_abandons_the_sequence_silently)
{
    Run("qx_lo3");
    // Reset is called directly in place of a level change. Both ways forward are then tried, the
    // timer and a round start, and neither may issue a restart.
    g_QXPlugin.m_LiveOnThree.Reset();
    At(103.0f);
    EXPECT_TRUE(Restarts().empty());
    Fire(FakeEvent("round_start"));
    EXPECT_TRUE(Restarts().empty());
}
} // namespace
