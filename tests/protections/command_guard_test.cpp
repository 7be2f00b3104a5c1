// The replacements of ent_fire, ent_create and alias, and the crash block's in-server gate.
#include "protection_support.h"

#include "core/switches.h"
#include "protections/command_guard.h"

namespace
{
// Sends commands as the server console, through cvars.Run, or as a player, through RunAs, and
// reads the runs list of the fake engine commands to see what got through. The replacements judge
// a command and forward it to the engine's own; the crash block is a separate layer of hooks over
// the registered commands, put in by RefreshCrashBlock. Verdicts depend on shared plugin state:
// the activity flag, the command client and who has entered the server. The last two tests do
// without the fixture and build the environment themselves, to watch registration happen.
const char *const kSecureWarning = "[Qorvex] Secure warning: Alias could not be applied\n";

struct AliasCase
{
    const char *name;
    bool refused;
};

class AliasNames : public ProtectionTest, public ::testing::WithParamInterface<AliasCase>
{
};

// The filter holds from the server console and from configuration files, active or not.
TEST_P(AliasNames, protected_names_are_refused_from_the_console_whatever_the_activity)
{
    const AliasCase &c = GetParam();
    for (bool active : {true, false})
    {
        g_QXPlugin.m_State.bActive = active;
        // Both records are emptied on each pass, so a run or a warning left from the active pass
        // cannot decide the inactive one.
        alias->runs.clear();
        console.Clear();
        cvars.Run((std::string("alias ") + c.name + " \"say hi\"").c_str());
        EXPECT_EQ(alias->runs.empty(), c.refused) << c.name << " active=" << active;
        EXPECT_EQ(console.Count(kSecureWarning), c.refused ? 1 : 0) << c.name;
    }
}

// Letter case is ignored. The qx_ cases are refused by prefix, underscore included, so qxstatus
// passes; the other names must match whole, so status is refused while statusx and status2 pass,
// and sv_maxupdaterate passes beside the refused sv_minupdaterate.
INSTANTIATE_TEST_SUITE_P(
    Protections, AliasNames,
    ::testing::Values(AliasCase{"QX_Status", true}, AliasCase{"qx_", true}, AliasCase{"Status", true},
                      AliasCase{"rcon_password", true}, AliasCase{"sv_minupdaterate", true}, AliasCase{"QUIT", true},
                      // What the kick and ban queue, the match and the switches issue themselves.
                      AliasCase{"addip", true}, AliasCase{"WriteIP", true}, AliasCase{"sm_addban", true},
                      AliasCase{"sm_banip", true}, AliasCase{"sv_showimpacts", true}, AliasCase{"kickid", true},
                      AliasCase{"sm_ban", false}, AliasCase{"sv_maxupdaterate", false}, AliasCase{"statusx", false},
                      AliasCase{"status2", false}, AliasCase{"qxstatus", false}, AliasCase{"go", false}),
    [](const ::testing::TestParamInfo<AliasCase> &info) { return std::string(info.param.name) + "_"; });

TEST_F(ProtectionTest, alias_listing_form_reaches_the_engine_unchanged)
{
    cvars.Run("alias");
    ASSERT_EQ(alias->runs.size(), 1u);
    EXPECT_EQ(alias->runs[0], "alias");
    // The quotes and the semicolon must survive: the alias body has to arrive as one argument and
    // not be split into two commands.
    cvars.Run("alias go \"say hi; say there\"");
    ASSERT_EQ(alias->runs.size(), 2u);
    EXPECT_EQ(alias->runs[1], "alias go \"say hi; say there\"");
}

TEST_F(ProtectionTest, ent_fire_runs_for_the_console_and_never_for_a_client_while_active)
{
    edict_t *alice = Enter("Alice");
    cvars.Run("ent_fire door open");
    RunAs(alice, "ent_fire door open");
    // One entry for two attempts: the console's ran, the client's was dropped.
    EXPECT_EQ(entFire->runs, std::vector<std::string>{"ent_fire door open"});

    // Only an active plugin holds clients back, so the same client now gets through. The drop
    // above printed nothing either, as the empty console shows.
    g_QXPlugin.m_State.bActive = false;
    RunAs(alice, "ent_fire door close");
    EXPECT_EQ(entFire->runs.size(), 2u);
    EXPECT_TRUE(console.Text().empty()) << console.Text();
}

TEST_F(ProtectionTest, ent_create_drops_command_entities_from_clients_in_any_letter_case)
{
    edict_t *alice = Enter("Alice");
    RunAs(alice, "ent_create Point_ServerCommand");
    RunAs(alice, "ent_create LOGIC_TIMER");
    RunAs(alice, "ent_create point_clientcommand");
    EXPECT_TRUE(entCreate->runs.empty());

    RunAs(alice, "ent_create prop_physics");
    // The class refused to a client is allowed to the server console.
    cvars.Run("ent_create point_servercommand");
    // With no class name there is nothing to match, so the bare command is forwarded.
    RunAs(alice, "ent_create");
    EXPECT_EQ(entCreate->runs,
              (std::vector<std::string>{"ent_create prop_physics", "ent_create point_servercommand", "ent_create"}));
}

// Before the engine first sets the command client it is 0: such commands count as slot 0's.
TEST_F(ProtectionTest, command_client_zero_counts_as_a_client)
{
    g_QXPlugin.m_State.iCommandClient = 0;
    // The same line run from the console passes in the ent_fire test above; here the command
    // client alone turns it into a client's command, and it is dropped.
    cvars.Run("ent_fire door open");
    EXPECT_TRUE(entFire->runs.empty());
}

TEST_F(ProtectionTest, crash_block_drops_commands_of_clients_not_in_the_server)
{
    ASSERT_TRUE(g_QXPlugin.m_CommandGuard.RefreshCrashBlock());
    edict_t *alice = Enter("Alice");
    // Added to the engine without entering the server, which is the state the gate looks for.
    edict_t *late = engine.AddHuman("Late", "STEAM_0:1:77");

    RunAs(late, "say hello");
    EXPECT_TRUE(say->runs.empty());
    RunAs(alice, "say hello");
    EXPECT_EQ(say->runs.size(), 1u);
    cvars.Run("say from console");
    EXPECT_EQ(say->runs.size(), 2u);

    // A new level: nobody is in the server until the engine puts them in again.
    g_QXPlugin.m_CommandGuard.ResetPlayers();
    RunAs(alice, "say again");
    EXPECT_EQ(say->runs.size(), 2u);
    // Commands dropped by the gate print no refusal line, unlike those over the anti-spam limit.
    EXPECT_EQ(Refusals(late) + Refusals(alice), 0);
}

TEST_F(ProtectionTest, crash_block_lets_everything_through_before_the_first_frame)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *late = engine.AddHuman("Late", "STEAM_0:1:77");
    // Late would be dropped once frames run, as in the test above; a frame count of 0 switches the
    // gate off.
    engine.globals.framecount = 0;
    RunAs(late, "say early");
    EXPECT_EQ(say->runs.size(), 1u);
}

