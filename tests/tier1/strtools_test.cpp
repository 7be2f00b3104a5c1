// String helpers: bounds of the copying and formatting functions, the engine's number
// parsers, and path trimming.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <tier1/strtools.h>

namespace
{

struct PathCase
{
    const char *pszIn;
    const char *pszOut;
};

// GoogleTest finds this overload by argument lookup and prints the input path for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const PathCase &c, std::ostream *os)
{
    *os << '"' << c.pszIn << '"';
}

class StripFilename : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(StripFilename, removes_the_last_component_and_its_separator)
{
    char szPath[256];
    V_strncpy(szPath, GetParam().pszIn, sizeof(szPath));
    V_StripFilename(szPath);
    EXPECT_STREQ(szPath, GetParam().pszOut) << GetParam().pszIn;
}

// Both kinds of slash count as separators, and the last one of either kind decides: a/b\c gives
// a/b. A path whose only separator is the leading one becomes empty, not "/".
INSTANTIATE_TEST_SUITE_P(V, StripFilename,
                         ::testing::Values(PathCase{"/srv/cstrike/addons/qorvex.so", "/srv/cstrike/addons"},
                                           PathCase{"addons/qorvex.so", "addons"}, PathCase{"a\\b\\c.dll", "a\\b"},
                                           PathCase{"a/b\\c", "a/b"}, PathCase{"addons/", "addons"},
                                           PathCase{"qorvex.so", ""}, PathCase{"/qorvex.so", ""}, PathCase{"/", ""},
                                           PathCase{"x", ""}, PathCase{"", ""}));

TEST(V, snprintf_cuts_at_the_buffer_and_returns_what_it_wrote)
{
    char buf[8];
    memset(buf, '#', sizeof(buf));
    // The size passed is 6 while the array has 8 bytes, so buf[6] serves as a guard. Of
    // "abc-12345" five characters and the terminator fit, and the result is 5, where the C
    // function would return the full length 9.
    EXPECT_EQ(V_snprintf(buf, 6, "%s-%d", "abc", 12345), 5);
    EXPECT_STREQ(buf, "abc-1");
    EXPECT_EQ(buf[6], '#');

    EXPECT_EQ(V_snprintf(buf, sizeof(buf), "%d", 42), 2);
    EXPECT_STREQ(buf, "42");

    buf[0] = '#';
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(V_snprintf(buf, 0, "%s", "x"), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST(V, running_offsets_from_snprintf_stay_inside_the_buffer)
{
    char buf[16];
    int n = 0;
    // Each item takes 6 characters. Two bring n to 12, the third gets 4 bytes and writes "ite", so
    // n is 15. Later calls have one byte left and add 0. With C's return value n would pass 16 and
    // the unsigned size would wrap around.
    for (int i = 0; i < 10; ++i)
        n += V_snprintf(buf + n, sizeof(buf) - n, "item%d,", i);
    EXPECT_EQ(n, (int)sizeof(buf) - 1);
    EXPECT_STREQ(buf, "item0,item1,ite");
}

TEST(V, strncpy_and_strncat_never_pass_the_buffer)
{
    char buf[6];
    memset(buf, '#', sizeof(buf));
    V_strncpy(buf, "abcdefgh", 4);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');

    // The size is that of the whole buffer, not the room left: 3 characters present, 2 added and
    // the terminator make 6.
    V_strncat(buf, "xyz", sizeof(buf));
    EXPECT_STREQ(buf, "abcxy");
    V_strncpy(buf, "a", sizeof(buf));
    // The fourth argument limits how many characters are appended, here 2 of 5.
    V_strncat(buf, "12345", sizeof(buf), 2);
    EXPECT_STREQ(buf, "a12");
    V_strncpy(buf, nullptr, sizeof(buf));
    EXPECT_STREQ(buf, "");
}

struct NumberCase
{
    const char *pszText;
    float flEngine;
};

void PrintTo(const NumberCase &c, std::ostream *os)
{
    *os << '"' << c.pszText << '"';
}

class EngineAtof : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(EngineAtof, reads_numbers_the_engine_way)
{
    EXPECT_FLOAT_EQ(V_atof(GetParam().pszText), GetParam().flEngine) << GetParam().pszText;
}

// The engine's rules differ from C's: a leading blank or plus sign gives 0, exponents are not
// read, and a quote yields the code of the next character. In "1.2.3" the digits run on as 123 and
// the last point sets the places, giving 12.3.
INSTANTIATE_TEST_SUITE_P(V, EngineAtof,
                         ::testing::Values(NumberCase{"30", 30.0f}, NumberCase{"0.03125", 0.03125f},
                                           NumberCase{"-2.5", -2.5f}, NumberCase{"12abc", 12.0f},
                                           NumberCase{" 30", 0.0f}, NumberCase{"+5", 0.0f}, NumberCase{"1e5", 1.0f},
                                           NumberCase{"1.2.3", 12.3f}, NumberCase{"0x1A", 26.0f},
                                           NumberCase{"-0x10", -16.0f}, NumberCase{"'a", 97.0f}, NumberCase{".5", 0.5f},
                                           NumberCase{"", 0.0f}, NumberCase{"nan", 0.0f}, NumberCase{"100.", 100.0f}));

TEST(V, atoi_reads_integers_the_engine_way_without_overflowing)
{
    EXPECT_EQ(V_atoi("42"), 42);
    EXPECT_EQ(V_atoi("-42x"), -42);
    EXPECT_EQ(V_atoi("0x1f"), 31);
    EXPECT_EQ(V_atoi("'A"), 65);
    EXPECT_EQ(V_atoi(" 5"), 0);
    EXPECT_EQ(V_atoi("3.9"), 3);
    // The value wraps modulo 2^32: 99999999999 - 23 * 4294967296 = 1215752191.
    EXPECT_EQ(V_atoi("99999999999"), 1215752191);
    EXPECT_EQ(V_atoi(nullptr), 0);
}

TEST(V, case_insensitive_comparisons_are_ascii_only)
{
    EXPECT_EQ(V_stricmp("Sv_Cheats", "sv_cheats"), 0);
    EXPECT_LT(V_stricmp("abc", "ABD"), 0);
    EXPECT_GT(V_stricmp("abcd", "ABC"), 0);
    // These are the UTF-8 bytes of an accented letter in both cases. They differ in the second
    // byte, which lies outside ASCII and is therefore not folded.
    EXPECT_NE(V_stricmp("\xc3\x89", "\xc3\xa9"), 0);
    EXPECT_EQ(V_strnicmp("VModEnable 1", "vmodenable", 10), 0);
    // The second text has 9 characters, so the tenth comparison sets 'e' against the terminator.
    EXPECT_NE(V_strnicmp("VModEnable", "vmodenabl", 10), 0);
    EXPECT_EQ(V_strnicmp("a", "b", 0), 0);
}

TEST(V, stristr_finds_text_ignoring_case)
{
    const char *pszReason = "Client 3 Memory Corruption Detected";
    EXPECT_EQ(V_stristr(pszReason, "memory corruption detected"), pszReason + 9);
    EXPECT_EQ(V_stristr(pszReason, ""), pszReason);
    EXPECT_EQ(V_stristr(pszReason, "corrupted"), nullptr);
    EXPECT_EQ(V_stristr("ab", "abc"), nullptr);
    EXPECT_EQ(V_stristr("", "a"), nullptr);
    EXPECT_STREQ(V_strstr("a/b/c", "/b"), "/b/c");
}

TEST(V, path_pieces_are_joined_with_one_separator)
{
    char buf[32];
    V_ComposeFileName("addons/qorvex", "qorvex.so", buf, sizeof(buf));
    EXPECT_STREQ(buf, "addons/qorvex/qorvex.so");
    V_ComposeFileName("addons/", "x.vdf", buf, sizeof(buf));
    EXPECT_STREQ(buf, "addons/x.vdf");
    // Size 12 leaves 11 characters: "a/" and the first 9 of the name.
    V_ComposeFileName("a", "very_long_file_name_that_is_cut.txt", buf, 12);
    EXPECT_STREQ(buf, "a/very_long");

    V_strncpy(buf, "a\\b/c\\", sizeof(buf));
    V_FixSlashes(buf);
    EXPECT_STREQ(buf, "a/b/c/");
    V_StripTrailingSlash(buf);
    EXPECT_STREQ(buf, "a/b/c");
    // A second call finds no slash at the end and must change nothing.
    V_StripTrailingSlash(buf);
    EXPECT_STREQ(buf, "a/b/c");
}

} // namespace
