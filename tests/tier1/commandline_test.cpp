// The process command line: which token is a parameter's value, and editing the line.
#include <gtest/gtest.h>
#include <string>
#include <tier0/icommandline.h>

#include "spew_capture.h"

namespace
{

// Counting from the program name at 0, the switches stand at 1, 3, 5, 6, 8, 10, 12 and 14. The
// quoted server name is one token with both its blanks. The cases below depend on these positions,
// so a token added in the middle shifts their indexes.
const char *const s_Line = "./srcds_linux -game cstrike +sv_pure 2 -insecure -tickrate 66 +map de_dust2 -port -1 "
                           "+hostname \"My  Server\" -maxplayers";

// An index of 0 means not found. The program name sits at 0 and therefore cannot be told from a
// missing parameter.
struct ParmCase
{
    const char *pszParm;
    int nIndex;           // FindParm
    const char *pszValue; // ParmValue with a NULL default
};

void PrintTo(const ParmCase &c, std::ostream *os)
{
    *os << c.pszParm;
}

class CommandLineParm : public ::testing::TestWithParam<ParmCase>
{
protected:
    // CommandLine() is one object for the whole process, so each test sets its own line before
    // reading.
    void SetUp() override { CommandLine()->CreateCmdLine(s_Line); }
};

TEST_P(CommandLineParm, value_is_the_next_token_unless_it_is_a_switch)
{
    const ParmCase &c = GetParam();
    EXPECT_EQ(CommandLine()->FindParm(c.pszParm), c.nIndex);
    const char *pszValue = CommandLine()->ParmValue(c.pszParm, (const char *)nullptr);
    if (c.pszValue)
        EXPECT_STREQ(pszValue, c.pszValue);
    else
        EXPECT_EQ(pszValue, nullptr);

    // CheckParm answers two questions: the return value says whether the parameter is present, the
    // out pointer whether it has a value. "-insecure" gives a non-null return and a null value.
    const char *pszChecked = nullptr;
    const char *pszFound = CommandLine()->CheckParm(c.pszParm, &pszChecked);
    EXPECT_EQ(pszFound != nullptr, c.nIndex != 0);
    EXPECT_EQ(pszChecked == nullptr, c.pszValue == nullptr);
}

// "-insecure" has no value because "-tickrate" follows it, and "-maxplayers" because the line
// ends. "+SV_PURE" shows that case is ignored, and "cstrike" that a plain word can be looked up
// too.
INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineParm,
                         ::testing::Values(ParmCase{"-game", 1, "cstrike"}, ParmCase{"+SV_PURE", 3, "2"},
                                           ParmCase{"-insecure", 5, nullptr}, ParmCase{"-tickrate", 6, "66"},
                                           ParmCase{"-port", 10, nullptr}, ParmCase{"+hostname", 12, "My  Server"},
                                           ParmCase{"-maxplayers", 14, nullptr}, ParmCase{"-sv_pure", 0, nullptr},
                                           ParmCase{"./srcds_linux", 0, nullptr}, ParmCase{"cstrike", 2, nullptr}));

TEST(CommandLine, numeric_values_fall_back_to_the_default)
{
    CommandLine()->CreateCmdLine(s_Line);
    EXPECT_EQ(CommandLine()->ParmValue("-tickrate", 33), 66);
    EXPECT_EQ(CommandLine()->ParmValue("+sv_pure", 1), 2);
    EXPECT_EQ(CommandLine()->ParmValue("-sv_pure", 1), 1);
    // The token after "-port" is "-1". Its leading minus makes it count as a switch, so a negative
    // number cannot be a value and the default comes back.
    EXPECT_EQ(CommandLine()->ParmValue("-port", 27015), 27015);
    EXPECT_EQ(CommandLine()->ParmValue("-insecure", 5), 5);
    EXPECT_FLOAT_EQ(CommandLine()->ParmValue("-tickrate", 1.5f), 66.0f);
    EXPECT_FLOAT_EQ(CommandLine()->ParmValue("-maxplayers", 1.5f), 1.5f);
    EXPECT_STREQ(CommandLine()->ParmValue("-missing", "dflt"), "dflt");
}

