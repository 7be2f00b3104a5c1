// The client-setting judgements as functions of values, at their boundaries, and the rules
// file that overrides the built-in table.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "players/client_rules.h"
#include "players/default_rules.h"
#include "players/rule_enforcement.h"
#include "players/rule_judgements.h"
#include "players/rules_file.h"

namespace
{
// One fps_max value and whether it is refused.
struct FpsCase
{
    float flValue;
    bool bViolates;
};

class FpsMaxTest : public ::testing::TestWithParam<FpsCase>
{
};

TEST_P(FpsMaxTest, only_one_to_sixty_five_frames_are_refused)
{
    // The judgement takes the number alone, so no player or engine is needed to try its limits.
    EXPECT_EQ(FpsMaxViolates(GetParam().flValue), GetParam().bViolates) << GetParam().flValue;
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FpsMaxTest,
                         ::testing::Values(FpsCase{0.0f, false}, FpsCase{0.9f, false}, FpsCase{1.0f, true},
                                           FpsCase{65.0f, true}, FpsCase{65.9f, true}, FpsCase{66.0f, false},
                                           FpsCase{300.0f, false}, FpsCase{-5.0f, false}, FpsCase{NAN, false},
                                           FpsCase{1e30f, false}));

struct NetGraphCase
{
    float flValue;
    bool bWarMode;
    bool bViolates;
};

class NetGraphTest : public ::testing::TestWithParam<NetGraphCase>
{
};

TEST_P(NetGraphTest, above_one_only_in_war_mode)
{
    // War mode is passed in as an argument instead of being read from a server variable, which
    // lets the table set it freely.
    EXPECT_EQ(NetGraphViolates(GetParam().flValue, GetParam().bWarMode), GetParam().bViolates);
}

// The comparison is made on the fraction: 1.01 is already above 1 and would slip through if the
// value were first cut to a whole number.
INSTANTIATE_TEST_SUITE_P(Boundaries, NetGraphTest,
                         ::testing::Values(NetGraphCase{2.0f, false, false}, NetGraphCase{2.0f, true, true},
                                           NetGraphCase{1.0f, true, false}, NetGraphCase{1.0f, false, false},
                                           NetGraphCase{1.01f, true, true}, NetGraphCase{0.0f, true, false}));

// Expected results of three chained steps: the value becomes a level, the level a class, and the
// level together with the server's settings a verdict.
struct DxCase
{
    float flValue;
    int iForceDx;
    bool bWarMode;
    int iLevel;
    int iClass;
    bool bViolates;
};

class DirectXTest : public ::testing::TestWithParam<DxCase>
{
};

TEST_P(DirectXTest, level_class_and_forced_level)
{
    const DxCase &c = GetParam();
    // The later steps work on this level, not on the raw value, and a value that is no known level
    // arrives there as 0.
    int iLevel = DirectXLevelOf(c.flValue);
    EXPECT_EQ(iLevel, c.iLevel);
    EXPECT_EQ(DirectXClassOf(iLevel), c.iClass);
    EXPECT_EQ(DirectXViolates(iLevel, c.iForceDx, c.bWarMode), c.bViolates);
}

// In war mode, force 1 refuses the class 8 levels and force 2 the class 9 levels; 0 and 3 force
// nothing. 91 is no known level, gives level 0 and class 0, and is refused under either setting. A
// tiny excess such as 90.0009 still reads as 90, but 89.99 does not round up to it.
INSTANTIATE_TEST_SUITE_P(Boundaries, DirectXTest,
                         ::testing::Values(DxCase{81.0f, 1, true, 81, 8, true}, DxCase{80.0f, 1, true, 80, 8, true},
                                           DxCase{95.0f, 1, true, 95, 9, false}, DxCase{91.0f, 1, true, 0, 0, true},
                                           DxCase{80.0f, 2, true, 80, 8, false}, DxCase{81.0f, 2, true, 81, 8, false},
                                           DxCase{90.0f, 2, true, 90, 9, true}, DxCase{98.0f, 2, true, 98, 9, true},
                                           DxCase{91.0f, 2, true, 0, 0, true}, DxCase{90.0f, 2, false, 90, 9, false},
                                           DxCase{81.0f, 1, false, 81, 8, false}, DxCase{81.0f, 0, true, 81, 8, false},
                                           DxCase{81.0f, 3, true, 81, 8, false},
                                           DxCase{90.0009f, 1, true, 90, 9, false},
                                           DxCase{89.99f, 1, true, 0, 0, true}));

struct LitCase
{
    bool bLit;
    const char *pszText;
    bool bViolates;
};

class LitMapZeroTest : public ::testing::TestWithParam<LitCase>
{
};

TEST_P(LitMapZeroTest, zero_in_any_spelling_on_lit_maps)
{
    const LitCase &c = GetParam();
    // The judgement gets the text and its number side by side, as a client's answer would supply
    // them.
    EXPECT_EQ(LitMapZeroViolates(c.bLit, c.pszText, (float)atof(c.pszText)), c.bViolates) << c.pszText;
}

// Any value other than zero is refused on a lit map, even 0.001, so the number is not rounded
// first. On other maps the value does not matter.
INSTANTIATE_TEST_SUITE_P(Boundaries, LitMapZeroTest,
                         ::testing::Values(LitCase{true, "0", false}, LitCase{true, "0.0", false},
                                           LitCase{true, "1", true}, LitCase{true, "0.001", true},
                                           LitCase{false, "1", false}, LitCase{false, "2", false}));

// flLerp is the value just reported and flLast the one before it; the two flags and the server's
// ratio decide which of the tests on them apply.
struct LerpCase
{
    float flLerp;
    float flLast;
    bool bChecksActive;
    bool bAlive;
    float flMinRatio;
    QXLerpVerdict eVerdict;
};

class LerpTest : public ::testing::TestWithParam<LerpCase>
{
};

TEST_P(LerpTest, verdict)
{
    const LerpCase &c = GetParam();
    EXPECT_EQ(JudgeLerp(c.flLerp, c.flLast, c.bChecksActive, c.bAlive, c.flMinRatio), c.eVerdict);
}

// Each case trips at most one test. The ceiling case uses 0.2 as the last value so that 0.1015 is
// a fall and cannot be reported as rising, and the floor cases start from 0.1 for the same reason.
// 0.005 is too low at ratio 1 but accepted at 0.5.
INSTANTIATE_TEST_SUITE_P(Boundaries, LerpTest,
                         ::testing::Values(
                             // Rising while alive and checked; dead, spectating or not yet checked is accepted.
                             LerpCase{0.1f, 0.05f, true, true, 1.0f, QX_LERP_RISING},
                             LerpCase{0.1f, 0.05f, true, false, 1.0f, QX_LERP_ACCEPTED},
                             LerpCase{0.1f, 0.05f, false, true, 1.0f, QX_LERP_ACCEPTED},
                             LerpCase{0.05f, 0.1f, true, true, 1.0f, QX_LERP_ACCEPTED},
                             // The ceiling: 0.1 is fine, 0.1015 is not.
                             LerpCase{0.1f, 0.1f, true, true, 1.0f, QX_LERP_ACCEPTED},
                             LerpCase{0.1015f, 0.2f, true, true, 1.0f, QX_LERP_TOO_HIGH},
                             // The floor depends on the server's minimum interpolation ratio.
                             LerpCase{0.005f, 0.1f, true, true, 1.0f, QX_LERP_TOO_LOW},
                             LerpCase{0.005f, 0.1f, true, true, 0.5f, QX_LERP_ACCEPTED},
                             LerpCase{0.01f, 0.1f, true, true, 1.0f, QX_LERP_ACCEPTED}));

struct ParseCase
{
    const char *pszText;
    bool bDisagree;
};

class IllegalCharacterTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(IllegalCharacterTest, parsers_agree_on_plain_numbers)
{
    // True means that two readings of the same text give different numbers.
    EXPECT_EQ(ParsersDisagree(GetParam().pszText), GetParam().bDisagree) << GetParam().pszText;
}

// Exponent notation is what sets the parsers apart here: 1e5 and 2.5e4 are reported, while a
// fraction, a minus sign, 0x10 and a trailing control byte are not.
INSTANTIATE_TEST_SUITE_P(Boundaries, IllegalCharacterTest,
                         ::testing::Values(ParseCase{"25000", false}, ParseCase{"0.1", false}, ParseCase{"66", false},
                                           ParseCase{"-1", false}, ParseCase{"1e5", true}, ParseCase{"0x10", false},
                                           ParseCase{"25000\x01", false}, ParseCase{"2.5e4", true}));

// ---- the evaluation of a plain rule ----

struct ViolationCase
{
    const char *pszRule; // "exact:1", "text:1", "max:3", "min:1", "range:1:2"
    const char *pszText;
    QXRuleViolation eCode;
};

// Builds a rule from the short form used in the table, so each case fits on one line. A spec
// without one of the known prefixes is taken as a range, which must then have both numbers.
void MakeRule(QXCvarRule &rule, const std::string &spec)
{
    if (spec.rfind("exact:", 0) == 0 || spec.rfind("text:", 0) == 0)
    {
        // Both prefixes set an expected text; only exact: also demands that the number match.
        rule.m_bExact = spec[0] == 'e';
        rule.SetExpected(spec.substr(spec.find(':') + 1).c_str());
    }
    else if (spec.rfind("max:", 0) == 0)
    {
        rule.m_bHasMax = true;
        rule.m_flMax = (float)atof(spec.c_str() + 4);
    }
    else if (spec.rfind("min:", 0) == 0)
    {
        rule.m_bHasMin = true;
        rule.m_flMin = (float)atof(spec.c_str() + 4);
    }
    else
    {
        // Both flags are set before the numbers are read, so a malformed range would still be
        // treated as bounded.
        rule.m_bHasMin = rule.m_bHasMax = true;
        sscanf(spec.c_str(), "range:%f:%f", &rule.m_flMin, &rule.m_flMax);
    }
}

class ViolationTest : public ::testing::TestWithParam<ViolationCase>
{
};

TEST_P(ViolationTest, code)
{
    QXCvarRule rule;
    MakeRule(rule, GetParam().pszRule);
    const char *pszText = GetParam().pszText;
    // The code names the test that failed, which lets a range report whether the value was above
    // or below it.
    EXPECT_EQ(RuleViolation(rule, pszText, (float)atof(pszText)), GetParam().eCode);
}

// An exact rule compares numbers, so 210.0 meets 210 and an expected text of 0.0f is met by 0,
// while nan equals nothing and fails. A bound that was not set is not tested: with only a maximum
// of 3, -100 passes.
INSTANTIATE_TEST_SUITE_P(
    Table, ViolationTest,
    ::testing::Values(ViolationCase{"exact:210", "210", QX_RULE_OK}, ViolationCase{"exact:210", "210.0", QX_RULE_OK},
                      ViolationCase{"exact:210", "211", QX_RULE_NOT_EXPECTED},
                      ViolationCase{"exact:0", "nan", QX_RULE_NOT_EXPECTED},
                      ViolationCase{"exact:0.0f", "0", QX_RULE_OK},
                      // Without exact, a text identical to the table's passes even if its number differs.
                      ViolationCase{"text:abc", "abc", QX_RULE_OK}, ViolationCase{"text:1", "2", QX_RULE_NOT_EXPECTED},
                      ViolationCase{"max:3", "3", QX_RULE_OK}, ViolationCase{"max:3", "4", QX_RULE_ABOVE},
                      ViolationCase{"max:3", "-100", QX_RULE_OK}, ViolationCase{"min:1", "0.5", QX_RULE_BELOW},
                      ViolationCase{"range:1:2", "2.5", QX_RULE_ABOVE},
                      ViolationCase{"range:1:2", "0", QX_RULE_BELOW}));

// ---- the built-in table and the rules file ----

TEST(RuleTable, kinds_counts_and_order)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    // Nine configuration rules at 0 to 8 and 41 cheat rules after them. The test stops here on a
    // wrong count, because the fixed indexes below rely on it.
    ASSERT_EQ(list.Count(), 50);

