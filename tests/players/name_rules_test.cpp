/*
 * Runs the name rules, the limit on name changes and the wait for a Steam id against the plugin's
 * own registry and ban queue, with a fake engine supplying the players. The similarity search
 * needs only players known to the engine, while tests that use a record or a pending entry go
 * through Join, which also reports the player as active. A kick shows up as an entry in the ban
 * queue. Time stays at 100 until a test moves curtime, so periods and deadlines count from there.
 */
#include <string.h>

#include <string>

#include "registry_support.h"

namespace
{
struct IllegalCase
{
    const char *name;
    bool illegal;
};

class IllegalNames : public ::testing::TestWithParam<IllegalCase>
{
};

TEST_P(IllegalNames, control_bytes_percent_and_a_leading_ampersand_are_illegal)
{
    // A null name is not judged illegal although an empty one is, so the failure message has to
    // test the pointer before printing it.
    EXPECT_EQ(IsIllegalName(GetParam().name), GetParam().illegal) << (GetParam().name ? GetParam().name : "(null)");
}

// The control range ends at 0x1f: that byte is refused, while 0x7f and the high bytes of UTF-8
// names pass. An ampersand counts only in first place, so &Alice is refused and Al&ice is not.
INSTANTIATE_TEST_SUITE_P(Cases, IllegalNames,
                         ::testing::Values(IllegalCase{nullptr, false}, IllegalCase{"", true},
                                           IllegalCase{"&Alice", true}, IllegalCase{"Al&ice", false},
                                           IllegalCase{"100%", true}, IllegalCase{"%s%n", true},
                                           IllegalCase{"\x01red", true}, IllegalCase{"tab\there", true},
                                           IllegalCase{"end\x1f", true}, IllegalCase{"del\x7f", false},
                                           IllegalCase{"J\xc3\xa9r\xc3\xb4me", false}, IllegalCase{"\xff\x80", false},
                                           IllegalCase{"Player One", false}));

struct SimilarCase
{
    const char *present;
    const char *newcomer;
    bool similar;
};

class SimilarNames : public RegistryTest, public ::testing::WithParamInterface<SimilarCase>
{
};

TEST_P(SimilarNames, finds_a_present_player_whose_stripped_name_is_one_byte_away)
{
    const SimilarCase &c = GetParam();
    engine.AddHuman(c.present, "STEAM_0:1:1");
    // The newcomer is on the server under an unrelated name, because the wanted name is a separate
    // argument; his edict tells the search whom to leave out.
    edict_t *newcomer = engine.AddHuman("someone", "STEAM_0:1:2");
    const char *found = FindSimilarName(newcomer, c.newcomer);
    // A match returns the present player's full name, blanks included, not the stripped form that
    // was compared.
    if (c.similar)
        EXPECT_STREQ(found, c.present) << c.newcomer;
    else
        EXPECT_EQ(found, nullptr) << c.newcomer;
}

// The distance is counted in bytes after stripping: PlayerOme is one byte from PlayerOne and
// matches, PLAYERONE is seven away and does not. C2 A0 and C2 AD, the no-break space and the soft
// hyphen, are stripped like a blank, while C2 A1 stays and adds two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimilarNames,
    ::testing::Values(
        SimilarCase{"Player One", "Player One", true}, SimilarCase{"Player One", "PlayerOne", true},
        SimilarCase{"Player One", "PlayerOnes", true}, SimilarCase{"Player One", "PlayerOme", true},
        SimilarCase{"Player One", "playerOne", true}, SimilarCase{"Player One", "PlayerTwo", false},
        SimilarCase{"Player One", "PLAYERONE", false}, SimilarCase{"Player One", "PlayerOn", true},
        SimilarCase{"Player One", "PlayerO", false}, SimilarCase{"Player One", "PlayerOnesX", false},
        // One byte different and one added is two steps away.
        SimilarCase{"Player One", "PlayerOmes", false}, SimilarCase{"Player One", "Player\xc2\xa0One", true},
        SimilarCase{"Player One", "Pla\xc2\xadyer One", true}, SimilarCase{"Player One", "Player\xc2\xa1One", false},
        // Up to five bytes only the same stripped name counts.
        SimilarCase{"Bob", "Bob", true}, SimilarCase{"Bob", "B o b", true}, SimilarCase{"Bob", "Bobs", false},
        SimilarCase{"Bob", "Bo", false}, SimilarCase{"Bob", "Rob", false}, SimilarCase{"Playe", "Playr", false},
        // The allowance follows the newcomer's length.
        SimilarCase{"Player", "Playe", false}, SimilarCase{"Playe", "Player", true}));

