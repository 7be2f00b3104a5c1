// ConVar values: the three setters, clamping, and when change callbacks run.
#include "cvar_system.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <tier1/convar.h>
#include <vector>

namespace
{

// The callbacks are plain functions without a context argument, so they log to this shared list.
// SetUp empties it before each ConVarTest.
std::vector<std::string> g_Calls;

// Writes one line such as "own qx_t_cb 1->2 (1)": who was called, the variable, old and new text,
// and the old number cut to an integer. The new text is read from the variable itself, so the line
// also proves that the value was already stored when the callback ran.
void Record(const char *pszWho, IConVar *var, const char *pOldValue, float flOldValue)
{
    ConVar *pVar = static_cast<ConVar *>(var);
    g_Calls.push_back(std::string(pszWho) + " " + var->GetName() + " " + pOldValue + "->" + pVar->GetString() + " (" +
                      std::to_string((int)flOldValue) + ")");
}

void OwnCallback(IConVar *var, const char *pOldValue, float flOldValue)
{
    Record("own", var, pOldValue, flOldValue);
}

void GlobalA(IConVar *var, const char *pOldValue, float flOldValue)
{
    Record("globalA", var, pOldValue, flOldValue);
}

void GlobalB(IConVar *var, const char *pOldValue, float flOldValue)
{
    Record("globalB", var, pOldValue, flOldValue);
}

class ConVarTest : public ::testing::Test
{
protected:
    // The registry is a member and dies with the fixture, so the global pointer is set before the
    // test body and cleared in TearDown while the object still exists.
    void SetUp() override
    {
        g_pCVar = &m_Cvar;
        g_Calls.clear();
    }
    void TearDown() override { g_pCVar = nullptr; }