    // Configuration rules first, in their fixed order.
    const QXCvarRule *r = list.Get(0);
    EXPECT_TRUE(r->m_bExact && !r->m_bRequired && !r->m_bCheat);
    EXPECT_STREQ(r->m_pszExpected, "1");
    // Rules 1 to 4 are judged by a function instead of a stored value, so each needs both the flag
    // and the pointer.
    for (int i = 1; i <= 4; i++)
        EXPECT_TRUE(list.Get(i)->m_bHasCheck && list.Get(i)->m_pfnCheck) << i;
    EXPECT_EQ(list.Get(1)->m_pfnCheck, &CheckFpsMax);
    EXPECT_EQ(list.Get(2)->m_pfnCheck, &CheckNetGraph);
    EXPECT_EQ(list.Get(3)->m_pfnCheck, &CheckDirectXLevel);
    EXPECT_FALSE(list.Get(3)->m_bRequired);
    EXPECT_EQ(list.Get(4)->m_pfnCheck, &CheckLitMapZero);
    EXPECT_STREQ(list.Get(5)->m_pszExpected, "0");
    // Only an upper bound is set here, so the flag for the lower one has to stay off or a minimum
    // would be enforced as well.
    EXPECT_TRUE(list.Get(6)->m_bHasMax && !list.Get(6)->m_bHasMin && list.Get(6)->m_flMax == 3.0f);
    EXPECT_STREQ(list.Get(7)->m_pszExpected, "225");
    EXPECT_STREQ(list.Get(8)->m_pszExpected, "210");

