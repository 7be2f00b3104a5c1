/*
 * Tests how chat text is cut into pieces that fit a byte limit, first on the length function alone
 * and then through a fake engine that records what a player receives. The length cases fix where a
 * single cut falls; the second test checks that the pieces joined together lose nothing.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "engine/chat_pieces.h"

namespace
{
TEST(ChatPieces, cuts_fall_between_characters_and_after_a_late_space)
{
    struct Case
    {
        const char *name;
        std::string text;
        size_t max;
        size_t piece;
    };
    // With a limit of 10, nine letters and a two-byte character would be split after its first
    // byte, so the piece is 9. A space at index 8 stays with the piece, giving 9 as well, while
    // one at index 3 is ignored. Some literals are broken in two because a hex escape would
    // otherwise swallow a following letter such as A.
    const Case cases[] = {
        {"fits", "short", 10, 5},
        {"exactly full", "abcdefghij", 10, 10},
        {"plain text", "abcdefghijklmno", 10, 10},
        {"two-byte character across the cut", "abcdefghi\xC3\xA9xyz", 10, 9},
        {"three-byte character across the cut",
         "abcdefgh\xE2\x82\xAC"
         "z",
         10, 8},
        {"four-byte character across the cut", "abcdefg\xF0\x9F\x98\x80z", 10, 7},
        {"character ending at the cut", "abcdefgh\xC3\xA9xyz", 10, 10},
        {"space in the last quarter", "abcdefgh ijk", 10, 9},
        {"space too early to use", "abc defghijklm", 10, 10},
        {"space as the last byte that fits", "abcdefghi jk", 10, 10},
        {"stray continuation bytes", std::string(15, '\x80'), 10, 10},
        {"lead byte without its continuation",
         "abcdefghi\xC3"
         "Axyz",
         10, 10},
        {"lead byte at the very end", "abcdefghijk\xE2", 10, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QXChatPieceLength(c.text.data(), c.text.size(), c.max), c.piece) << c.name;
}

// The pieces of a long line of mixed one- to four-byte characters reach every player, each
// small enough for a user message, none starting inside a character, together the whole line.
TEST(ChatPieces, a_long_line_reaches_chat_whole_in_pieces)
{
    CvarEnv cvars;
    FakeEngine engine;
    engine.Install();
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    std::string line;
    while (line.size() < 700)
        line += "Team \xC3\x9C"
                "ber \xE2\x82\xAC \xF0\x9F\x98\x80 ";
    ChatToAllInPieces(line.c_str());
    const std::vector<std::string> &chat = engine.Player(alice).chat;
    ASSERT_GE(chat.size(), 3u);
    std::string joined;
    for (const std::string &piece : chat)
    {
        EXPECT_LE(piece.size(), QX_CHAT_PIECE_BYTES);
        // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 must not give 0x80.
        EXPECT_NE((unsigned char)piece[0] & 0xC0, 0x80) << piece;
        joined += piece;
    }
    EXPECT_EQ(joined, line);

    engine.Player(alice).chat.clear();
    ChatToAllInPieces("Team Red");
    EXPECT_EQ(chat, std::vector<std::string>{"Team Red"});
    FakeEngine::Uninstall();
}
} // namespace
