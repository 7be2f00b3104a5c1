// The host registry (CSimCvar) with the host's own objects and a module's: what is visible
// when, who wins a name, and what unloading gives back.
#include "cvar_system.h"
#include "spew_capture.h"
#include "test_module.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <tier0/icommandline.h>
#include <tier1/convar.h>
#include <tier1/tier1.h>
#include <vector>

namespace
{

// Host commands and the module's trace callback append to this one list, so a test can compare the
// exact order of calls across both sides.
std::vector<std::string> g_Trace;

void TraceEvent(const char *pszEvent)
{
    g_Trace.push_back(pszEvent);
}

void HostEntFire(const CCommand &args)
{
    g_Trace.push_back(std::string("host ent_fire ") + args.ArgS());
}

// These host objects are static and outlive each test's registry, so the fixture has to revert the
// variables and unregister everything between tests.
ConCommand s_HostEntFire("qx_ent_fire", HostEntFire, "host");
ConVar s_HostVar("qx_host_var", "1", FCVAR_NOTIFY, "Host variable");
ConVar s_HostBounded("qx_host_bounded", "5", FCVAR_ARCHIVE, "Bounded", true, 0.0f, true, 10.0f);

CON_COMMAND(qx_host_echo, "Echoes its arguments")
{
    g_Trace.push_back(std::string("echo ") + args.ArgS());
}

// While this is null, Factory answers no name at all, not even the right one.
CSimCvar *s_pFactoryCvar = nullptr;

void *Factory(const char *pName, int *pReturnCode)
{
    bool bFound = strcmp(pName, CVAR_INTERFACE_VERSION) == 0 && s_pFactoryCvar;
    if (pReturnCode)
        *pReturnCode = bFound ? IFACE_OK : IFACE_FAILED;
    // The cast to ICvar must come before the conversion to void*. The receiver casts the void*
    // straight back to ICvar*, which is only right if the address is that of the ICvar base.
    return bFound ? static_cast<ICvar *>(s_pFactoryCvar) : nullptr;
}

void *EmptyFactory(const char *pName, int *pReturnCode)
{
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}

// Walks the registry's linked list instead of looking a name up. A lookup returns one object, so
// only the walk can show a name that is linked twice.
std::vector<std::string> RegisteredNames(const ICvar &cvar)
{
    std::vector<std::string> names;
    for (const ConCommandBase *p = cvar.GetCommands(); p; p = p->GetNext())
        names.push_back(p->GetName());
    return names;
}

// Each test gets a fresh m_Cvar, while the host objects, g_pCVar and the trace are shared by the
// whole program. SetUp and TearDown keep one test's state from reaching the next.
class CvarRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_pCVar = &m_Cvar;
        s_pFactoryCvar = &m_Cvar;
        // A variable keeps its value when it is unregistered, so without the reverts a value set
        // by one test would still be there in the next.
        s_HostVar.Revert();
        s_HostBounded.Revert();
        g_Trace.clear();
    }

    void TearDown() override
    {
        // The module goes first, then the host's objects, and only then is g_pCVar cleared, so
        // both unregister while the registry is still reachable. This also runs after tests that
        // never loaded the module or already unloaded it, so unloading must accept having nothing
        // to do.
        TestModule_Unload();
        ConVar_Unregister();
        g_pCVar = nullptr;
        s_pFactoryCvar = nullptr;
    }

    // Tokenizes the line as the console would and returns Dispatch's result, which is false for an
    // unknown name. EXPECT is used because ASSERT returns void and cannot stand in a function
    // returning bool.
    bool Run(const char *pszLine)
    {
        CCommand args;
        EXPECT_TRUE(args.Tokenize(pszLine));
        return m_Cvar.Dispatch(args);
    }

    CSimCvar m_Cvar;
};

