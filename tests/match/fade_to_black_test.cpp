// Dead players lose the game sound for a window after death; headshot ragdolls fly.
#include "match_support.h"

#include "match/fade_to_black.h"

namespace
{
// The clock stands at 100.0 in these cases, so end is an absolute time: 104.0 means four seconds
// are left. The restoring cases pass 0 because end plays no part in them.
struct FadeCase
{
    bool silence;
    bool atOnce;
    float end;
    QXVolumeFade expected;
};
class FadeArgumentsTest : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(FadeArgumentsTest, the_four_forms_of_the_volume_fade)
{
    const FadeCase &c = GetParam();
    QXVolumeFade fade = QXSoundFadeArguments(c.silence, c.atOnce, c.end, 100.0f);
    EXPECT_FLOAT_EQ(fade.flPercent, c.expected.flPercent);
    EXPECT_FLOAT_EQ(fade.flFadeOut, c.expected.flFadeOut);
    EXPECT_FLOAT_EQ(fade.flHold, c.expected.flHold);
    EXPECT_FLOAT_EQ(fade.flFadeIn, c.expected.flFadeIn);
}
// Silencing at once holds for all the time left, 104 - 100 = 4. Otherwise the 2.5 s fade-in is
// taken out of the hold: 106 - 100 - 2.5 = 3.5. With one second left the difference is negative
// and the hold is clamped to 0.
INSTANTIATE_TEST_SUITE_P(Match, FadeArgumentsTest,
                         ::testing::Values(FadeCase{true, true, 104.0f, {100, 0, 4.0f, 0}},
                                           FadeCase{true, false, 106.0f, {100, 0, 3.5f, 2.5f}},
                                           FadeCase{true, false, 101.0f, {100, 0, 0, 2.5f}},
                                           FadeCase{false, true, 0, {0, 0, 0, 0}},
                                           FadeCase{false, false, 0, {0, 0, 0, 2.5f}}));

class FadeToBlackTest : public MatchTest
{
protected:
    // Fades are cleared last, so that whatever the setup itself caused is not counted by a test.
    void SetUp() override
    {
        MatchTest::SetUp();
        alice = Human("Alice", 2);
        qx_fadetoblack.SetValue(1);
        engine.fades.clear();
    }
    // The variables outlive a single test, so both go back to 0. This comes before the base
    // teardown, since switching off can still send restoring fades through the fake engine.
    void TearDown() override
    {
        qx_fadetoblack.SetValue(0);
        qx_dramaticheadshots.SetValue(0);
        MatchTest::TearDown();
    }
    // Dead and watching: the game's state for a player who died this round.
    void Die(edict_t *e)
    {
        // The state is set before the event fires, so the handler already sees a dead player.
        engine.Player(e).dead = true;
        Fire(Event("player_death", e));
    }
    QXFadeToBlack &Fade() { return g_QXPlugin.m_FadeToBlack; }
    // True when the newest fade is all zeros, meaning full volume with no delay. It reads the last
    // element, so at least one fade must have been recorded.
    bool LastRestores() const
    {
        const FakeEngine::Fade &f = engine.fades.back();
        return f.percent == 0 && f.fadeOut == 0 && f.hold == 0 && f.fadeIn == 0;
    }

