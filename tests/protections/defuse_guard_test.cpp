// The bomb cannot be defused through walls and static objects: the per-player hooks follow the
// living counter-terrorists, and the hook's verdict follows the two traces and de_train's spots.
#include "protection_support.h"

#include <math.h>

#include "basehandle.h"
#include "engine/IEngineTrace.h"
#include "engine/game_data.h"
#include "protections/defuse_guard.h"
#include "engine/player_util.h"

namespace
{
// Runs the defuse guard against a fake game. Entities are raw blocks of memory whose first word
// points at one shared function table, and the guard hooks the find-use slot for the players it
// watches. A test sets what the game would answer in g_Game and what the traces meet in FakeTrace,
// enables the fix, then calls the slot through Use and compares the result with the bomb. Each
// call carries its own clock time, because a verdict is reused for a tenth of a second.
const int kVtableSize = 512;
const int kOriginOffset = 64;
const char kRefusal[] = "You must be able to see the bomb to defuse!";

// What the game's own functions answer, set by each test.
struct GameAnswers
{
    CBaseEntity *found = nullptr;
    Vector eye;
    int findUseCalls = 0;
} g_Game;

CBaseEntity *GameFindUseEntity(CBaseEntity *)
{
    g_Game.findUseCalls++;
    return g_Game.found;
}

Vector GameEyePosition(CBaseEntity *)
{
    return g_Game.eye;
}

// Fills every slot the tests don't give a function, so a stray call through the table returns null
// instead of jumping to an uninitialised address.
void *NullSlot()
{
    return nullptr;
}

// A networkable that only knows its class name: what edict_t::GetClassName reads.
class NamedNetworkable : public IServerNetworkable
{
public:
    explicit NamedNetworkable(const char *name) : m_Name(name) {}
    IHandleEntity *GetEntityHandle() override { return nullptr; }
    ServerClass *GetServerClass() override { return nullptr; }
    edict_t *GetEdict() const override { return nullptr; }
    const char *GetClassName() const override { return m_Name.c_str(); }
    void Release() override {}
    int AreaNum() const override { return 0; }
    CBaseNetworkable *GetBaseNetworkable() override { return nullptr; }
    CBaseEntity *GetBaseEntity() override { return nullptr; }
    PVSInfo_t *GetPVSInfo() override { return nullptr; }

private:
    std::string m_Name;
};

class HandleEntity : public IHandleEntity
{
public:
    void SetRefEHandle(const CBaseHandle &h) override { handle = h; }
    const CBaseHandle &GetRefEHandle() const override { return handle; }
    CBaseHandle handle;
};

// The engine's traces: the world blocks every trace that looks at it while worldBlocks, and each
// entity on the line blocks when the filter lets the trace hit it.
class FakeTrace : public CNullEngineTrace
{
public:
    struct Traced
    {
        Vector start, end;
        unsigned int mask;
        TraceType_t type;
    };
    void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pFilter, trace_t *pTrace) override
    {
        traced.push_back({ray.m_Start, ray.m_Start + ray.m_Delta, fMask, pFilter->GetTraceType()});
        *pTrace = trace_t();
        pTrace->fraction = 1.0f;
        if (worldBlocks && pFilter->GetTraceType() != TRACE_ENTITIES_ONLY)
            pTrace->fraction = worldFraction;
        // The filter of each trace is asked about each entity, so one entity can stop either
        // trace. A hit gives 0.5 whatever worldFraction says.
        for (IHandleEntity *e : onLine)
            if (pFilter->ShouldHitEntity(e, (int)fMask))
                pTrace->fraction = 0.5f;
    }
    bool worldBlocks = false;
    float worldFraction = 0.5f;
    std::vector<IHandleEntity *> onLine;
    std::vector<Traced> traced;
};

class DefuseGuardTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        for (int i = 0; i < kVtableSize; i++)
            m_Vtable[i] = reinterpret_cast<void *>(&NullSlot);
        m_Vtable[g_VirtualIndexes.iEyePosition] = reinterpret_cast<void *>(&GameEyePosition);
        m_Vtable[QXVirtualIndexes().iFindUseEntity] = reinterpret_cast<void *>(&GameFindUseEntity);
        m_Vtable[300] = reinterpret_cast<void *>(&GameFindUseEntity);
        m_SavedOrigin = g_QXPlugin.m_Offsets.m_iAbsOrigin;
        g_QXPlugin.m_Offsets.m_iAbsOrigin = kOriginOffset;
        g_pEngineTrace = &trace;
        g_Game = GameAnswers();
        g_Game.eye = Vector(0.0f, 0.0f, 64.0f);
        bomb = Entity(10, "planted_c4");
        Field<Vector>(10, kOriginOffset) = Vector(50.0f, 0.0f, 0.0f);
        g_Game.found = bomb;
        g_QXPlugin.m_State.bRoundEnded = false;
    }
    void TearDown() override
    {
        // Hooks go first: they sit in m_Vtable, a member of this fixture, and must be out before
        // it is destroyed.
        guard.RemoveHook();
        qx_illegaldefusefix.SetValue(0);
        g_VirtualIndexes.iFindUseEntity = QXVirtualIndexes().iFindUseEntity;
        g_QXPlugin.m_Offsets.m_iAbsOrigin = m_SavedOrigin;
        g_pEngineTrace = nullptr;
        g_QXPlugin.m_State.bRoundEnded = false;
        // CheckMap reads the name again, so the rules of de_train set by one test don't carry over
        // into the next.
        engine.globals.mapname = MAKE_STRING("de_dust2");
        guard.CheckMap();
        ProtectionTest::TearDown();
    }

    // Reads or writes the entity's raw memory with no check of type or bounds: offset 0 holds the
    // table pointer, kOriginOffset the origin.
    template <class T> T &Field(int index, int offset) { return *reinterpret_cast<T *>(engine.Entity(index) + offset); }
    CBaseEntity *EntityOf(edict_t *e) { return reinterpret_cast<CBaseEntity *>(engine.Entity(engine.IndexOfEdict(e))); }
    // A world object of that class behind edict index, with the game's table.
    CBaseEntity *Entity(int index, const char *className)
    {
        edict_t *e = engine.WorldEdict(index);
        // The edict keeps a bare pointer, so each object is held by unique_ptr: the vector may
        // move its elements as it grows, but the networkable itself stays put.
        m_Networkables.emplace_back(new NamedNetworkable(className));
        e->m_pNetworkable = m_Networkables.back().get();
        Field<void **>(index, 0) = m_Vtable;
        return reinterpret_cast<CBaseEntity *>(engine.Entity(index));
    }
    edict_t *Player(const char *name, int team, bool dead = false)
    {
        edict_t *e = Enter(name);
        engine.Player(e).team = team;
        engine.Player(e).dead = dead;
        Field<void **>(engine.IndexOfEdict(e), 0) = m_Vtable;
        return e;
    }
    void Enable()
    {
        qx_illegaldefusefix.SetValue(1);
        guard.RefreshHook();
    }
    void Event(const char *name, edict_t *e)
    {
        FakeEvent event(name);
        event.SetInt("userid", engine.Player(e).userId);
        guard.OnGameEvent(&event, QXEventPlayer(&event));
    }
    // The game asks his FindUseEntity, through his table, as its use code does.
    CBaseEntity *Use(edict_t *e, float at)
    {
        engine.globals.curtime = at;
        CBaseEntity *pEntity = Opaque(EntityOf(e));
        typedef CBaseEntity *(*FindUseFn)(CBaseEntity *);
        // The table is read at the time of the call, so a hook in the slot is followed. Calling
        // GameFindUseEntity directly would go around the guard.
        void **vtable = *reinterpret_cast<void ***>(pEntity);
        return reinterpret_cast<FindUseFn>(vtable[g_VirtualIndexes.iFindUseEntity])(pEntity);
    }
    // One character per slot, and slot i belongs to entity index i + 1: "10010000" means that
    // entities 1 and 4 are hooked.
    std::string Hooked()
    {
        std::string s;
        for (int i = 0; i < FakeEngine::kSlots; i++)
            s += guard.IsHooked(i) ? '1' : '0';
        return s;
    }

    QXDefuseGuard &guard = g_QXPlugin.m_DefuseGuard;
    FakeTrace trace;
    CBaseEntity *bomb = nullptr;

private:
    void *m_Vtable[kVtableSize];
    std::vector<std::unique_ptr<NamedNetworkable>> m_Networkables;
    int m_SavedOrigin = 0;
};

