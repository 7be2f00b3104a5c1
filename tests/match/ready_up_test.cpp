// Ready-up holds the match until enough players said "!ready", then goes live by itself.
#include "match_support.h"

#include "match/ready_up.h"

namespace
{
const char READY[] = "\x03[Qorvex]\x04 You have been marked as ready\n";
const char NOT_READY[] = "\x03[Qorvex]\x04 You have been marked as not-ready\n";

class ReadyUpTest : public MatchTest
{
protected:
    void TearDown() override
    {
        // The variable outlives the test, and other tests count on a maximum of 10.
        qx_readyup_max.SetValue(10);
        MatchTest::TearDown();
    }
    void Say(edict_t *e, const char *text)
    {
        FakeEvent event = Event("player_say", e);
        event.SetString("text", text);
        Fire(event);
    }
    void Team(edict_t *e, int oldTeam, int team, bool disconnect = false)
    {
        FakeEvent event = Event("player_team", e);
        event.SetInt("oldteam", oldTeam);
        event.SetInt("team", team);
        event.SetBool("disconnect", disconnect);
        // Set before the event fires, so a handler that counts the teams already finds the player
        // on the new one.
        engine.Player(e).team = team;
        Fire(event);
    }
    std::vector<edict_t *> Teams(int perTeam)
    {
        std::vector<edict_t *> players;
        for (int i = 0; i < perTeam; i++)
        {
            // The teams alternate: even indexes are team 2, odd ones team 3. The first three
            // players are therefore two of team 2 and one of team 3.
            players.push_back(Human("T" + std::to_string(i), 2));
            players.push_back(Human("CT" + std::to_string(i), 3));
        }
        return players;
    }
    QXReadyUp &Ready() { return g_QXPlugin.m_ReadyUp; }
    // Builds the whole panel text for an exact comparison. Each team is given as its ready count,
    // then its size, so (2, 3, 1, 3) ends in "T Team: 2/3" and "CT Team: 1/3".
    std::string Panel(int t, int tRoster, int ct, int ctRoster)
    {
        return "[Qorvex] Ready-Up\n \nThe match will begin when all players are ready\nSay: \"!ready\" to confirm you "
               "are ready\n\"!unready\" to remove ready status\nConsole command: qx_readylist to see ready players\n "
               "\nT Team: " +
               std::to_string(t) + "/" + std::to_string(tRoster) + "\nCT Team: " + std::to_string(ct) + "/" +
               std::to_string(ctRoster);
    }
};

// Four of six players are enough with the maximum at 4. Players 0 to 2 bring the counts to 2/3 and
// 1/3 and nothing starts yet; the fourth, in capitals, ends the mode.
TEST_F(ReadyUpTest, the_last_needed_ready_ends_the_mode_and_starts_live_on_three)
{
    qx_readyup_max.SetValue(4);
    std::vector<edict_t *> players = Teams(3);
    cvars.Run("qx_readyup");
    EXPECT_EQ(engine.Player(players[0]).menu.back(), Panel(0, 3, 0, 3));
    for (int i = 0; i < 3; i++)
        Say(players[i], "!ready");
    EXPECT_EQ(engine.Player(players[0]).menu.back(), Panel(2, 3, 1, 3));
    EXPECT_FALSE(g_QXPlugin.m_LiveOnThree.IsInProgress());
    Say(players[3], "!READY");
    EXPECT_FALSE(Ready().IsReadyUpActive());
    // Player 5 never said he was ready, yet the closing panel reaches him too.
    EXPECT_EQ(engine.Player(players[5]).menu.back(), "[Qorvex] Ready-Up Ended");
    EXPECT_EQ(console.Count("[Qorvex] Ready Mode Ended\n"), 1);
    EXPECT_TRUE(g_QXPlugin.m_LiveOnThree.IsInProgress());
    EXPECT_TRUE(g_QXPlugin.m_LiveOnThree.IsLive());
}

TEST_F(ReadyUpTest, lowering_the_maximum_to_the_ready_count_completes_at_once)
{
    std::vector<edict_t *> players = Teams(2);
    Ready().StartReadyUp();
    for (edict_t *e : players)
        Say(e, "!ready");
    EXPECT_TRUE(Ready().IsReadyUpActive()) << "four of ten are ready";
    // Five is still above the four who are ready, so the mode goes on. At 4 the change itself
    // completes it, with no further "!ready" needed.
    qx_readyup_max.SetValue(5);
    EXPECT_TRUE(Ready().IsReadyUpActive());
    qx_readyup_max.SetValue(4);
    EXPECT_FALSE(Ready().IsReadyUpActive());
    EXPECT_TRUE(g_QXPlugin.m_LiveOnThree.IsInProgress());
    EXPECT_EQ(Count(engine.Player(players[0]).chat, "\x03Qorvex:\x04 qx_readyup_max changed - now \"4\"\n"), 1);
    // Setting the value it already has is no change, so the announcement count stays at 1.
    qx_readyup_max.SetValue(4);
    EXPECT_EQ(Count(engine.Player(players[0]).chat, "\x03Qorvex:\x04 qx_readyup_max changed - now \"4\"\n"), 1);
}

struct TriggerCase
{
    const char *text;
    bool ready;
};
class TriggerTest : public ReadyUpTest, public ::testing::WithParamInterface<TriggerCase>
{
};

// The text must equal the trigger apart from letter case. A leading space, a second word or a
// missing exclamation mark leaves the count at 0.
TEST_P(TriggerTest, only_the_whole_word_in_any_case_is_a_trigger)
{
    edict_t *alice = Human("Alice", 2);
    Ready().StartReadyUp();
    Say(alice, GetParam().text);
    EXPECT_EQ(Ready().ReadyCount(2), GetParam().ready ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(Match, TriggerTest,
                         ::testing::Values(TriggerCase{"!ready", true}, TriggerCase{"!ReAdY", true},
                                           TriggerCase{" !ready", false}, TriggerCase{"!ready now", false},
                                           TriggerCase{"ready", false}));

TEST_F(ReadyUpTest, a_team_switch_unreadies_and_the_panel_shows_the_new_counts)
{
    edict_t *alice = Human("Alice", 2);
    Human("Bob", 3);
    Ready().StartReadyUp();
    Say(alice, "!ready");
    Team(alice, 2, 3);
    EXPECT_EQ(Ready().ReadyCount(2), 0);
    EXPECT_EQ(Ready().ReadyCount(3), 0);
    EXPECT_EQ(Count(engine.Player(alice).chat, NOT_READY), 1);
    // Alice has left team 2 empty and made team 3 two strong, with nobody ready on either side.
    EXPECT_EQ(engine.Player(alice).menu.back(), Panel(0, 0, 0, 2));
    Say(alice, "!ready");
    Say(alice, "!ready"); // again: taken off, told, then marked again
    EXPECT_EQ(Ready().ReadyCount(3), 1);
    // One message from before the switch and two from the repeated "!ready" after it. The
    // not-ready messages are one for the switch and one for the repeat.
    EXPECT_EQ(Count(engine.Player(alice).chat, READY), 3);
    EXPECT_EQ(Count(engine.Player(alice).chat, NOT_READY), 2);
    Say(alice, "!unready");
    EXPECT_EQ(Ready().ReadyCount(3), 0);
}

// Both teams are emptied twice, in different ways. Moves to team 1 keep the mode on even with
// nobody left to play, while a disconnect that takes the last player off the teams ends it.
TEST_F(ReadyUpTest, the_last_disconnects_end_the_mode_silently_but_spectators_do_not)
{
    edict_t *alice = Human("Alice", 2);
    edict_t *bob = Human("Bob", 3);
    Ready().StartReadyUp();
    Say(alice, "!ready");
    Team(alice, 2, 1);
    Team(bob, 3, 1);
    EXPECT_TRUE(Ready().IsReadyUpActive());
    // Bob goes back to a team so that his disconnect is what empties it; Alice stays a spectator
    // throughout.
    Team(bob, 1, 3);
    // Drops the output of the start, so that the empty text below speaks for the disconnect alone.
    console.Clear();
    Team(bob, 3, 0, true);
    EXPECT_FALSE(Ready().IsReadyUpActive());
    EXPECT_EQ(console.Text(), "");
    EXPECT_NE(engine.Player(bob).menu.back(), "[Qorvex] Ready-Up Ended");
}

// The mode starts at 100.0, and exactly 4.5 seconds later is still too early; the panel comes once
// more than that has passed. The wait then runs anew from the frame that sent it: sent at 104.55,
// it is next due after 109.05, so 109.0 shows nothing and 109.1 does.
TEST_F(ReadyUpTest, the_panel_is_sent_again_after_four_and_a_half_seconds)
{
    edict_t *alice = Human("Alice", 2);
    Ready().StartReadyUp();
    size_t shown = engine.Player(alice).menu.size();
    At(104.5f);
    EXPECT_EQ(engine.Player(alice).menu.size(), shown);
    At(104.55f);
    EXPECT_EQ(engine.Player(alice).menu.size(), shown + 1);
    At(109.0f);
    EXPECT_EQ(engine.Player(alice).menu.size(), shown + 1);
    At(109.1f);
    EXPECT_EQ(engine.Player(alice).menu.size(), shown + 2);
}

struct CommandCase
{
    const char *name;
    bool startOn;
    const char *line;
    bool endsOn;
    // Whether the command wrote anything at all to the server console; asking for the state
    // already in force must stay silent.
    bool printed;
};
class ReadyUpCommandTest : public ReadyUpTest, public ::testing::WithParamInterface<CommandCase>
{
};

// The argument counts only when it is the sole one. With "qx_readyup 1 1" the mode is toggled, so
// it goes off although the first argument is 1.
TEST_P(ReadyUpCommandTest, zero_and_one_set_the_mode_anything_else_toggles)
{
    const CommandCase &c = GetParam();
    if (c.startOn)
        Ready().StartReadyUp();
    // StartReadyUp may print too, and that text must not pass for the command's.
    console.Clear();
    cvars.Run(c.line);
    EXPECT_EQ(Ready().IsReadyUpActive(), c.endsOn);
    EXPECT_EQ(console.Text() != "", c.printed) << console.Text();
}
INSTANTIATE_TEST_SUITE_P(Match, ReadyUpCommandTest,
                         ::testing::Values(CommandCase{"one_while_on", true, "qx_readyup 1", true, false},
                                           CommandCase{"zero_while_off", false, "qx_readyup 0", false, false},
                                           CommandCase{"one_while_off", false, "qx_readyup 1", true, true},
                                           CommandCase{"zero_while_on", true, "qx_readyup 0", false, true},
                                           CommandCase{"toggle_on", false, "qx_readyup", true, true},
                                           CommandCase{"two_arguments_toggle", true, "qx_readyup 1 1", false, true}),
                         [](const ::testing::TestParamInfo<CommandCase> &info)
                         { return std::string(info.param.name); });

TEST_F(ReadyUpTest, the_ready_list_shows_the_note_only_once_someone_is_ready)
{
    edict_t *alice = Human("Alice", 2);
    Human("Bob", 3);
    EXPECT_EQ(Client(alice, "qx_readylist"), PLUGIN_STOP);
    EXPECT_EQ(engine.Player(alice).console,
              std::vector<std::string>{
                  "\n[Qorvex] Unable to display Ready/Not-Ready list whilst Ready-Up Mode not active\n"});
    Ready().StartReadyUp();
    engine.Player(alice).console.clear();
    Client(alice, "qx_readylist");
    // The list leaves out the "STEAM_" prefix, and the numbers follow from Alice being created
    // before Bob.
    std::vector<std::string> expected = {"\nPlayers Not-Ready:\n", "Alice - 0:1:1\n", "Bob - 0:1:2\n"};
    EXPECT_EQ(engine.Player(alice).console, expected);
    Say(alice, "!ready");
    engine.Player(alice).console.clear();
    Client(alice, "qx_readylist");
    // The note gives the whole maximum of 10, not the nine still lacking after Alice.
    expected = {"Note: At least 10 players must also be ready to go live (qx_readyup_max)\n", "\nPlayers Ready:\n",
                "Alice - 0:1:1\n", "\nPlayers Not-Ready:\n", "Bob - 0:1:2\n"};
    EXPECT_EQ(engine.Player(alice).console, expected);
}
} // namespace