TEST_F(CvarRegistry, objects_are_invisible_until_the_module_registers_them)
{
    EXPECT_EQ(m_Cvar.GetCommands(), nullptr);
    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), nullptr);
    EXPECT_FALSE(s_HostVar.IsRegistered());

    ConVar_Register(0);

    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), &s_HostVar);
    EXPECT_EQ(m_Cvar.FindCommand("qx_host_echo"), &qx_host_echo_command);
    EXPECT_TRUE(s_HostVar.IsRegistered());
}

// FindCommandBase covers both kinds of object, while FindVar and FindCommand each return null when
// the name belongs to the other kind.
TEST_F(CvarRegistry, lookups_ignore_case_and_keep_variables_and_commands_apart)
{
    ConVar_Register(0);

    EXPECT_EQ(m_Cvar.FindVar("QX_Host_Var"), &s_HostVar);
    EXPECT_EQ(m_Cvar.FindCommandBase("QX_HOST_ECHO"), &qx_host_echo_command);
    EXPECT_EQ(m_Cvar.FindVar("qx_host_echo"), nullptr);
    EXPECT_EQ(m_Cvar.FindCommand("qx_host_var"), nullptr);
    EXPECT_EQ(m_Cvar.FindCommandBase("qx_missing"), nullptr);
}

TEST_F(CvarRegistry, registration_adds_the_module_flag_and_one_identifier_for_the_module)
{
    ConVar_Register(FCVAR_GAMEDLL);

    EXPECT_TRUE(s_HostVar.IsFlagSet(FCVAR_GAMEDLL | FCVAR_NOTIFY));
    EXPECT_TRUE(qx_host_echo_command.IsFlagSet(FCVAR_GAMEDLL));
    EXPECT_EQ(s_HostVar.GetDLLIdentifier(), qx_host_echo_command.GetDLLIdentifier());
    // The flag was added to static objects that outlive this test, and SetUp reverts only values,
    // so it is taken off all four host objects by hand.
    s_HostVar.RemoveFlags(FCVAR_GAMEDLL);
    qx_host_echo_command.RemoveFlags(FCVAR_GAMEDLL);
    s_HostBounded.RemoveFlags(FCVAR_GAMEDLL);
    s_HostEntFire.RemoveFlags(FCVAR_GAMEDLL);
}

TEST_F(CvarRegistry, unregistered_objects_can_be_registered_again_with_their_values)
{
    ConVar_Register(0);
    s_HostVar.SetValue("42");
    ConVar_Unregister();

    EXPECT_FALSE(s_HostVar.IsRegistered());
    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), nullptr);
    EXPECT_EQ(m_Cvar.GetCommands(), nullptr);

    // The value is stored in the variable, not in the registry, so "42" survives the round trip.
    ConVar_Register(0);
    ASSERT_EQ(m_Cvar.FindVar("qx_host_var"), &s_HostVar);
    EXPECT_STREQ(s_HostVar.GetString(), "42");
}

// Passes variables on to the registry and turns commands away, so a test can tell being offered
// from being registered.
class RecordingAccessor : public IConCommandBaseAccessor
{
public:
    bool RegisterConCommandBase(ConCommandBase *pVar) override
    {
        // The name is recorded before the decision, so refused commands appear in the list too.
        m_Seen.push_back(pVar->GetName());
        if (pVar->IsCommand())
            return false;
        g_pCVar->RegisterConCommand(pVar);
        return true;
    }
    std::vector<std::string> m_Seen;
};

TEST_F(CvarRegistry, an_accessor_decides_what_is_registered)
{
    RecordingAccessor accessor;
    ConVar_Register(0, &accessor);

    EXPECT_NE(std::find(accessor.m_Seen.begin(), accessor.m_Seen.end(), "qx_host_echo"), accessor.m_Seen.end());
    EXPECT_NE(std::find(accessor.m_Seen.begin(), accessor.m_Seen.end(), "qx_host_var"), accessor.m_Seen.end());
    EXPECT_EQ(m_Cvar.FindCommand("qx_host_echo"), nullptr);
    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), &s_HostVar);
}

