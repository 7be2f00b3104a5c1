// The per-rule action of the rules file: how it is read, what an unknown one leaves in force,
// and what a broken rule leads to for each action and kind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/client_rules.h"
#include "players/default_rules.h"
#include "players/rules_file.h"

namespace
{
void CollectNote(const char *pszNote, void *pContext)
{
    static_cast<std::vector<std::string> *>(pContext)->push_back(pszNote);
}

struct ActionFileCase
{
    const char *pszWhat;
    const char *pszEntry; // one entry for r_drawothermodels, a built-in cheat rule
    QXRuleAction eAction;
    const char *pszNote; // "" when the file reads without a note
};

class RuleActionFileTest : public ::testing::TestWithParam<ActionFileCase>
{
};

TEST_P(RuleActionFileTest, action_read_or_default_kept_with_a_note)
{
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    std::string text = std::string("\"rules\" { \"r_drawothermodels\" { \"kind\" \"cheat\" \"expected\" \"1\" ") +
                       GetParam().pszEntry + " } }";
    std::vector<std::string> notes;
    char szError[256] = "";
    ASSERT_TRUE(ApplyRulesText(list, text.c_str(), szError, sizeof(szError), CollectNote, &notes)) << szError;

    int i = list.Find("r_drawothermodels");
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.Get(i)->m_eAction, GetParam().eAction);
    // The rest of the table keeps the kind's own outcome.
    EXPECT_EQ(list.Get(list.Find("host_timescale"))->m_eAction, QX_ACTION_DEFAULT);
    if (GetParam().pszNote[0] == '\0')
        EXPECT_TRUE(notes.empty()) << notes[0];
    else
    {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], GetParam().pszNote);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleActionFileTest,
    ::testing::Values(ActionFileCase{"absent", "", QX_ACTION_DEFAULT, ""},
                      ActionFileCase{"off", "\"action\" \"off\"", QX_ACTION_OFF, ""},
                      ActionFileCase{"log", "\"action\" \"log\"", QX_ACTION_LOG, ""},
                      ActionFileCase{"kick", "\"action\" \"kick\"", QX_ACTION_KICK, ""},
                      ActionFileCase{"ban in capitals", "\"action\" \"BAN\"", QX_ACTION_BAN, ""},
                      ActionFileCase{"unknown", "\"action\" \"explode\"", QX_ACTION_DEFAULT,
                                     "[Qorvex] qx_rules.txt: \"r_drawothermodels\" has unknown action \"explode\" "
                                     "(off, log, kick or ban), its default action stays\n"},
                      ActionFileCase{"empty", "\"action\" \"\"", QX_ACTION_DEFAULT,
                                     "[Qorvex] qx_rules.txt: \"r_drawothermodels\" has unknown action \"\" "
                                     "(off, log, kick or ban), its default action stays\n"}),
    [](const ::testing::TestParamInfo<ActionFileCase> &info)
    {
        std::string name = info.param.pszWhat;
        for (char &c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

TEST(RuleActionFile, rejected_file_reports_no_action_note)
{
    // The whole file is ignored, so a note about one of its actions would only mislead.
    QXCvarRuleList list;
    ASSERT_TRUE(BuildDefaultRules(list));
    const char *pszText = "\"rules\" { \"a\" { \"kind\" \"cheat\" \"expected\" \"0\" \"action\" \"nuke\" }"
                          " \"b\" { \"kind\" \"strict\" } }";
    std::vector<std::string> notes;
    char szError[256] = "";
    EXPECT_FALSE(ApplyRulesText(list, pszText, szError, sizeof(szError), CollectNote, &notes));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(list.Find("a"), -1);
}

struct OutcomeCase
{
    QXRuleAction eRule;
    bool bCheat;
    bool bBanCheaters;
    QXRuleAction eOutcome;
};

class RuleOutcomeTest : public ::testing::TestWithParam<OutcomeCase>
{
};

TEST_P(RuleOutcomeTest, own_action_else_by_kind)
{
    const OutcomeCase &c = GetParam();
    EXPECT_EQ(EffectiveRuleAction(c.eRule, c.bCheat, c.bBanCheaters), c.eOutcome)
        << RuleActionName(c.eRule) << " cheat=" << c.bCheat << " bancheaters=" << c.bBanCheaters;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleOutcomeTest,
    ::testing::Values(
        // Without an action: cheats follow qx_bancheaters, configuration rules always kick.
        OutcomeCase{QX_ACTION_DEFAULT, true, true, QX_ACTION_BAN},
        OutcomeCase{QX_ACTION_DEFAULT, true, false, QX_ACTION_KICK},
        OutcomeCase{QX_ACTION_DEFAULT, false, true, QX_ACTION_KICK},
        // An action of the rule wins over qx_bancheaters either way.
        OutcomeCase{QX_ACTION_KICK, true, true, QX_ACTION_KICK}, OutcomeCase{QX_ACTION_BAN, true, false, QX_ACTION_BAN},
        OutcomeCase{QX_ACTION_BAN, false, false, QX_ACTION_BAN}, OutcomeCase{QX_ACTION_LOG, true, true, QX_ACTION_LOG},
        OutcomeCase{QX_ACTION_LOG, false, false, QX_ACTION_LOG}, OutcomeCase{QX_ACTION_OFF, true, true, QX_ACTION_OFF}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info)
    {
        return std::string(RuleActionName(info.param.eRule)) + (info.param.bCheat ? "_cheat" : "_config") +
               (info.param.bBanCheaters ? "_bancheaters" : "_kickcheaters");
    });
} // namespace
