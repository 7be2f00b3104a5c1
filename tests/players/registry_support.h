#ifndef QX_TESTS_PLAYERS_REGISTRY_SUPPORT_H
#define QX_TESTS_PLAYERS_REGISTRY_SUPPORT_H

// The plugin's registry and ban queue in front of a fake engine, with the name variables and
// sv_lan at known values for every test.

#include <map>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "igameevents.h"
#include "players/name_guard.h"
#include "tier1/convar.h"

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        m_pSavedLan = g_ServerCvars.sv_lan;
        g_ServerCvars.sv_lan = cvars.AddServerVar("sv_lan", "0");
        qx_maxnamechanges.SetValue(3);
        qx_namechangeperiod.SetValue(300);
        qx_kicknamethieves.SetValue(0);
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_BanQueue.Clear();
        // The console and qx_namechangeperiod reach the plugin object's registry; start each
        // test from a new one in its place.
        registry.~QXPlayerRegistry();
        new (&registry) QXPlayerRegistry(g_QXPlugin.m_State, g_QXPlugin.m_BanQueue, g_QXPlugin.m_Offsets);
        engine.globals.curtime = 100.0f;
    }
    void TearDown() override
    {
        registry.OnLevelChange();
        g_QXPlugin.m_BanQueue.Clear();
        g_ServerCvars.sv_lan = m_pSavedLan;
        FakeEngine::Uninstall();
    }

    // A human who has become active, as the engine's ClientActive would announce him.
    edict_t *Join(const std::string &name, const std::string &id, const std::string &ip = "10.0.0.1")
    {
        edict_t *e = engine.AddHuman(name, id, ip);
        registry.OnClientActive(e);
        return e;
    }
    void Leave(edict_t *e)
    {
        registry.OnClientDisconnect(e);
        engine.Disconnect(e);
    }
    bool Kicked(edict_t *e) const { return g_QXPlugin.m_BanQueue.IsQueued(e); }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    QXPlayerRegistry &registry = g_QXPlugin.m_PlayerRegistry;

private:
    ConVar *m_pSavedLan = nullptr;
};

#endif