TEST_F(RegistryTest, similar_names_skip_the_player_himself_bots_and_sourcetv)
{
    edict_t *alice = engine.AddHuman("Alice Smith", "STEAM_0:1:1");
    engine.AddBot("Bot Alpha");
    engine.AddSourceTV();
    // AliceSmith is her own name without the blank and BotAlpha is the bot's, so both would match
    // if the search did not leave out the asking player and bots.
    EXPECT_EQ(FindSimilarName(alice, "AliceSmith"), nullptr);
    EXPECT_EQ(FindSimilarName(alice, "BotAlpha"), nullptr);
    EXPECT_EQ(FindSimilarName(alice, "SourceTV"), nullptr);
}

TEST_F(RegistryTest, name_check_gives_the_reason_cut_to_the_buffer)
{
    engine.AddHuman("Player One", "STEAM_0:1:1");
    edict_t *newcomer = engine.AddHuman("x", "STEAM_0:1:2");
    char reason[128];
    EXPECT_TRUE(NameCheck(newcomer, "PlayerOne", reason, sizeof(reason))) << "similar names pass unless asked";
    // With qx_kicknamethieves at 0 only the similarity test is off; empty and illegal names are
    // still refused.
    EXPECT_FALSE(NameCheck(newcomer, "", reason, sizeof(reason)));
    EXPECT_STREQ(reason, "Qorvex - Name Exploit");
    EXPECT_FALSE(NameCheck(newcomer, "&x", reason, sizeof(reason)));
    EXPECT_STREQ(reason, "Qorvex - Illegal character in player name");

    qx_kicknamethieves.SetValue(1);
    EXPECT_FALSE(NameCheck(newcomer, "PlayerOne", reason, sizeof(reason)));
    EXPECT_STREQ(reason, "Qorvex - Your name is too similar to another players \"Player One\"");
    // Twelve bytes hold eleven characters and the terminator, which gives exactly the text
    // expected below.
    char small[12];
    EXPECT_FALSE(NameCheck(newcomer, "PlayerOne", small, sizeof(small)));
    EXPECT_STREQ(small, "Qorvex - Yo");
    EXPECT_TRUE(NameCheck(newcomer, "PlayerTwo", reason, sizeof(reason)));
}

// Name changes at the given times (seconds after activation) with a limit and period; the
// expected outcome is whether the last change kicks.
struct ChangeCase
{
    int max;
    int period;
    std::vector<float> times;
    bool kicked;
};

class NameChangeLimit : public RegistryTest, public ::testing::WithParamInterface<ChangeCase>
{
};

TEST_P(NameChangeLimit, kicks_once_the_changes_in_the_period_exceed_the_limit)
{
    const ChangeCase &c = GetParam();
    qx_maxnamechanges.SetValue(c.max);
    qx_namechangeperiod.SetValue(c.period);
    edict_t *alice = Join("Alice", "STEAM_0:1:1");
    int n = 0;
    for (float t : c.times)
    {
        engine.globals.curtime = 100.0f + t;
        // Each change brings a new legal name, so a kick can come only from the count.
        engine.Player(alice).cvars["name"] = "Alice" + std::to_string(++n);
        OnNameChanged(g_QXPlugin.m_BanQueue, alice, registry.GetRecord(alice));
    }
    EXPECT_EQ(Kicked(alice), c.kicked);
}

// Reaching the limit is allowed and exceeding it kicks. With a period of 300, a change at 303 no
// longer counts the one at 0 and leaves three, whereas one at 290 still does and makes four.
// Period 0 lets no change expire, and limit 0 turns the count off.
INSTANTIATE_TEST_SUITE_P(Cases, NameChangeLimit,
                         ::testing::Values(ChangeCase{3, 300, {1, 2, 3}, false}, ChangeCase{3, 300, {1, 2, 3, 4}, true},
                                           ChangeCase{3, 300, {0, 101, 202, 303}, false},
                                           ChangeCase{3, 300, {0, 101, 202, 290}, true},
                                           ChangeCase{3, 0, {0, 400, 800}, false},
                                           ChangeCase{3, 0, {0, 400, 800, 1200}, true},
                                           ChangeCase{0, 300, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, false},
                                           ChangeCase{1, 10, {0, 5}, true}, ChangeCase{1, 10, {0, 11}, false},
                                           // More changes than the list holds: still over the limit.
                                           ChangeCase{10, 300, std::vector<float>(20, 1.0f), true}));