TEST_F(ProtectionTest, commands_registered_after_the_crash_block_wait_for_its_next_install)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    FakeEngineCommand *later = cvars.AddEngineCommand("later_cmd");
    edict_t *late = engine.AddHuman("Late", "STEAM_0:1:77");
    RunAs(late, "later_cmd");
    EXPECT_EQ(later->runs.size(), 1u);

    // Both steps are needed: setting the variable to the value it already has does nothing, so it
    // must go off and on again to reinstall the hooks, this time over later_cmd as well.
    qx_crashblock.SetValue(0);
    qx_crashblock.SetValue(1);
    RunAs(late, "later_cmd");
    // Still one run: the command is hooked now and its client is not in the server.
    EXPECT_EQ(later->runs.size(), 1u);
}

TEST_F(ProtectionTest, crashblock_variable_refreshes_and_reports_only_real_changes)
{
    // Installed first so that switching the variable off has hooks to remove and report.
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    console.Clear();
    qx_crashblock.SetValue(0);
    EXPECT_EQ(console.Text(), "[Qorvex] Unhooked ConCommands\nqx_crashblock changed now \"0\"\n");
    console.Clear();
    qx_crashblock.SetValue(0);
    EXPECT_EQ(console.Text(), "");

    // While inactive a change waits for the next refresh.
    g_QXPlugin.m_State.bActive = false;
    // The variable takes the value silently, but the hooks stay out until RefreshCrashBlock is
    // called with the plugin active.
    qx_crashblock.SetValue(1);
    EXPECT_EQ(console.Text(), "");
    EXPECT_FALSE(g_QXPlugin.m_CommandGuard.IsCrashBlockInstalled());
    g_QXPlugin.m_State.bActive = true;
    EXPECT_TRUE(g_QXPlugin.m_CommandGuard.RefreshCrashBlock());
    EXPECT_EQ(console.Text(), "[Qorvex] Hooked ConCommands\n");
}

