// How a console line is split into arguments, and the limits of the split.
#include <gtest/gtest.h>
#include <string>
#include <tier1/convar.h>
#include <vector>

#include "spew_capture.h"

namespace
{

// Copies the arguments into strings, so that two lists compare by content and not by pointer.
std::vector<std::string> Args(const CCommand &command)
{
    std::vector<std::string> args;
    for (int i = 0; i < command.ArgC(); ++i)
        args.push_back(command[i]);
    return args;
}

// One line and its expected split. pszArgS is the raw text after the first argument, with quotes
// and trailing blanks kept, so it can differ from the arguments joined together.
struct TokenizeCase
{
    const char *pszName;
    const char *pszLine;
    std::vector<std::string> args;
    const char *pszArgS;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const TokenizeCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class Tokenize : public ::testing::TestWithParam<TokenizeCase>
{
};

TEST_P(Tokenize, splits_like_the_engine_console)
{
    const TokenizeCase &c = GetParam();
    CCommand command;
    ASSERT_TRUE(command.Tokenize(c.pszLine));
    EXPECT_EQ(Args(command), c.args);
    EXPECT_STREQ(command.ArgS(), c.pszArgS);
    // A line of nothing but blanks is accepted, yet its command string is expected to be empty and
    // not the blanks.
    EXPECT_STREQ(command.GetCommandString(), c.args.empty() ? "" : c.pszLine);
}

// A break character is an argument of its own and also ends the word before it: "1:30" gives "1",
// ":" and "30", while ArgS still reads "1:30". A quote ends a word too, without needing a blank,
// so ab"cd ef"gh makes three arguments and ArgS starts at the quote.
INSTANTIATE_TEST_SUITE_P(
    CCommand, Tokenize,
    ::testing::Values(
        TokenizeCase{"words", "say hello world", {"say", "hello", "world"}, "hello world"},
        TokenizeCase{"blanks_around", "  say   hello  ", {"say", "hello"}, "hello  "},
        TokenizeCase{"tabs_and_newline", "\tcmd\targ\n", {"cmd", "arg"}, "arg\n"},
        TokenizeCase{"quoted_argument", "say \"hello world\"", {"say", "hello world"}, "\"hello world\""},
        TokenizeCase{"quoted_command", "\"my cmd\" x", {"my cmd", "x"}, "x"},
        TokenizeCase{"empty_quotes", "say \"\" x", {"say", "", "x"}, "\"\" x"},
        TokenizeCase{"unterminated_quote", "say \"open text", {"say", "open text"}, "\"open text"},
        TokenizeCase{"quote_ends_a_word", "ab\"cd ef\"gh", {"ab", "cd ef", "gh"}, "\"cd ef\"gh"},
        TokenizeCase{"backslash_is_not_an_escape", "echo a\\\"b c", {"echo", "a\\", "b c"}, "a\\\"b c"},
        TokenizeCase{"colon_breaks", "mp_timelimit 1:30", {"mp_timelimit", "1", ":", "30"}, "1:30"},
        TokenizeCase{
            "every_break_character", "x{a}(b)'c'", {"x", "{", "a", "}", "(", "b", ")", "'", "c", "'"}, "{a}(b)'c'"},
        TokenizeCase{"break_character_first", ":cmd", {":", "cmd"}, "cmd"},
        TokenizeCase{"breaks_kept_inside_quotes", "say \"a:b (c)\"", {"say", "a:b (c)"}, "\"a:b (c)\""},
        TokenizeCase{"high_bytes_stay_in_words", "say h\xc3\xa9llo", {"say", "h\xc3\xa9llo"}, "h\xc3\xa9llo"},
        TokenizeCase{"single_word", "status", {"status"}, ""}, TokenizeCase{"empty", "", {}, ""},
        TokenizeCase{"only_blanks", " \t \n", {}, ""}));

TEST(CCommand, text_of_the_longest_allowed_length_is_accepted_and_one_more_is_refused)
{
    CSpewCapture spew;
    // The 4 is the length of "say ", so the whole line has COMMAND_MAX_LENGTH - 2 characters: 510
    // with a limit of 512.
    std::string longest = "say " + std::string(COMMAND_MAX_LENGTH - 2 - 4, 'x');
    CCommand command;
    ASSERT_TRUE(command.Tokenize(longest.c_str()));
    EXPECT_EQ(command.ArgC(), 2);
    EXPECT_EQ(std::string(command[1]).size(), longest.size() - 4);

    std::string tooLong = longest + "y";
    // The same object still holds the accepted line here, so the checks below also prove that a
    // refused line clears the earlier arguments and text.
    EXPECT_FALSE(command.Tokenize(tooLong.c_str()));
    EXPECT_EQ(command.ArgC(), 0);
    EXPECT_STREQ(command.ArgS(), "");
    EXPECT_STREQ(command.GetCommandString(), "");
    EXPECT_FALSE(command.Tokenize(nullptr));
}

TEST(CCommand, arguments_beyond_the_limit_are_dropped)
{
    CSpewCapture spew;
    std::string line;
    // With a limit of 64 this writes a0 to a69, about 270 characters, so the argument count is
    // reached well before the length limit. Tokenize still succeeds and a63 is the last one kept.
    for (int i = 0; i < COMMAND_MAX_ARGC + 6; ++i)
        line += "a" + std::to_string(i) + " ";
    CCommand command;
    ASSERT_TRUE(command.Tokenize(line.c_str()));
    EXPECT_EQ(command.ArgC(), COMMAND_MAX_ARGC);
    EXPECT_STREQ(command[COMMAND_MAX_ARGC - 1], ("a" + std::to_string(COMMAND_MAX_ARGC - 1)).c_str());
}

// Break characters make one argument per character, each with its own terminator, while
// the argument store is the engine's size (COMMAND_MAX_LENGTH): what fits is kept, an
// argument that does not fit is dropped whole.
TEST(CCommand, break_character_arguments_fill_the_argument_store_and_the_rest_is_dropped)
{
    // 63 one-character arguments take 126 bytes; a word of 385 takes 386: 512 in all.
    std::string fits = std::string(COMMAND_MAX_ARGC - 1, '{') + std::string(385, 'w');
    CCommand command;
    ASSERT_TRUE(command.Tokenize(fits.c_str()));
    ASSERT_EQ(command.ArgC(), COMMAND_MAX_ARGC);
    EXPECT_STREQ(command[0], "{");
    EXPECT_EQ(std::string(command[COMMAND_MAX_ARGC - 1]), std::string(385, 'w'));

    // One more character makes the word take 387 bytes, and 126 + 387 = 513 is one too many. The
    // line itself is only 449 characters long, so it is accepted; the word is lost from the
    // arguments but stays in the command string.
    std::string tooLong = std::string(COMMAND_MAX_ARGC - 1, '{') + std::string(386, 'w');
    ASSERT_TRUE(command.Tokenize(tooLong.c_str()));
    EXPECT_EQ(command.ArgC(), COMMAND_MAX_ARGC - 1);
    EXPECT_EQ(command.GetCommandString(), std::string(tooLong));
}

TEST(CCommand, out_of_range_arguments_are_empty)
{
    CCommand command;
    EXPECT_STREQ(command[0], "");
    // An empty command has no argument array at all, so a caller must check ArgC before using
    // ArgV; indexing copes by giving "".
    EXPECT_EQ(command.ArgV(), nullptr);
    ASSERT_TRUE(command.Tokenize("one two"));
    EXPECT_STREQ(command[-1], "");
    EXPECT_STREQ(command[2], "");
    EXPECT_STREQ(command.Arg(1), "two");
    EXPECT_STREQ(command.ArgV()[0], "one");
}

TEST(CCommand, find_arg_looks_after_the_command_name_and_ignores_case)
{
    CCommand command;
    // The command name is itself "-port" here: a search that began at argument 0 would answer
    // "connect" instead of "27015".
    ASSERT_TRUE(command.Tokenize("-port connect -PORT 27015 -name"));
    EXPECT_STREQ(command.FindArg("-port"), "27015");
    // A switch at the end of the line is found but has no value, which gives "". A null pointer
    // means that the switch is absent.
    EXPECT_STREQ(command.FindArg("-Name"), "");
    EXPECT_EQ(command.FindArg("connect2"), nullptr);
    EXPECT_EQ(command.FindArgInt("-port", 0), 27015);
    EXPECT_EQ(command.FindArgInt("-missing", 7), 7);
}

TEST(CCommand, an_argument_list_reads_back_the_same_when_its_text_is_tokenized)
{
    const char *argv[] = {"say", "hello world", "", "a:b", "plain"};
    // The text built from a list must quote whatever the tokenizer would otherwise change: without
    // quotes "a:b" would come back as three arguments and the empty one would vanish. "plain"
    // needs none.
    CCommand built(5, argv);
    ASSERT_EQ(built.ArgC(), 5);
    EXPECT_STREQ(built[1], "hello world");
    EXPECT_STREQ(built.ArgS(), "\"hello world\" \"\" \"a:b\" plain");

    CCommand reparsed;
    ASSERT_TRUE(reparsed.Tokenize(built.GetCommandString()));
    EXPECT_EQ(Args(reparsed), Args(built));
}

TEST(CCommand, a_custom_break_set_replaces_the_default)
{
    characterset_t commas;
    CharacterSetBuild(&commas, ",");
    CCommand command;
    ASSERT_TRUE(command.Tokenize("a,b:c", &commas));
    // The comma now splits and becomes an argument itself, as the default break characters do,
    // while the colon is an ordinary character of "b:c".
    EXPECT_EQ(Args(command), (std::vector<std::string>{"a", ",", "b:c"}));
}

} // namespace
