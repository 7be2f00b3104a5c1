/*
 * Checks the text that goes into the server log: escaping of untrusted strings, the quoted player
 * identity, and whole "triggered" lines built from both. The escape cases come first because the
 * player and trigger formats rely on the same rule that a value can never close its own quotes.
 * Expected strings are compared byte for byte, and small buffers show what is given up first when
 * room runs out.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "logs/server_log.h"

namespace
{
struct EscapeCase
{
    const char *in;
    const char *out;
};

class LogEscape : public ::testing::TestWithParam<EscapeCase>
{
};

TEST_P(LogEscape, names_and_values_stay_data)
{
    char buf[128];
    QXLogEscape(buf, sizeof(buf), GetParam().in);
    EXPECT_STREQ(buf, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogEscape,
    ::testing::Values(EscapeCase{"Alice", "Alice"}, EscapeCase{"", ""},
                      // A quote would end the field and let the rest pose as a second player.
                      EscapeCase{"a\"<1><STEAM_0:0:1><CT>\" triggered \"x",
                                 "a\\\"<1><STEAM_0:0:1><CT>\\\" triggered \\\"x"},
                      EscapeCase{"back\\slash", "back\\\\slash"},
                      // A newline would start a forged log line of its own.
                      EscapeCase{"a\nL 01/01/2000 - 00:00:00: x", "a\\x0aL 01/01/2000 - 00:00:00: x"},
                      EscapeCase{"\r\t\x1b\x7f", "\\x0d\\x09\\x1b\\x7f"}, EscapeCase{"%s%n%d", "%s%n%d"},
                      EscapeCase{"J\xc3\xbcrgen", "J\xc3\xbcrgen"}));

TEST(LogEscapeBounds, an_escape_is_never_cut_in_half)
{
    // Worked sizes: an escaped quote takes two bytes, so "ab" plus the pair plus the terminator
    // needs 5, and at 4 the pair is dropped whole. A newline becomes the four bytes \x0a, so after
    // "a" it needs 6.
    struct
    {
        const char *in;
        size_t size;
        const char *out;
    } cases[] = {
        {"ab\"c", 3, "ab"},   {"ab\"c", 4, "ab"}, {"ab\"c", 5, "ab\\\""}, {"a\n", 5, "a"},
        {"a\n", 6, "a\\x0a"}, {"abc", 1, ""},     {"\\", 2, ""},
    };
    for (const auto &c : cases)
    {
        char buf[16];
        // The filler makes a write at buf[c.size] visible, and the largest size, 6, stays well
        // inside the 16 bytes.
        memset(buf, '#', sizeof(buf));
        size_t len = QXLogEscape(buf, c.size, c.in);
        EXPECT_STREQ(buf, c.out) << c.in << " in " << c.size;
        EXPECT_EQ(len, strlen(c.out));
        EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    }
}

TEST(LogPlayer, identity_in_the_standard_form)
{
    char buf[256];
    QXFormatLogPlayer(buf, sizeof(buf), "Alice", 2, "STEAM_0:1:111", 3);
    EXPECT_STREQ(buf, "\"Alice<2><STEAM_0:1:111><CT>\"");
    QXFormatLogPlayer(buf, sizeof(buf), "Bot\"x", 5, "BOT", 2);
    EXPECT_STREQ(buf, "\"Bot\\\"x<5><BOT><TERRORIST>\"");
    // A null name or id prints as an empty field, so the angle brackets still line up for a log
    // parser.
    QXFormatLogPlayer(buf, sizeof(buf), nullptr, 7, nullptr, 0);
    EXPECT_STREQ(buf, "\"<7><><Unassigned>\"");
    QXFormatLogPlayer(buf, sizeof(buf), "Spec", 9, "STEAM_ID_PENDING", 1);
    EXPECT_STREQ(buf, "\"Spec<9><STEAM_ID_PENDING><Spectator>\"");
}

TEST(LogPlayer, a_long_name_is_cut_and_the_identity_kept)
{
    // Each quote doubles when escaped. Of 40 bytes the terminator takes 1, the opening quote 1 and
    // the tail 23, which leaves 15, or seven whole pairs at most.
    std::string name(300, '"');
    char buf[40];
    QXFormatLogPlayer(buf, sizeof(buf), name.c_str(), 2, "STEAM_0:1:111", 3);
    std::string s = buf;
    const std::string tail = "<2><STEAM_0:1:111><CT>\"";
    // Must stop the test on failure, because the unsigned subtractions below would wrap on a
    // shorter string.
    ASSERT_GT(s.size(), tail.size() + 1) << s;
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail) << s;
    // Only whole \" pairs before the identity.
    std::string namePart = s.substr(1, s.size() - 1 - tail.size());
    EXPECT_EQ(namePart.size() % 2, 0u) << s;
}

TEST(LogTrigger, lines_in_the_player_action_form)
{
    char buf[QX_SERVERLOG_LINE_MAX];
    QXLogProperty cvar[] = {{"cvar", "r_drawothermodels"}, {"value", "2"}};
    QXFormatLogTrigger(buf, sizeof(buf), "\"Mallory<4><STEAM_0:0:9><TERRORIST>\"", "cvar_violation", nullptr, cvar, 2);
    EXPECT_STREQ(buf, "\"Mallory<4><STEAM_0:0:9><TERRORIST>\" triggered \"qx_cvar_violation\" (cvar "
                      "\"r_drawothermodels\") (value \"2\")\n");

    QXLogProperty reason[] = {{"reason", "say \"hi\"; quit"}};
    QXFormatLogTrigger(buf, sizeof(buf), "\"Console<0><Console><Console>\"", "kick", "\"Eve<3><BOT><CT>\"", reason, 1);
    EXPECT_STREQ(buf, "\"Console<0><Console><Console>\" triggered \"qx_kick\" against \"Eve<3><BOT><CT>\" (reason "
                      "\"say \\\"hi\\\"; quit\")\n");

    QXFormatLogTrigger(buf, sizeof(buf), "World", "live", nullptr, nullptr, 0);
    EXPECT_STREQ(buf, "World triggered \"qx_live\"\n");
}

TEST(LogTrigger, a_property_that_does_not_fit_is_left_out_whole)
{
    std::string longValue(600, 'v');
    // The line with only the first property takes 31 characters and fits in 48 bytes; the
    // 600-character value cannot, and a cut one would lose its closing quote and bracket.
    QXLogProperty props[] = {{"a", "1"}, {"b", longValue.c_str()}};
    char buf[48];
    QXFormatLogTrigger(buf, sizeof(buf), "World", "x", nullptr, props, 2);
    EXPECT_STREQ(buf, "World triggered \"qx_x\" (a \"1\")\n");
    // Not even the subject and action fit here, yet the newline must survive or the next log line
    // would run on from this one.
    char tiny[8];
    QXFormatLogTrigger(tiny, sizeof(tiny), "World", "x", nullptr, props, 2);
    EXPECT_EQ(std::string(tiny).back(), '\n');
}
} // namespace
