// Every user command passes the movement checks before the game simulates it.
#include "protection_support.h"

#include <math.h>

#include "protections/movement_guard.h"

namespace
{
// Byte offset into an entity's memory at which these tests write the move type. SetUp gives the
// plugin the same offset, so the guard reads exactly the byte a test wrote.
const int kMoveTypeOffset = 40;

class MovementTest : public ProtectionTest
{
protected:
    // The plugin object is global, so its real offset is saved here for TearDown to put back. The
    // tick rate of 66 is what every command count below is measured against, and without the hook
    // Command would reach the game's movement unchecked.
    void SetUp() override
    {
        ProtectionTest::SetUp();
        m_SavedOffset = g_QXPlugin.m_Offsets.m_iMoveType;
        g_QXPlugin.m_Offsets.m_iMoveType = kMoveTypeOffset;
        g_QXPlugin.m_State.flTickRate = 66.0f;
        ASSERT_TRUE(guard.RefreshHook());
    }
    // The ban queue and the variables outlive a test, so both are reset here; a kick left in the
    // queue or a changed mode would otherwise leak into the next test.
    void TearDown() override
    {
        guard.RemoveHook();
        g_QXPlugin.m_BanQueue.Clear();
        g_QXPlugin.m_Offsets.m_iMoveType = m_SavedOffset;
        qx_antispeedhack.SetValue(1);
        qx_checkviewangles.SetValue(1);
        qx_crouchfix.SetValue(0);
        ProtectionTest::TearDown();
    }
    edict_t *Walker(const char *name, unsigned char moveType = 2)
    {
        edict_t *e = Enter(name);
        engine.Entity(engine.IndexOfEdict(e))[kMoveTypeOffset] = moveType;
        return e;
    }
    // One command at time t through the game's (hooked) movement; what the game simulated.
    CMoveData Command(edict_t *e, float t, CMoveData mv = CMoveData())
    {
        // Time moves only when a test sets it, so windows and sampling intervals depend on t and
        // not on how fast the test runs. The command is passed by value, which keeps the guard's
        // changes out of the caller's copy.
        engine.globals.curtime = t;
        CBasePlayer *player = reinterpret_cast<CBasePlayer *>(engine.Entity(engine.IndexOfEdict(e)));
        Opaque<IGameMovement>(g_pGameMovement)->ProcessMovement(player, &mv);
        return engine.movement.last;
    }
    // The x velocity of 100 lets Window read the slowdown directly: a simulated x of 91.67 means a
    // factor of 66/72.
    static CMoveData Moving()
    {
        CMoveData mv{};
        mv.m_vecVelocity = Vector(100.0f, 200.0f, 10.0f);
        return mv;
    }
    // n commands inside the one-second window that starts at t; the velocity factor the game
    // saw on the window's last command.
    float Window(edict_t *e, float t, int n)
    {
        // Commands are spread over the first 0.9 seconds only. With n = 72 the last falls at t +
        // 0.8875, so none spills over and the next window can start at t + 1.
        CMoveData seen{};
        for (int i = 0; i < n; i++)
            seen = Command(e, t + 0.9f * (float)i / (float)n, Moving());
        return seen.m_vecVelocity.x / 100.0f;
    }
    // A kick is only a request in the ban queue at this point; it stays visible here until the
    // queue is cleared or processed.
    bool Kicked(edict_t *e) { return g_QXPlugin.m_BanQueue.IsQueued(e); }