TEST_F(CvarRegistry, an_object_created_after_registration_is_registered_and_its_destructor_takes_it_back)
{
    ConVar_Register(0);
    {
        // The inner scope ends the variable's life before the checks below. ConVar_Register has
        // already run, so the constructor alone is enough to register it.
        ConVar late("qx_late_var", "3");
        EXPECT_EQ(m_Cvar.FindVar("qx_late_var"), &late);
    }
    EXPECT_EQ(m_Cvar.FindVar("qx_late_var"), nullptr);
    // The list is walked as well as searched, because a destroyed variable that was still linked
    // would leave a dangling node in it.
    for (const std::string &name : RegisteredNames(m_Cvar))
        EXPECT_NE(name, "qx_late_var");
}

TEST_F(CvarRegistry, destroying_the_registry_leaves_no_object_linked_to_it)
{
    // Cuts the tie to the fixture's registry, so that the explicit RegisterConCommand call is what
    // links the variable. TearDown later repeats ConVar_Unregister with g_pCVar still null.
    ConVar_Unregister();
    g_pCVar = nullptr;
    // Allocated on the heap so that it can be deleted while the variable is alive. As a local
    // declared before the variable, it would be destroyed after it.
    auto *pCvar = new CSimCvar;
    ConVar local("qx_local_var", "1");
    pCvar->RegisterConCommand(&local);
    ASSERT_TRUE(local.IsRegistered());

    delete pCvar;

    EXPECT_FALSE(local.IsRegistered());
    EXPECT_EQ(local.GetNext(), nullptr);
    // The variable's destructor now runs without touching the freed registry.
}

TEST_F(CvarRegistry, a_second_variable_of_an_existing_name_is_refused_with_a_message)
{
    ConVar_Register(0);
    // The capture has to exist before the module loads, since the refusal is reported during the
    // load.
    CSpewCapture spew;

    TestModule_Load(Factory, TraceEvent);

    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), &s_HostVar);
    EXPECT_NE(spew.Text().find("\"qx_host_var\" is already registered"), std::string::npos) << spew.Text();
    int nNamed = 0;
    for (const std::string &name : RegisteredNames(m_Cvar))
        nNamed += name == "qx_host_var";
    EXPECT_EQ(nNamed, 1);
}

TEST_F(CvarRegistry, a_variable_and_a_command_cannot_share_a_name)
{
    ConVar_Register(0);
    CSpewCapture spew;
    // Both objects try to register inside their constructors, so the refusals are printed here.
    // The second name differs from the variable's only in case and still clashes.
    ConVar clash("qx_host_echo", "1");
    ConCommand clash2("QX_HOST_VAR", HostEntFire);

    EXPECT_FALSE(clash.IsRegistered());
    EXPECT_FALSE(clash2.IsRegistered());
    EXPECT_NE(spew.Text().find("\"qx_host_echo\" is already registered as a command"), std::string::npos);
    EXPECT_EQ(m_Cvar.FindCommandBase("qx_host_echo"), &qx_host_echo_command);
    EXPECT_EQ(m_Cvar.FindCommandBase("qx_host_var"), &s_HostVar);
}

TEST_F(CvarRegistry, modules_get_their_own_identifier_and_unload_only_their_objects)
{
    ConVar_Register(0);
    CSpewCapture spew;
    TestModule_Load(Factory, TraceEvent);

    // The pointer belongs to the module, so it is used only before the unload. Afterwards the
    // checks go by name.
    ConVar *pModuleVar = m_Cvar.FindVar("qx_module_var");
    ASSERT_NE(pModuleVar, nullptr);
    EXPECT_NE(pModuleVar->GetDLLIdentifier(), s_HostVar.GetDLLIdentifier());

    TestModule_Unload();

    EXPECT_EQ(m_Cvar.FindVar("qx_module_var"), nullptr);
    EXPECT_EQ(m_Cvar.FindCommand("qx_module_cmd"), nullptr);
    EXPECT_EQ(m_Cvar.FindVar("qx_host_var"), &s_HostVar);
    EXPECT_EQ(m_Cvar.FindCommand("qx_host_echo"), &qx_host_echo_command);
}

