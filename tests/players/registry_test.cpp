/*
 * Drives the player registry through the engine's notifications (activation, settings change,
 * disconnect, level change and team events) and checks the lists it keeps: pending
 * authentications, queued settings checks, per-player records and the rows of recent disconnects.
 * Join fills a record and, while the plugin is active, a pending entry; Leave turns the player
 * into a recent row. Tick works off the pending entries and checks, timed by the fake engine's
 * curtime, which starts at 100.
 */
#include <string.h>

#include <string>

#include "registry_support.h"
#include "engine/player_util.h"

namespace
{
// Lists the rows newest first as name/id, each followed by a blank, so that one string comparison
// covers both content and order.
std::string RecentIds(const QXPlayerRegistry &registry)
{
    std::string out;
    for (int i = 0; i < registry.GetRecentCount(); i++)
        out += std::string(registry.GetRecent(i)->szDisconnectName) + "/" + registry.GetRecent(i)->szSteamId + " ";
    return out;
}

TEST_F(RegistryTest, recent_disconnects_keep_the_newest_twenty)
{
    for (int i = 1; i <= 21; i++)
        Leave(Join("P" + std::to_string(i), "STEAM_0:1:" + std::to_string(i)));

    // The first player, P1, is the one pushed out; index 0 is the latest to leave.
    ASSERT_EQ(registry.GetRecentCount(), 20);
    EXPECT_STREQ(registry.GetRecent(0)->szConnectName, "P21");
    EXPECT_STREQ(registry.GetRecent(19)->szConnectName, "P2");
}

TEST_F(RegistryTest, a_row_holds_both_names_the_short_id_the_address_and_the_time)
{
    edict_t *alice = Join("Alice", "STEAM_0:1:111", "10.1.2.3");
    // The connect name was stored on activation, so renaming her now must affect only the name
    // read at disconnect.
    engine.Player(alice).cvars["name"] = "Alicia";
    Leave(alice);

    const QXRecentDisconnect *row = registry.GetRecent(0);
    EXPECT_STREQ(row->szConnectName, "Alice");
    EXPECT_STREQ(row->szDisconnectName, "Alicia");
    EXPECT_STREQ(row->szSteamId, "0:1:111");
    EXPECT_STREQ(row->szIp, "10.1.2.3");
    // The clock's value varies from run to run, so only the length and the places of the
    // separators are checked.
    EXPECT_EQ(strlen(row->szTimeLeft), 14u);
    EXPECT_EQ(row->szTimeLeft[2], ':');
    EXPECT_EQ(row->szTimeLeft[5], ' ');
    EXPECT_EQ(row->szTimeLeft[8], '-');
}

TEST_F(RegistryTest, a_row_without_address_or_long_id_keeps_what_there_is)
{
    edict_t *odd = Join("Odd", "X1");
    // The channel goes away after joining, so the address has to be looked up on leaving and falls
    // back to Unknown. X1 has no STEAM_ prefix to cut and is kept whole.
    engine.Player(odd).hasChannel = false;
    Leave(odd);
    EXPECT_STREQ(registry.GetRecent(0)->szSteamId, "X1");
    EXPECT_STREQ(registry.GetRecent(0)->szIp, "Unknown");
}

TEST_F(RegistryTest, long_names_are_cut_to_their_field)
{
    std::string longName(40, 'n');
    Leave(Join(longName, "STEAM_0:1:5"));
    // Of the 40 characters 31 are kept, followed by the terminator.
    EXPECT_EQ(std::string(registry.GetRecent(0)->szConnectName), std::string(31, 'n'));
    EXPECT_EQ(std::string(registry.GetRecent(0)->szDisconnectName), std::string(31, 'n'));
}

// Two players leave one after the other; how many rows remain tells whether they were
// taken for the same player.
struct SameRowCase
{
    const char *id1, *ip1, *id2, *ip2;
    int rows;
};

class RecentRowMatching : public RegistryTest, public ::testing::WithParamInterface<SameRowCase>
{
};

TEST_P(RecentRowMatching, rows_merge_by_steam_account_or_else_by_address)
{
    const SameRowCase &c = GetParam();
    Leave(Join("First", c.id1, c.ip1));
    Leave(Join("Second", c.id2, c.ip2));
    EXPECT_EQ(registry.GetRecentCount(), c.rows) << RecentIds(registry);
    // Merged or not, the top row carries the name of the player who left last.
    EXPECT_STREQ(registry.GetRecent(0)->szConnectName, "Second");
}

// Two different Steam accounts behind one address stay two rows, since the address decides only
// when at least one side has no account id. The same account is one row even from a new address.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentRowMatching,
    ::testing::Values(SameRowCase{"STEAM_0:1:1", "10.0.0.1", "STEAM_0:1:1", "10.0.0.9", 1},
                      SameRowCase{"STEAM_0:1:1", "10.0.0.1", "STEAM_0:1:2", "10.0.0.1", 2},
                      SameRowCase{"STEAM_ID_LAN", "10.0.0.1", "STEAM_ID_LAN", "10.0.0.1", 1},
                      SameRowCase{"STEAM_ID_LAN", "10.0.0.1", "STEAM_ID_LAN", "10.0.0.2", 2},
                      // A LAN player whose address matches a Steam row replaces it.
                      SameRowCase{"STEAM_0:1:1", "10.0.0.1", "STEAM_ID_LAN", "10.0.0.1", 1},
                      // Players never validated are different people at
                      // different addresses, whatever their id reads.
                      SameRowCase{"STEAM_ID_PENDING", "10.0.0.1", "STEAM_ID_PENDING", "10.0.0.2", 2},
                      SameRowCase{"STEAM_ID_PENDING", "10.0.0.1", "STEAM_ID_PENDING", "10.0.0.1", 1},
                      SameRowCase{"UNKNOWN", "10.0.0.1", "UNKNOWN", "10.0.0.2", 2},
                      SameRowCase{"STEAM_ID_PENDING", "10.0.0.1", "STEAM_0:1:1", "10.0.0.1", 1}));

