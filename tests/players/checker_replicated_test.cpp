#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/change_dispatcher.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "engine/iserverplugin.h"
#include "players/cvar_checker.h"
#include "players/rules_file.h"

namespace
{
// The engine side of client-variable questions: hands out cookies and remembers what was asked.
class FakeHelpers : public IServerPluginHelpers
{
public:
    struct Question
    {
        edict_t *player;
        std::string name;
        int cookie;
    };
    std::vector<Question> asked;

    void CreateMessage(edict_t *, DIALOG_TYPE, KeyValues *, void *) override {}
    void ClientCommand(edict_t *, const char *) override {}
    QueryCvarCookie_t StartQueryCvarValue(edict_t *pEntity, const char *pName) override
    {
        asked.push_back({pEntity, pName, m_Next});
        return m_Next++;
    }

private:
    int m_Next = 100;
};

// One human, one replicated server variable, the checker running; the server's value changes
// while a question about it is on its way.
class ReplicatedChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        g_pHelpers = &helpers;
        cvars.Cvar().InstallGlobalChangeCallback(QXChangeDispatcher::GlobalChangeCallback);
        g_ServerCvars.sv_cheats = cvars.AddServerVar("sv_cheats", "0", FCVAR_NOTIFY | FCVAR_REPLICATED);
        gravity = cvars.AddServerVar("sv_gravity", "800", FCVAR_NOTIFY | FCVAR_REPLICATED);
        g_QXPlugin.m_State.bActive = true;
        dan = engine.AddHuman("Dan", "STEAM_0:1:7");
        checker.Init(nullptr);
        ASSERT_TRUE(checker.AddReplicated(gravity));
    }

    void TearDown() override
    {
        checker.Shutdown();
        g_QXPlugin.m_BanQueue.Clear();
        g_QXPlugin.m_ChangeDispatcher.RemoveAll();
        cvars.Cvar().RemoveGlobalChangeCallback(QXChangeDispatcher::GlobalChangeCallback);
        g_ServerCvars.sv_cheats = nullptr;
        g_pHelpers = nullptr;
        FakeEngine::Uninstall();
    }

    // Runs the send pass until the question about sv_gravity has gone out: four rule questions
    // come first, and the fifth open one is the replicated variable's.
    const FakeHelpers::Question &AskGravity()
    {
        for (int i = 0; i < 400; i++)
        {
            engine.globals.curtime += 1.0f / 66.0f;
            checker.Tick();
            for (const FakeHelpers::Question &q : helpers.asked)
            {
                if (q.name == "sv_gravity")
                    return q;
            }
        }
        static FakeHelpers::Question none{nullptr, "", -1};
        return none;
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    FakeHelpers helpers;
    // The plugin's own checker: the change watch reaches it through the plugin.
    QXCvarChecker &checker = g_QXPlugin.m_CvarChecker;
    ConVar *gravity = nullptr;
    edict_t *dan = nullptr;
};

TEST_F(ReplicatedChangeTest, client_copy_that_differs_from_the_server_is_removed)
{
    FakeHelpers::Question q = AskGravity();
    ASSERT_EQ(q.player, dan);
    checker.OnQueryCvarValueFinished(q.cookie, dan, eQueryCvarValueStatus_ValueIntact, "sv_gravity", "700");
    EXPECT_TRUE(g_QXPlugin.m_BanQueue.IsQueued(dan));
}

TEST_F(ReplicatedChangeTest, server_change_discards_questions_about_the_old_value)
{
    FakeHelpers::Question q = AskGravity();
    ASSERT_EQ(q.player, dan);
    gravity->SetValue("700");
    // The client still held 800 when it was asked.
    checker.OnQueryCvarValueFinished(q.cookie, dan, eQueryCvarValueStatus_ValueIntact, "sv_gravity", "800");
    EXPECT_FALSE(g_QXPlugin.m_BanQueue.IsQueued(dan));
}

TEST_F(ReplicatedChangeTest, change_to_the_same_number_keeps_the_question)
{
    FakeHelpers::Question q = AskGravity();
    ASSERT_EQ(q.player, dan);
    gravity->SetValue("800.0");
    checker.OnQueryCvarValueFinished(q.cookie, dan, eQueryCvarValueStatus_ValueIntact, "sv_gravity", "750");
    EXPECT_TRUE(g_QXPlugin.m_BanQueue.IsQueued(dan));
}

// A real server replicates several hundred variables, far more than simds: every one of them
// keeps its change watch, down to the last in the list.
TEST_F(ReplicatedChangeTest, server_change_discards_questions_with_hundreds_of_replicated_variables)
{
    // One rule the client answers right, so that the questions keep going round.
    checker.GetRules().Clear();
    char szError[128];
    ASSERT_TRUE(ApplyRulesText(checker.GetRules(),
                               "\"rules\" { \"cl_honest\" { \"kind\" \"value\" \"expected\" \"1\" } }", szError,
                               sizeof(szError)))
        << szError;
    // A variable keeps the name text it was given, so the names outlive the variables.
    static std::vector<std::string> names;
    names.clear();
    names.reserve(400);
    for (int i = 0; i < 400; i++)
    {
        names.push_back("sv_filler_" + std::to_string(i));
        ASSERT_TRUE(checker.AddReplicated(cvars.AddServerVar(names.back().c_str(), "1", FCVAR_REPLICATED)));
    }
    ConVar *last = cvars.AddServerVar("sv_last_replicated", "1", FCVAR_REPLICATED);
    ASSERT_TRUE(checker.AddReplicated(last));

    // Every question is answered as an honest client would until the last variable is asked.
    FakeHelpers::Question open{nullptr, "", -1};
    size_t answered = 0;
    for (int step = 0; step < 4000 && !open.player; step++)
    {
        engine.globals.curtime += QX_CHECKER_SEND_INTERVAL;
        checker.Tick();
        for (; answered < helpers.asked.size(); answered++)
        {
            FakeHelpers::Question q = helpers.asked[answered];
            if (q.name == "sv_last_replicated")
            {
                open = q;
                break;
            }
            const char *value = q.name == "cl_honest" ? "1" : cvars.Cvar().FindVar(q.name.c_str())->GetString();
            checker.OnQueryCvarValueFinished(q.cookie, dan, eQueryCvarValueStatus_ValueIntact, q.name.c_str(), value);
        }
    }
    ASSERT_EQ(open.player, dan);
    ASSERT_FALSE(g_QXPlugin.m_BanQueue.IsQueued(dan));

    last->SetValue("2");
    checker.OnQueryCvarValueFinished(open.cookie, dan, eQueryCvarValueStatus_ValueIntact, "sv_last_replicated", "1");
    EXPECT_FALSE(g_QXPlugin.m_BanQueue.IsQueued(dan));
}
} // namespace