    // The cheat rules are tallied by expected value, which notices a changed value without
    // repeating every name. The three sums add up to the 41 rules in the loop.
    int iZero = 0, iOne = 0, iOther = 0;
    for (int i = 9; i < 50; i++)
    {
        const QXCvarRule *c = list.Get(i);
        EXPECT_TRUE(c->m_bCheat && c->m_bExact && c->m_bRequired && !c->m_bHasCheck) << c->m_szName;
        if (strcmp(c->m_pszExpected, "0") == 0)
            iZero++;
        else if (strcmp(c->m_pszExpected, "1") == 0)
            iOne++;
        else
            iOther++;
    }
    EXPECT_EQ(iZero, 24);
    EXPECT_EQ(iOne, 14);
    EXPECT_EQ(iOther, 3);

    // A name twice would ask one variable twice and leave the other rule dead.
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(list.Find(list.Get(i)->m_szName), i) << list.Get(i)->m_szName;
}

TEST(RulesFile, overrides_in_place_and_appends)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    char szError[256] = "";
    // Two entries name built-in rules, one of them in capitals, and cl_showfps is new, so 50 rules
    // become 51.
    const char *pszText =
        "\"rules\"\n"
        "{\n"
        "  \"CL_YAWSPEED\" { \"kind\" \"bounded\" \"min\" \"100\" \"max\" \"300\" }\n"
        "  \"cl_showfps\"  { \"kind\" \"cheat\" \"expected\" \"0\" }\n"
        "  \"mat_fullbright\" { \"kind\" \"routine\" \"routine\" \"litmap_zero\" \"required\" \"0\" }\n"
        "}\n";
    ASSERT_TRUE(ApplyRulesText(list, pszText, szError, sizeof(szError))) << szError;
    ASSERT_EQ(list.Count(), 51);
    // The match ignores case, and the rule keeps its index while taking over the file's spelling.
    // Nothing of the old exact 210 may remain beside the new bounds, and required is on because
    // the entry does not mention it.
    const QXCvarRule *pYaw = list.Get(8);
    EXPECT_STREQ(pYaw->m_szName, "CL_YAWSPEED");
    EXPECT_TRUE(pYaw->m_bHasMin && pYaw->m_bHasMax && !pYaw->m_bExact && !pYaw->m_bCheat && pYaw->m_bRequired);
    EXPECT_EQ(pYaw->m_flMin, 100.0f);
    EXPECT_EQ(pYaw->m_flMax, 300.0f);
    // The entry switches only required off; the routine named in the file leads to the same
    // function as the built-in rule.
    EXPECT_FALSE(list.Get(4)->m_bRequired);
    EXPECT_EQ(list.Get(4)->m_pfnCheck, &CheckLitMapZero);
    const QXCvarRule *pNew = list.Get(50);
    EXPECT_STREQ(pNew->m_szName, "cl_showfps");
    // The kind alone brings these flags; the entry gives nothing but an expected value.
    EXPECT_TRUE(pNew->m_bCheat && pNew->m_bRequired && pNew->m_bExact);
}

