// SourceTV demos with dated names, team kicks, and the watches on "tv_record" and "pause".
#include "match_support.h"

#include <stdlib.h>
#include <sys/stat.h>

#include "match/match_admin.h"
#include "tier0/platform.h"

namespace
{
// 5 March 2010, 14:07.
struct tm DemoDay()
{
    // tm_year counts from 1900 and tm_mon from 0, so 110 and 2 mean March 2010. A negative
    // tm_isdst lets mktime work out daylight saving for the local zone.
    struct tm when = {};
    when.tm_year = 110;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 7;
    when.tm_isdst = -1;
    return when;
}

class MatchAdminTest : public MatchTest
{
protected:
    void SetUp() override
    {
        MatchTest::SetUp();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qxgameXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        gameDir = std::string(tmpl) + "/";
        // Demo directories are looked up through the game's file system, so each test gets its own
        // empty root in which only the directories it creates exist.
        files.FileSystem().AddSearchPath(gameDir.c_str(), "MOD");
        struct tm when = DemoDay();
        // The names contain the current time, so the clock is pinned to let the tests compare
        // whole names.
        Plat_SetClockOverride(mktime(&when));
    }
    void TearDown() override
    {
        Plat_SetClockOverride(0);
        std::string cmd = "rm -rf '" + gameDir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        MatchTest::TearDown();
    }
    // ASSERT_EQ returns from this helper only. A failed mkdir marks the test as failed, but the
    // calling test runs on.
    void Dir(const char *name) { ASSERT_EQ(mkdir((gameDir + name).c_str(), 0755), 0); }
    std::vector<std::string> Kicks() const
    {
        std::vector<std::string> lines;
        for (const std::string &c : engine.commands)
            if (c.rfind("kickid", 0) == 0)
                lines.push_back(c);
        return lines;
    }
    // Installs the watches on the two commands for the present state, then clears the console so
    // that later checks see only what the commands print. Set the state flags first, then call
    // this.
    void Hook()
    {
        g_QXPlugin.m_MatchAdmin.UpdateHooks();
        console.Clear();
    }
    void Pause() { cvars.Run("pause"); }

    FileSystemEnv files;
    std::string gameDir;
};

TEST(DemoName, year_month_day_then_hour_minute_then_map)
{
    char name[256];
    QXFormatDemoName(name, sizeof(name), "qx_demos/", DemoDay(), "de_dust2");
    EXPECT_STREQ(name, "qx_demos/100305_1407_de_dust2");
}

// A null directory is not created, which is how the fallback from one directory to the next is
// reached.
struct DirectoryCase
{
    const char *qxDemos;
    const char *demos;
    const char *expected;
};
class DemoDirectoryTest : public MatchAdminTest, public ::testing::WithParamInterface<DirectoryCase>
{
};

TEST_P(DemoDirectoryTest, qx_record_stops_then_records_into_the_first_demo_directory)
{
    if (GetParam().qxDemos)
        Dir(GetParam().qxDemos);
    if (GetParam().demos)
        Dir(GetParam().demos);
    // Without a SourceTV client the command would stop at its hint and record nothing.
    engine.AddSourceTV();
    cvars.Run("qx_record");
    std::string name = GetParam().expected;
    // The stop comes first so that a recording already running is ended before the new one begins.
    // Comparing the full list also rules out any further command.
    std::vector<std::string> expected = {"tv_stoprecord\n", "tv_record \"" + name + "\"\n"};
    EXPECT_EQ(engine.commands, expected);
    EXPECT_EQ(console.Count("[Qorvex] Recording demo to: \"" + name + "\"\n"), 1);
}
INSTANTIATE_TEST_SUITE_P(Match, DemoDirectoryTest,
                         ::testing::Values(DirectoryCase{"qx_demos", "demos", "qx_demos/100305_1407_de_dust2"},
                                           DirectoryCase{nullptr, "demos", "demos/100305_1407_de_dust2"},
                                           DirectoryCase{nullptr, nullptr, "100305_1407_de_dust2"}));

TEST_F(MatchAdminTest, qx_record_without_sourcetv_only_gives_the_hint)
{
    cvars.Run("qx_record");
    EXPECT_TRUE(engine.commands.empty());
    EXPECT_EQ(console.Count("[Qorvex] SourceTV is not connected, use \"tv_enable 1\" then changelevel to activate\n"),
              1);
}

TEST_F(MatchAdminTest, a_map_name_cannot_add_a_command_to_the_recording)
{
    engine.AddSourceTV();
    // Both quotes and both semicolons disappear while the spaces stay, so the name ends in "de_x
    // quit " with a trailing blank, still inside one pair of quotes.
    engine.globals.mapname = MAKE_STRING("de_x\"; quit; \"");
    cvars.Run("qx_record");
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1], "tv_record \"100305_1407_de_x quit \"\n");
    engine.globals.mapname = MAKE_STRING("de_dust2");
}

