// The anti-spam budget on both roads: fixed one-second windows, exemptions, the limit variable.
#include "protection_support.h"

#include "protections/command_guard.h"
#include "tier0/platform.h"

namespace
{
// Checks how many commands a player may send per second before the guard refuses them. The first
// suite feeds hand-picked times straight to the counter; the rest go through the plugin, where
// game commands enter by CheckClientCommand or ClientCommand and server commands by RunAs or a
// direct Dispatch. Both roads add to one record per player slot, and refused commands raise its
// count too. The server road needs the crash block installed first, and a player must have entered
// the server, or the in-server gate stops the command whatever the limit.
struct WindowCase
{
    const char *label;
    std::vector<double> times; // seconds on the engine's clock, one command each
    int limit;
    std::string refused; // one letter per command: r = refused, . = passed
};

class CountingWindow : public ::testing::TestWithParam<WindowCase>
{
};

TEST_P(CountingWindow, refuses_past_the_limit_until_the_window_runs_out)
{
    const WindowCase &c = GetParam();
    // The record starts zeroed and carries over from one time to the next, so a letter depends on
    // the commands before it.
    QXCommandRecord record = {};
    std::string got;
    for (double t : c.times)
        got += QXCountCommand(record, t, c.limit) ? 'r' : '.';
    EXPECT_EQ(got, c.refused);
}

// With limit 2 the window opened at 10.0 counts four commands by 10.99 and refuses the last two;
// 11.0 starts again at one, 11.5 is the second and 11.9 the third, hence "..rr..r". The edge times
// 10.0, 11.0, 0.5 and 1.5 are exact as floats, so the one-second boundary is met precisely and not
// by rounding.
INSTANTIATE_TEST_SUITE_P(
    Protections, CountingWindow,
    ::testing::Values(
        WindowCase{"SixthInOneSecondRefused", {10.0f, 10.1f, 10.2f, 10.3f, 10.4f, 10.5f}, 5, ".....r"},
        // window start > now - 1.0 is false exactly one second later: a new window opens.
        WindowCase{"OneSecondLaterOpensANewWindow", {10.0f, 10.1f, 10.2f, 10.3f, 10.4f, 10.5f, 11.0f}, 5, ".....r."},
        // Fixed, not sliding: the window began at 10.0 even though commands kept coming.
        WindowCase{"RefusedCommandsKeepCounting", {10.0f, 10.9f, 10.95f, 10.99f, 11.0f, 11.5f, 11.9f}, 2, "..rr..r"},
        WindowCase{"LimitOne", {0.5f, 0.6f, 1.5f}, 1, ".r."}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.label); });

TEST_F(ProtectionTest, twenty_game_commands_in_half_a_second_give_fifteen_refusals_and_lines)
{
    edict_t *alice = Enter("Alice");
    CCommand cmd;
    cmd.Tokenize("say_team hi");
    int refused = 0;
    for (int i = 0; i < 20; i++)
    {
        // The last of the twenty comes at 100.475, so they share one window: five pass, fifteen
        // are refused.
        Plat_SetFloatTime(100.0 + 0.025 * i);
        refused += g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd) ? 1 : 0;
    }
    EXPECT_EQ(refused, 15);
    EXPECT_EQ(Refusals(alice), 15);
    // Records are indexed by slot, which is the entity index minus one.
    const QXCommandRecord &record = g_QXPlugin.m_CommandGuard.GetRecord(engine.IndexOfEdict(alice) - 1);
    EXPECT_EQ(record.iCount, 20);

    // Still inside the window that opened at 100.0. At 101.0 a full second has passed, so the
    // count starts afresh and the command passes.
    Plat_SetFloatTime(100.99);
    EXPECT_TRUE(g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd));
    Plat_SetFloatTime(101.0);
    EXPECT_FALSE(g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd));
}

TEST_F(ProtectionTest, twenty_server_commands_in_half_a_second_give_fifteen_refusals_and_lines)
{
    // The hooks installed here are what judge server commands; without them all twenty would reach
    // say.
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *alice = Enter("Alice");
    for (int i = 0; i < 20; i++)
    {
        Plat_SetFloatTime(100.0 + 0.025 * i);
        RunAs(alice, "say hi");
    }
    EXPECT_EQ(say->runs.size(), 5u);
    EXPECT_EQ(Refusals(alice), 15);
}

