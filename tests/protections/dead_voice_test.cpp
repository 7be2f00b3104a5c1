// Teammates hear each other alive or dead, within the mutes and voice switches players sent.
#include "protection_support.h"

#include <stdlib.h>

#include "protections/dead_voice.h"
#include "tier1/strtools.h"

namespace
{
class DeadVoiceTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        voice.SetMaxClients(engine.globals.maxClients);
        ASSERT_TRUE(voice.RefreshHook());
    }
    void TearDown() override
    {
        voice.RemoveHook();
        ProtectionTest::TearDown();
    }

    edict_t *Player(const char *name, int team, bool dead, bool voiceOn = true)
    {
        edict_t *e = Enter(name);
        engine.Player(e).team = team;
        engine.Player(e).dead = dead;
        Send(e, voiceOn ? "VModEnable 1" : "VModEnable 0");
        return e;
    }
    void Send(edict_t *e, const char *line)
    {
        CCommand args;
        args.Tokenize(line);
        voice.OnVoiceCommand(args.Arg(0), e, args);
        if (V_stricmp(args.Arg(0), "VModEnable") == 0 && args.ArgC() > 1)
            voiceOff[Index(e)] = atoi(args.Arg(1)) == 0;
    }
    int Index(edict_t *e) { return engine.IndexOfEdict(e); }
    // The game's own rule, told to the engine through the (hooked) voice server.
    bool GameDecides(edict_t *receiver, edict_t *sender)
    {
        FakePlayer &r = engine.Player(receiver), &s = engine.Player(sender);
        bool listen = !voiceOff[Index(receiver)] && r.team == s.team && (!s.dead || r.dead);
        Opaque<IVoiceServer>(g_pVoiceServer)->SetClientListening(Index(receiver), Index(sender), listen);
        return engine.voice.GetClientListening(Index(receiver), Index(sender));
    }

    // A voice filter of the test's own, active, beside the plugin's (which keeps the callback).
    QXServerState state;
    QXDeadVoice voice{state};
    // By entity index: the clients that said VModEnable 0, whom the game lets hear nobody.
    bool voiceOff[65] = {};
};

TEST_F(DeadVoiceTest, a_dead_teammate_is_heard_and_a_dead_enemy_is_not)
{
    edict_t *deadCt = Player("DeadCT", 3, true);
    edict_t *liveCt = Player("LiveCT", 3, false);
    edict_t *deadT = Player("DeadT", 2, true);
    EXPECT_TRUE(GameDecides(liveCt, deadCt));
    EXPECT_FALSE(GameDecides(liveCt, deadT));
    EXPECT_TRUE(GameDecides(deadCt, liveCt));
}

// The game applies mutes between the living itself; the hook must not undo them for the dead.
TEST_F(DeadVoiceTest, a_muted_dead_teammate_stays_unheard)
{
    edict_t *alice = Player("Alice", 3, false);
    edict_t *bob = Player("Bob", 3, true);
    edict_t *carl = Player("Carl", 3, true);
    // Bob's slot is 1, Carl's 2: mask 0x2 mutes Bob only.
    Send(alice, "vban 2 0");
    EXPECT_FALSE(GameDecides(alice, bob));
    EXPECT_TRUE(GameDecides(alice, carl));
    EXPECT_TRUE(GameDecides(bob, alice));
}

TEST_F(DeadVoiceTest, a_sender_without_voice_enabled_gets_no_help)
{
    edict_t *deadCt = Player("DeadCT", 3, true, false);
    edict_t *liveCt = Player("LiveCT", 3, false);
    EXPECT_FALSE(GameDecides(liveCt, deadCt));
    Send(deadCt, "VModEnable 1");
    EXPECT_TRUE(GameDecides(liveCt, deadCt));
    Send(deadCt, "vmodenable 0");
    EXPECT_FALSE(GameDecides(liveCt, deadCt));
}

// The game lets nobody be heard by a client that said VModEnable 0, teammates included.
TEST_F(DeadVoiceTest, a_listener_with_voice_off_hears_nobody)
{
    edict_t *liveCt = Player("LiveCT", 3, false, false);
    edict_t *deadCt = Player("DeadCT", 3, true);
    edict_t *otherDead = Player("OtherDeadCT", 3, true);
    Send(liveCt, "VModEnable 0");
    EXPECT_FALSE(GameDecides(liveCt, deadCt));
    Send(otherDead, "VModEnable 0");
    EXPECT_FALSE(GameDecides(otherDead, deadCt));
    Send(liveCt, "VModEnable 1");
    EXPECT_TRUE(GameDecides(liveCt, deadCt));
}