TEST_F(RegistryTest, a_returning_player_moves_to_the_top_once)
{
    Leave(Join("Alice", "STEAM_0:1:1"));
    Leave(Join("Bob", "STEAM_0:1:2"));
    Leave(Join("Alice again", "STEAM_0:1:1"));
    EXPECT_EQ(RecentIds(registry), "Alice again/0:1:1 Bob/0:1:2 ");
}

TEST_F(RegistryTest, bots_and_sourcetv_are_never_tracked)
{
    edict_t *bot = engine.AddBot("Botty");
    edict_t *tv = engine.AddSourceTV();
    for (edict_t *e : {bot, tv})
    {
        // The registry is told about bots just as about humans, so leaving them out is its own
        // work and not the engine's.
        registry.OnClientActive(e);
        registry.OnClientSettingsChanged(e);
    }
    EXPECT_EQ(registry.GetPendingCount(), 0);
    EXPECT_EQ(registry.GetCheckCount(), 0);
    Leave(bot);
    Leave(tv);
    EXPECT_EQ(registry.GetRecentCount(), 0);
}

TEST_F(RegistryTest, activation_resets_the_record_and_stores_the_connect_name)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:1");
    // A record can be had before activation; dirtying it first shows that OnClientActive resets
    // each of these fields instead of finding them already at their defaults.
    QXPlayerRecord *record = registry.GetRecord(alice);
    ASSERT_NE(record, nullptr);
    record->bChecksActive = true;
    record->iDXClass = 9;
    record->flLastLerp = 0.5f;
    record->AddNameChange(1.0f);
    registry.OnClientActive(alice);
    EXPECT_FALSE(record->bChecksActive);
    EXPECT_EQ(record->iDXClass, 0);
    EXPECT_FLOAT_EQ(record->flLastLerp, 0.1f);
    EXPECT_EQ(record->iNameChangeTimes, 0);
    EXPECT_STREQ(record->szConnectName, "Alice");
    EXPECT_EQ(registry.GetPendingCount(), 1);
    // Activation at 100 plus the 20 seconds allowed for authentication.
    EXPECT_FLOAT_EQ(registry.GetPending(0)->flDeadline, 120.0f);
}

TEST_F(RegistryTest, inactive_plugin_creates_no_pending_entry_but_still_queues_settings_checks)
{
    // This has to come before Join, because activation is when the pending entry would be made.
    g_QXPlugin.m_State.bActive = false;
    edict_t *alice = Join("Alice", "STEAM_ID_PENDING");
    EXPECT_EQ(registry.GetPendingCount(), 0);
    registry.Tick();
    registry.OnClientSettingsChanged(alice);
    registry.OnClientSettingsChanged(alice);
    // Two changes in a row queue one check, since a player already in the queue is not added
    // again. The next pass time still being 0 shows that Tick did nothing while inactive.
    EXPECT_EQ(registry.GetCheckCount(), 1);
    EXPECT_FLOAT_EQ(registry.GetNextPassTime(), 0.0f);
}

TEST_F(RegistryTest, a_level_change_drops_pending_and_checks_but_keeps_records_and_rows)
{
    edict_t *alice = Join("Alice", "STEAM_ID_PENDING");
    Leave(Join("Bob", "STEAM_0:1:2"));
    registry.OnClientSettingsChanged(alice);
    registry.GetRecord(alice)->bChecksActive = true;

    registry.OnLevelChange();
    EXPECT_EQ(registry.GetPendingCount(), 0);
    EXPECT_EQ(registry.GetCheckCount(), 0);
    EXPECT_EQ(registry.GetRecentCount(), 1);
    // The players stay connected across a level change, so what is known about them has to survive
    // it.
    EXPECT_TRUE(registry.GetRecord(alice)->bChecksActive);
    EXPECT_STREQ(registry.GetRecord(alice)->szConnectName, "Alice");
}

