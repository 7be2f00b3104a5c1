// Reading the key-values text format, and the tree operations callers rely on.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tier1/KeyValues.h>
#include <vector>

namespace
{

// Nodes are released through deleteThis, which frees the whole tree below them, so a plain
// unique_ptr with delete would not do.
struct KeyValuesDeleter
{
    void operator()(KeyValues *p) const { p->deleteThis(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;

// Returns null when the text is refused, and the unused node is freed on the way out. On success
// the placeholder name is replaced by the name of the root block.
KeyValuesPtr Load(const char *pszText)
{
    KeyValuesPtr kv(new KeyValues("unloaded"));
    if (!kv->LoadFromBuffer("test.txt", pszText))
        return nullptr;
    return kv;
}

// The step function is a parameter, so one walk serves all keys, only blocks or only values. The
// caller must pass the matching first node.
std::vector<std::string> Names(KeyValues *pFirst, KeyValues *(KeyValues::*next)())
{
    std::vector<std::string> names;
    for (KeyValues *p = pFirst; p; p = (p->*next)())
        names.push_back(p->GetName());
    return names;
}

// A raw string, so the backslashes reach the parser as written. It mixes quoted and bare words,
// one-line and multi-line blocks, and comments both on their own line and after a value.
const char *const s_GameData = R"KV(
// Offsets for the plugin
"Games"
{
    "cstrike"
    {
        "Offsets"
        {
            "GetDataDescMap"   { "windows" "11"  "linux" "12" }
            Teleport
            {
                windows 105
                linux   "106"   // trailing comment
            }
        }
        "Ratio"   "0.25"
        "Signature" "\x55\x8B"
        "Url" http://example.invalid/update
        "Quoted" "a // b"
    }
}
)KV";

TEST(KeyValues, nested_blocks_are_found_by_path_ignoring_case)
{
    KeyValuesPtr kv = Load(s_GameData);
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetName(), "Games");
    // Each slash goes down one block, and every part of the path is matched without regard to
    // case. The stored text "12" is converted when it is read.
    EXPECT_EQ(kv->GetInt("cstrike/offsets/getdatadescmap/LINUX"), 12);
    EXPECT_EQ(kv->GetInt("CSTRIKE/Offsets/Teleport/windows"), 105);
    EXPECT_STREQ(kv->GetString("cstrike/Offsets/Teleport/linux"), "106");
    EXPECT_FLOAT_EQ(kv->GetFloat("cstrike/Ratio"), 0.25f);

    KeyValues *pOffsets = kv->FindKey("cstrike")->FindKey("offsets");
    ASSERT_NE(pOffsets, nullptr);
    EXPECT_EQ(Names(pOffsets->GetFirstSubKey(), &KeyValues::GetNextKey),
              (std::vector<std::string>{"GetDataDescMap", "Teleport"}));
}

TEST(KeyValues, backslashes_and_slashes_in_text_are_kept_as_written)
{
    KeyValuesPtr kv = Load(s_GameData);
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetString("cstrike/Signature"), "\\x55\\x8B");
    // The two slashes sit inside a bare word, so they do not start a comment. In the Teleport
    // block they follow a blank and do.
    EXPECT_STREQ(kv->GetString("cstrike/Url"), "http://example.invalid/update");
    EXPECT_STREQ(kv->GetString("cstrike/quoted"), "a // b");
}

TEST(KeyValues, a_backslash_before_a_quote_does_not_escape_it)
{
    // The quote after the last backslash ends the value. If it were escaped, the value would run
    // on and swallow the "next" key.
    KeyValuesPtr kv = Load(R"("root" { "path" "C:\dir\" "next" "1" })");
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetString("path"), "C:\\dir\\");
    EXPECT_EQ(kv->GetInt("next"), 1);
}

TEST(KeyValues, unquoted_words_end_at_braces_and_quotes)
{
    // No blanks separate most of these tokens: b ends at the quote, "c""d" is a key and its value,
    // e ends at the opening brace and g at the closing one.
    KeyValuesPtr kv = Load(R"(root{a b"c""d"e{f g}})");
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetName(), "root");
    EXPECT_STREQ(kv->GetString("a"), "b");
    EXPECT_STREQ(kv->GetString("c"), "d");
    EXPECT_STREQ(kv->GetString("e/f"), "g");
}