    edict_t *alice = nullptr;
};

TEST_F(FadeToBlackTest, death_silences_at_once_and_fades_back_over_the_last_seconds)
{
    Die(alice);
    ASSERT_EQ(engine.fades.size(), 1u);
    // The window is 6 s long: 3.5 s of hold and then 2.5 s of fade-in.
    EXPECT_FLOAT_EQ(engine.fades[0].percent, 100.0f);
    EXPECT_FLOAT_EQ(engine.fades[0].hold, 3.5f);
    EXPECT_FLOAT_EQ(engine.fades[0].fadeIn, 2.5f);
    EXPECT_EQ(Fade().EntryCount(), 1);
}

// The game reports a dead player of a team as an observer that is not dead once he watches.
TEST_F(FadeToBlackTest, the_window_runs_from_two_and_a_half_to_six_seconds)
{
    Die(alice);
    engine.Player(alice).dead = false;
    engine.Player(alice).observer = true;
    engine.fades.clear();
    At(101.0f);
    EXPECT_TRUE(engine.fades.empty()) << "before 2.5 s the first fade still holds";
    // The second fade replaces the first one before its fade-in would start. The window still ends
    // at 106.0, so 106.0 - 102.6 = 3.4 s of hold remain.
    At(102.6f);
    ASSERT_EQ(engine.fades.size(), 1u);
    EXPECT_FLOAT_EQ(engine.fades[0].percent, 100.0f);
    // Near 100 a float moves in steps of about 0.000008, too coarse for EXPECT_FLOAT_EQ on the
    // small difference, hence the wider tolerance.
    EXPECT_NEAR(engine.fades[0].hold, 3.4f, 1e-4);
    EXPECT_FLOAT_EQ(engine.fades[0].fadeIn, 0.0f);
    At(102.8f);
    EXPECT_EQ(engine.fades.size(), 1u) << "the tick looks at most every 0.5 s";
    At(105.8f);
    EXPECT_EQ(engine.fades.size(), 1u) << "within 0.3 s of the end the fade-in is left to run";
    // Past the end of the window the tick restores the volume once and drops the entry.
    At(106.3f);
    ASSERT_EQ(engine.fades.size(), 2u);
    EXPECT_TRUE(LastRestores());
    EXPECT_EQ(Fade().EntryCount(), 0);
}

struct EarlyEndCase
{
    const char *name;
    const char *event;
};
class EarlyEndTest : public FadeToBlackTest, public ::testing::WithParamInterface<EarlyEndCase>
{
};

TEST_P(EarlyEndTest, the_sound_comes_back_at_once)
{
    edict_t *bob = Human("Bob", 3);
    Die(alice);
    Die(bob);
    // Drops the two fades caused by the deaths, leaving only what the event under test sends.
    engine.fades.clear();
    FakeEvent event = Event(GetParam().event, alice);
    // The two team fields must differ for the event to describe a real change of team; the other
    // events simply carry them along.
    event.SetInt("oldteam", 2);
    event.SetInt("team", 3);
    Fire(event);
    ASSERT_FALSE(engine.fades.empty());
    EXPECT_TRUE(LastRestores());
    // The two round-wide events release both dead players, giving two fades and no entries. The
    // two player events release Alice alone, so Bob's entry has to remain.
    bool everyone = std::string(GetParam().event) == "round_end" || std::string(GetParam().event) == "bomb_exploded";
    EXPECT_EQ(engine.fades.size(), everyone ? 2u : 1u);
    EXPECT_EQ(Fade().EntryCount(), everyone ? 0 : 1);
}
INSTANTIATE_TEST_SUITE_P(
    Match, EarlyEndTest,
    ::testing::Values(EarlyEndCase{"respawn", "player_spawn"}, EarlyEndCase{"team_change", "player_team"},
                      EarlyEndCase{"round_end", "round_end"}, EarlyEndCase{"bomb", "bomb_exploded"}),
    [](const ::testing::TestParamInfo<EarlyEndCase> &info) { return std::string(info.param.name); });

TEST_F(FadeToBlackTest, switched_off_nothing_is_silenced_and_switching_off_restores)
{
    Die(alice);
    // No tick runs between this and the checks, so the restore has to happen while the variable is
    // being changed.
    qx_fadetoblack.SetValue(0);
    EXPECT_TRUE(LastRestores());
    EXPECT_EQ(Fade().EntryCount(), 0);
    EXPECT_EQ(Count(engine.Player(alice).chat, "\x03Qorvex:\x04 FadeToBlack Disabled\n"), 1);
    engine.fades.clear();
    Die(alice);
    EXPECT_TRUE(engine.fades.empty());
    EXPECT_EQ(Fade().EntryCount(), 0);
}

TEST_F(FadeToBlackTest, a_spectator_visited_by_the_tick_hears_again)
{
    Die(alice);
    // Only the team changes and the dead flag stays set. The tick at 100.5 lies far inside the
    // window, so the restore can only come from the move to team 1.
    engine.Player(alice).team = 1;
    engine.fades.clear();
    At(100.5f);
    ASSERT_EQ(engine.fades.size(), 1u);
    EXPECT_TRUE(LastRestores());
    EXPECT_EQ(Fade().EntryCount(), 0);
}

TEST_F(FadeToBlackTest, a_player_who_leaves_loses_his_entry_without_a_volume_call)
{
    // A leftover entry would outlive the player it belongs to, and a client on his way out needs
    // no fade.
    Die(alice);
    engine.fades.clear();
    g_QXPlugin.ClientDisconnect(alice);
    EXPECT_EQ(Fade().EntryCount(), 0);
    EXPECT_TRUE(engine.fades.empty());
}

struct HeadshotCase
{
    const char *name;
    bool headshot;
    bool bot;
    bool thrown;
};
class HeadshotTest : public FadeToBlackTest, public ::testing::WithParamInterface<HeadshotCase>
{
};

TEST_P(HeadshotTest, a_headshot_throws_the_ragdoll_sideways_and_up)
{
    qx_dramaticheadshots.SetValue(1);
    edict_t *victim = GetParam().bot ? Bot("Victim", 3) : Human("Victim", 3);
    edict_t *ragdoll = Bot("Ragdoll", 0); // any used edict stands for the ragdoll entity
    // The victim points at his ragdoll through a handle made of an entity index and a serial
    // number, here 7, and not through a pointer.
    Object(victim).ragdoll = CBaseHandle(engine.IndexOfEdict(ragdoll), 7);
    Object(ragdoll).force = Vector(100.0f, -50.0f, 20.0f);
    FakeEvent event = Event("player_death", victim);
    event.SetBool("headshot", GetParam().headshot);
    Fire(event);
    // Sideways the force grows 3.4 times, 100 to 340 and -50 to -170, keeping its direction, while
    // z ends at 9000. A body shot must leave all three components as they were.
    Vector expected = GetParam().thrown ? Vector(340.0f, -170.0f, 9000.0f) : Vector(100.0f, -50.0f, 20.0f);
    EXPECT_FLOAT_EQ(Object(ragdoll).force.x, expected.x);
    EXPECT_FLOAT_EQ(Object(ragdoll).force.y, expected.y);
    EXPECT_FLOAT_EQ(Object(ragdoll).force.z, expected.z);
}
INSTANTIATE_TEST_SUITE_P(Match, HeadshotTest,
                         ::testing::Values(HeadshotCase{"human", true, false, true},
                                           HeadshotCase{"bot", true, true, true},
                                           HeadshotCase{"body_shot", false, false, false}),
                         [](const ::testing::TestParamInfo<HeadshotCase> &info)
                         { return std::string(info.param.name); });
} // namespace