TEST_F(MatchAdminTest, tv_record_writes_settings_and_steam_ids_only_in_war_mode)
{
    edict_t *tv = engine.AddSourceTV();
    edict_t *alice = Human("Alice", 2);
    Hook();
    cvars.Run("tv_record demo");
    EXPECT_EQ(tvRecord->runs.size(), 1u) << "the engine's command runs first";
    const std::vector<std::string> &chat = engine.Player(tv).chat;
    EXPECT_EQ(Count(chat, "Qorvex Server Plugin [4.73]"), 1);
    EXPECT_EQ(Count(chat, "Qorvex settings:\n"), 1);
    EXPECT_EQ(Count(chat, "\n \nPlayer Steam IDs:\n"), 1);
    EXPECT_EQ(Count(chat, "Alice - 0:1:1\n"), 1);
    EXPECT_TRUE(engine.Player(alice).chat.empty()) << "written into the SourceTV stream only";

    qx_warmode.SetValue(0);
    // Emptied so that silence can be proven for the second run. The engine's command must still
    // run outside war mode; only the extra text is left out.
    engine.Player(tv).chat.clear();
    cvars.Run("tv_record demo");
    EXPECT_EQ(tvRecord->runs.size(), 2u);
    EXPECT_TRUE(engine.Player(tv).chat.empty());
}

// The last field, runs, says whether the engine's own pause command is reached or swallowed by the
// watch.
struct PauseCase
{
    const char *name;
    int warmode;
    const char *pausable;
    bool freezeTime;
    bool roundEnded;
    bool runs;
};
class PauseTest : public MatchAdminTest, public ::testing::WithParamInterface<PauseCase>
{
};

TEST_P(PauseTest, in_war_mode_pause_is_ignored_while_a_round_is_played)
{
    const PauseCase &c = GetParam();
    qx_warmode.SetValue(c.warmode);
    pausable->SetValue(c.pausable);
    g_QXPlugin.m_State.bFreezeTime = c.freezeTime;
    g_QXPlugin.m_State.bRoundEnded = c.roundEnded;
    Hook();
    Pause();
    EXPECT_EQ(pause->runs.size(), c.runs ? 1u : 0u);
    // An ignored pause gives no message, so the console has to stay empty in every case.
    EXPECT_EQ(console.Text(), "");
}
// The first row is the only blocked combination: war mode on, pausing allowed, no freeze time and
// the round not over. Each later row changes just one of these conditions, and that alone lets the
// pause through.
INSTANTIATE_TEST_SUITE_P(Match, PauseTest,
                         ::testing::Values(PauseCase{"during_the_round", 1, "1", false, false, false},
                                           PauseCase{"freeze_time", 1, "1", true, false, true},
                                           PauseCase{"round_ended", 1, "1", false, true, true},
                                           PauseCase{"no_war_mode", 0, "1", false, false, true},
                                           PauseCase{"not_pausable", 1, "0", false, false, true}),
                         [](const ::testing::TestParamInfo<PauseCase> &info) { return std::string(info.param.name); });