TEST(KeyValues, blocks_and_values_are_walked_separately)
{
    KeyValuesPtr kv = Load(R"("r" { "v1" "1" "b1" { } "v2" "2" "b2" { "x" "y" } })");
    ASSERT_TRUE(kv);
    // An empty block still counts as a block, so b1 is listed here even though IsEmpty is true for
    // it, as it is for a missing key.
    EXPECT_EQ(Names(kv->GetFirstTrueSubKey(), &KeyValues::GetNextTrueSubKey), (std::vector<std::string>{"b1", "b2"}));
    EXPECT_EQ(Names(kv->GetFirstValue(), &KeyValues::GetNextValue), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_TRUE(kv->IsEmpty("b1"));
    EXPECT_FALSE(kv->IsEmpty("b2"));
    EXPECT_TRUE(kv->IsEmpty("missing"));
    EXPECT_EQ(kv->GetDataType("v1"), KeyValues::TYPE_STRING);
    EXPECT_EQ(kv->GetDataType("b2"), KeyValues::TYPE_NONE);
}

TEST(KeyValues, duplicate_keys_are_kept_and_the_first_is_found)
{
    KeyValuesPtr kv = Load(R"("r" { "k" "1" "K" "2" })");
    ASSERT_TRUE(kv);
    // Lookup ignores case, so both entries match "k" and the first in file order wins.
    EXPECT_EQ(kv->GetInt("k"), 1);
    EXPECT_EQ(Names(kv->GetFirstSubKey(), &KeyValues::GetNextKey), (std::vector<std::string>{"k", "K"}));
}

TEST(KeyValues, conditionals_keep_only_entries_for_this_platform)
{
    // The expected results hold for a Linux build, where $LINUX and $POSIX are true. A condition
    // follows the value of a plain entry, but stands between the name and the opening brace of a
    // block.
    KeyValuesPtr kv = Load(R"(
        "r"
        {
            "offset" "1" [$WIN32]
            "offset" "2" [$LINUX]
            "other"  "3" [!$WINDOWS]
            "either" "4" [$WIN32||$POSIX]
            "block" [$X360] { "a" "b" }
            "kept" [!$X360] { "a" "c" }
        })");
    ASSERT_TRUE(kv);
    // The first of two equal keys is normally found, so reading 2 shows that the $WIN32 entry was
    // dropped and not merely outranked.
    EXPECT_EQ(kv->GetInt("offset"), 2);
    EXPECT_EQ(kv->GetInt("other"), 3);
    EXPECT_EQ(kv->GetInt("either"), 4);
    EXPECT_EQ(kv->FindKey("block"), nullptr);
    EXPECT_STREQ(kv->GetString("kept/a"), "c");
}

TEST(KeyValues, directives_and_extra_root_blocks_are_skipped)
{
    KeyValuesPtr kv = Load(R"(
        #base "base.txt"
        #include "other.txt"
        "first" { "k" "v" }
        "second" { "k" "w" })");
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetName(), "first");
    EXPECT_STREQ(kv->GetString("k"), "v");
    // The single child shows that the second root block was neither merged into the first nor
    // added beside its key.
    EXPECT_EQ(kv->GetFirstSubKey()->GetNextKey(), nullptr);
}

// Builds text with exactly the given number of blocks around one value. A depth of 2 gives k {k
// {"leaf" "1"}}.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "k {";
    text += "\"leaf\" \"1\"";
    for (int i = 0; i < depth; ++i)
        text += "}";
    return text;
}

TEST(KeyValues, nesting_up_to_the_limit_loads)
{
    std::string text = Nested(KeyValues::MAX_NESTING_DEPTH);
    KeyValuesPtr kv = Load(text.c_str());
    ASSERT_TRUE(kv);
    std::string path;
    // The outermost block is the loaded node itself and is not part of the path, so the loop
    // starts at 1. With a limit of 3 the path would be k/k/leaf.
    for (int i = 1; i < KeyValues::MAX_NESTING_DEPTH; ++i)
        path += "k/";
    EXPECT_EQ(kv->GetInt((path + "leaf").c_str()), 1);
}

struct MalformedCase
{
    const char *pszName;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const MalformedCase &c, std::ostream *os)
{
    *os << c.pszName;
}

class Malformed : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(Malformed, fails_and_leaves_the_node_as_it_was)
{
    // The node starts with a name and one child, so a failed load that had already changed
    // something would show in the checks below.
    KeyValuesPtr kv(new KeyValues("before"));
    kv->SetString("kept", "yes");

    EXPECT_FALSE(kv->LoadFromBuffer("bad.txt", GetParam().text.c_str()));

    EXPECT_STREQ(kv->GetName(), "before");
    EXPECT_STREQ(kv->GetString("kept"), "yes");
    EXPECT_EQ(kv->GetFirstSubKey()->GetNextKey(), nullptr);
}

// Blocks after the first root are skipped but must still parse, so bad_second_root fails the whole
// load. When a condition excludes the only root, nothing is left to load, and that counts as a
// failure too.
INSTANTIATE_TEST_SUITE_P(
    KeyValues, Malformed,
    ::testing::Values(MalformedCase{"empty", ""}, MalformedCase{"only_a_comment", "  // nothing\n"},
                      MalformedCase{"name_only", "\"root\""}, MalformedCase{"root_with_value", "\"root\" \"v\""},
                      MalformedCase{"no_name", "{ \"k\" \"v\" }"},
                      MalformedCase{"unclosed_block", "\"root\" { \"k\" \"v\""},
                      MalformedCase{"unclosed_inner_block", "\"root\" { \"b\" { \"k\" \"v\" }"},
                      MalformedCase{"key_without_value", "\"root\" { \"k\" }"},
                      MalformedCase{"key_at_end", "\"root\" { \"k\""}, MalformedCase{"extra_close", "\"root\" { } }"},
                      MalformedCase{"block_without_key", "\"root\" { { } }"},
                      MalformedCase{"unterminated_value", "\"root\" { \"k\" \"v }"},
                      MalformedCase{"unterminated_key", "\"root\" { \"k }"},
                      MalformedCase{"unterminated_conditional", "\"root\" [$LINUX { }"},
                      MalformedCase{"conditional_instead_of_value", "\"root\" { \"k\" [$LINUX] }"},
                      MalformedCase{"directive_without_file", "#include"},
                      MalformedCase{"only_excluded_root", "\"root\" [$WIN32] { }"},
                      MalformedCase{"bad_second_root", "\"a\" { } \"b\" {"},
                      MalformedCase{"one_level_too_deep", Nested(KeyValues::MAX_NESTING_DEPTH + 1)},
                      MalformedCase{"ten_thousand_opens", "\"root\" " + std::string(10000, '{')}));

