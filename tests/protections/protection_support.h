#ifndef QX_TESTS_PROTECTIONS_PROTECTION_SUPPORT_H
#define QX_TESTS_PROTECTIONS_PROTECTION_SUPPORT_H

// The plugin's protections in front of the fake engine: the engine commands the replacements
// stand in for, a running map (first frame done), the plugin active, and a check that every
// test leaves no hook behind.

#include <sourcehook/sourcehook.h>

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "tier0/platform.h"
#include "tier0/vcrmode.h"
#include "tier1/convar.h"

// The vtable entries of obj from the first up to the hooked one, by value: a hook that is
// gone leaves them exactly as they were.
template <class MemFn> std::vector<void *> VtableUpTo(const void *obj, MemFn fn)
{
    int n = SourceHook::CMemFuncInfo(fn).VtblIndex() + 1;
    void *const *vtable = *static_cast<void *const *const *>(obj);
    return std::vector<void *>(vtable, vtable + n);
}

// Hides where a pointer came from, so calls through it go through the (possibly patched)
// vtable, as the engine's calls do.
template <class T> T *Opaque(T *p)
{
    asm volatile("" : "+r"(p));
    return p;
}

class ProtectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        entFire = cvars.AddEngineCommand("ent_fire");
        entCreate = cvars.AddEngineCommand("ent_create");
        alias = cvars.AddEngineCommand("alias");
        say = cvars.AddEngineCommand("say");
        use = cvars.AddEngineCommand("use");
        esTell = cvars.AddEngineCommand("es_tell");
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_State.iCommandClient = -1;
        engine.globals.framecount = 1;
        engine.globals.curtime = 100.0f;
        Plat_SetFloatTime(100.0);
        memcpy(&m_VCRBefore, g_pVCR, sizeof(VCR_t));
        console.Clear();
    }
    void TearDown() override
    {
        g_QXPlugin.m_CommandGuard.RemoveCrashBlock();
        g_QXPlugin.m_DeadVoice.RemoveHook();
        g_QXPlugin.m_NetGuard.RemoveHook();
        g_QXPlugin.m_MovementGuard.RemoveHook();
        g_QXPlugin.m_MapCleanup.RemoveHook();
        g_QXPlugin.m_FlashSmoke.RemoveHook();
        g_QXPlugin.m_DefuseGuard.RemoveHook();
        g_QXPlugin.m_EventFilter.Remove();
        g_QXPlugin.m_MatchAdmin.RemoveHooks();
        g_QXPlugin.m_CommandGuard.ResetPlayers();
        g_QXPlugin.m_State.iCommandClient = 0;
        EXPECT_EQ(g_SHPtr->HookCount(-1), 0) << "a hook outlived its test";
        EXPECT_TRUE(VCRUnchanged()) << "the engine's VCR table was left changed";
        Plat_SetFloatTime(-1.0);
        FakeEngine::Uninstall();
    }

    // A human the engine has put into the server; the guard is told as ClientPutInServer would.
    edict_t *Enter(const std::string &name)
    {
        edict_t *e = engine.AddHuman(name, "STEAM_0:1:" + std::to_string(++m_Ids));
        g_QXPlugin.ClientPutInServer(e, name.c_str());
        return e;
    }
    // A console line run on behalf of the client of this edict (the engine sets the command
    // client to the entity index minus 1 before dispatching it).
    void RunAs(edict_t *e, const char *line)
    {
        g_QXPlugin.SetCommandClient(engine.IndexOfEdict(e) - 1);
        cvars.Run(line);
        g_QXPlugin.SetCommandClient(-1);
    }
    int Refusals(edict_t *e, const std::string &text = "[Qorvex] Command blocked due to anti-spam settings\n")
    {
        int n = 0;
        for (const std::string &line : engine.Player(e).console)
            n += line == text;
        return n;
    }

    // Byte for byte what it was when the test began.
    bool VCRUnchanged() const { return memcmp(&m_VCRBefore, g_pVCR, sizeof(VCR_t)) == 0; }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    FakeEngineCommand *entFire = nullptr, *entCreate = nullptr, *alias = nullptr, *say = nullptr, *use = nullptr,
                      *esTell = nullptr;

private:
    int m_Ids = 0;
    VCR_t m_VCRBefore;
};

#endif
