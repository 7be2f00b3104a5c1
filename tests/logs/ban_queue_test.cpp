/*
 * Runs a ban queue against a fake engine and compares the exact console lines and log files that
 * come out. Kick, Ban and KickWithLog only put a player in the queue; ProcessQueue later turns the
 * entries into commands, which the engine records in order. The fake engine answers a kickid by
 * removing the player from the queue and the server while that pass is still running, so the queue
 * has to stand being changed from within. Further tables cover forwarding to SourceBans, the
 * cutting of long texts and the recognition of Steam ids.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/plugin.h"
#include "logs/ban_queue.h"
#include "tier1/convar.h"

namespace
{
using Lines = std::vector<std::string>;

// A queue in front of a fake engine whose "kickid" disconnects the player from inside
// ServerExecute, as the real server does.
class BanQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        engine.onExecute = [this](const std::string &line)
        {
            int userId = 0;
            // Lines that are not a kickid, such as banid or addip, take nobody off the server, so
            // the kick that follows a ban still finds its player.
            if (sscanf(line.c_str(), "kickid %d", &userId) != 1)
                return;
            for (int i = 1; i <= FakeEngine::kSlots; i++)
            {
                edict_t *e = engine.PEntityOfEntIndex(i);
                if (!e->IsFree() && engine.GetPlayerUserId(e) == userId)
                {
                    // The queue is told first, while the edict still belongs to the player;
                    // Disconnect comes after that.
                    queue.ForgetPlayer(e);
                    engine.Disconnect(e);
                }
            }
        };
    }
    void TearDown() override { FakeEngine::Uninstall(); }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    // A queue of the test's own, active, beside the plugin's (which keeps the callback).
    QXServerState state;
    // Built from state, which therefore has to be declared before it: members are constructed in
    // the order of their declaration.
    QXBanQueue queue{state};
};

TEST_F(BanQueueTest, kick_without_reason_keeps_the_blank_after_the_userid)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    queue.Kick(alice, nullptr);
    queue.ProcessQueue();
    // The first human added gets user id 2, which is the number in the commands throughout these
    // tests. A null reason leaves the text after the blank empty.
    EXPECT_EQ(engine.commands, (Lines{"kickid 2 \n"}));
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(BanQueueTest, reason_cannot_inject_a_second_command)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    queue.Kick(alice, "bye;quit\r\nrcon_password x");
    queue.ProcessQueue();
    // The semicolon, the carriage return and the line feed each become one blank, hence the two
    // blanks before rcon_password. The one newline left is the queue's own at the end.
    EXPECT_EQ(engine.commands, (Lines{"kickid 2 bye quit  rcon_password x\n"}));
}

TEST_F(BanQueueTest, steam_player_is_banned_by_userid_and_logged)
{
    // The percent signs would be expanded if the name were ever used as a format string; the log
    // has to show them unchanged.
    edict_t *alice = engine.AddHuman("Alice %s%n", "STEAM_0:1:111", "10.1.2.3");
    queue.Ban(alice, true, "Qorvex - Banned", "Banned for cheat \"x\"");
    queue.ProcessQueue();
    // The ban goes out before the kick, while the user id still belongs to a connected player. The
    // 0 is the ban time and means permanent.
    EXPECT_EQ(engine.commands, (Lines{"banid 0 2; writeid\n", "kickid 2 Qorvex - Banned\n"}));
    // The search starts at the "] ", so whatever stands before it on the line is not compared. The
    // id is logged without its STEAM_ prefix, and quotes inside the reason stay as they are.
    EXPECT_NE(
        module.ReadLog("qx_bans.log").find("] Alice %s%n (10.1.2.3 / 0:1:111) - Reason \"Banned for cheat \"x\"\"\n"),
        std::string::npos)
        << module.ReadLog("qx_bans.log");
}

TEST_F(BanQueueTest, lan_player_is_banned_by_address)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_ID_LAN", "192.168.0.9");
    queue.Ban(alice, true, nullptr, nullptr);
    queue.ProcessQueue();
    // STEAM_ID_LAN is shared by all LAN players and identifies nobody, so the address is banned
    // instead. With no reason the kick after a ban ends right behind the user id, without the
    // blank a plain Kick leaves.
    EXPECT_EQ(engine.commands, (Lines{"addip 0 192.168.0.9; writeip\n", "kickid 2\n"}));
    EXPECT_NE(module.ReadLog("qx_bans.log").find("] Alice (192.168.0.9) - No reason recorded\n"), std::string::npos);
}

struct ForwardCase
{
    const char *networkId;
    bool sourceBans;
    const char *forwardBans;
    const char *expected; // null: no forwarded command
};

class BanForwardTest : public BanQueueTest, public ::testing::WithParamInterface<ForwardCase>
{
};

TEST_P(BanForwardTest, ban_reaches_sourcebans_only_when_present_and_enabled)
{
    const ForwardCase &c = GetParam();
    // The variable has to exist before DetectSourceBans runs, since its presence is what marks
    // SourceBans as installed.
    if (c.sourceBans)
        cvars.AddServerVar("sb_version", "1.4");
    queue.DetectSourceBans();
    // Set after the detection, so the "0" case also shows that the setting is read later than
    // that.
    cvars.Cvar().FindVar("qx_forwardbans")->SetValue(c.forwardBans);

    edict_t *alice = engine.AddHuman("Alice", c.networkId, "10.0.0.7");
    queue.Ban(alice, true, "reason", "log;text");
    queue.ProcessQueue();

    std::string forwarded;
    for (const std::string &line : engine.commands)
    {
        if (line.rfind("sm_", 0) == 0)
            forwarded = line;
    }
    // The forwarded text comes from the log text, not from the kick reason, and its semicolon has
    // become a blank.
    EXPECT_EQ(forwarded, c.expected ? c.expected : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, BanForwardTest,
                         ::testing::Values(ForwardCase{"STEAM_0:1:111", true, "1",
                                                       "sm_addban 0 STEAM_0:1:111 log text\n"},
                                           ForwardCase{"STEAM_ID_LAN", true, "1", "sm_banip 10.0.0.7 0 log text\n"},
                                           ForwardCase{"STEAM_0:1:111", false, "1", nullptr},
                                           ForwardCase{"STEAM_0:1:111", true, "0", nullptr}));

// A text too long for its command line is cut inside the text: the line still ends in its
// newline, so the engine runs it alone instead of gluing it to the next command.
struct LongTextCase
{
    const char *label;
    const char *networkId;
    bool ban;
    const char *prefix; // the command under test
    size_t length;      // its length, newline included
};

class CommandCutTest : public BanQueueTest, public ::testing::WithParamInterface<LongTextCase>
{
};

TEST_P(CommandCutTest, long_text_is_cut_before_the_newline)
{
    // A null network id selects the map reload, which goes through the plugin object; the other
    // cases use the fixture's queue.
    const LongTextCase &c = GetParam();
    std::string text(400, 'r');
    if (c.networkId)
    {
        cvars.AddServerVar("sb_version", "1.4");
        queue.DetectSourceBans();
        edict_t *alice = engine.AddHuman("Alice", c.networkId, "10.0.0.7");
        if (c.ban)
            queue.Ban(alice, true, text.c_str(), text.c_str());
        else
            queue.Kick(alice, text.c_str());
        queue.ProcessQueue();
    }
    else
    {
        // The map is reloaded by its name after every player was removed.
        engine.globals.mapname = MAKE_STRING(text.c_str());
        g_QXPlugin.RemoveAllPlayers("x", true);
    }

    std::string found;
    for (const std::string &line : engine.commands)
    {
        // The first newline has to be the last character, which rules out both a lost newline and
        // a second one inside the text.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << c.label << ": " << line;
        if (line.rfind(c.prefix, 0) == 0)
            found = line;
    }
    EXPECT_EQ(found.size(), c.length) << c.label << ": " << found;
}

// For a kick, "kickid 2 " is 9 characters, so 9 + 199 + 1 = 209. The ban by address has 20
// characters before its text and comes to 220. The ban by id would need 12 + 31 + 1 + 199 + 1 =
// 244 but is held to 239, which leaves 194 characters of text. The map line keeps 114 characters
// of the name: 12 + 114 + 1 = 127.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandCutTest,
    // Queued texts are held to 199 characters; the network id may take up to 31 more.
    ::testing::Values(LongTextCase{"kick", "STEAM_0:1:111", false, "kickid", 209},
                      LongTextCase{"kick after a ban", "STEAM_0:1:111", true, "kickid", 209},
                      LongTextCase{"ban forwarded by id", "STEAM_0:1:123456789012345678901", true, "sm_addban", 239},
                      LongTextCase{"ban forwarded by address", "STEAM_ID_LAN", true, "sm_banip", 220},
                      LongTextCase{"map reload", nullptr, false, "changelevel", 127}),
    [](const ::testing::TestParamInfo<LongTextCase> &info)
    {
        // Googletest accepts only letters, digits and underscores in a test name, so the blanks of
        // the label are replaced.
        std::string name = info.param.label;
        for (char &ch : name)
            ch = ch == ' ' ? '_' : ch;
        return name;
    });

TEST_F(BanQueueTest, first_request_for_a_player_wins)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    queue.Kick(alice, "first");
    queue.Kick(alice, "second");
    // A ban does not upgrade a kick that is already waiting: no banid appears below.
    queue.Ban(alice, true, "ban", "ban");
    EXPECT_EQ(queue.GetCount(), 1);
    queue.ProcessQueue();
    EXPECT_EQ(engine.commands, (Lines{"kickid 2 first\n"}));
}

TEST_F(BanQueueTest, player_who_left_before_the_frame_is_left_alone)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    queue.Ban(alice, true, "x", "x");
    queue.ForgetPlayer(alice);
    engine.Disconnect(alice);
    queue.ProcessQueue();
    EXPECT_TRUE(engine.commands.empty());
    // Ban itself writes no log line; an entry forgotten before the pass leaves no trace.
    EXPECT_EQ(module.ReadLog("qx_bans.log"), "");
}

TEST_F(BanQueueTest, bots_are_dropped_and_sourcetv_never_queued)
{
    edict_t *bot = engine.AddBot("Bot");
    edict_t *tv = engine.AddSourceTV();
    queue.Kick(bot, "x");
    queue.Kick(tv, "x");
    // A bot is accepted and then dropped by the pass without a command, while SourceTV is already
    // turned away by Kick.
    EXPECT_TRUE(queue.IsQueued(bot));
    EXPECT_FALSE(queue.IsQueued(tv));
    queue.ProcessQueue();
    EXPECT_TRUE(engine.commands.empty());
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(BanQueueTest, every_queued_player_is_kicked_once_while_kicks_disconnect_inside_the_pass)
{
    edict_t *a = engine.AddHuman("A", "STEAM_0:1:1");
    edict_t *b = engine.AddHuman("B", "STEAM_0:1:2");
    edict_t *c = engine.AddHuman("C", "STEAM_0:1:3");
    queue.Kick(a, "a");
    queue.Ban(b, false, "b", nullptr);
    queue.Kick(c, "c");
    queue.ProcessQueue();
    // Each kickid takes its player out of the queue in the middle of the pass. A loop that moved
    // on by position after such a removal could skip the next entry, so B or C would be missing
    // here.
    EXPECT_EQ(engine.commands, (Lines{"kickid 2 a\n", "banid 0 3; writeid\n", "kickid 3 b\n", "kickid 4 c\n"}));
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(BanQueueTest, ban_without_id_or_address_is_reported_once_and_becomes_a_kick)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_ID_PENDING");
    // A pending id is no account, and without a channel there is no address either, so nothing is
    // left to ban by.
    engine.Player(alice).hasChannel = false;
    // Even a kick that does not take the player away at once is not followed by another try.
    engine.onExecute = nullptr;
    queue.Ban(alice, true, "Qorvex - Banned", "x");
    // An entry that stayed queued would repeat the kick and the console message on later passes.
    for (int frame = 0; frame < 66; frame++)
        queue.ProcessQueue();
    EXPECT_EQ(engine.commands, (Lines{"kickid 2 Qorvex - Banned\n"}));
    EXPECT_EQ(console.Count("[Qorvex] An error occurred whilst attempting to ban player Alice\n"), 1);
    EXPECT_FALSE(queue.IsQueued(alice));
    EXPECT_EQ(module.ReadLog("qx_bans.log"), "");
}

TEST_F(BanQueueTest, kick_with_log_text_writes_name_reason_and_text_verbatim)
{
    edict_t *alice = engine.AddHuman("%s%n%s", "STEAM_0:1:1");
    queue.KickWithLog(alice, "Qorvex - Removed", "fps_max 10");
    queue.ProcessQueue();
    std::string log = module.ReadLog("qorvex.log");
    EXPECT_NE(log.find("%s%n%s"), std::string::npos) << log;
    EXPECT_NE(log.find("Qorvex - Removed"), std::string::npos);
    EXPECT_NE(log.find("fps_max 10"), std::string::npos);
    EXPECT_EQ(log.back(), '\n');
}

struct SteamIdCase
{
    const char *id;
    bool steam;
};

class SteamIdTest : public ::testing::TestWithParam<SteamIdCase>
{
};

TEST_P(SteamIdTest, recognises_accounts)
{
    EXPECT_EQ(IsSteamId(GetParam().id), GetParam().steam) << GetParam().id;
}

// An account needs all three numbers, so "STEAM_0:1" fails for want of the last. The first number
// may be 0 or 1, and null is answered with false.
INSTANTIATE_TEST_SUITE_P(Ids, SteamIdTest,
                         ::testing::Values(SteamIdCase{"STEAM_0:1:12345", true}, SteamIdCase{"STEAM_1:0:99", true},
                                           SteamIdCase{"STEAM_ID_LAN", false}, SteamIdCase{"STEAM_ID_PENDING", false},
                                           SteamIdCase{"BOT", false}, SteamIdCase{"STEAM_0:1", false},
                                           SteamIdCase{"", false}, SteamIdCase{nullptr, false}));
} // namespace
