// The plugin's user messages go out under the numbers and in the layout of the game that
// answered GetUserMessageInfo; the fixed numbers only serve a game that lists none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interfaces.h"
#include "engine/messaging.h"
#include "engine/user_messages.h"
#include "../support/fake_engine.h"

namespace
{
// A game that registers the given names in order, or one that never stops answering.
class TableGameDLL : public CNullGameDLL
{
public:
    explicit TableGameDLL(std::vector<std::string> names, bool endless = false)
        : m_Names(std::move(names)), m_Endless(endless)
    {
    }
    // Stands in for a game asked for numbers from 0 upward, where false marks the first number
    // past the table. In endless mode the size check is skipped and the same name comes back for
    // any number from 0 up, so the reader has to stop by itself.
    bool GetUserMessageInfo(int msg_type, char *name, int maxnamelength, int &size) override
    {
        // Counted before the range check, so a refused call counts too: walking a table of 30
        // names to its first refusal takes 31 calls.
        asked++;
        if (msg_type < 0 || (!m_Endless && msg_type >= (int)m_Names.size()))
            return false;
        snprintf(name, (size_t)maxnamelength, "%s", m_Endless ? "Filler" : m_Names[(size_t)msg_type].c_str());
        size = -1;
        return true;
    }
    int asked = 0;

private:
    std::vector<std::string> m_Names;
    bool m_Endless;
};

// A name's position is its message number, so the order matters: SayText is 3, TextMsg 5, ShowMenu
// 10 and HintText 23.
const std::vector<std::string> kToday = {"Geiger",       "Train",           "HudText",    "SayText",     "SayText2",
                                         "TextMsg",      "HudMsg",          "ResetHUD",   "GameTitle",   "ItemPickup",
                                         "ShowMenu",     "Shake",           "Fade",       "VGUIMenu",    "Rumble",
                                         "CloseCaption", "SendAudio",       "RawAudio",   "VoiceMask",   "RequestState",
                                         "BarTime",      "Damage",          "RadioText",  "HintText",    "KeyHintText",
                                         "ReloadEffect", "PlayerAnimEvent", "AmmoDenied", "UpdateRadar", "KillCam"};

// Dropping Rumble, number 14, moves the names behind it down by one, so HintText goes from 23 to
// 22. KeyHintText stands after HintText, so its absence changes the hint layout but not that
// number.
std::vector<std::string> Pre2010()
{
    std::vector<std::string> names;
    for (const std::string &n : kToday)
        if (n != "Rumble" && n != "KeyHintText")
            names.push_back(n);
    return names;
}

class UserMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        alice = engine.AddHuman("Alice", "STEAM_0:1:1");
    }
    void TearDown() override
    {
        // The number table is a global that outlives the fixture; without this reset the next test
        // would start with the numbers read here.
        g_QXUserMessages.UseFixedNumbers();
        FakeEngine::Uninstall();
    }
    // Number and payload of every message sent while f runs.
    template <typename F> std::vector<FakeEngine::SentMessage> Sent(F f)
    {
        engine.sent.clear();
        f();
        return engine.sent;
    }
    FakeEngine engine;
    edict_t *alice = nullptr;
};

// One game's table with the numbers and the hint bytes expected from it. The game field also
// becomes the test's name, so it may hold only letters, digits and underscores.
struct TableCase
{
    const char *game;
    std::vector<std::string> names;
    int sayText, textMsg, showMenu, hintText;
    std::string hintPayload; // of HintToAll("go")
};

class UserMessageTableTest : public UserMessagesTest, public ::testing::WithParamInterface<TableCase>
{
};

TEST_P(UserMessageTableTest, messages_go_out_under_the_games_numbers_and_hint_layout)
{
    const TableCase &c = GetParam();
    TableGameDLL game(c.names);
    g_QXUserMessages.ReadFrom(&game);

    // An empty table counts as no answer. The fixed numbers then apply, and the "none" case
    // expects the same numbers and hint layout as "pre2010".
    EXPECT_EQ(g_QXUserMessages.FromGame(), !c.names.empty());
    std::vector<FakeEngine::SentMessage> sent = Sent(
        [&]
        {
            ChatToPlayer(alice, "chat");
            CenterToPlayer(alice, "centre");
            ShowMenu(QX_MENU_ONE_PLAYER, alice, 5, "menu");
            HintToAll("go");
        });
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].type, c.sayText);
    // The length is given because the payload holds zero bytes that would end a plain literal: one
    // byte 0, "chat" with its terminator and a closing 0 make 7.
    EXPECT_EQ(sent[0].bytes, std::string("\0chat\0\0", 7));
    EXPECT_EQ(sent[1].type, c.textMsg);
    // The literal is split after \x04 because a hex escape takes in every hex digit that follows,
    // and the "ce" of "centre" would be read as part of it.
    EXPECT_EQ(sent[1].bytes, std::string("\x04"
                                         "centre\0",
                                         8));
    EXPECT_EQ(sent[2].type, c.showMenu);
    // A short of -1, the 5 passed to ShowMenu, a byte 0 and "menu" with its terminator: 2 + 1 + 1
    // + 5 = 9 bytes.
    EXPECT_EQ(sent[2].bytes, std::string("\xff\xff\x05\0menu\0", 9));
    EXPECT_EQ(sent[3].type, c.hintText);
    EXPECT_EQ(sent[3].bytes, c.hintPayload);
}

INSTANTIATE_TEST_SUITE_P(Engine, UserMessageTableTest,
                         ::testing::Values(TableCase{"today", kToday, 3, 5, 10, 23, std::string("go\0", 3)},
                                           TableCase{"pre2010", Pre2010(), 3, 5, 10, 22, std::string("\x01go\0", 4)},
                                           TableCase{"none", {}, 3, 5, 10, 22, std::string("\x01go\0", 4)},
                                           // Numbers come from the names wherever they stand.
                                           TableCase{"reordered",
                                                     {"HintText", "KeyHintText", "ShowMenu", "TextMsg", "SayText"},
                                                     4,
                                                     3,
                                                     2,
                                                     0,
                                                     std::string("go\0", 3)}),
                         [](const ::testing::TestParamInfo<TableCase> &info) { return std::string(info.param.game); });

TEST_F(UserMessagesTest, a_message_the_game_lacks_is_not_sent_under_another_number)
{
    std::vector<std::string> names = kToday;
    // Renaming the entry instead of erasing it keeps the other names at their positions, so
    // SayText is still 3 below.
    for (std::string &n : names)
        if (n == "HintText")
            n = "SomethingElse";
    TableGameDLL game(names);
    g_QXUserMessages.ReadFrom(&game);

    // Once the game has listed names, a missing one gives -1 and does not fall back to the fixed
    // 22.
    EXPECT_EQ(g_QXUserMessages.Number(QX_UM_HINTTEXT), -1);
    std::vector<FakeEngine::SentMessage> sent = Sent(
        [&]
        {
            HintToAll("lost");
            ChatToPlayer(alice, "kept");
        });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 3);
}

TEST_F(UserMessagesTest, a_table_that_never_ends_is_read_only_so_far)
{
    TableGameDLL game({}, true);
    g_QXUserMessages.ReadFrom(&game);
    // The bound allows 256 answered numbers and one call more; a reader without a limit of its own
    // would not come back from ReadFrom.
    EXPECT_LE(game.asked, 257);
    EXPECT_EQ(g_QXUserMessages.Number(QX_UM_SAYTEXT), -1);
}

} // namespace
