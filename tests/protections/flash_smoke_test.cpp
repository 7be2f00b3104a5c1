// Blinded clients and clients outside smoke are not sent the players they should not see.
#include "protection_support.h"

#include "basehandle.h"
#include "bitvec.h"
#include "protections/flash_smoke.h"
#include "engine/player_util.h"

namespace
{
// Checks which players a client is still sent while it is blinded or smoke is about. The tests
// write flash values and movement handles into raw entity memory, which the guard finds through
// offsets that SetUp points there. They then fire the events the guard listens to, move the clock
// with a tick, and call the hooked CheckTransmit through Sent. Sent starts with its bits set, so a
// 0 in its string is an entity the guard withheld.
const int kDurationOffset = 60;
const int kAlphaOffset = 64;
const int kMoveChildOffset = 80;
const int kMovePeerOffset = 96;

class FlashSmokeTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        QXOffsets &o = g_QXPlugin.m_Offsets;
        m_Saved[0] = o.m_iFlashDuration, m_Saved[1] = o.m_iFlashMaxAlpha, m_Saved[2] = o.m_iMoveChild,
        m_Saved[3] = o.m_iMovePeer;
        o.m_iFlashDuration = kDurationOffset;
        o.m_iFlashMaxAlpha = kAlphaOffset;
        o.m_iMoveChild = kMoveChildOffset;
        o.m_iMovePeer = kMovePeerOffset;
        // Without the hook Sent would give back all ones, and checks that expect just that would
        // pass for nothing, hence the ASSERT.
        ASSERT_TRUE(guard.RefreshHook());
    }
    void TearDown() override
    {
        guard.RemoveHook();
        guard.ClearSmoke();
        QXOffsets &o = g_QXPlugin.m_Offsets;
        o.m_iFlashDuration = m_Saved[0], o.m_iFlashMaxAlpha = m_Saved[1], o.m_iMoveChild = m_Saved[2],
        o.m_iMovePeer = m_Saved[3];
        qx_antiflash.SetValue(1);
        qx_antismoke.SetValue(0);
        ProtectionTest::TearDown();
    }
    template <class T> T &Field(edict_t *e, int offset)
    {
        return *reinterpret_cast<T *>(engine.Entity(engine.IndexOfEdict(e)) + offset);
    }
    edict_t *At(const char *name, float x, int team = 2)
    {
        edict_t *e = Enter(name);
        engine.Player(e).team = team;
        engine.Player(e).origin = Vector(x, 0.0f, 0.0f);
        // A handle of plain zero bytes would name entity 0; Term makes it invalid, so the player
        // starts with nothing attached.
        Field<CBaseHandle>(e, kMoveChildOffset).Term();
        return e;
    }
    void Event(const char *name, edict_t *e = nullptr, float x = 0.0f)
    {
        FakeEvent event(name);
        if (e)
            event.SetInt("userid", engine.Player(e).userId);
        event.SetFloat("x", x);
        guard.OnGameEvent(&event, QXEventPlayer(&event));
    }
    void Flash(edict_t *e, float duration, float alpha)
    {
        Field<float>(e, kDurationOffset) = duration;
        Field<float>(e, kAlphaOffset) = alpha;
        Event("player_blind", e);
    }
    // Which of the first 20 entities the receiver is sent after the game sent it all of them.
    std::string Sent(edict_t *receiver)
    {
        CBitVec<MAX_EDICTS> bits;
        for (int i = 1; i < 20; i++)
            bits.Set(i);
        CCheckTransmitInfo info{};
        info.m_pClientEnt = receiver;
        info.m_pTransmitEdict = &bits;
        Opaque<IServerGameEnts>(g_pGameEnts)->CheckTransmit(&info, nullptr, 0);
        std::string sent;
        // Entity 0 is left out, so the string has 19 characters and its first stands for entity 1.
        for (int i = 1; i < 20; i++)
            sent += bits.IsBitSet(i) ? '1' : '0';
        return sent;
    }
    void At(float t)
    {
        engine.globals.curtime = t;
        guard.Tick();
    }

    QXFlashSmokeGuard &guard = g_QXPlugin.m_FlashSmoke;

private:
    int m_Saved[4] = {};
};

const char kAll[] = "1111111111111111111";

struct FlashCase
{
    float duration;
    float alpha;
    float blindFor; // 0: not blinded
};

TEST_F(FlashSmokeTest, a_full_flash_hides_every_other_player_for_its_blind_time)
{
    // The two blinding cases last half the duration less 0.125 s: 4 / 2 - 0.125 = 1.875 and 20 / 2
    // - 0.125 = 9.875. A duration of 3.8 or 21, or an alpha of 253, blinds nobody.
    const FlashCase cases[] = {{4.0f, 255.0f, 1.875f},
                               {3.8f, 255.0f, 0.0f},
                               {4.0f, 253.0f, 0.0f},
                               {21.0f, 255.0f, 0.0f},
                               {20.0f, 254.0f, 9.875f}};
    edict_t *viewer = At("Viewer", 0.0f, 3);
    At("Mate", 10.0f, 3);
    At("Enemy", 500.0f, 2);
    for (const FlashCase &c : cases)
    {
        float t = 100.0f;
        At(t);
        Flash(viewer, c.duration, c.alpha);
        // Entity 1 is the viewer, who still gets himself; 2 and 3 are withheld although one is a
        // teammate, and the 16 entities after them stay.
        std::string blinded = "100" + std::string(kAll + 3);
        if (c.blindFor > 0)
        {
            EXPECT_EQ(Sent(viewer), blinded) << c.duration << " " << c.alpha;
            At(t + c.blindFor - 0.01f);
            EXPECT_EQ(Sent(viewer), blinded) << c.duration;
        }
        At(t + c.blindFor + 0.01f);
        EXPECT_EQ(Sent(viewer), kAll) << c.duration << " " << c.alpha;
        Event("player_spawn", viewer);
    }
}