TEST(KeyValues, null_text_fails)
{
    KeyValuesPtr kv(new KeyValues("x"));
    EXPECT_FALSE(kv->LoadFromBuffer("null", nullptr));
}

TEST(KeyValues, setters_create_paths_and_replace_what_was_there)
{
    KeyValuesPtr kv(new KeyValues("root"));
    // Missing blocks along the path are created, and the later calls reuse the ones already there.
    kv->SetString("a/b/text", "hello");
    kv->SetInt("a/b/int", 42);
    kv->SetFloat("a/float", 1.5f);

    EXPECT_STREQ(kv->GetString("A/B/TEXT"), "hello");
    EXPECT_STREQ(kv->GetString("a/b/int"), "42");
    EXPECT_EQ(kv->GetInt("a/b/int"), 42);
    EXPECT_EQ(kv->GetDataType("a/b/int"), KeyValues::TYPE_INT);
    // A float reads back as text with six decimals, and as an integer it loses its fraction, so
    // 1.5 gives 1.
    EXPECT_STREQ(kv->GetString("a/float"), "1.500000");
    EXPECT_EQ(kv->GetInt("a/float"), 1);
    EXPECT_TRUE(kv->GetBool("a/b/int"));

    // Giving a block a string value discards its children, which is why a/b/text is gone
    // afterwards.
    kv->SetString("a/b", "flat");
    EXPECT_STREQ(kv->GetString("a/b"), "flat");
    EXPECT_EQ(kv->FindKey("a/b/text"), nullptr);
}

TEST(KeyValues, missing_keys_and_blocks_give_the_default)
{
    KeyValuesPtr kv = Load(R"("r" { "b" { "x" "1" } "t" "word" })");
    ASSERT_TRUE(kv);
    EXPECT_STREQ(kv->GetString("missing", "def"), "def");
    EXPECT_STREQ(kv->GetString("b", "def"), "def");
    EXPECT_EQ(kv->GetInt("b", 9), 9);
    EXPECT_FLOAT_EQ(kv->GetFloat("missing", 2.5f), 2.5f);
    // The default stands in only for a missing key or a block. A value that is not a number exists
    // all the same and converts to 0, not 9.
    EXPECT_EQ(kv->GetInt("t", 9), 0);
    EXPECT_TRUE(kv->GetBool("missing", true));
    // b/x is a value, so a path that tries to go below it finds nothing. A null or empty path
    // means the node itself.
    EXPECT_EQ(kv->FindKey("b/x/deeper"), nullptr);
    EXPECT_EQ(kv->FindKey(nullptr), kv.get());
    EXPECT_EQ(kv->FindKey(""), kv.get());
}

TEST(KeyValues, sub_keys_can_be_added_and_detached)
{
    KeyValuesPtr kv(new KeyValues("root"));
    KeyValues *pFirst = new KeyValues("first");
    KeyValues *pSecond = new KeyValues("second");
    // Adding a node hands it to the tree, which frees it with the root. Removing it gives it back
    // to the caller, so the first node needs its own deleteThis at the end.
    kv->AddSubKey(pFirst);
    kv->AddSubKey(pSecond);
    EXPECT_EQ(Names(kv->GetFirstSubKey(), &KeyValues::GetNextKey), (std::vector<std::string>{"first", "second"}));

    kv->RemoveSubKey(pFirst);
    EXPECT_EQ(Names(kv->GetFirstSubKey(), &KeyValues::GetNextKey), (std::vector<std::string>{"second"}));
    // The detached node must not keep its link to the second one, which still belongs to the tree.
    EXPECT_EQ(pFirst->GetNextKey(), nullptr);
    pFirst->deleteThis();
}

TEST(KeyValues, a_very_deep_tree_is_freed_without_exhausting_the_stack)
{
    std::string path;
    // Freeing 200000 nested levels with one call per level could overflow the stack. The tree is
    // built with a setter because the loader refuses text nested beyond MAX_NESTING_DEPTH.
    for (int i = 0; i < 200000; ++i)
        path += "k/";
    path += "leaf";
    KeyValues *kv = new KeyValues("root");
    kv->SetString(path.c_str(), "1");
    EXPECT_STREQ(kv->GetString(path.c_str()), "1");
    kv->deleteThis();
}

} // namespace