TEST(RulesFile, byte_order_mark_is_accepted)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    char szError[256] = "";
    // The text starts with the UTF-8 mark and uses CRLF line ends, as some Windows editors save
    // it; neither may end up in the first key or in a name.
    const char *pszText =
        "\xEF\xBB\xBF\"rules\"\r\n{\r\n  \"cl_showfps\" { \"kind\" \"cheat\" \"expected\" \"0\" }\r\n}\r\n";
    ASSERT_TRUE(ApplyRulesText(list, pszText, szError, sizeof(szError))) << szError;
    ASSERT_EQ(list.Count(), 51);
    EXPECT_STREQ(list.Get(50)->m_szName, "cl_showfps");
}

struct BadFileCase
{
    const char *pszWhat;
    const char *pszBody;
    // A part of the expected message, enough to tell which test refused the file.
    const char *pszError;
};

class BadRulesFileTest : public ::testing::TestWithParam<BadFileCase>
{
};

TEST_P(BadRulesFileTest, rejected_whole_and_table_kept)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    // Copied into a string, because the rule's own text could change or go away if the file were
    // applied after all.
    const std::string before = list.Get(8)->m_pszExpected;
    // A good entry ahead of the bad one must not be applied either.
    std::string text = std::string("\"rules\" { \"cl_yawspeed\" { \"kind\" \"value\" \"expected\" \"5\" } ") +
                       GetParam().pszBody + " }";
    char szError[256] = "";
    EXPECT_FALSE(ApplyRulesText(list, text.c_str(), szError, sizeof(szError)));
    EXPECT_NE(std::string(szError).find(GetParam().pszError), std::string::npos) << szError;
    EXPECT_EQ(list.Count(), 50);
    EXPECT_EQ(before, list.Get(8)->m_pszExpected);
}

