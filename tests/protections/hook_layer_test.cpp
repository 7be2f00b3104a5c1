// The hook layer as the plugin drives it: the event broadcast filter, one message per change,
// and every hooked virtual table back to its original bytes after deactivation and unload.
#include "protection_support.h"

#include "core/switches.h"
#include "engine/event_filter.h"
#include "protections/command_guard.h"
#include "protections/dead_voice.h"

namespace
{
// Tests the hooks from outside, by what the game would see. The event filter tests fire an event
// through the hooked manager and look at the copy the fake engine received and at the chat. The
// lifecycle tests copy the virtual tables before Activate places its hooks, run level start,
// deactivation or unload on the plugin, and compare the tables and the console text with the
// expected ones. Two copies can be compared only while the list of watched commands stays the
// same, so that list is complete before the first copy.
class EventFilterTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        ASSERT_TRUE(g_QXPlugin.m_EventFilter.Refresh());
    }
    // Fires through the (hooked) manager as the game does; returns what was delivered.
    std::vector<FakeGameEvents::Fired> Fire(FakeEvent &event, bool dontBroadcast = false)
    {
        engine.events.fired.clear();
        EXPECT_TRUE(Opaque<IGameEventManager2>(g_pGameEvents)->FireEvent(&event, dontBroadcast));
        return engine.events.fired;
    }
};

struct FiredCase
{
    const char *event;
    const char *name; // the "name" field, or null
    // The flag goes in with this value and is expected on delivery with the next one; true means
    // the clients aren't told.
    bool dontBroadcast;
    bool deliveredWithoutBroadcast;
    const char *chat; // announced to all, or null
};

class EventFilterCases : public EventFilterTest, public ::testing::WithParamInterface<FiredCase>
{
};

TEST_P(EventFilterCases, chat_and_joins_stay_server_side)
{
    const FiredCase &c = GetParam();
    edict_t *alice = Enter("Alice");
    FakeEvent event(c.event);
    if (c.name)
        event.SetString("name", c.name);
    std::vector<FakeGameEvents::Fired> fired = Fire(event, c.dontBroadcast);
    // In each case the event still arrives once on the server side; what the filter may change is
    // the broadcast flag.
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].name, c.event);
    EXPECT_EQ(fired[0].dontBroadcast, c.deliveredWithoutBroadcast);
    if (c.chat)
        EXPECT_EQ(engine.Player(alice).chat, std::vector<std::string>{c.chat});
    else
        EXPECT_TRUE(engine.Player(alice).chat.empty());
}

// player_connect without a name is neither held back nor announced, a flag that is already true
// stays true, and Player_Say passes because event names are compared with case.
INSTANTIATE_TEST_SUITE_P(
    Protections, EventFilterCases,
    ::testing::Values(FiredCase{"player_say", nullptr, false, true, nullptr},
                      FiredCase{"player_chat", nullptr, false, true, nullptr},
                      FiredCase{"player_connect", "Bob", false, true, "Player Bob has joined the game\n"},
                      // A name with a format directive is text, nothing more.
                      FiredCase{"player_connect", "%s%n", false, true, "Player %s%n has joined the game\n"},
                      FiredCase{"player_connect", nullptr, false, false, nullptr},
                      FiredCase{"player_say", nullptr, true, true, nullptr},
                      FiredCase{"player_death", nullptr, false, false, nullptr},
                      FiredCase{"Player_Say", nullptr, false, false, nullptr}));

TEST_F(EventFilterTest, a_long_name_is_cut_to_the_announcement_buffer)
{
    edict_t *alice = Enter("Alice");
    FakeEvent event("player_connect");
    event.SetString("name", std::string(80, 'n').c_str());
    Fire(event);
    ASSERT_EQ(engine.Player(alice).chat.size(), 1u);
    // "Player " is 7 characters and 56 of the 80 follow, 63 in all, which fills a 64-byte buffer
    // with its terminator. The end of the sentence and its newline are lost.
    EXPECT_EQ(engine.Player(alice).chat[0], "Player " + std::string(56, 'n'));
}

// What the plugin's level start, deactivation and unload do to every hooked object.
class HookLifecycleTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        for (FakeEngineCommand *cmd : {entFire, say})
            m_Commands.push_back(cmd);
        m_Replacement = static_cast<ConCommand *>(cvars.Cvar().FindCommand("alias"));
        m_Commands.push_back(m_Replacement);
        // The match tools watch these two engine commands.
        for (const char *name : {"tv_record", "pause"})
            m_Commands.push_back(cvars.AddEngineCommand(name));
        // Comes after both commands exist, as it looks them up; the console is then cleared so
        // that each test sees only its own messages.
        ASSERT_TRUE(g_QXPlugin.m_MatchAdmin.FindCommands());
        console.Clear();
        m_Before = Snapshot();
    }

    std::vector<std::vector<void *>> Snapshot() const
    {
        std::vector<std::vector<void *>> tables;
        // The voice server must stay first: a test below picks it out as Snapshot()[0].
        tables.push_back(VtableUpTo(g_pVoiceServer, &IVoiceServer::SetClientListening));
        tables.push_back(VtableUpTo(g_pGameEvents, &IGameEventManager2::FireEvent));
        tables.push_back(VtableUpTo(g_pGameMovement, &IGameMovement::ProcessMovement));
        tables.push_back(VtableUpTo(g_pGameEnts, &IServerGameEnts::CheckTransmit));
        for (const ConCommand *cmd : m_Commands)
            tables.push_back(VtableUpTo(cmd, &ConCommand::Dispatch));
        return tables;
    }
    void Activate() { g_QXPlugin.ServerActivate(nullptr, 0, engine.globals.maxClients); }

    std::vector<const ConCommand *> m_Commands;
    ConCommand *m_Replacement = nullptr;
    std::vector<std::vector<void *>> m_Before;
};

