// What simds's clients make of a user message: the channel it shows in, the by-name record,
// and the faults a client of that game would trip over.
#include <gtest/gtest.h>

#include <string>

#include "sim_usermessages.h"

namespace
{
// One message as raw bytes and what the client should make of it. The payload is a std::string
// built with an explicit length, so zero bytes inside it count.
struct ReadCase
{
    const char *what;
    const char *table;
    int number;
    std::string payload;
    const char *name;
    const char *channel;
    const char *fields;
    const char *error; // a part of the error; "" when the client reads it fine
};

class ClientReadingTest : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ClientReadingTest, reads_as_the_client_of_that_game)
{
    const ReadCase &c = GetParam();
    CSimUserMessages table;
    // Read depends on the table chosen here: number 22 is RadioText in "today" and HintText in
    // "pre2010".
    ASSERT_TRUE(table.Select(c.table));
    SimUserMessageReading r = table.Read(c.number, (const unsigned char *)c.payload.data(), (int)c.payload.size(), 16);
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.channel, c.channel);
    EXPECT_EQ(r.fields, c.fields);
    // A faulty message is still decoded, so name, channel and fields are compared in either case.
    // For the error a fragment is enough, but a good message must leave it empty.
    if (*c.error)
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    else
        EXPECT_EQ(r.error, "");
}

// Wrong layouts show up as shifted fields. When "go" is sent without its leading byte to the
// pre2010 game, the letter g, 103, is taken for that byte and "o" is left as the text. A chat
// message cut after "hi" reads its missing last byte as 0 and is reported as too short. Number 28
// is the first one past the pre2010 table, whose 28 entries run from 0 to 27.
INSTANTIATE_TEST_SUITE_P(
    Simds, ClientReadingTest,
    ::testing::Values(
        ReadCase{"hint_today", "today", 23, std::string("go\0", 3), "HintText", "hint", "HintText \"go\"\n", ""},
        ReadCase{"old_hint_today", "today", 23, std::string("\x01go\0", 4), "HintText", "hint", "HintText \"\x01go\"\n",
                 "starts with byte 1"},
        // The old hint's number today is the radio message, whose sender byte is then a letter.
        ReadCase{"old_hint_number_today", "today", 22, std::string("\x01go\0", 4), "RadioText", "",
                 "RadioText 1 103 \"o\"\n", "sender 103"},
        ReadCase{"radio_today", "today", 22, std::string("\x03\x02#Cstrike_TitlesTXT_Go\0Bob\0", 28), "RadioText", "",
                 "RadioText 3 2 \"#Cstrike_TitlesTXT_Go\" \"Bob\"\n", ""},
        ReadCase{"hint_pre2010", "pre2010", 22, std::string("\x01go\0", 4), "HintText", "hint", "HintText 1 \"go\"\n",
                 ""},
        ReadCase{"bare_hint_pre2010", "pre2010", 22, std::string("go\0", 3), "HintText", "hint", "HintText 103 \"o\"\n",
                 "leading byte 103"},
        ReadCase{"keyhint_count", "today", 24, std::string("\x02go\0", 4), "KeyHintText", "", "KeyHintText 2 \"go\"\n",
                 "count 2"},
        ReadCase{"chat", "pre2010", 3, std::string("\0hi\0\0", 5), "SayText", "chat", "SayText 0 \"hi\" 0\n", ""},
        ReadCase{"chat_cut_short", "today", 3, std::string("\0hi", 3), "SayText", "chat", "SayText 0 \"hi\" 0\n",
                 "shorter than its fields"},
        ReadCase{"centre", "today", 5, std::string("\x04mid\0", 5), "TextMsg", "center", "TextMsg 4 \"mid\"\n", ""},
        ReadCase{"bad_destination", "today", 5, std::string("\x09mid\0", 5), "TextMsg", "pconsole",
                 "TextMsg 9 \"mid\"\n", "destination 9"},
        ReadCase{"menu", "today", 10, std::string("\xff\xff\x05\0m\0", 6), "ShowMenu", "menu",
                 "ShowMenu -1 5 0 \"m\"\n", ""},
        ReadCase{"other_by_name", "today", 14, std::string("\x01\x02\x03", 3), "Rumble", "", "Rumble, 3 bytes\n", ""},
        ReadCase{"past_the_table", "pre2010", 28, std::string(), "", "", "#28, 0 bytes\n", "no user message 28"}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.what); });

// One added name, Rumble at 14, stands before HintText and pushes it from 22 to 23. The other,
// KeyHintText, comes directly after it at 24 and moves only what follows.
TEST(UserMessageTables, the_update_added_two_messages_and_moved_hinttext)
{
    CSimUserMessages table;
    ASSERT_TRUE(table.Select("pre2010"));
    EXPECT_EQ(table.Count(), 28);
    EXPECT_STREQ(table.At(22)->name, "HintText");
    // The same object is selected a second time, so the new table has to replace the old one: the
    // count is 30, not 58.
    ASSERT_TRUE(table.Select("today"));
    EXPECT_EQ(table.Count(), 30);
    EXPECT_STREQ(table.At(22)->name, "RadioText");
    EXPECT_STREQ(table.At(23)->name, "HintText");
    EXPECT_STREQ(table.At(24)->name, "KeyHintText");
    // With 30 entries the last number is 29, so 30 is the first that yields null.
    EXPECT_EQ(table.At(30), nullptr);
    EXPECT_FALSE(table.Select("2004"));
}
} // namespace
