// Web exchanges stopped while libcurl still looks the host name up. The program is linked
// with the slow resolver, whose lookups of *.slow.test wait for the test to open a gate: a
// stop that returns while the resolver still counts the lookup as running did not wait for
// it. Every check here is on that state, never on how long a call took.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "http_server.h"
#include "slow_resolver.h"
#include "tier0/icommandline.h"
#include "web/auth_host_manager.h"
#include "web/http_transfer.h"

namespace
{
template <typename Done> bool WaitFor(Done done, double seconds = 10)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool bDone = false;
    while (!(bDone = done()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return bDone;
}

class SlowLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qx_slow_dns_set_gate(0);
        ASSERT_TRUE(server.Start());
        SimHttpAnswer a;
        a.body = "VGVhbSBSZWQ=";
        server.SetAnswer("/auth", a);
        server.RunInBackground(true);
    }
    void TearDown() override
    {
        qx_slow_dns_set_gate(1);
        WaitFor([] { return qx_slow_dns_finished() == qx_slow_dns_started(); });
        WaitFor(
            []
            {
                QXHttpServiceParked();
                return QXHttpParkedCount() == 0;
            });
        server.Stop();
    }

    std::string SlowUrl() const { return "http://auth.slow.test:" + std::to_string(server.Port()) + "/auth"; }
    std::string FastUrl() const { return "http://127.0.0.1:" + std::to_string(server.Port()) + "/auth"; }

    // Starts what begin starts and returns once the resolver holds its lookup.
    void StartLookup(const std::function<void()> &begin)
    {
        // The count below is only a baseline while no lookup is under way: one that began
        // earlier would be taken for the one begin starts, or hide it.
        ASSERT_EQ(qx_slow_dns_started(), qx_slow_dns_finished()) << "a lookup runs before begin";
        int before = qx_slow_dns_started();
        begin();
        ASSERT_TRUE(WaitFor([before] { return qx_slow_dns_started() == before + 1; }))
            << "lookups started " << qx_slow_dns_started() - before << ", running "
            << qx_slow_dns_started() - qx_slow_dns_finished();
    }

    static bool LookupStillRunning() { return qx_slow_dns_finished() < qx_slow_dns_started(); }