// Each body stands after a valid entry. In the unbalanced case the closing brace added by the test
// ends the inner block, so it is the outer one that stays open. In the twice case, a and A are the
// same name because case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRulesFileTest,
    ::testing::Values(
        BadFileCase{"unknown kind", "\"a\" { \"kind\" \"strict\" }", "kind must be"},
        BadFileCase{"no expected", "\"a\" { \"kind\" \"cheat\" }", "numeric \"expected\""},
        BadFileCase{"text as number", "\"a\" { \"kind\" \"value\" \"expected\" \"1x\" }", "numeric \"expected\""},
        BadFileCase{"bounded without bounds", "\"a\" { \"kind\" \"bounded\" }", "bounded rule"},
        BadFileCase{"min above max", "\"a\" { \"kind\" \"bounded\" \"min\" \"3\" \"max\" \"1\" }", "min is above max"},
        BadFileCase{"unknown routine", "\"a\" { \"kind\" \"routine\" \"routine\" \"rm -rf\" }", "routine rule"},
        BadFileCase{"name with a format", "\"a%s\" { \"kind\" \"cheat\" \"expected\" \"0\" }", "not a client variable"},
        BadFileCase{"unknown key", "\"a\" { \"kind\" \"cheat\" \"expected\" \"0\" \"cheat\" \"1\" }", "unknown key"},
        BadFileCase{"required not a flag", "\"a\" { \"kind\" \"value\" \"expected\" \"0\" \"required\" \"yes\" }",
                    "required must be"},
        BadFileCase{"twice",
                    "\"a\" { \"kind\" \"cheat\" \"expected\" \"0\" } \"A\" { \"kind\" \"cheat\" \"expected\" \"1\" }",
                    "appears twice"},
        BadFileCase{"not a block", "\"a\" \"1\"", "not a block"},
        BadFileCase{"unbalanced", "\"a\" {", "not a key-values text"}));

TEST(RulesFile, missing_file_changes_nothing)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    // Starts as true so that the false expected below must have been written by the call.
    bool bFound = true;
    char szError[64] = "";
    // A missing file is no error: the call succeeds, reports through bFound that nothing was read,
    // and the built-in table stays in force.
    EXPECT_TRUE(ApplyRulesFile(list, "/nonexistent/qx_rules.txt", &bFound, szError, sizeof(szError)));
    EXPECT_FALSE(bFound);
    EXPECT_EQ(list.Count(), 50);
}
} // namespace