TEST_F(MatchAdminTest, pause_runs_normally_once_the_plugin_is_inactive)
{
    // Freeze time would let the pause through even with the watch in place, so it is switched off
    // to make the final check mean something.
    g_QXPlugin.m_State.bFreezeTime = false;
    Hook();
    g_QXPlugin.m_State.bActive = false;
    // The flag by itself changes nothing here; this call acts on it and takes both watches off.
    g_QXPlugin.m_MatchAdmin.UpdateHooks();
    EXPECT_EQ(console.Text(), "[Qorvex] Unhooked Server ConCommand \"tv_record\"\n"
                              "[Qorvex] Unhooked Server ConCommand \"pause\"\n");
    Pause();
    EXPECT_EQ(pause->runs.size(), 1u);
}

// The kicked list holds keys of the player map in the test below, in the order the kicks are
// expected. An empty list means the command is refused with its usage line.
struct KickCase
{
    const char *name;
    const char *line;
    std::vector<const char *> kicked;
    const char *reason;
};
class TeamKickTest : public MatchAdminTest, public ::testing::WithParamInterface<KickCase>
{
};

TEST_P(TeamKickTest, team_kicks_take_the_team_and_a_single_reason)
{
    const KickCase &c = GetParam();
    // Entries in a braced list are evaluated from left to right, so the players join in the order
    // written even though the map sorts its keys. That is why Spec is kicked before New.
    std::map<std::string, edict_t *> players = {
        {"T", Human("T", 2)},     {"CT", Human("CT", 3)},   {"Spec", Human("Spec", 1)},
        {"New", Human("New", 0)}, {"TBot", Bot("TBot", 2)},
    };
    engine.AddSourceTV();
    cvars.Run(c.line);
    std::vector<std::string> expected;
    for (const char *who : c.kicked)
        expected.push_back("kickid " + std::to_string(engine.Player(players[who]).userId) + " " + c.reason + "\n");
    EXPECT_EQ(Kicks(), expected);
    if (c.kicked.empty())
    {
        // The command is the text up to the first blank; with no blank, find gives npos and substr
        // takes the whole line.
        std::string command = std::string(c.line).substr(0, std::string(c.line).find(' '));
        EXPECT_EQ(console.Count(command + " format: " + command + " <REASON>\n"), 1) << console.Text();
    }
}
// A missing reason gets the default text, while two bare words count as two arguments and are
// refused. In the last row the semicolon turns into a space, so "x; quit" becomes "x  quit" with
// two blanks, unlike in file names, where it is dropped.
INSTANTIATE_TEST_SUITE_P(Match, TeamKickTest,
                         ::testing::Values( // Bots are queued too; the queue itself leaves them alone.
                             KickCase{
                                 "default_reason", "qx_kickt", {"T"}, "Your team have been kicked from the server"},
                             KickCase{"quoted_reason", "qx_kickct \"bad team\"", {"CT"}, "bad team"},
                             KickCase{"unquoted_words", "qx_kickt bad team", {}, ""},
                             KickCase{"spectators_and_teamless", "qx_kickspec bye", {"Spec", "New"}, "bye"},
                             // The reason stays one argument of one kick line.
                             KickCase{"reason_with_a_command", "qx_kickt \"x; quit\"", {"T"}, "x  quit"}),
                         [](const ::testing::TestParamInfo<KickCase> &info) { return std::string(info.param.name); });

TEST_F(MatchAdminTest, team_kicks_need_war_mode)
{
    // Someone has to be on the team, or an empty list of kicks would prove nothing about war mode.
    Human("T", 2);
    qx_warmode.SetValue(0);
    engine.commands.clear();
    cvars.Run("qx_kickt");
    EXPECT_TRUE(Kicks().empty());
    EXPECT_EQ(console.Count("[Qorvex] qx_warmode must be enabled to use this function\n"), 1);
}
} // namespace