TEST_F(FlashSmokeTest, bots_and_sourcetv_are_never_receivers_and_spawn_ends_the_blindness)
{
    edict_t *viewer = At("Viewer", 0.0f);
    At("Other", 10.0f);
    edict_t *bot = engine.AddBot("Bot");
    edict_t *tv = engine.AddSourceTV();
    Flash(viewer, 4.0f, 255.0f);
    EXPECT_EQ(Sent(bot), kAll);
    EXPECT_EQ(Sent(tv), kAll);
    EXPECT_NE(Sent(viewer), kAll);
    Event("player_spawn", viewer);
    EXPECT_EQ(Sent(viewer), kAll);
}

TEST_F(FlashSmokeTest, weapons_attached_to_a_hidden_player_go_with_him)
{
    edict_t *viewer = At("Viewer", 0.0f);
    edict_t *carrier = At("Carrier", 10.0f);
    engine.WorldEdict(10);
    engine.WorldEdict(11);
    // The attached things form a list: the carrier's child is 10, the peer of 10 is 11, and the
    // invalid peer of 11 ends it. The guard has to follow the whole chain.
    Field<CBaseHandle>(carrier, kMoveChildOffset).Init(10, 3);
    reinterpret_cast<CBaseHandle *>(engine.Entity(10) + kMovePeerOffset)->Init(11, 1);
    reinterpret_cast<CBaseHandle *>(engine.Entity(11) + kMovePeerOffset)->Term();
    Flash(viewer, 4.0f, 255.0f);
    // Carrier (2) and entities 10 and 11 are withheld; 12 is nobody's.
    EXPECT_EQ(Sent(viewer), "1011111110011111111");
}

struct SmokeCase
{
    float viewerX;
    const char *sent; // players 1 (viewer), 2 (in smoke, x 50), 3 (x 200)
};

TEST_F(FlashSmokeTest, players_in_smoke_are_hidden_from_outside_unless_close)
{
    qx_antismoke.SetValue(1);
    // The cloud is at x 0 with the smoker at 50 inside it. From 90 he is 40 away and sent, from
    // 100 he is 50 away and not. A viewer at -20 stands in the cloud himself: the smoker, 70 away,
    // is within 80 units, but Far, 220 away, is not.
    const SmokeCase cases[] = {
        {90.0f, "111"},  // 40 units from the smoker: still sent
        {100.0f, "101"}, // 50 units: withheld
        {-20.0f, "110"}, // inside the cloud: only players within 80 units
    };
    for (const SmokeCase &c : cases)
    {
        guard.ClearSmoke();
        engine.globals.curtime = 200.0f;
        edict_t *viewer = At("Viewer", c.viewerX);
        edict_t *smoker = At("Smoker", 50.0f);
        edict_t *far = At("Far", 200.0f);
        Event("smokegrenade_detonate", smoker, 0.0f);
        // The cloud starts to hide between 0.4 and 0.6 s after the detonation, and at 15.1 s it no
        // longer does.
        At(200.4f);
        EXPECT_EQ(Sent(viewer).substr(0, 3), "111") << "not yet bloomed";
        At(200.6f);
        EXPECT_EQ(Sent(viewer).substr(0, 3), c.sent) << c.viewerX;
        At(215.1f);
        EXPECT_EQ(Sent(viewer).substr(0, 3), "111") << "expired";
        // Everyone leaves, so that the next round's players take indexes 1 to 3 again and the
        // three characters compared keep their meaning.
        for (edict_t *e : {viewer, smoker, far})
            engine.Disconnect(e);
    }
}

TEST_F(FlashSmokeTest, round_start_clears_the_clouds_and_the_hook_follows_both_switches)
{
    qx_antismoke.SetValue(1);
    edict_t *smoker = At("Smoker", 0.0f);
    Event("smokegrenade_detonate", smoker, 0.0f);
    Event("smokegrenade_detonate", smoker, 0.0f);
    EXPECT_EQ(guard.CloudCount(), 2);
    Event("round_start");
    EXPECT_EQ(guard.CloudCount(), 0);

    console.Clear();
    // One hook serves both switches: it stays while smoke still needs it, so no hook message
    // appears, and goes with the second switch.
    cvars.Run("qx_antiflash 0");
    EXPECT_TRUE(guard.IsHookInstalled());
    EXPECT_EQ(console.Count("Hook"), 0);
    EXPECT_EQ(engine.Player(smoker).chat, std::vector<std::string>{"\x03Qorvex:\x04 Anti-Flash Fix Disabled\n"});
    cvars.Run("qx_antismoke 0");
    EXPECT_FALSE(guard.IsHookInstalled());
    EXPECT_EQ(console.Count("[Qorvex] AntiAnti-Flash-and-Smoke Hook Disabled\n"), 1);
}
} // namespace