TEST_F(DefuseGuardTest, hooks_follow_the_living_counter_terrorists)
{
    edict_t *ct = Player("CT", 3);
    Player("T", 2);
    Player("DeadCT", 3, true);
    edict_t *spectator = Player("Spec", 1);
    engine.AddBot("BotCT");
    engine.Player(engine.PEntityOfEntIndex(5)).team = 3;

    guard.RefreshHook();
    EXPECT_EQ(Hooked(), "00000000") << "the fix is off by default";
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);

    Enable();
    // Entity 1 alone qualifies: 2 is on the other team, 3 is dead, 4 is a spectator and 5 is a
    // bot.
    EXPECT_EQ(Hooked(), "10000000");
    EXPECT_EQ(g_SHPtr->HookCount(-1), 1);

    // His dead flag stays false here, so it is the event itself that takes the hook off.
    Event("player_death", ct);
    EXPECT_EQ(Hooked(), "00000000");
    engine.Player(spectator).team = 3;
    Event("player_spawn", spectator);
    Event("player_spawn", ct);
    EXPECT_EQ(Hooked(), "10010000");
    // A counter-terrorist who went over to the terrorists is unhooked at his spawn.
    engine.Player(ct).team = 2;
    Event("player_spawn", ct);
    EXPECT_EQ(Hooked(), "00010000");
    guard.OnClientDisconnect(spectator);
    EXPECT_EQ(Hooked(), "00000000");
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);

    engine.Player(ct).team = 3;
    Event("player_spawn", ct);
    qx_illegaldefusefix.SetValue(0);
    guard.RefreshHook();
    EXPECT_EQ(Hooked(), "00000000");
    Event("player_spawn", ct);
    EXPECT_EQ(Hooked(), "00000000") << "spawns are ignored while the fix is off";
    EXPECT_EQ(console.Text(), "") << "the defuse hooks change without a word";
}

TEST_F(DefuseGuardTest, a_blocked_line_refuses_once_aloud_then_silently_for_a_tenth_of_a_second)
{
    edict_t *ct = Player("CT", 3);
    Enable();
    trace.worldBlocks = true;

    EXPECT_EQ(Use(ct, 100.0f), nullptr);
    EXPECT_EQ(engine.Player(ct).center, std::vector<std::string>{kRefusal});
    EXPECT_EQ(trace.traced.size(), 1u) << "a blocked world trace needs no second trace";

    // Within 0.1 s the refusal stands without a word and without tracing; the line is clear
    // by now, but the verdict is not looked at again yet.
    trace.worldBlocks = false;
    EXPECT_EQ(Use(ct, 100.05f), nullptr);
    // As a float 100.1 is about 100.0999985, so the age is just under 0.1 and the old verdict
    // still holds.
    EXPECT_EQ(Use(ct, 100.1f), nullptr);
    EXPECT_EQ(engine.Player(ct).center.size(), 1u);
    EXPECT_EQ(trace.traced.size(), 1u);

    // This is 0.11 s after the last full check, so the line is traced anew. It is clear, so both
    // traces run and the count goes from 1 to 3.
    EXPECT_EQ(Use(ct, 100.11f), bomb) << "the next full check allows the defuse";
    EXPECT_EQ(trace.traced.size(), 3u);
    // The window now counts from 100.11, the last full check: 0.04 s is a reuse, while 100.25
    // below is 0.14 s later and checked again.
    EXPECT_EQ(Use(ct, 100.15f), bomb);
    EXPECT_EQ(trace.traced.size(), 3u) << "an allowing verdict is reused too";

    trace.worldBlocks = true;
    EXPECT_EQ(Use(ct, 100.25f), nullptr);
    EXPECT_EQ(engine.Player(ct).center.size(), 2u) << "every refusing full check tells him";
}

TEST_F(DefuseGuardTest, the_line_runs_from_below_the_eyes_to_above_the_bomb_through_world_then_breakables)
{
    edict_t *ct = Player("CT", 3);
    Enable();
    // Six different coordinates show up a swapped axis or end. The start z is 30 - 1 = 29 and the
    // end z is 60 + 8 = 68; x and y are passed through.
    g_Game.eye = Vector(10.0f, 20.0f, 30.0f);
    Field<Vector>(10, kOriginOffset) = Vector(40.0f, 50.0f, 60.0f);

    EXPECT_EQ(Use(ct, 100.0f), bomb);
    ASSERT_EQ(trace.traced.size(), 2u);
    for (const FakeTrace::Traced &t : trace.traced)
    {
        EXPECT_EQ(t.start, Vector(10.0f, 20.0f, 29.0f));
        EXPECT_EQ(t.end, Vector(40.0f, 50.0f, 68.0f));
        EXPECT_EQ(t.mask, 0x4081u);
    }
    // The order counts: the world trace comes first, so a wall settles the matter without a look
    // at the breakables.
    EXPECT_EQ(trace.traced[0].type, TRACE_EVERYTHING);
    EXPECT_EQ(trace.traced[1].type, TRACE_EVERYTHING_FILTER_PROPS);
    EXPECT_TRUE(engine.Player(ct).center.empty());
}

