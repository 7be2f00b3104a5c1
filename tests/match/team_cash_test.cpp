// A player's own team's money in his chat, richest first, within the server's limits.
#include "match_support.h"

#include "match/team_cash.h"

namespace
{
class TeamCashTest : public MatchTest
{
protected:
    void TearDown() override
    {
        // Back to the value other tests start from: manual calls allowed, automatic ones not.
        qx_allowcashcalling.SetValue(1);
        MatchTest::TearDown();
    }
    std::vector<std::string> &Chat(edict_t *e) { return engine.Player(e).chat; }
    std::vector<std::string> &Console(edict_t *e) { return engine.Player(e).console; }
};

TEST(CashOrder, richest_first_and_at_equal_cash_the_armed_first)
{
    // Only the addresses matter here: they tell which entry ended up where.
    edict_t a, b, c, d;
    // The order becomes d with 16000, c with 3000 and a weapon, b with 3000 and none, then a with
    // 800. The input is in neither the right order nor its reverse.
    QXCashEntry entries[] = {{&a, 800, false}, {&b, 3000, false}, {&c, 3000, true}, {&d, 16000, false}};
    QXSortCashEntries(entries, 4);
    EXPECT_EQ(entries[0].pEdict, &d);
    EXPECT_EQ(entries[1].pEdict, &c);
    EXPECT_EQ(entries[2].pEdict, &b);
    EXPECT_EQ(entries[3].pEdict, &a);
}

// Bob and Carl hold the same 4750, so Bob's weapon puts him first and earns the plus sign. The
// caller is listed as well, while the enemy and the bot on her own team are not.
TEST_F(TeamCashTest, the_list_shows_the_callers_team_only_with_weapon_marks)
{
    edict_t *alice = Human("Alice", 2, 800);
    Human("Bob", 2, 4750, true);
    Human("Carl", 2, 4750, false);
    Human("Enemy", 3, 16000);
    Bot("Bot", 2);
    EXPECT_EQ(Client(alice, "qx_teamcash"), PLUGIN_STOP);
    // The names stand in separate literals because a hex escape takes in every hex digit after it:
    // "\x04Bob" would swallow the B.
    std::vector<std::string> expected = {" \n", "\x03[Qorvex] Team Cash:\n",
                                         "\x04"
                                         "Bob:\x03 $4750+\n",
                                         "\x04"
                                         "Carl:\x03 $4750\n",
                                         "\x04"
                                         "Alice:\x03 $800\n"};
    EXPECT_EQ(Chat(alice), expected);
}

TEST_F(TeamCashTest, a_player_without_entity_is_listed_with_minus_one)
{
    edict_t *alice = Human("Alice", 3, 1000);
    edict_t *bob = Human("Bob", 3, 5000);
    // Bob's object still holds 5000, but the edict no longer leads to it. The -1 shown instead
    // also sorts him below Alice's 1000.
    bob->m_pUnk = nullptr;
    g_QXPlugin.m_TeamCash.TeamCash(alice);
    // A blank line and the heading come first, then one line for each of the two players.
    ASSERT_EQ(Chat(alice).size(), 4u);
    EXPECT_EQ(Chat(alice)[3], "\x04"
                              "Bob:\x03 $-1\n");
}

struct TeamSizeCase
{
    // Humans on the team with the caller included, which is why the loop below starts at 1.
    int mates;
    bool answered;
};
class TeamSizeTest : public TeamCashTest, public ::testing::WithParamInterface<TeamSizeCase>
{
};

// Bots count neither for the size nor in the list.
TEST_P(TeamSizeTest, teams_of_more_than_six_humans_may_not_call)
{
    edict_t *caller = Human("Caller", 2, 100);
    for (int i = 1; i < GetParam().mates; i++)
        Human("Mate" + std::to_string(i), 2, 100);
    // With six humans the bot makes seven on the team, and the call must still be answered.
    Bot("Bot", 2);
    g_QXPlugin.m_TeamCash.TeamCash(caller);
    // Six humans give eight lines, two of heading and six of players; seven humans give none and
    // one refusal in the console.
    EXPECT_EQ(Chat(caller).size(), GetParam().answered ? (size_t)GetParam().mates + 2 : 0u);
    EXPECT_EQ(Count(Console(caller), "[Qorvex] This command is not available with more than 6 players on your team\n"),
              GetParam().answered ? 0 : 1);
}
INSTANTIATE_TEST_SUITE_P(Match, TeamSizeTest, ::testing::Values(TeamSizeCase{6, true}, TeamSizeCase{7, false}));

struct RefusalCase
{
    const char *name;
    int allow;
    int warmode;
    bool freezeTime;
    int team;
    bool dead;
    const char *console; // null: answered in chat; "": nothing at all
};
class RefusalTest : public TeamCashTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusalTest, refusals_go_to_the_callers_console_only)
{
    const RefusalCase &c = GetParam();
    edict_t *caller = Human("Caller", c.team, 100);
    edict_t *mate = Human("Mate", 2, 100);
    engine.Player(caller).dead = c.dead;
    qx_allowcashcalling.SetValue(c.allow);
    g_QXPlugin.m_State.bActive = true;
    qx_warmode.SetValue(c.warmode);
    g_QXPlugin.m_State.bFreezeTime = c.freezeTime;
    // Setup and the variable changes above can already have written to the players, and the checks
    // below want only what the call itself sends.
    for (edict_t *e : {caller, mate})
    {
        Chat(e).clear();
        Console(e).clear();
    }
    g_QXPlugin.m_TeamCash.TeamCash(caller);
    if (!c.console)
    {
        EXPECT_FALSE(Chat(caller).empty());
        EXPECT_TRUE(Console(caller).empty());
    }
    else
    {
        EXPECT_TRUE(Chat(caller).empty());
        std::vector<std::string> expected;
        if (c.console[0])
            expected.push_back(c.console);
        EXPECT_EQ(Console(caller), expected);
    }
    // The mate shares the caller's team in all cases but the spectator's, and still sees neither
    // the list nor the refusal.
    EXPECT_TRUE(Chat(mate).empty());
    EXPECT_TRUE(Console(mate).empty());
}
// The first case meets all conditions and the later ones break them. Outside freeze time a dead
// caller is still answered and a living one is not. A spectator is turned away without a word.
INSTANTIATE_TEST_SUITE_P(
    Match, RefusalTest,
    ::testing::Values(RefusalCase{"freeze_time", 1, 1, true, 2, false, nullptr},
                      RefusalCase{"dead_in_the_round", 1, 1, false, 2, true, nullptr},
                      RefusalCase{"alive_in_the_round", 1, 1, false, 2, false,
                                  "[Qorvex] This command is only available during freeze-time\n"},
                      RefusalCase{"disabled", 0, 1, true, 2, false, "[Qorvex] This command is currently disabled\n"},
                      RefusalCase{"no_war_mode", 1, 0, true, 2, false,
                                  "[Qorvex] This command may only be used when qx_warmode is enabled\n"},
                      RefusalCase{"spectator", 1, 1, true, 1, false, ""}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

struct AutoCase
{
    const char *name;
    int allow;
    int terrorists;
    bool callerDead;
    // The client's own setting as text, kept with the fake player and not among the server
    // variables.
    const char *want;
    bool called;
};
class AutoCallTest : public TeamCashTest, public ::testing::WithParamInterface<AutoCase>
{
};

TEST_P(AutoCallTest, round_start_calls_only_for_those_who_ask_when_allowed)
{
    const AutoCase &c = GetParam();
    // Set before the caller joins: a change is announced in the players' chat, and the check at
    // the end takes any chat line for a call.
    qx_allowcashcalling.SetValue(c.allow);
    edict_t *caller = Human("Caller", 2, 100);
    engine.Player(caller).cvars["qx_wantautocashcalling"] = c.want;
    engine.Player(caller).dead = c.callerDead;
    for (int i = 1; i < c.terrorists; i++)
        Human("Mate" + std::to_string(i), 2, 100);
    Fire(FakeEvent("round_start"));
    EXPECT_EQ(!Chat(caller).empty(), c.called);
}
// The first case makes the call and each later one changes a single value of it. Allowing with 1
// covers calls by hand only, a lone player has nobody to compare with, and seven are over the
// limit of six.
INSTANTIATE_TEST_SUITE_P(Match, AutoCallTest,
                         ::testing::Values(AutoCase{"asked_and_allowed", 2, 2, false, "1", true},
                                           AutoCase{"value_one_never_calls", 1, 2, false, "1", false},
                                           AutoCase{"not_asked", 2, 2, false, "0", false},
                                           AutoCase{"alone_on_the_team", 2, 1, false, "1", false},
                                           AutoCase{"team_of_seven", 2, 7, false, "1", false},
                                           AutoCase{"dead", 2, 2, true, "1", false}),
                         [](const ::testing::TestParamInfo<AutoCase> &info) { return std::string(info.param.name); });

TEST_F(TeamCashTest, a_sequence_round_start_makes_no_calls)
{
    qx_allowcashcalling.SetValue(2);
    edict_t *caller = Human("Caller", 2, 100);
    Human("Mate", 2, 100);
    engine.Player(caller).cvars["qx_wantautocashcalling"] = "1";
    // Otherwise the same conditions as the case that does get an automatic call; the running
    // sequence is the one difference.
    g_QXPlugin.m_LiveOnThree.Start(false);
    engine.Player(caller).chat.clear();
    Fire(FakeEvent("round_start"));
    // Looks for the heading alone, as the sequence may write chat lines of its own.
    EXPECT_EQ(Count(Chat(caller), "\x03[Qorvex] Team Cash:\n"), 0);
}

// From the starting value 1 the first change to 2 is announced, the repeat is silent and the 0 is
// announced: three settings, two lines.
TEST_F(TeamCashTest, a_change_is_announced_and_the_same_value_is_not)
{
    edict_t *alice = Human("Alice", 2);
    qx_allowcashcalling.SetValue(2);
    qx_allowcashcalling.SetValue(2);
    qx_allowcashcalling.SetValue(0);
    std::vector<std::string> expected = {"\x03Qorvex:\x04 Team cash calling enabled (Auto Allowed)\n",
                                         "\x03Qorvex:\x04 Team cash calling disabled\n"};
    EXPECT_EQ(Chat(alice), expected);
}
} // namespace