TEST_F(HookLifecycleTest, level_start_installs_each_hook_once_with_one_message)
{
    Activate();
    // The second call finds the hooks in place and must add neither a hook nor a line; the text
    // below has each message once.
    Activate();
    EXPECT_EQ(console.Text(), "[Qorvex] Hooked ConCommands\n[Qorvex] Net Hook Enabled\n[Qorvex] Voice Hook "
                              "Enabled\n[Qorvex] Movement Hook Enabled\n"
                              "[Qorvex] Hooked Server ConCommand \"tv_record\"\n"
                              "[Qorvex] Hooked Server ConCommand \"pause\"\n"
                              "[Qorvex] AntiAnti-Flash-and-Smoke Hook Enabled\n");
    EXPECT_NE(Snapshot(), m_Before);
    // The VCR functions aren't among the copied tables, so they are checked on their own.
    EXPECT_FALSE(VCRUnchanged());
    // The event filter says nothing when it is installed, so it has to be asked.
    EXPECT_TRUE(g_QXPlugin.m_EventFilter.IsInstalled());
}

TEST_F(HookLifecycleTest, deactivation_removes_every_hook_and_restores_every_table)
{
    Activate();
    console.Clear();
    g_QXPlugin.SetActive(false);
    EXPECT_EQ(console.Text(),
              "[Qorvex] Voice Hook Disabled\n[Qorvex] Movement Hook Disabled\n[Qorvex] Net Hook Disabled\n"
              "[Qorvex] Unhooked ConCommands\n"
              "[Qorvex] Unhooked Server ConCommand \"tv_record\"\n"
              "[Qorvex] Unhooked Server ConCommand \"pause\"\n"
              "[Qorvex] AntiAnti-Flash-and-Smoke Hook Disabled\n");
    EXPECT_EQ(Snapshot(), m_Before);
    EXPECT_TRUE(VCRUnchanged());
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);

    // Refreshing again with nothing to do prints nothing.
    console.Clear();
    // The plugin is still inactive, so this level start has nothing to install or announce.
    Activate();
    EXPECT_EQ(console.Text(), "");
}

TEST_F(HookLifecycleTest, unload_removes_every_hook_silently_and_restores_every_table)
{
    Activate();
    console.Clear();
    g_iQXLoadCount = 1;
    g_QXPlugin.Unload();
    EXPECT_EQ(console.Count("Hook"), 0) << console.Text();
    EXPECT_EQ(Snapshot(), m_Before);
    EXPECT_TRUE(VCRUnchanged());
    // Unload is silent, so each guard is asked in turn; the tables alone wouldn't show a guard
    // that still believes it is hooked.
    EXPECT_FALSE(g_QXPlugin.m_NetGuard.IsHookInstalled());
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
    EXPECT_FALSE(g_QXPlugin.m_CommandGuard.IsCrashBlockInstalled());
    EXPECT_FALSE(g_QXPlugin.m_DeadVoice.IsHookInstalled());
    EXPECT_FALSE(g_QXPlugin.m_EventFilter.IsInstalled());
    EXPECT_FALSE(g_QXPlugin.m_MovementGuard.IsHookInstalled());
    EXPECT_FALSE(g_QXPlugin.m_FlashSmoke.IsHookInstalled());
    EXPECT_FALSE(g_QXPlugin.m_MatchAdmin.IsHooked());
    // The plugin object is shared by the tests, so it is made active again for the ones that
    // follow.
    g_QXPlugin.m_State.bActive = true;
}

TEST_F(HookLifecycleTest, deadvoice_off_at_level_start_leaves_the_voice_server_alone)
{
    qx_deadvoice.SetValue(0);
    console.Clear();
    Activate();
    EXPECT_EQ(console.Text(), "[Qorvex] Hooked ConCommands\n[Qorvex] Net Hook Enabled\n[Qorvex] Movement Hook Enabled\n"
                              "[Qorvex] Hooked Server ConCommand \"tv_record\"\n"
                              "[Qorvex] Hooked Server ConCommand \"pause\"\n"
                              "[Qorvex] AntiAnti-Flash-and-Smoke Hook Enabled\n");
    // Only the voice server's table is compared, because the other hooks are in place by now.
    EXPECT_EQ(Snapshot()[0], m_Before[0]);
    qx_deadvoice.SetValue(1);
}
} // namespace