TEST_F(DefuseGuardTest, a_trace_barely_short_of_the_bomb_still_counts_as_blocked)
{
    const struct
    {
        float fraction;
        bool allowed;
    } cases[] = {{0.999f, false}, {0.9995f, true}, {1.0f, true}};
    edict_t *ct = Player("CT", 3);
    Enable();
    float t = 100.0f;
    for (const auto &c : cases)
    {
        trace.worldBlocks = true;
        trace.worldFraction = c.fraction;
        t += 1.0f;
        EXPECT_EQ(Use(ct, t) == bomb, c.allowed) << c.fraction;
    }
}

TEST_F(DefuseGuardTest, only_breakables_brushes_and_physics_props_stop_the_second_trace)
{
    // The name has to match as a whole and in its case: prop_physics_multiplayer starts with a
    // blocking name and Func_Breakable differs only in capitals, yet neither blocks.
    const struct
    {
        const char *className;
        bool blocks;
    } cases[] = {
        {"func_breakable", true}, {"func_brush", true}, {"prop_physics", true},   {"prop_physics_multiplayer", false},
        {"func_door", false},     {"player", false},    {"Func_Breakable", false}};
    edict_t *ct = Player("CT", 3);
    Enable();
    float t = 100.0f;
    int index = 11;
    for (const auto &c : cases)
    {
        Entity(index, c.className);
        HandleEntity solid;
        solid.handle.Init(index, 7);
        // solid dies with this round of the loop, so the list must be set anew before the next
        // trace.
        trace.onLine = {&solid};
        t += 1.0f;
        EXPECT_EQ(Use(ct, t) == nullptr, c.blocks) << c.className;
        index++;
    }
    // An entity without a valid handle, or whose edict is free, is not looked at.
    HandleEntity unnamed;
    HandleEntity freed;
    Entity(index, "func_breakable");
    freed.handle.Init(index, 1);
    engine.PEntityOfEntIndex(index)->SetFree();
    trace.onLine = {&unnamed, &freed};
    EXPECT_EQ(Use(ct, t + 1.0f), bomb);
}

TEST_F(DefuseGuardTest, the_game_result_stands_when_the_question_is_not_about_the_bomb)
{
    edict_t *ct = Player("CT", 3);
    edict_t *t = Player("T", 2);
    Enable();
    // Any trace would now be blocked, so a result that still stands shows that the guard left
    // before tracing; the empty trace list at the end confirms it.
    trace.worldBlocks = true;

    CBaseEntity *door = Entity(12, "func_door");
    g_Game.found = door;
    EXPECT_EQ(Use(ct, 100.0f), door) << "anything but the planted bomb";
    g_Game.found = nullptr;
    EXPECT_EQ(Use(ct, 101.0f), nullptr);
    g_Game.found = bomb;
    g_QXPlugin.m_State.bRoundEnded = true;
    EXPECT_EQ(Use(ct, 102.0f), bomb) << "after the round ended";
    g_QXPlugin.m_State.bRoundEnded = false;
    // No event goes with the change, so he is still hooked and the team has to be looked at during
    // the call.
    engine.Player(ct).team = 2;
    EXPECT_EQ(Use(ct, 103.0f), bomb) << "a player no longer a counter-terrorist";
    engine.Player(ct).team = 3;
    // A line with an end that is no finite number can't be traced, and the guard then keeps the
    // game's answer rather than refuse.
    g_Game.eye = Vector(NAN, 0.0f, 0.0f);
    EXPECT_EQ(Use(ct, 104.0f), bomb) << "eyes nowhere";
    g_Game.eye = Vector(0.0f, 0.0f, 64.0f);
    Field<Vector>(10, kOriginOffset) = Vector(INFINITY, 0.0f, 0.0f);
    EXPECT_EQ(Use(ct, 105.0f), bomb) << "a bomb nowhere";
    EXPECT_TRUE(trace.traced.empty());
    EXPECT_TRUE(engine.Player(ct).center.empty());
    EXPECT_FALSE(guard.IsHooked(engine.IndexOfEdict(t) - 1));
}

TEST_F(DefuseGuardTest, the_hook_sits_at_the_slot_the_game_data_names)
{
    // Set before Enable, as the hook is placed at the slot the index names at that time. Use reads
    // the same index, so both move to 300 together.
    g_VirtualIndexes.iFindUseEntity = 300;
    edict_t *ct = Player("CT", 3);
    Enable();
    trace.worldBlocks = true;
    EXPECT_EQ(Use(ct, 100.0f), nullptr);
    EXPECT_EQ(engine.Player(ct).center.size(), 1u);
}

struct TrainCase
{
    Vector bomb;
    float eyeY;
    float eyeZ;
    bool denied;
};