// A paused server's game time stands still while its players keep talking: the windows follow
// the engine's clock, so two commands a second on each road pass however long the pause.
TEST_F(ProtectionTest, windows_run_on_while_game_time_stands_still)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *alice = Enter("Alice");
    CCommand cmd;
    cmd.Tokenize("say_team hi");
    // Game time is pinned while the engine's clock goes from 200.0 to 214.5. Windows kept by game
    // time would put all sixty commands in one second and refuse from the sixth on.
    engine.globals.curtime = 50.0f;
    for (int i = 0; i < 30; i++)
    {
        // Half-second steps with two commands each make four per window: 200.0 and 200.5 share
        // one, 201.0 opens the next. Four stays under the limit of five.
        Plat_SetFloatTime(200.0 + i / 2.0);
        EXPECT_FALSE(g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd)) << i;
        RunAs(alice, "say hi");
    }
    EXPECT_EQ(Refusals(alice), 0);
    EXPECT_EQ(say->runs.size(), 30u);
}

TEST_F(ProtectionTest, game_and_server_commands_share_one_budget)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *alice = Enter("Alice");
    CCommand cmd;
    cmd.Tokenize("say_team hi");
    for (int i = 0; i < 3; i++)
        EXPECT_FALSE(g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd));
    // Three game commands are already counted, so these are the fourth, fifth and sixth; the sixth
    // is refused and say runs twice.
    RunAs(alice, "say one");
    RunAs(alice, "say two");
    RunAs(alice, "say three");
    EXPECT_EQ(say->runs.size(), 2u);
}

struct ExemptCase
{
    const char *line;
    // True when the command uses up budget, false when it is exempt.
    bool counted;
};

class GameCommandExemptions : public ProtectionTest, public ::testing::WithParamInterface<ExemptCase>
{
};

TEST_P(GameCommandExemptions, buy_voice_and_script_commands_are_never_counted)
{
    edict_t *alice = Enter("Alice");
    CCommand cmd;
    cmd.Tokenize(GetParam().line);
    for (int i = 0; i < 10; i++)
        g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd);
    // Ten rather than the limit of five, because commands past the limit still raise the count.
    EXPECT_EQ(g_QXPlugin.m_CommandGuard.GetRecord(engine.IndexOfEdict(alice) - 1).iCount, GetParam().counted ? 10 : 0);
}

// Letter case is ignored on this road. The name buy must match whole, so buyammo1 is counted,
// while es_ is enough as a prefix. An empty line is counted too.
INSTANTIATE_TEST_SUITE_P(Protections, GameCommandExemptions,
                         ::testing::Values(ExemptCase{"buy ak47", false}, ExemptCase{"BUY m4a1", false},
                                           ExemptCase{"vban 0 0", false}, ExemptCase{"vmodenable 1", false},
                                           ExemptCase{"es_menu 1", false}, ExemptCase{"ES_Menu", false},
                                           ExemptCase{"buyammo1", true}, ExemptCase{"use weapon_knife", true},
                                           ExemptCase{"", true}));

TEST_F(ProtectionTest, server_command_exemptions_are_exact_use_and_es_prefix_in_lower_case)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    FakeEngineCommand *upperUse = cvars.AddEngineCommand("Use");
    FakeEngineCommand *upperEs = cvars.AddEngineCommand("ES_x");
    // An install covers just the commands registered at that moment, so the block is taken out and
    // put in again to reach the two added above.
    g_QXPlugin.m_CommandGuard.RemoveCrashBlock();
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *alice = Enter("Alice");
    const QXCommandRecord &record = g_QXPlugin.m_CommandGuard.GetRecord(engine.IndexOfEdict(alice) - 1);

    // The registry finds names ignoring case, so dispatch each object directly.
    CCommand args;
    // The four objects get these same arguments, so the verdict must come from the command
    // object's own name: judged by the first argument, Use would have been exempt as well.
    args.Tokenize("use weapon_knife");
    g_QXPlugin.SetCommandClient(engine.IndexOfEdict(alice) - 1);
    for (int i = 0; i < 8; i++)
    {
        Opaque<ConCommand>(use)->Dispatch(args);
        Opaque<ConCommand>(esTell)->Dispatch(args);
    }
    EXPECT_EQ(record.iCount, 0);
    Opaque<ConCommand>(upperUse)->Dispatch(args);
    Opaque<ConCommand>(upperEs)->Dispatch(args);
    EXPECT_EQ(record.iCount, 2);
    // Eight runs, past the limit of five, show that exempt commands are not refused either.
    EXPECT_EQ(use->runs.size(), 8u);
}