TEST_F(RegistryTest, an_illegal_new_name_is_kicked_even_without_a_limit)
{
    qx_maxnamechanges.SetValue(0);
    edict_t *alice = Join("Alice", "STEAM_0:1:1");
    engine.Player(alice).cvars["name"] = "50%";
    OnNameChanged(g_QXPlugin.m_BanQueue, alice, registry.GetRecord(alice));
    EXPECT_TRUE(Kicked(alice));
}

TEST_F(RegistryTest, a_new_period_prunes_the_tracked_changes_of_every_player)
{
    edict_t *alice = Join("Alice", "STEAM_0:1:1");
    edict_t *bob = Join("Bob", "STEAM_0:1:2");
    for (float t : {10.0f, 50.0f, 95.0f})
    {
        registry.GetRecord(alice)->AddNameChange(t);
        registry.GetRecord(bob)->AddNameChange(t);
    }
    // Setting the variable prunes at once, without waiting for another name change. At curtime 100
    // a period of 20 reaches back to 80, so of 10, 50 and 95 only the last stays and moves to
    // index 0.
    qx_namechangeperiod.SetValue(20);
    EXPECT_EQ(registry.GetRecord(alice)->iNameChangeTimes, 1);
    EXPECT_EQ(registry.GetRecord(bob)->iNameChangeTimes, 1);
    EXPECT_FLOAT_EQ(registry.GetRecord(bob)->flNameChangeTimes[0], 95.0f);
    registry.GetRecord(alice)->AddNameChange(100.0f);
    qx_namechangeperiod.SetValue(0);
    EXPECT_EQ(registry.GetRecord(alice)->iNameChangeTimes, 0);
}

// What the authentication step does with a player's network id before the deadline.
struct AuthCase
{
    const char *id;
    int lan;
    bool keep;
};

class AuthenticationWait : public RegistryTest, public ::testing::WithParamInterface<AuthCase>
{
};

TEST_P(AuthenticationWait, waits_only_for_ids_that_are_not_yet_a_steam_account)
{
    g_ServerCvars.sv_lan->SetValue(GetParam().lan);
    edict_t *alice = Join("Alice", GetParam().id);
    // The result tells whether the entry goes on waiting. Curtime is still 100, ahead of the
    // deadline at 120, so no case may kick.
    EXPECT_EQ(AuthenticationStep(g_QXPlugin.m_BanQueue, *registry.GetPending(0)), GetParam().keep);
    EXPECT_FALSE(Kicked(alice));
}

// STEAM_ID_LAN is one more id to wait on while sv_lan is 0; with sv_lan at 1 even a pending id
// ends the wait.
INSTANTIATE_TEST_SUITE_P(Cases, AuthenticationWait,
                         ::testing::Values(AuthCase{"STEAM_ID_PENDING", 0, true}, AuthCase{"UNKNOWN", 0, true},
                                           AuthCase{"STEAM_ID_LAN", 0, true}, AuthCase{"STEAM_0:1:5", 0, false},
                                           AuthCase{"STEAM_ID_PENDING", 1, false}, AuthCase{"STEAM_ID_LAN", 1, false}));

TEST_F(RegistryTest, the_auth_timeout_shows_and_logs_a_name_full_of_directives_verbatim)
{
    const std::string name = "%s%n%s%n%x%p";
    // Bob joins first and so has entry 0, which puts the odd name at entry 1; he also receives the
    // chat line.
    edict_t *bob = Join("Bob", "STEAM_0:1:2");
    edict_t *odd = Join(name, "STEAM_ID_PENDING");
    engine.globals.curtime = 120.0f;
    EXPECT_TRUE(AuthenticationStep(g_QXPlugin.m_BanQueue, *registry.GetPending(1)))
        << "the deadline itself still waits";
    engine.globals.curtime = 120.01f;
    EXPECT_FALSE(AuthenticationStep(g_QXPlugin.m_BanQueue, *registry.GetPending(1)));

    // Had the name been used as a format on the way, its directives would have been expanded;
    // finding it unchanged in chat and log shows it travels as plain data.
    const std::string text = "\x03Qorvex:\x04 Removing [ " + name + " ] No STEAM Auth\n";
    ASSERT_FALSE(engine.Player(bob).chat.empty());
    EXPECT_EQ(engine.Player(bob).chat.back(), text);
    EXPECT_NE(module.ReadLog("qorvex.log").find("Removing [ " + name + " ] No STEAM Auth"), std::string::npos);
    EXPECT_TRUE(Kicked(odd));
    EXPECT_FALSE(Kicked(bob));
}
} // namespace