TEST_F(CvarRegistry, a_module_can_be_loaded_unloaded_and_loaded_again)
{
    ConVar_Register(0);
    CSpewCapture spew;
    for (int i = 0; i < 3; ++i)
    {
        TestModule_Load(Factory, TraceEvent);
        ASSERT_TRUE(Run("qx_module_var 7")) << "load " << i;
        EXPECT_STREQ(TestModule_GetVarString(), "7");
        // Leaves the value at 5, so that the 7 read in the next round must come from that round's
        // own line and not from the previous load.
        ASSERT_TRUE(Run("qx_module_var 5"));
        TestModule_Unload();
        EXPECT_FALSE(Run("qx_module_var 7"));
    }
}

TEST_F(CvarRegistry, a_replacement_command_finds_the_original_then_takes_over_its_name)
{
    ConVar_Register(0);
    CSpewCapture spew;
    TestModule_Load(Factory, TraceEvent);

    ConCommand *pFound = m_Cvar.FindCommand("qx_ent_fire");
    ASSERT_NE(pFound, nullptr);
    EXPECT_STREQ(pFound->GetHelpText(), "replacement");
    ASSERT_TRUE(Run("qx_ent_fire door open"));

    // The first entry shows that the module looked the name up while the host's command still held
    // it. The replacement then logs its call and passes the same arguments on to the original, so
    // the host's entry comes last.
    std::vector<std::string> expected = {
        "replacement init, original host",
        "replacement door open",
        "host ent_fire door open",
    };
    EXPECT_EQ(g_Trace, expected);
}

TEST_F(CvarRegistry, unloading_a_replacement_gives_the_name_back_and_reload_finds_the_original_again)
{
    ConVar_Register(0);
    CSpewCapture spew;
    TestModule_Load(Factory, TraceEvent);
    TestModule_Unload();
    // Drops the entry from the first load, so the expected list starts with the module unloaded.
    // The later init entry then proves that the reload found the host's command again.
    g_Trace.clear();

    EXPECT_EQ(m_Cvar.FindCommand("qx_ent_fire"), &s_HostEntFire);
    ASSERT_TRUE(Run("qx_ent_fire a"));
    TestModule_Load(Factory, TraceEvent);
    ASSERT_TRUE(Run("qx_ent_fire b"));

    std::vector<std::string> expected = {
        "host ent_fire a",
        "replacement init, original host",
        "replacement b",
        "host ent_fire b",
    };
    EXPECT_EQ(g_Trace, expected);
}

TEST_F(CvarRegistry, console_lines_set_variables_with_the_rest_of_the_line)
{
    ConVar_Register(0);
    // The value is the rest of the line, not just the first argument: two unquoted words are both
    // kept and trailing blanks are dropped. An opening quote changes that, and the value then ends
    // at the closing quote, so "trailing" is lost. A missing closing quote is tolerated.
    struct Case
    {
        const char *pszLine;
        const char *pszValue;
    } cases[] = {
        {"qx_host_var 5", "5"},
        {"qx_host_var \"two words\"", "two words"},
        {"qx_host_var two words  ", "two words"},
        {"QX_HOST_VAR 1:30", "1:30"},
        {"qx_host_var \"unterminated", "unterminated"},
        {"qx_host_var \"quoted\" trailing", "quoted"},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(Run(c.pszLine)) << c.pszLine;
        EXPECT_STREQ(s_HostVar.GetString(), c.pszValue) << c.pszLine;
    }
}