TEST_F(ProtectionTest, limit_zero_counts_nothing_but_the_in_server_gate_still_stops)
{
    engine.globals.curtime = 0.0f;
    // With a frame already run, the variable would turn back the 0 set below.
    engine.globals.framecount = 0;
    qx_antispam_max_cmds_per_sec.SetValue(0);
    ASSERT_EQ(g_QXPlugin.m_CommandGuard.GetLimit(), 0);

    edict_t *alice = Enter("Alice");
    // Known to the engine but never put in the server, so the gate refuses this client even with
    // the limit off.
    edict_t *late = engine.AddHuman("Late", "STEAM_0:1:77");
    CCommand cmd;
    cmd.Tokenize("say_team hi");
    for (int i = 0; i < 30; i++)
        EXPECT_FALSE(g_QXPlugin.m_CommandGuard.CheckClientCommand(alice, cmd));
    EXPECT_TRUE(g_QXPlugin.m_CommandGuard.CheckClientCommand(late, cmd));
    EXPECT_TRUE(g_QXPlugin.m_CommandGuard.CheckClientCommand(nullptr, cmd));

    qx_antispam_max_cmds_per_sec.SetValue(5);
    EXPECT_EQ(g_QXPlugin.m_CommandGuard.GetLimit(), 5);
}

TEST_F(ProtectionTest, limit_is_set_before_the_first_map_and_held_afterwards)
{
    console.Clear();
    qx_antispam_max_cmds_per_sec.SetValue(10);
    EXPECT_EQ(console.Text(), "[Qorvex] This cvar may not be changed whilst the server is active (in game)\n");
    EXPECT_EQ(qx_antispam_max_cmds_per_sec.GetInt(), 5);
    EXPECT_EQ(g_QXPlugin.m_CommandGuard.GetLimit(), 5);

    // Between maps the server has run: still held.
    engine.globals.curtime = 0.0f;
    qx_antispam_max_cmds_per_sec.SetValue(10);
    EXPECT_EQ(qx_antispam_max_cmds_per_sec.GetInt(), 5);

    // On the command line, before any frame.
    engine.globals.framecount = 0;
    console.Clear();
    qx_antispam_max_cmds_per_sec.SetValue(10);
    EXPECT_EQ(g_QXPlugin.m_CommandGuard.GetLimit(), 10);
    EXPECT_EQ(console.Text(), "");
    // Restored while the frame count is still 0; once frames run, the variable would hold on to
    // 10.
    qx_antispam_max_cmds_per_sec.SetValue(5);
}

TEST_F(ProtectionTest, inactive_plugin_still_refuses_game_command_spam_and_bots_get_no_line)
{
    g_QXPlugin.m_State.bActive = false;
    edict_t *bot = engine.AddBot("Bot");
    // Without this the in-server gate would stop all seven of the bot's commands, not just the two
    // over the limit.
    g_QXPlugin.ClientPutInServer(bot, "Bot");
    edict_t *alice = Enter("Alice");
    CCommand cmd;
    cmd.Tokenize("say_team hi");
    int aliceStopped = 0, botStopped = 0;
    for (int i = 0; i < 7; i++)
    {
        // Alice and the bot have separate records: each sends seven, of which five pass and two
        // are stopped, though the commands arrive interleaved.
        aliceStopped += g_QXPlugin.ClientCommand(alice, cmd) == PLUGIN_STOP;
        botStopped += g_QXPlugin.ClientCommand(bot, cmd) == PLUGIN_STOP;
    }
    EXPECT_EQ(aliceStopped, 2);
    EXPECT_EQ(botStopped, 2);
    EXPECT_EQ(Refusals(alice), 2);
    EXPECT_TRUE(engine.Player(bot).console.empty());
}
} // namespace
