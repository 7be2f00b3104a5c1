/*
 * Fixture that puts the process-wide plugin object into a known match state before a test and
 * clears it afterwards. SetUp installs the fake engine, the server variables, the virtual slot
 * indexes and the field offsets. Human and Bot then add players, and Equip hangs an object with
 * money and weapon behind the edict for the plugin to read. Tests drive the plugin through Fire,
 * Client and At, then look at what the fake players and the console received. Because the plugin
 * and its globals outlive a test, TearDown must undo what was changed there.
 */
#ifndef QX_TESTS_MATCH_MATCH_SUPPORT_H
#define QX_TESTS_MATCH_MATCH_SUPPORT_H

// The match tools in front of the fake engine: an active plugin in war mode on a running map,
// players with game objects (money, a primary weapon, a ragdoll and its force) the plugin
// reads through the offsets and virtual slots the game data would give.

#include <sourcehook/sourcehook.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "basehandle.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "engine/game_data.h"
#include "mathlib/vector.h"
#include "tier1/convar.h"

// The game object behind a CBaseEntity pointer: a virtual table first, then the fields.
struct FakeGameObject
{
    // Has to stay the first member: a virtual call through the entity pointer reads the table
    // pointer at offset 0.
    void **vtable;
    int account = 0;
    bool hasPrimary = false;
    CBaseHandle ragdoll;
    Vector force;
};

class FakeUnknown : public IServerUnknown
{
public:
    FakeGameObject object;
    void SetRefEHandle(const CBaseHandle &) override {}
    const CBaseHandle &GetRefEHandle() const override { return m_Handle; }
    ICollideable *GetCollideable() override { return nullptr; }
    IServerNetworkable *GetNetworkable() override { return nullptr; }
    CBaseEntity *GetBaseEntity() override { return reinterpret_cast<CBaseEntity *>(&object); }

private:
    CBaseHandle m_Handle;
};

// Every other slot the plugin may call (the data map among them) answers null.
inline void *FakeNothing(CBaseEntity *)
{
    return nullptr;
}
// The object arrives as an ordinary first parameter in the place of this. Returning it unchanged
// sends a later weapon slot call through the same table.
inline CBaseEntity *FakeCombatCharacter(CBaseEntity *self)
{
    return self;
}
// The object doubles as its own weapon, so the result is good only for a null check. Slot 0 with
// hasPrimary set is the one case that gives non-null.
inline CBaseEntity *FakeWeaponSlot(CBaseEntity *self, int slot)
{
    FakeGameObject *object = reinterpret_cast<FakeGameObject *>(self);
    return slot == 0 && object->hasPrimary ? self : nullptr;
}

class MatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        tvRecord = cvars.AddEngineCommand("tv_record");
        pause = cvars.AddEngineCommand("pause");
        startMoney = cvars.AddServerVar("mp_startmoney", "800");
        pausable = cvars.AddServerVar("sv_pausable", "1");
        g_ServerCvars.mp_startmoney = startMoney;
        g_ServerCvars.sv_pausable = pausable;
        g_ServerCvars.sv_cheats = cvars.AddServerVar("sv_cheats", "0");
        g_ServerCvars.sv_lan = cvars.AddServerVar("sv_lan", "0");
        ASSERT_TRUE(g_QXPlugin.m_MatchAdmin.FindCommands());

        // All four entries get FakeNothing first; replacing 0 and 1 leaves it in 2, the data map
        // index set below, and in 3.
        for (void *&slot : m_Table)
            slot = reinterpret_cast<void *>(&FakeNothing);
        m_Table[0] = reinterpret_cast<void *>(&FakeCombatCharacter);
        m_Table[1] = reinterpret_cast<void *>(&FakeWeaponSlot);
        m_SavedIndexes = g_VirtualIndexes;
        g_VirtualIndexes.iMyCombatCharacterPointer = 0;
        g_VirtualIndexes.iWeapon_GetSlot = 1;
        g_VirtualIndexes.iGetDataDescMap = 2;
        m_SavedOffsets = g_QXPlugin.m_Offsets;
        // Taken from the struct's own layout, so its fields after the table can move without a
        // number to update here.
        g_QXPlugin.m_Offsets.m_iAccount = (int)offsetof(FakeGameObject, account);
        g_QXPlugin.m_Offsets.m_iRagdollHandle = (int)offsetof(FakeGameObject, ragdoll);
        g_QXPlugin.m_Offsets.m_iRagdollForce = (int)offsetof(FakeGameObject, force);

        g_QXPlugin.m_State.bActive = true;
        qx_warmode.SetValue(1);
        engine.globals.framecount = 1;
        // Base for the times given to At: 104.5 there means 4.5 seconds after setup.
        engine.globals.curtime = 100.0f;
        g_QXPlugin.m_State.bFreezeTime = true;
        g_QXPlugin.m_State.bRoundEnded = false;
        // Cleared last, so that a test sees only the commands and console text it caused itself.
        engine.commands.clear();
        console.Clear();
    }
    void TearDown() override
    {
        g_QXPlugin.m_LiveOnThree.Reset();
        g_QXPlugin.m_ReadyUp.EndReadyUp(false);
        g_QXPlugin.m_FadeToBlack.Reset();
        g_QXPlugin.m_MatchAdmin.RemoveHooks();
        g_QXPlugin.m_CommandGuard.ResetPlayers();
        g_QXPlugin.m_BanQueue.Clear();
        // Checked after the resets and RemoveHooks above, since hooks may rightly be in place
        // until then.
        EXPECT_EQ(g_SHPtr->HookCount(-1), 0) << "a hook outlived its test";
        qx_warmode.SetValue(0);
        g_ServerCvars.mp_startmoney = nullptr;
        g_ServerCvars.sv_pausable = nullptr;
        g_ServerCvars.sv_cheats = nullptr;
        g_ServerCvars.sv_lan = nullptr;
        g_VirtualIndexes = m_SavedIndexes;
        g_QXPlugin.m_Offsets = m_SavedOffsets;
        // Edict 0 is no player and is skipped. The other edicts may point into m_Unknowns, which
        // dies with the fixture.
        for (int i = 1; i <= FakeEngine::kSlots; i++)
            engine.PEntityOfEntIndex(i)->m_pUnk = nullptr;
        FakeEngine::Uninstall();
    }

    // A human on a team with a game object behind the edict.
    edict_t *Human(const std::string &name, int team, int cash = 0, bool primary = false)
    {
        // IDs count up from 1 in each test: the first human is STEAM_0:1:1, the second
        // STEAM_0:1:2. Expected texts rely on this order of creation.
        edict_t *e = engine.AddHuman(name, "STEAM_0:1:" + std::to_string(++m_Ids));
        g_QXPlugin.ClientPutInServer(e, name.c_str());
        Equip(e, team, cash, primary);
        return e;
    }
    edict_t *Bot(const std::string &name, int team)
    {
        // Unlike Human, this neither uses up an ID nor calls ClientPutInServer.
        edict_t *e = engine.AddBot(name);
        Equip(e, team, 0, false);
        return e;
    }
    void Equip(edict_t *e, int team, int cash, bool primary)
    {
        int i = engine.IndexOfEdict(e);
        engine.Player(e).team = team;
        // A fresh object drops whatever the slot held before, its table pointer included, so the
        // table must be set again afterwards.
        m_Unknowns[i].object = FakeGameObject();
        m_Unknowns[i].object.vtable = m_Table;
        m_Unknowns[i].object.account = cash;
        m_Unknowns[i].object.hasPrimary = primary;
        e->m_pUnk = &m_Unknowns[i];
    }
    FakeGameObject &Object(edict_t *e) { return m_Unknowns[engine.IndexOfEdict(e)].object; }

    FakeEvent Event(const char *name, edict_t *e)
    {
        FakeEvent event(name);
        if (e)
            event.SetInt("userid", engine.Player(e).userId);
        return event;
    }
    void Fire(FakeEvent event) { g_QXPlugin.FireGameEvent(&event); }
    void Frame() { g_QXPlugin.GameFrame(true); }
    void At(float t)
    {
        engine.globals.curtime = t;
        Frame();
    }
    int Count(const std::vector<std::string> &lines, const std::string &line) const
    {
        int n = 0;
        for (const std::string &l : lines)
            n += l == line;
        return n;
    }
    PLUGIN_RESULT Client(edict_t *e, const char *line)
    {
        CCommand args;
        args.Tokenize(line);
        return g_QXPlugin.ClientCommand(e, args);
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    FakeEngineCommand *tvRecord = nullptr, *pause = nullptr;
    ConVar *startMoney = nullptr, *pausable = nullptr;

private:
    // Indexed by edict index, hence one element more than there are player slots.
    FakeUnknown m_Unknowns[FakeEngine::kSlots + 1];
    void *m_Table[4];
    QXVirtualIndexes m_SavedIndexes;
    QXOffsets m_SavedOffsets;
    int m_Ids = 0;
};

#endif