// The replacement forwards past the crash block, which already judged the command once.
TEST_F(ProtectionTest, a_replaced_command_is_counted_once)
{
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *alice = Enter("Alice");
    // Five commands use exactly the limit of five. If forwarding passed the hook again, each would
    // cost two: the third would be counted as five and six, its forward refused, and only two
    // would run.
    for (int i = 0; i < 5; i++)
        RunAs(alice, "ent_create prop_physics");
    EXPECT_EQ(entCreate->runs.size(), 5u);
    EXPECT_EQ(Refusals(alice), 0);
    RunAs(alice, "ent_create prop_physics");
    EXPECT_EQ(entCreate->runs.size(), 5u);
    EXPECT_EQ(Refusals(alice), 1);
}

// The engine unloads the plugin inside plugin_unload's dispatch: the plugin's hook must not be
// on the stack then, so even a client that is not in the server passes through.
TEST_F(ProtectionTest, plugin_unload_is_never_hooked)
{
    // Registered before the install, so it is absent from the hooks by exception and not by being
    // late.
    FakeEngineCommand *unload = cvars.AddEngineCommand("plugin_unload");
    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    edict_t *late = engine.AddHuman("Late", "STEAM_0:1:77");
    // Being dropped, this shows that the hooks are in place and that the client is one the gate
    // stops.
    RunAs(late, "say hi");
    RunAs(late, "plugin_unload 0");
    EXPECT_TRUE(say->runs.empty());
    EXPECT_EQ(unload->runs.size(), 1u);
}

TEST(ReplacementRegistration, a_missing_engine_command_is_logged_and_the_replacement_does_nothing)
{
    // The capture and the log directory must exist before CvarEnv, because the warnings checked
    // below come out while it is being built.
    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    EXPECT_EQ(console.Count("[Qorvex] WARNING: Could not hook Server ConCommand 'ent_fire'\n"), 1);
    EXPECT_NE(module.ReadLog("qorvex.log").find("WARNING: Could not hook Server ConCommand 'alias'"),
              std::string::npos);
    // The replacement is still found under its name and can be run, though it has no engine
    // command to forward to.
    EXPECT_TRUE(cvars.Run("ent_fire door open"));
    EXPECT_TRUE(cvars.Run("alias status \"say x\""));
    // The name filter comes before forwarding, so the protected name status is reported even with
    // no engine alias behind it.
    EXPECT_EQ(console.Count("[Qorvex] Secure warning: Alias could not be applied\n"), 1);
}

TEST(ReplacementRegistration, an_engine_command_found_is_announced_with_its_name)
{
    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    // Drops what was printed during construction, so the counts below cover only the late
    // registration.
    console.Clear();
    // Adding the engine command is enough to have it hooked and announced; no refresh is called.
    cvars.AddEngineCommand("ent_create");
    EXPECT_EQ(console.Count("[Qorvex] Hooked Server ConCommand 'ent_create'\n"), 1);
    EXPECT_EQ(console.Count("Could not hook Server ConCommand 'ent_create'"), 0);
}
} // namespace