    CSimCvar m_Cvar;
};

TEST_F(ConVarTest, the_default_gives_text_number_and_integer_together)
{
    ConVar var("qx_t_default", "2.75", FCVAR_NOTIFY, "help text");

    EXPECT_STREQ(var.GetString(), "2.75");
    EXPECT_FLOAT_EQ(var.GetFloat(), 2.75f);
    // The integer is cut, not rounded: 2.75 gives 2.
    EXPECT_EQ(var.GetInt(), 2);
    EXPECT_TRUE(var.GetBool());
    EXPECT_STREQ(var.GetDefault(), "2.75");
    EXPECT_STREQ(var.GetName(), "qx_t_default");
    EXPECT_STREQ(var.GetHelpText(), "help text");
    EXPECT_FALSE(var.IsCommand());
    EXPECT_TRUE(var.IsFlagSet(FCVAR_NOTIFY));
    float flBound = -1.0f;
    EXPECT_FALSE(var.GetMin(flBound));
    EXPECT_FALSE(var.GetMax(flBound));
}

enum class Setter
{
    Text,
    Float,
    Int
};

// Only the input that belongs to the chosen setter is used; the other two are fillers.
struct SetCase
{
    Setter setter;
    const char *pszText;
    float flValue;
    int nValue;
    const char *pszExpected;
    float flExpected;
    int nExpected;
};

void PrintTo(const SetCase &c, std::ostream *os)
{
    *os << (c.setter == Setter::Text    ? "text "
            : c.setter == Setter::Float ? "float "
                                        : "int ")
        << (c.pszText ? c.pszText : "") << " " << c.flValue << " " << c.nValue << " -> " << c.pszExpected;
}

// This fixture installs no registry, as its cases look only at the stored values and not at
// callbacks.
class BoundedSet : public ::testing::TestWithParam<SetCase>
{
};

TEST_P(BoundedSet, the_text_follows_the_clamped_number)
{
    const SetCase &c = GetParam();
    // The pairs after the help text are a flag and a bound: minimum 0 and maximum 10, both in
    // force.
    ConVar var("qx_t_bounded", "5", 0, "", true, 0.0f, true, 10.0f);
    switch (c.setter)
    {
    case Setter::Text:
        var.SetValue(c.pszText);
        break;
    case Setter::Float:
        var.SetValue(c.flValue);
        break;
    case Setter::Int:
        var.SetValue(c.nValue);
        break;
    }
    EXPECT_STREQ(var.GetString(), c.pszExpected);
    EXPECT_FLOAT_EQ(var.GetFloat(), c.flExpected);
    EXPECT_EQ(var.GetInt(), c.nExpected);
}

// Text within the bounds is kept as typed, so "7.9" stays "7.9", but a clamped value is rewritten
// from the number with six decimals: "15" becomes "10.000000". The integer setter does the same,
// giving "7" for 7 but "10.000000" for 12. "abc" counts as 0, which is in range, so its text
// survives, while "nan" is replaced by zero in both forms.
INSTANTIATE_TEST_SUITE_P(ConVar, BoundedSet,
                         ::testing::Values(SetCase{Setter::Text, "7", 0, 0, "7", 7.0f, 7},
                                           SetCase{Setter::Text, "7.9", 0, 0, "7.9", 7.9f, 7},
                                           SetCase{Setter::Text, "15", 0, 0, "10.000000", 10.0f, 10},
                                           SetCase{Setter::Text, "-3", 0, 0, "0.000000", 0.0f, 0},
                                           SetCase{Setter::Text, "1e10", 0, 0, "10.000000", 10.0f, 10},
                                           SetCase{Setter::Text, "nan", 0, 0, "0.000000", 0.0f, 0},
                                           SetCase{Setter::Text, "abc", 0, 0, "abc", 0.0f, 0},
                                           SetCase{Setter::Text, nullptr, 0, 0, "", 0.0f, 0},
                                           SetCase{Setter::Float, nullptr, 3.25f, 0, "3.250000", 3.25f, 3},
                                           SetCase{Setter::Float, nullptr, 15.5f, 0, "10.000000", 10.0f, 10},
                                           SetCase{Setter::Float, nullptr, -0.5f, 0, "0.000000", 0.0f, 0},
                                           SetCase{Setter::Int, nullptr, 0, 7, "7", 7.0f, 7},
                                           SetCase{Setter::Int, nullptr, 0, 12, "10.000000", 10.0f, 10},
                                           SetCase{Setter::Int, nullptr, 0, INT_MIN, "0.000000", 0.0f, 0}));

TEST_F(ConVarTest, numbers_outside_the_integer_range_saturate_instead_of_overflowing)
{
    ConVar var("qx_t_huge", "0");
    var.SetValue("1e30");
    EXPECT_EQ(var.GetInt(), INT_MAX);
    var.SetValue("-1e30");
    EXPECT_EQ(var.GetInt(), INT_MIN);
    var.SetValue("nan");
    EXPECT_EQ(var.GetInt(), 0);
    // As a float, INT_MAX rounds up to 2147483648. The exact digits expected below show that the
    // integer setter must not derive its text or integer from the float.
    var.SetValue(INT_MAX);
    EXPECT_EQ(var.GetInt(), INT_MAX);
    EXPECT_STREQ(var.GetString(), "2147483647");
}

TEST_F(ConVarTest, a_change_calls_the_own_callback_then_the_global_ones_in_install_order)
{
    // GlobalB goes in first, so the expected order can only come from installation and not from
    // the names.
    m_Cvar.InstallGlobalChangeCallback(GlobalB);
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    ConVar var("qx_t_cb", "1", 0, "", OwnCallback);

    var.SetValue("2");

    std::vector<std::string> expected = {
        "own qx_t_cb 1->2 (1)",
        "globalB qx_t_cb 1->2 (1)",
        "globalA qx_t_cb 1->2 (1)",
    };
    EXPECT_EQ(g_Calls, expected);
}

TEST_F(ConVarTest, setting_the_same_text_or_a_clamped_equal_value_calls_nothing)
{
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    ConVar var("qx_t_same", "10", 0, "", true, 0.0f, true, 10.0f, OwnCallback);
    // Clamps 20 to the maximum, which turns the text "10" into "10.000000". That counts as a
    // change and is logged, so the log is cleared before the sets that must stay silent.
    var.SetValue("20");
    g_Calls.clear();

    var.SetValue("10.000000");
    // Values are compared after clamping: 30, 11 and 99 all end as "10.000000", which the variable
    // already holds.
    var.SetValue("30");
    var.SetValue(11.0f);
    var.SetValue(10.0f);
    var.SetValue(99);

    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(g_Calls.empty()) << g_Calls.front();
}

TEST_F(ConVarTest, each_setter_reports_the_change_once)
{
    ConVar var("qx_t_each", "0", 0, "", OwnCallback);
    var.SetValue("1");
    var.SetValue(2.5f);
    var.SetValue(3);
    // Revert goes back to the default "0" and reports it like any other change.
    var.Revert();

    std::vector<std::string> expected = {
        "own qx_t_each 0->1 (0)",
        "own qx_t_each 1->2.500000 (1)",
        "own qx_t_each 2.500000->3 (2)",
        "own qx_t_each 3->0 (3)",
    };
    EXPECT_EQ(g_Calls, expected);
}

// Today's engine sets a module's variable through slot 20 of its table, (float, bool): the
// slot must hold a setter that clamps, keeps text and numbers in step and reports the change.
TEST_F(ConVarTest, the_engines_slot_twenty_setter_clamps_and_reports)
{
    ConVar var("qx_t_slot20", "1", 0, "", true, 0.0f, true, 10.0f, OwnCallback);
    typedef void (*SetFloat2Fn)(ConVar *, float, bool);
    // The first word of the object points to its virtual table, and slots count from 0. Under the
    // Itanium C++ ABI used on Linux a virtual method takes its object as an ordinary first
    // argument, so a plain function pointer can call it. Adding, removing or reordering virtual
    // methods ahead of this one moves the slot.
    SetFloat2Fn pfnSet = reinterpret_cast<SetFloat2Fn>((*reinterpret_cast<void ***>(&var))[20]);

    pfnSet(&var, 12.5f, false);
    // The call before was clamped from 12.5 to 10, so this one changes nothing. Three calls
    // therefore leave two log lines.
    pfnSet(&var, 10.0f, false);
    pfnSet(&var, 2.5f, true);

    EXPECT_EQ(var.GetFloat(), 2.5f);
    EXPECT_EQ(var.GetInt(), 2);
    std::vector<std::string> expected = {
        "own qx_t_slot20 1->10.000000 (1)",
        "own qx_t_slot20 10.000000->2.500000 (10)",
    };
    EXPECT_EQ(g_Calls, expected);
}

TEST_F(ConVarTest, removed_or_duplicate_global_callbacks_run_once)
{
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    // The second install of the same function is ignored, so a single removal is enough to silence
    // it.
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    m_Cvar.InstallGlobalChangeCallback(GlobalB);
    ConVar var("qx_t_remove", "0");

    var.SetValue("1");
    m_Cvar.RemoveGlobalChangeCallback(GlobalA);
    var.SetValue("2");

    std::vector<std::string> expected = {
        "globalA qx_t_remove 0->1 (0)",
        "globalB qx_t_remove 0->1 (0)",
        "globalB qx_t_remove 1->2 (1)",
    };
    EXPECT_EQ(g_Calls, expected);
}

// Gives RemovesItself a way to reach the registry, since a callback receives only the variable and
// its old value.
CSimCvar *s_pSelfRemovingCvar = nullptr;

void RemovesItself(IConVar *var, const char *pOldValue, float flOldValue)
{
    Record("self", var, pOldValue, flOldValue);
    // This runs while the registry is still calling its callbacks. If the list closed up under a
    // plain index loop, GlobalA would move into the place just handled and miss the first change.
    s_pSelfRemovingCvar->RemoveGlobalChangeCallback(RemovesItself);
}

TEST_F(ConVarTest, a_callback_that_removes_itself_does_not_hide_the_next_one)
{
    s_pSelfRemovingCvar = &m_Cvar;
    m_Cvar.InstallGlobalChangeCallback(RemovesItself);
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    ConVar var("qx_t_self", "0");

    var.SetValue("1");
    var.SetValue("2");

    std::vector<std::string> expected = {
        "self qx_t_self 0->1 (0)",
        "globalA qx_t_self 0->1 (0)",
        "globalA qx_t_self 1->2 (1)",
    };
    EXPECT_EQ(g_Calls, expected);
}

// A locked variable puts itself back from inside its own callback.
void ForcesBack(IConVar *var, const char *pOldValue, float flOldValue)
{
    Record("lock", var, pOldValue, flOldValue);
    // This set calls ForcesBack once more, nested in the first call. There the text is already
    // "locked", so the next set changes nothing and the recursion ends.
    var->SetValue("locked");
}

TEST_F(ConVarTest, a_callback_may_set_its_variable_again_while_the_old_text_stays_valid)
{
    ConVar var("qx_t_lock", "locked", 0, "", ForcesBack);

    var.SetValue("changed");

    EXPECT_STREQ(var.GetString(), "locked");
    // The outer call logs first, then the nested one reports the way back. Both old numbers are 0
    // because neither text is numeric.
    std::vector<std::string> expected = {
        "lock qx_t_lock locked->changed (0)",
        "lock qx_t_lock changed->locked (0)",
    };
    EXPECT_EQ(g_Calls, expected);
}

TEST_F(ConVarTest, a_variable_that_is_never_text_keeps_its_numbers_and_shows_the_flag_name)
{
    m_Cvar.InstallGlobalChangeCallback(GlobalA);
    // With this flag the numbers still follow each set, but neither the variable's own callback
    // nor the global one is called.
    ConVar var("qx_t_never", "1", FCVAR_NEVER_AS_STRING, "", OwnCallback);

    var.SetValue("3.5");
    EXPECT_STREQ(var.GetString(), "FCVAR_NEVER_AS_STRING");
    EXPECT_FLOAT_EQ(var.GetFloat(), 3.5f);
    EXPECT_EQ(var.GetInt(), 3);
    var.SetValue(4);
    EXPECT_EQ(var.GetInt(), 4);
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(ConVarTest, without_a_registry_only_the_own_callback_runs)
{
    // Undoes what SetUp installed, so setting a value has to work with a null registry pointer.
    g_pCVar = nullptr;
    ConVar var("qx_t_noreg", "0", 0, "", OwnCallback);
    var.SetValue("1");
    EXPECT_EQ(g_Calls, std::vector<std::string>{"own qx_t_noreg 0->1 (0)"});
}

TEST_F(ConVarTest, an_installed_callback_replaces_the_first)
{
    ConVar var("qx_t_install", "0", 0, "", OwnCallback);
    // GlobalB serves here as the variable's own callback and is not installed in the registry, so
    // its one log line proves that OwnCallback was replaced and not joined.
    var.InstallChangeCallback(GlobalB);
    EXPECT_EQ(var.GetChangeCallback(), GlobalB);
    var.SetValue("1");
    EXPECT_EQ(g_Calls, std::vector<std::string>{"globalB qx_t_install 0->1 (0)"});
}

TEST_F(ConVarTest, bounds_are_reported)
{
    // The maximum's flag is false, so the 0.0 after it is no bound: "1e9" passes unclamped and
    // keeps its text as typed.
    ConVar var("qx_t_bounds", "1", 0, "", true, -2.0f, false, 0.0f);
    float flMin = 0.0f, flMax = 0.0f;
    EXPECT_TRUE(var.GetMin(flMin));
    EXPECT_FLOAT_EQ(flMin, -2.0f);
    EXPECT_FALSE(var.GetMax(flMax));
    var.SetValue("1e9");
    EXPECT_STREQ(var.GetString(), "1e9");
}

} // namespace