    QXMovementGuard &guard = g_QXPlugin.m_MovementGuard;

private:
    int m_SavedOffset = 0;
};

TEST_F(MovementTest, commands_within_the_tick_rate_are_never_slowed)
{
    // 71 commands against a rate of 66 still lie within the tolerance, while 72 in the next test
    // do not. Eight windows in a row show that no strikes build up below the limit.
    edict_t *p = Walker("Steady");
    for (int w = 0; w < 8; w++)
        EXPECT_FLOAT_EQ(Window(p, 200.0f + (float)w, 71), 1.0f) << "window " << w;
}

TEST_F(MovementTest, a_fast_client_is_slowed_from_the_third_window_until_one_honest_window)
{
    // The factor comes from the window that closed before, not from the running one: window 203
    // holds 80 commands but is still slowed by the 72 of window 202, and window 204 holds only 70
    // yet pays for the 80. Two fast windows must close before any slowing starts.
    edict_t *p = Walker("Fast");
    EXPECT_FLOAT_EQ(Window(p, 200.0f, 72), 1.0f);
    EXPECT_FLOAT_EQ(Window(p, 201.0f, 72), 1.0f);
    EXPECT_FLOAT_EQ(Window(p, 202.0f, 72), 66.0f / 72.0f);
    EXPECT_FLOAT_EQ(Window(p, 203.0f, 80), 66.0f / 72.0f);
    EXPECT_FLOAT_EQ(Window(p, 204.0f, 70), 66.0f / 80.0f);
    // The 70-command window closed: strikes start over.
    EXPECT_FLOAT_EQ(Window(p, 205.0f, 72), 1.0f);
    EXPECT_FALSE(Kicked(p)) << "mode 1 never kicks";
}

struct KickCase
{
    int perWindow;
    // Counted from 0, so 5 means that five fast windows have closed and the sixth one's first
    // command brings the kick.
    int kickedAtWindow; // the window whose first command requests the kick, or -1
};

TEST_F(MovementTest, kick_mode_needs_five_windows_the_last_far_over_the_rate)
{
    qx_antispeedhack.SetValue(2);
    // 92 and 93 enclose the kick limit at a rate of 66: a client at 92 is over the rate in all
    // eight windows and still stays.
    const KickCase cases[] = {{95, 5}, {85, -1}, {93, 5}, {92, -1}};
    for (const KickCase &c : cases)
    {
        edict_t *p = Walker(("Cheat" + std::to_string(c.perWindow)).c_str());
        console.Clear();
        for (int w = 0; w < 8; w++)
        {
            // The window's first command goes alone, because it closes the window before and so
            // decides the kick. The remaining perWindow - 1 follow from t + 0.01, which keeps the
            // total at perWindow.
            float t = 300.0f + (float)w;
            Command(p, t, Moving());
            EXPECT_EQ(Kicked(p), c.kickedAtWindow >= 0 && w >= c.kickedAtWindow) << c.perWindow << " window " << w;
            Window(p, t + 0.01f, c.perWindow - 1);
        }
        // One line is expected although windows 6 and 7 are just as fast: a player already queued
        // is not reported again.
        std::string line = "[QXDEBUG] AntiSpeedhack - Kicked Player: Cheat" + std::to_string(c.perWindow) + " (" +
                           std::to_string(c.perWindow) + "/66)\n";
        EXPECT_EQ(console.Count(line), c.kickedAtWindow >= 0 ? 1 : 0) << console.Text();
        engine.Disconnect(p);
        // The next case starts again at time 300, so the guard must forget this player's windows
        // and strikes before another one joins.
        guard.OnClientDisconnect(p);
        g_QXPlugin.m_BanQueue.Clear();
    }
}

struct AngleCase
{
    float pitch;
    float roll;
    unsigned char moveType;
    bool bot;
    bool kicked;
};

// Exactly 90 degrees is still allowed in either direction, and pitch and roll are judged
// separately. Bots and players with move type 8 or 9 pass even at 120 degrees.
TEST_F(MovementTest, view_angles_beyond_ninety_degrees_kick)
{
    const AngleCase cases[] = {
        {90.0f, 0.0f, 2, false, false},
        {-90.0f, -90.0f, 2, false, false},
        {90.01f, 0.0f, 2, false, true},
        {-90.01f, 0.0f, 2, false, true},
        {0.0f, 90.5f, 2, false, true},
        {0.0f, -91.0f, 2, false, true},
        {120.0f, 0.0f, 9, false, false},
        {120.0f, 0.0f, 2, true, false},
        {120.0f, 0.0f, 8, false, false},
        // Not numbers at all: every comparison with NaN is false, so a range test must not rely on one.
        {NAN, 0.0f, 2, false, true},
        {0.0f, NAN, 2, false, true},
        {-NAN, -NAN, 2, false, true},
        {INFINITY, 0.0f, 2, false, true},
        {0.0f, -INFINITY, 2, false, true},
    };
    int n = 0;
    for (const AngleCase &c : cases)
    {
        edict_t *p = c.bot ? engine.AddBot("Bot") : Walker(("Angles" + std::to_string(n++)).c_str(), c.moveType);
        // AddBot does not go through Walker, so the move type is written here for both. The bot
        // case thus has type 2 and passes for being a bot, not for its move type.
        engine.Entity(engine.IndexOfEdict(p))[kMoveTypeOffset] = c.moveType;
        CMoveData mv{};
        mv.m_vecViewAngles = QAngle(c.pitch, 0.0f, c.roll);
        Command(p, 400.0f, mv);
        EXPECT_EQ(Kicked(p), c.kicked) << c.pitch << " " << c.roll << " type " << (int)c.moveType;
        engine.Disconnect(p);
        guard.OnClientDisconnect(p);
        g_QXPlugin.m_BanQueue.Clear();
    }
}

TEST_F(MovementTest, angles_are_sampled_every_two_seconds)
{
    edict_t *p = Walker("Sampled");
    CMoveData bad{};
    bad.m_vecViewAngles = QAngle(95.0f, 0.0f, 0.0f);
    // This harmless command takes the sample at 400.0. The bad angles at 401.9 fall inside the two
    // seconds and go unseen; at 402.0 the interval is exactly over and they are caught.
    Command(p, 400.0f, CMoveData());
    Command(p, 401.9f, bad);
    EXPECT_FALSE(Kicked(p));
    Command(p, 402.0f, bad);
    EXPECT_TRUE(Kicked(p));
    EXPECT_NE(module.ReadLog("qorvex.log").find("Kicked player with invalid eye-angles: Sampled (x=95.00, z=0.00)\n"),
              std::string::npos);
}

struct DuckCase
{
    // Seconds from the release to the next press; the limit lies between 0.3 and 0.36.
    float pressAfterRelease;
    bool ducks;
};

TEST_F(MovementTest, the_crouch_fix_drops_a_new_press_soon_after_a_release)
{
    qx_crouchfix.SetValue(1);
    const DuckCase cases[] = {{0.3f, false}, {0.36f, true}, {0.5f, true}};
    int n = 0;
    for (const DuckCase &c : cases)
    {
        // Bots go through the same cases with the same results, unlike in the view-angle check.
        for (bool bot : {false, true})
        {
            edict_t *p = bot ? engine.AddBot("DuckBot") : Walker(("Ducker" + std::to_string(n++)).c_str());
            engine.Entity(engine.IndexOfEdict(p))[kMoveTypeOffset] = 2;
            // Bit 4 is the duck button. A press has it only in the new buttons, a release only in
            // the old ones and a hold in both, which is how the three are told apart.
            CMoveData press{}, hold{}, release{};
            press.m_nButtons = 4;
            hold.m_nButtons = hold.m_nOldButtons = 4;
            release.m_nOldButtons = 4;
            float t = 500.0f;
            EXPECT_EQ(Command(p, t, press).m_nButtons & 4, 4);
            EXPECT_EQ(Command(p, t + 0.1f, hold).m_nButtons & 4, 4);
            Command(p, t + 0.2f, release);
            EXPECT_EQ((Command(p, t + 0.2f + c.pressAfterRelease, press).m_nButtons & 4) != 0, c.ducks)
                << c.pressAfterRelease << (bot ? " bot" : "");
            // Holding is never touched.
            EXPECT_EQ(Command(p, t + 0.2f + c.pressAfterRelease + 0.01f, hold).m_nButtons & 4, 4);
            engine.Disconnect(p);
            guard.OnClientDisconnect(p);
        }
    }
}

struct SpotCase
{
    const char *map;
    // Offset from the exploit spot on each axis. 0.009 still counts as standing on it and 0.02 on
    // a single axis does not.
    float dx, dy, dz;
    bool kicked;
};

TEST_F(MovementTest, the_inferno_exploit_spot_kicks)
{
    const SpotCase cases[] = {
        {"de_inferno", 0.0f, 0.0f, 0.0f, true},   {"DE_INFERNO", 0.009f, -0.009f, 0.009f, true},
        {"de_inferno", 0.02f, 0.0f, 0.0f, false}, {"de_inferno", 0.0f, 0.0f, -0.02f, false},
        {"de_dust2", 0.0f, 0.0f, 0.0f, false},
    };
    int n = 0;
    for (const SpotCase &c : cases)
    {
        engine.globals.mapname = MAKE_STRING(c.map);
        // CheckMap has to run after the name is set and before the command, so that the guard
        // judges the position by this case's map. Letter case of the name does not matter.
        guard.CheckMap();
        edict_t *p = Walker(("Spot" + std::to_string(n++)).c_str());
        CMoveData mv{};
        mv.m_vecAbsOrigin = Vector(127.39367f + c.dx, 2665.0647f + c.dy, 194.37927f + c.dz);
        Command(p, 600.0f, mv);
        EXPECT_EQ(Kicked(p), c.kicked) << c.map << " " << c.dx << " " << c.dy << " " << c.dz;
        if (c.kicked)
        {
            // The reason given to the player appears only in the server command, which is issued
            // when the queue is processed.
            g_QXPlugin.m_BanQueue.ProcessQueue();
            ASSERT_FALSE(engine.commands.empty());
            EXPECT_NE(engine.commands.back().find("[Qorvex] Attempting to use a map exploit"), std::string::npos);
        }
        engine.Disconnect(p);
        guard.OnClientDisconnect(p);
        g_QXPlugin.m_BanQueue.Clear();
    }
    engine.globals.mapname = MAKE_STRING("de_dust2");
}

TEST_F(MovementTest, dead_players_observers_and_other_move_types_are_not_looked_at)
{
    // The dead player and the one in a vehicle both keep move type 2, so only their own state can
    // exempt them from the check.
    edict_t *dead = Walker("Dead");
    engine.Player(dead).dead = true;
    edict_t *noclip = Walker("Noclip", 8);
    edict_t *car = Walker("Car");
    engine.Player(car).vehicle = true;
    CMoveData bad{};
    bad.m_vecViewAngles = QAngle(150.0f, 0.0f, 0.0f);
    for (edict_t *p : {dead, noclip, car})
    {
        Command(p, 700.0f, bad);
        EXPECT_FALSE(Kicked(p)) << engine.Player(p).name;
    }
    EXPECT_EQ(engine.movement.calls, 3) << "the game's movement always runs";
}

TEST_F(MovementTest, the_hook_follows_activity_alone_and_changes_are_announced)
{
    edict_t *p = Walker("Viewer");
    g_QXPlugin.m_State.bActive = false;
    EXPECT_TRUE(guard.RefreshHook());
    EXPECT_EQ(console.Count("[Qorvex] Movement Hook Disabled\n"), 1);
    // This changes the value silently while inactive, so that "qx_crouchfix 0" in the first case
    // below is a real change and gets announced.
    cvars.Run("qx_crouchfix 1");
    EXPECT_TRUE(engine.Player(p).chat.empty()) << "inactive: nothing announced";
    g_QXPlugin.m_State.bActive = true;

    struct
    {
        const char *line;
        const char *chat;
    } const cases[] = {
        {"qx_crouchfix 0", "\x03Qorvex:\x04 CrouchFix Disabled\n"},
        {"qx_checkviewangles 0", "\x03Qorvex:\x04 View-Angles Check Disabled\n"},
        {"qx_checkviewangles 1", "\x03Qorvex:\x04 View-Angles Check Enabled\n"},
        {"qx_antispeedhack 2", "\x03Qorvex:\x04 Anti-Speedhack Enabled\n"},
        {"qx_antispeedhack 0", "\x03Qorvex:\x04 Anti-Speedhack Disabled\n"},
        {"qx_antispeedhack 0", nullptr},
    };
    // The last case sets 0 over 0: with no change there is no message.
    for (const auto &c : cases)
    {
        engine.Player(p).chat.clear();
        cvars.Run(c.line);
        if (c.chat)
            EXPECT_EQ(engine.Player(p).chat, std::vector<std::string>{c.chat}) << c.line;
        else
            EXPECT_TRUE(engine.Player(p).chat.empty()) << c.line;
    }
    // The test never refreshes the hook itself after switching activity back on, so a variable
    // change must have reinstalled it.
    EXPECT_TRUE(guard.IsHookInstalled());
}
} // namespace