TEST_F(CvarRegistry, console_lines_clamp_bounded_variables)
{
    ConVar_Register(0);
    ASSERT_TRUE(Run("qx_host_bounded 50"));
    // 50 is above the maximum of 10. The clamped value is written from the float, hence the six
    // decimals, whereas a value within the bounds keeps the text it was given.
    EXPECT_STREQ(s_HostBounded.GetString(), "10.000000");
    EXPECT_EQ(s_HostBounded.GetInt(), 10);
}

TEST_F(CvarRegistry, a_variable_name_alone_prints_its_description)
{
    ConVar_Register(0);
    s_HostBounded.SetValue("7");
    CSpewCapture spew;

    ASSERT_TRUE(Run("qx_host_bounded"));

    // The whole output is compared, so any extra line would fail. The value stays at 7 because a
    // name without arguments only prints.
    EXPECT_EQ(spew.Text(), "\"qx_host_bounded\" = \"7\" ( def. \"5\" ) min. 0.000000 max. 10.000000\n"
                           " archive\n"
                           " - Bounded\n");
    EXPECT_STREQ(s_HostBounded.GetString(), "7");
}

TEST_F(CvarRegistry, dispatch_runs_the_command_and_reports_unknown_names)
{
    ConVar_Register(0);
    // The run of blanks must survive, since ArgS returns the original text and not arguments
    // joined again.
    EXPECT_TRUE(Run("qx_host_echo hello   world"));
    EXPECT_FALSE(Run("qx_nothing_here 1"));
    CCommand empty;
    EXPECT_FALSE(m_Cvar.Dispatch(empty));
    EXPECT_EQ(g_Trace, std::vector<std::string>{"echo hello   world"});
}

TEST_F(CvarRegistry, command_line_values_are_found_by_variable_name)
{
    // Values are found by the bare name although the command line spells them with a plus sign.
    // The option with a minus sign is not taken for a variable.
    CommandLine()->CreateCmdLine("./srcds_linux -game cstrike +sv_pure 2 +maxplayers 24");
    EXPECT_STREQ(m_Cvar.GetCommandLineValue("sv_pure"), "2");
    EXPECT_STREQ(m_Cvar.GetCommandLineValue("MaxPlayers"), "24");
    EXPECT_EQ(m_Cvar.GetCommandLineValue("game"), nullptr);
    // The command line object is shared by the whole process, so it is emptied for later tests.
    CommandLine()->CreateCmdLine("");
}

TEST_F(CvarRegistry, revert_flagged_con_vars_resets_only_flagged_variables)
{
    ConVar_Register(0);
    s_HostVar.SetValue("9");
    s_HostBounded.SetValue("9");

    // Only the bounded variable carries FCVAR_ARCHIVE, so it returns to its default "5" while the
    // other keeps "9".
    m_Cvar.RevertFlaggedConVars(FCVAR_ARCHIVE);

    EXPECT_STREQ(s_HostBounded.GetString(), "5");
    EXPECT_STREQ(s_HostVar.GetString(), "9");
}

TEST_F(CvarRegistry, connecting_tier1_takes_the_first_factory_that_answers_and_keeps_an_existing_one)
{
    // Connecting fills g_pCVar only while it is null, so it is cleared first. EmptyFactory comes
    // first in the array to show that a refusal moves the search on.
    g_pCVar = nullptr;
    CreateInterfaceFn factories[] = {EmptyFactory, Factory};
    ConnectTier1Libraries(factories, 2);
    EXPECT_EQ(g_pCVar, &m_Cvar);

    CSimCvar other;
    // Factory would now hand out a different registry, so an unchanged g_pCVar proves that the
    // second connect kept the first one.
    s_pFactoryCvar = &other;
    ConnectTier1Libraries(factories, 2);
    EXPECT_EQ(g_pCVar, &m_Cvar);

    DisconnectTier1Libraries();
    EXPECT_EQ(g_pCVar, nullptr);
    // The local registry dies at the end of this test, so both globals are pointed back at the
    // fixture's registry before TearDown uses them.
    s_pFactoryCvar = &m_Cvar;
    g_pCVar = &m_Cvar;
}

} // namespace