TEST_F(DeadVoiceTest, disconnected_players_and_out_of_range_indexes_leave_the_game_alone)
{
    edict_t *deadCt = Player("DeadCT", 3, true);
    edict_t *liveCt = Player("LiveCT", 3, false);
    engine.Player(deadCt).connected = false;
    EXPECT_FALSE(GameDecides(liveCt, deadCt));
    int calls = engine.voice.calls;
    Opaque<IVoiceServer>(g_pVoiceServer)->SetClientListening(0, 65, false);
    Opaque<IVoiceServer>(g_pVoiceServer)->SetClientListening(Index(liveCt), Index(liveCt), false);
    EXPECT_EQ(engine.voice.calls, calls + 2);
    EXPECT_FALSE(engine.voice.GetClientListening(Index(liveCt), Index(liveCt)));
}

TEST_F(DeadVoiceTest, vban_stores_two_words_and_ignores_slots_past_max_clients)
{
    edict_t *alice = Player("Alice", 3, false);
    Send(alice, "vban 80000001 00000003 ffffffff");
    EXPECT_TRUE(voice.HasMuted(0, 0));
    EXPECT_TRUE(voice.HasMuted(0, 31));
    EXPECT_FALSE(voice.HasMuted(0, 30));
    EXPECT_TRUE(voice.HasMuted(0, 32));
    EXPECT_TRUE(voice.HasMuted(0, 33));
    EXPECT_FALSE(voice.HasMuted(0, 34));

    // One word: the second keeps its value; text that does not parse is 0.
    Send(alice, "vban zz");
    EXPECT_FALSE(voice.HasMuted(0, 0));
    EXPECT_TRUE(voice.HasMuted(0, 33));

    voice.SetMaxClients(1);
    edict_t *bob = Player("Bob", 3, false);
    Send(bob, "vban ffffffff ffffffff");
    EXPECT_FALSE(voice.HasMuted(1, 0));
}

TEST_F(DeadVoiceTest, deadvoice_off_removes_the_hook_and_mutes_are_still_recorded)
{
    voice.RemoveHook();
    g_QXPlugin.m_DeadVoice.SetMaxClients(engine.globals.maxClients);
    g_QXPlugin.m_DeadVoice.RefreshHook();
    edict_t *deadCt = Player("DeadCT", 3, true);
    edict_t *liveCt = Player("LiveCT", 3, false);
    console.Clear();

    qx_deadvoice.SetValue(0);
    EXPECT_EQ(console.Text(), "[Qorvex] Voice Hook Disabled\n");
    EXPECT_EQ(engine.Player(liveCt).chat.back(), "\x03Qorvex:\x04 Deadvoice Disabled\n");
    EXPECT_FALSE(GameDecides(liveCt, deadCt));

    // Through the plugin's ClientCommand, inactive too: recorded, and the game gets it as well.
    g_QXPlugin.m_State.bActive = false;
    CCommand args;
    args.Tokenize("vban 1");
    EXPECT_EQ(g_QXPlugin.ClientCommand(liveCt, args), PLUGIN_CONTINUE);
    EXPECT_TRUE(g_QXPlugin.m_DeadVoice.HasMuted(Index(liveCt) - 1, 0));

    g_QXPlugin.m_State.bActive = true;
    console.Clear();
    qx_deadvoice.SetValue(1);
    EXPECT_EQ(console.Text(), "[Qorvex] Voice Hook Enabled\n");
    EXPECT_EQ(engine.Player(liveCt).chat.back(), "\x03Qorvex:\x04 Deadvoice Enabled\n");
}

TEST_F(DeadVoiceTest, voice_commands_without_a_value_never_reach_the_handler)
{
    edict_t *alice = Player("Alice", 3, false, false);
    CCommand args;
    args.Tokenize("VModEnable");
    g_QXPlugin.m_DeadVoice.SetMaxClients(engine.globals.maxClients);
    EXPECT_EQ(g_QXPlugin.ClientCommand(alice, args), PLUGIN_CONTINUE);
    EXPECT_FALSE(g_QXPlugin.m_DeadVoice.HasVoiceEnabled(Index(alice) - 1));
    args.Tokenize("VMODENABLE 1");
    EXPECT_EQ(g_QXPlugin.ClientCommand(alice, args), PLUGIN_CONTINUE);
    EXPECT_TRUE(g_QXPlugin.m_DeadVoice.HasVoiceEnabled(Index(alice) - 1));
}
} // namespace
