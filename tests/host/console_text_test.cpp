// The console's text rules: how a line becomes commands, how scenario texts are unescaped,
// and how expectation counts and file patterns match.
#include <gtest/gtest.h>

#include "console_text.h"

using simtext::SplitCommands;
using V = std::vector<std::string>;

struct SplitCase
{
    const char *text;
    V commands;
};

class SplitCommandsTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCommandsTest, cuts_like_the_engine_buffer)
{
    EXPECT_EQ(SplitCommands(GetParam().text), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandsTest,
    ::testing::Values(SplitCase{"echo a; echo b", {"echo a", "echo b"}}, SplitCase{"echo \"a;b\"", {"echo \"a;b\""}},
                      SplitCase{"echo a // echo b", {"echo a"}}, SplitCase{"echo \"a // b\"", {"echo \"a // b\""}},
                      SplitCase{"kickid 2 \"x\nquit\"", {"kickid 2 \"x", "quit\""}}, SplitCase{"a\r\nb", {"a", "b"}},
                      SplitCase{" ;; ; ", {}},
                      SplitCase{"say \"unterminated; still quoted", {"say \"unterminated; still quoted"}},
                      SplitCase{"http://x", {"http:"}}));

TEST(Unescape, control_bytes_and_quotes_become_their_bytes)
{
    EXPECT_EQ(simtext::Unescape("\\x03Qorvex:\\x04 hi\\n"), std::string("\x03Qorvex:\x04 hi\n"));
    EXPECT_EQ(simtext::Unescape("say \\\"x\\\" \\\\ \\t"), std::string("say \"x\" \\ \t"));
    // Incomplete escapes stay as written rather than eating the following text.
    EXPECT_EQ(simtext::Unescape("\\x4"), std::string("\\x4"));
    EXPECT_EQ(simtext::Unescape("a\\qb"), std::string("a\\qb"));
}

TEST(Words, quoted_text_is_one_word_and_keeps_escaped_quotes)
{
    EXPECT_EQ(simtext::Words("sim_expect chat Bob \"a \\\"b\\\" c\""),
              (V{"sim_expect", "chat", "Bob", "a \\\"b\\\" c"}));
    EXPECT_EQ(simtext::Words("  x\t\"\"  y "), (V{"x", "", "y"}));
}

TEST(CountOccurrences, counts_non_overlapping_matches)
{
    EXPECT_EQ(simtext::CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(simtext::CountOccurrences("kickid 2\nkickid 3\n", "kickid"), 2);
    EXPECT_EQ(simtext::CountOccurrences("abc", ""), 0);
}

TEST(GlobMatch, matches_whole_dated_log_names)
{
    EXPECT_TRUE(simtext::GlobMatch("qx090305_0704*.log", "qx090305_0704.log"));
    EXPECT_TRUE(simtext::GlobMatch("qx090305_0704*.log", "qx090305_0704_2.log"));
    EXPECT_FALSE(simtext::GlobMatch("qx0*.log", "qx_bans090305_0704.log"));
    EXPECT_FALSE(simtext::GlobMatch("*.log", ".hidden.log"));
}

// A demo record is one line that the scenario escapes read back as the bytes received; a
// literal backslash before an "n" must not come back as a line break.
TEST(EscapeLine, one_line_that_unescapes_to_the_same_bytes)
{
    const std::string texts[] = {"\x03Qorvex:\x04 hi\n", "Bob - 0:1:5\n \nnext\n", "path\\name\\n", "tab\there\x7f"};
    for (const std::string &text : texts)
    {
        std::string line = simtext::EscapeLine(text);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(simtext::Unescape(line), text) << line;
    }
    EXPECT_EQ(simtext::EscapeLine("a\\n\n"), "a\\\\n\\n");
}