TEST_F(RegistryTest, disconnect_forgets_the_pending_entry_and_the_queued_check)
{
    edict_t *alice = Join("Alice", "STEAM_ID_PENDING");
    edict_t *bob = Join("Bob", "STEAM_ID_PENDING");
    registry.OnClientSettingsChanged(alice);
    Leave(alice);
    EXPECT_EQ(registry.GetPendingCount(), 1);
    EXPECT_EQ(registry.GetPending(0)->pPlayer, bob);
    EXPECT_EQ(registry.GetCheckCount(), 0);
}

TEST_F(RegistryTest, passes_run_every_035_seconds_unless_a_settings_change_calls_one_at_once)
{
    edict_t *alice = Join("Alice", "STEAM_0:1:1");
    registry.Tick();
    // A pass sets the next one 0.35 seconds after its own time. The settings change at 100.2
    // brings a pass forward, and the schedule restarts from there at 100.55 instead of keeping
    // 100.35.
    EXPECT_FLOAT_EQ(registry.GetNextPassTime(), 100.35f);
    engine.globals.curtime = 100.2f;
    registry.OnClientSettingsChanged(alice);
    registry.Tick();
    EXPECT_EQ(registry.GetCheckCount(), 0);
    EXPECT_FLOAT_EQ(registry.GetNextPassTime(), 100.55f);
    engine.globals.curtime = 100.5f;
    registry.OnClientSettingsChanged(alice);
    registry.Tick();
    EXPECT_EQ(registry.GetCheckCount(), 0) << "a queued check waits for no cadence";
}

TEST_F(RegistryTest, the_authentication_pass_examines_every_entry_once_across_removals)
{
    // Late1 and Late2 are neighbours in the list and both expire at 120, so a loop that stepped on
    // after removing the first would miss the second. Fresh, joined at 110, has until 130; Done
    // leaves the list because his id is valid.
    edict_t *late1 = Join("Late1", "STEAM_ID_PENDING");
    edict_t *late2 = Join("Late2", "STEAM_ID_PENDING");
    edict_t *fresh = nullptr;
    engine.globals.curtime = 110.0f;
    fresh = Join("Fresh", "STEAM_ID_PENDING");
    edict_t *done = Join("Done", "STEAM_0:1:4");

    engine.globals.curtime = 120.5f;
    registry.Tick();
    EXPECT_TRUE(Kicked(late1));
    EXPECT_TRUE(Kicked(late2));
    EXPECT_FALSE(Kicked(fresh));
    EXPECT_FALSE(Kicked(done));
    ASSERT_EQ(registry.GetPendingCount(), 1);
    EXPECT_EQ(registry.GetPending(0)->pPlayer, fresh);
}

// player_team: which team moves turn the player's checks on.
struct TeamCase
{
    int oldTeam, team;
    bool disconnect;
    bool active;
};

class PlayerTeamEvents : public RegistryTest, public ::testing::WithParamInterface<TeamCase>
{
};

TEST_P(PlayerTeamEvents, only_a_move_into_a_playing_team_activates_the_checks)
{
    const TeamCase &c = GetParam();
    edict_t *alice = Join("Alice", "STEAM_0:1:1");
    FakeEvent event("player_team");
    event.SetInt("userid", engine.GetPlayerUserId(alice));
    event.SetInt("oldteam", c.oldTeam);
    event.SetInt("team", c.team);
    event.SetBool("disconnect", c.disconnect);
    registry.OnPlayerTeam(&event, QXEventPlayer(&event));
    // Join leaves the checks off, so false means the event did not turn them on.
    EXPECT_EQ(registry.GetRecord(alice)->bChecksActive, c.active);
}

// Teams 2 and 3 are the playing ones. Changing from 3 to 2 counts as a move, staying in 2 does
// not, and an event sent because of a disconnect is ignored whatever team it names.
INSTANTIATE_TEST_SUITE_P(Cases, PlayerTeamEvents,
                         ::testing::Values(TeamCase{1, 2, false, true}, TeamCase{0, 3, false, true},
                                           TeamCase{3, 2, false, true}, TeamCase{2, 1, false, false},
                                           TeamCase{2, 2, false, false}, TeamCase{0, 2, true, false},
                                           TeamCase{0, 0, false, false}));

TEST_F(RegistryTest, a_team_event_for_an_unknown_or_bot_userid_changes_nothing)
{
    edict_t *bot = engine.AddBot("Botty");
    registry.OnClientActive(bot);
    // The first three ids belong to nobody, so the player lookup has no one to find; the last does
    // belong to a client, but a bot.
    for (int userId : {0, -1, 999, engine.GetPlayerUserId(bot)})
    {
        FakeEvent event("player_team");
        event.SetInt("userid", userId);
        event.SetInt("team", 2);
        registry.OnPlayerTeam(&event, QXEventPlayer(&event));
    }
    EXPECT_FALSE(registry.GetRecord(bot)->bChecksActive);
}
} // namespace