TEST(TrainSpots, the_two_through_the_floor_spots_refuse_defusers_outside_their_band)
{
    // The heights compared are those of the line, 1 below the eyes and 8 above the bomb. In area A
    // a bomb at z -163 gives an end of -155 and is refused, while -164 gives -156 and is not; eyes
    // at -109 start the line at -110, already too high. The band's edge at -226 counts as inside,
    // so -226 is allowed and -230 refused. A bomb at x 965 is in the area, one at 964 is not. In
    // area B the end has to be above -291 and the start below -250.
    const TrainCase cases[] = {
        // Area A: the bomb high enough, the eyes low enough and outside y -226..-96.
        {Vector(1000.0f, -150.0f, -163.0f), -230.0f, -120.0f, true},
        {Vector(1000.0f, -150.0f, -163.0f), -150.0f, -120.0f, false},
        {Vector(1000.0f, -150.0f, -163.0f), -226.0f, -120.0f, false},
        {Vector(1000.0f, -150.0f, -164.0f), -230.0f, -120.0f, false}, // end z -156
        {Vector(1000.0f, -150.0f, -163.0f), -230.0f, -109.0f, false}, // start z -110
        {Vector(965.0f, -226.0f, -163.0f), -230.0f, -120.0f, true},
        {Vector(964.0f, -150.0f, -163.0f), -230.0f, -120.0f, false},
        {Vector(1635.0f, -96.0f, -163.0f), -95.0f, -120.0f, true},
        // Area B.
        {Vector(0.0f, -1300.0f, -298.0f), -1345.0f, -260.0f, true},
        {Vector(0.0f, -1300.0f, -298.0f), -1300.0f, -260.0f, false},
        {Vector(0.0f, -1300.0f, -299.0f), -1345.0f, -260.0f, false},
        {Vector(0.0f, -1300.0f, -298.0f), -1345.0f, -249.0f, false},
        {Vector(372.0f, -1300.0f, -298.0f), -1345.0f, -260.0f, false},
        // Elsewhere nothing is refused by position.
        {Vector(0.0f, 0.0f, 0.0f), -1345.0f, -400.0f, false},
    };
    for (const TrainCase &c : cases)
    {
        QXDefuseLine line = QXMakeDefuseLine(Vector(0.0f, c.eyeY, c.eyeZ), c.bomb);
        EXPECT_EQ(QXTrainSpotDenies(line, c.bomb), c.denied)
            << c.bomb.x << "," << c.bomb.y << "," << c.bomb.z << " eye y " << c.eyeY << " z " << c.eyeZ;
    }
}

TEST_F(DefuseGuardTest, on_de_train_the_spot_refuses_whatever_the_traces_say)
{
    edict_t *ct = Player("CT", 3);
    Enable();
    // The end z is -150 + 8 = -142 and the start z -201, with y -230 outside the band, so the spot
    // applies; the traces are clear, so the refusal can come from nothing else.
    Field<Vector>(10, kOriginOffset) = Vector(1000.0f, -150.0f, -150.0f);
    g_Game.eye = Vector(1000.0f, -230.0f, -200.0f);

    EXPECT_EQ(Use(ct, 100.0f), bomb) << "another map";
    engine.globals.mapname = MAKE_STRING("DE_TRAIN");
    guard.CheckMap();
    EXPECT_EQ(Use(ct, 101.0f), nullptr);
    EXPECT_EQ(engine.Player(ct).center, std::vector<std::string>{kRefusal});
    g_Game.eye.y = -150.0f;
    EXPECT_EQ(Use(ct, 102.0f), bomb) << "from inside the band the traces decide";
}

TEST_F(DefuseGuardTest, the_setting_hooks_and_announces_only_while_active)
{
    edict_t *ct = Player("CT", 3);
    g_QXPlugin.m_State.bActive = false;
    qx_illegaldefusefix.SetValue(1);
    EXPECT_EQ(Hooked(), "00000000");
    EXPECT_TRUE(engine.Player(ct).chat.empty());
    qx_illegaldefusefix.SetValue(0);

    g_QXPlugin.m_State.bActive = true;
    qx_illegaldefusefix.SetValue(1);
    EXPECT_EQ(Hooked(), "10000000");
    // Setting the value it already has announces nothing: the chat below holds one line for each
    // real change.
    qx_illegaldefusefix.SetValue(1);
    qx_illegaldefusefix.SetValue(0);
    EXPECT_EQ(Hooked(), "00000000");
    EXPECT_EQ(engine.Player(ct).chat, (std::vector<std::string>{"\x03Qorvex:\x04 Illegal Defuse Fix Enabled\n",
                                                                "\x03Qorvex:\x04 Illegal Defuse Fix Disabled\n"}));
}
} // namespace