TEST(CommandLine, the_line_is_rebuilt_from_its_tokens)
{
    CommandLine()->CreateCmdLine("  srcds   -game\tcstrike +hostname \"a b\"  ");
    // Runs of blanks and tabs shrink to one space, and the quotes return only around the token
    // that holds a blank.
    EXPECT_STREQ(CommandLine()->GetCmdLine(), "srcds -game cstrike +hostname \"a b\"");
    EXPECT_EQ(CommandLine()->ParmCount(), 5);
    EXPECT_STREQ(CommandLine()->GetParm(4), "a b");
    EXPECT_STREQ(CommandLine()->GetParm(5), "");
    EXPECT_STREQ(CommandLine()->GetParm(-1), "");
}

TEST(CommandLine, arguments_are_taken_as_given)
{
    char a0[] = "srcds", a1[] = "+hostname", a2[] = "two words", a3[] = "-insecure";
    char *argv[] = {a0, a1, a2, a3};
    CommandLine()->CreateCmdLine(4, argv);
    // The argument was never quoted, yet it stays one token, since an argv list is not split
    // again. Quotes appear only in the rebuilt line.
    EXPECT_STREQ(CommandLine()->ParmValue("+hostname"), "two words");
    EXPECT_STREQ(CommandLine()->GetCmdLine(), "srcds +hostname \"two words\" -insecure");
}

TEST(CommandLine, remove_takes_the_parameter_with_its_values_and_append_replaces_it)
{
    CommandLine()->CreateCmdLine("srcds -game cstrike extra -insecure +map de_dust -game again");
    // Removal takes every token up to the next switch, so "extra" goes along with "cstrike", and
    // it covers both occurrences of "-game".
    CommandLine()->RemoveParm("-GAME");
    EXPECT_STREQ(CommandLine()->GetCmdLine(), "srcds -insecure +map de_dust");

    CommandLine()->AppendParm("+map", "cs_office");
    EXPECT_STREQ(CommandLine()->GetCmdLine(), "srcds -insecure +map cs_office");
    CommandLine()->AppendParm("-tickrate", "100");
    EXPECT_EQ(CommandLine()->ParmValue("-tickrate", 0), 100);
    // The order is now srcds, -insecure, +map, cs_office, -tickrate, 100, so "+map" is at 2 with
    // its old value gone.
    EXPECT_EQ(CommandLine()->FindParm("+map"), 2);
}

TEST(CommandLine, parameters_can_be_read_and_replaced_by_index)
{
    CommandLine()->CreateCmdLine("srcds -game cstrike -insecure +map de_dust");
    EXPECT_STREQ(CommandLine()->ParmValueByIndex(1), "cstrike");
    EXPECT_STREQ(CommandLine()->ParmValueByIndex(3, "none"), "none"); // "+map" follows a switch
    EXPECT_STREQ(CommandLine()->ParmValueByIndex(5, "none"), "none"); // past the end

    CommandLine()->SetParm(4, "+changelevel");
    // The program name at 0 and an index past the six tokens are both left alone.
    CommandLine()->SetParm(0, "ignored");
    CommandLine()->SetParm(9, "ignored");
    EXPECT_STREQ(CommandLine()->GetCmdLine(), "srcds -game cstrike -insecure +changelevel de_dust");
}

TEST(CommandLine, an_overlong_line_is_cut_at_a_token)
{
    CSpewCapture spew;
    std::string line = "srcds";
    // Builds about 6,700 characters; the test needs this to exceed MAX_COMMAND_LINE_LENGTH.
    for (int i = 0; i < 200; ++i)
        line += " -a_rather_long_parameter_name_" + std::to_string(i);
    CommandLine()->CreateCmdLine(line.c_str());
    std::string rebuilt = CommandLine()->GetCmdLine();
    EXPECT_LT(rebuilt.size(), (size_t)MAX_COMMAND_LINE_LENGTH);
    // What was kept must be an exact prefix of the input, so nothing is reordered or dropped from
    // the middle.
    EXPECT_EQ(line.compare(0, rebuilt.size(), rebuilt), 0);
    EXPECT_EQ(CommandLine()->FindParm("-a_rather_long_parameter_name_1"), 2);
    ASSERT_FALSE(spew.Messages().empty());
    EXPECT_EQ(spew.Messages()[0].first, SPEW_WARNING);
    // Empties the shared command line, so that the long one does not stay behind for later tests.
    CommandLine()->CreateCmdLine("");
}

} // namespace