    // Opens the gate and lets frames run until every parked exchange has been cleaned up.
    void FinishParked()
    {
        qx_slow_dns_set_gate(1);
        EXPECT_TRUE(WaitFor(
            []
            {
                QXHttpServiceParked();
                return QXHttpParkedCount() == 0 && qx_slow_dns_finished() == qx_slow_dns_started();
            }));
        qx_slow_dns_set_gate(0);
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CSimHttpServer server;
};

// Abandoned, replaced by a new exchange, or timed out: the stop returns while the lookup
// still runs, the parked exchange is cleaned up by later frames once it has ended, and the
// abandoned request is never sent.
TEST_F(SlowLookup, a_stopped_exchange_never_waits_for_its_lookup)
{
    struct Case
    {
        const char *name;
        std::function<void(QXHttpTransfer &)> stop;
        const char *log;
    };
    const Case cases[] = {
        {"abort", [](QXHttpTransfer &t) { t.Abort(); }, nullptr},
        {"next exchange",
         [this](QXHttpTransfer &t)
         {
             EXPECT_EQ(
                 t.Begin("AuthPlayer", FastUrl().c_str(), "uid=2", QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING),
                 QX_HTTP_RUNNING);
         },
         nullptr},
        {"time-out",
         [](QXHttpTransfer &t)
         {
             QXHttpResult r = QX_HTTP_RUNNING;
             WaitFor([&] { return (r = t.Poll()) != QX_HTTP_RUNNING; });
             EXPECT_EQ(r, QX_HTTP_FAILED);
         },
         "[Qorvex] QXAuthHost returned - Resolving timed out after "},
    };
    for (const Case &c : cases)
    {
        console.Clear();
        server.ClearRequests();
        QXHttpTransfer t("QXAuthHost");
        t.SetTimeout(1);
        StartLookup(
            [&]
            {
                EXPECT_EQ(
                    t.Begin("AuthPlayer", SlowUrl().c_str(), "uid=1", QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING),
                    QX_HTTP_RUNNING);
            });
        c.stop(t);
        EXPECT_TRUE(LookupStillRunning()) << c.name;
        EXPECT_EQ(QXHttpParkedCount(), 1) << c.name;
        if (c.log)
        {
            EXPECT_EQ(console.Count(c.log), 1) << c.name << console.Text();
        }

        // The frames go on: a new exchange on the same object is answered meanwhile.
        if (!t.IsInTransfer())
            t.Begin("AuthPlayer", FastUrl().c_str(), "uid=2", QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
        QXHttpResult r = QX_HTTP_RUNNING;
        WaitFor([&] { return (r = t.Poll()) != QX_HTTP_RUNNING; });
        EXPECT_EQ(r, QX_HTTP_SUCCEEDED) << c.name << console.Text();
        EXPECT_TRUE(LookupStillRunning()) << c.name;

        FinishParked();
        for (const SimHttpRequest &req : server.Requests())
            EXPECT_EQ(req.body, "uid=2") << c.name;
    }
}

// The auth host's own ways of stopping an exchange, the plugin's unload included.
class SlowAuthLookup : public SlowLookup
{
protected:
    void SetUp() override
    {
        SlowLookup::SetUp();
        engine.Install();
        g_QXPlugin.m_State.bActive = false;
        qx_warmode.SetValue(1);
        g_QXPlugin.m_State.bActive = true;
        CommandLine()->CreateCmdLine("srcds -qx_http_timeout 5");
    }
    void TearDown() override
    {
        SlowLookup::TearDown();
        g_QXPlugin.m_State.bActive = false;
        qx_warmode.SetValue(0);
        g_QXPlugin.m_State.bActive = true;
        CommandLine()->CreateCmdLine("test");
        FakeEngine::Uninstall();
    }

    CvarEnv cvars;
    FakeEngine engine;
};

TEST_F(SlowAuthLookup, leaving_level_change_host_change_and_unload_do_not_wait)
{
    struct Case
    {
        const char *name;
        std::function<void(QXAuthHostManager &, edict_t *)> stop;
        bool asksAgain; // the new host asks about the player at once
    };
    const Case cases[] = {
        {"player leaves", [](QXAuthHostManager &h, edict_t *p) { h.RemovePlayer(p); }, false},
        {"level change", [](QXAuthHostManager &h, edict_t *) { h.Reset(); }, false},
        {"host change", [this](QXAuthHostManager &h, edict_t *) { h.SetHostFromText(FastUrl().c_str()); }, true},
        {"unload", [](QXAuthHostManager &, edict_t *) { EXPECT_EQ(QXHttpReleaseAtUnload(), 1); }, false},
    };
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    for (const Case &c : cases)
    {
        console.Clear();
        QXAuthHostManager hosts(g_QXPlugin.m_State, g_QXPlugin.m_BanQueue);
        // A new host asks about every connected human at once: that starts Alice's exchange.
        StartLookup([&] { hosts.SetHostFromText(SlowUrl().c_str()); });
        ASSERT_TRUE(hosts.CurrentHost()->IsAsking()) << c.name;
        c.stop(hosts, alice);
        EXPECT_TRUE(LookupStillRunning()) << c.name;
        EXPECT_EQ(hosts.CurrentHost() && hosts.CurrentHost()->IsAsking(), c.asksAgain) << c.name;
        std::string chat;
        for (const std::string &line : engine.Player(alice).chat)
            chat += line;
        EXPECT_EQ(chat.find("Unable to authenticate"), std::string::npos) << c.name;
        FinishParked();
    }
    EXPECT_EQ(console.Count("[Qorvex] 1 name lookup(s) still running at unload; libcurl stays loaded until the "
                            "server exits\n"),
              1)
        << console.Text();
}
} // namespace
