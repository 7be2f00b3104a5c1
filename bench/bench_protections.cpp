// What the crash block costs every console command, the dead-voice hook every voice pair, the
// movement checks every user command and the visibility filter every snapshot,
// as a ratio to the same call unhooked, and a count of heap allocations on those paths (which
// must be 0). The plugin runs against the unit tests' fake engine.
//
// Counters: ratio_to_unhooked (hooked time per call / unhooked time per call, both measured in
// the same run, in thread CPU time), allocs_per_call (malloc calls per hooked call, operator new
// included) and, for voice, ns_per_pair.
#include <malloc.h>
#include <stdlib.h>

#include <time.h>

#include <benchmark/benchmark.h>

#include "../tests/support/fake_engine.h"
#include "crowd_world.h"
#include "../tests/support/test_env.h"
#include "core/plugin.h"
#include "protections/command_guard.h"
#include "protections/dead_voice.h"
#include "protections/flash_smoke.h"
#include "protections/movement_guard.h"
#include "basehandle.h"
#include "bitvec.h"
#include "engine/player_util.h"

// ---- counting every heap allocation of the process while g_bCounting is set ----

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);
extern "C" void __libc_free(void *);

namespace
{
bool g_bCounting = false;
long g_lAllocs = 0;

void CountOne()
{
    if (g_bCounting)
        g_lAllocs++;
}
} // namespace

extern "C" void *malloc(size_t n)
{
    CountOne();
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t c, size_t n)
{
    CountOne();
    return __libc_calloc(c, n);
}
extern "C" void *realloc(void *p, size_t n)
{
    CountOne();
    return __libc_realloc(p, n);
}
extern "C" void *memalign(size_t a, size_t n)
{
    CountOne();
    return __libc_memalign(a, n);
}
extern "C" void *aligned_alloc(size_t a, size_t n)
{
    CountOne();
    return __libc_memalign(a, n);
}
extern "C" int posix_memalign(void **pp, size_t a, size_t n)
{
    CountOne();
    *pp = __libc_memalign(a, n);
    return *pp ? 0 : 12;
}
extern "C" void free(void *p)
{
    __libc_free(p);
}

namespace
{
// Thread CPU time, so that other work on a shared machine does not skew the ratio.
double CpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec * 1e9 + (double)ts.tv_nsec;
}

double NsPerCall(double flStart, long calls)
{
    return (CpuNs() - flStart) / (double)calls;
}

// Runs round(n) once per benchmark iteration with every allocation of the process counted
// (g_lAllocs); flStart gets the processor time at the start. The rounds run.
template <typename F> long RunCountedRounds(benchmark::State &state, double &flStart, F round)
{
    g_lAllocs = 0;
    long lRounds = 0;
    flStart = CpuNs();
    g_bCounting = true;
    for (auto _ : state)
    {
        round(lRounds);
        lRounds++;
    }
    g_bCounting = false;
    return lRounds;
}

// A command counting its runs: nothing allocated when it runs.
class CountingCommand : public ConCommand, public ICommandCallback
{
public:
    CountingCommand() : ConCommand("bench_cmd", static_cast<ICommandCallback *>(this), "", FCVAR_UNREGISTERED)
    {
        RemoveFlags(FCVAR_UNREGISTERED);
    }
    CVarDLLIdentifier_t GetDLLIdentifier() const override { return -2; }
    void CommandCallback(const CCommand &) override { m_lRuns++; }
    long m_lRuns = 0;
};

template <class T> T *Hide(T *p)
{
    benchmark::DoNotOptimize(p);
    return p;
}

// A quarter second later; server time starts over now and then, where a float still holds
// quarter seconds exactly, and the player's window with it.
void NextTime(FakeEngine &engine, edict_t *pPlayer, long lCall)
{
    if (lCall % 4096 == 0)
    {
        engine.globals.curtime = 0.0f;
        g_QXPlugin.ClientPutInServer(pPlayer, "Alice");
    }
    engine.globals.curtime += 0.25f;
}

// A client in the server runs a command four times a second: counted, never refused.
void BM_CommandDispatch(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    FakeEngine engine;
    engine.Install();
    CountingCommand command;
    cvars.Cvar().RegisterConCommand(&command);
    engine.globals.framecount = 1;
    edict_t *pPlayer = engine.AddHuman("Alice", "STEAM_0:1:1");
    g_QXPlugin.m_State.bActive = true;
    g_QXPlugin.ClientPutInServer(pPlayer, "Alice");
    g_QXPlugin.SetCommandClient(engine.IndexOfEdict(pPlayer) - 1);
    CCommand args;
    args.Tokenize("bench_cmd 1 2");
    ConCommand *pCommand = Hide<ConCommand>(&command);

    const long kCalibration = 200000;
    double start = CpuNs();
    for (long i = 0; i < kCalibration; i++)
    {
        NextTime(engine, pPlayer, i);
        pCommand->Dispatch(args);
    }
    double flUnhooked = NsPerCall(start, kCalibration);

    g_QXPlugin.m_CommandGuard.RefreshCrashBlock();
    long lRunsBefore = command.m_lRuns;
    long lCalls = RunCountedRounds(state, start,
                                   [&](long lCall)
                                   {
                                       NextTime(engine, pPlayer, lCall);
                                       pCommand->Dispatch(args);
                                   });
    double flHooked = NsPerCall(start, lCalls);
    g_QXPlugin.m_CommandGuard.RemoveCrashBlock();

    if (command.m_lRuns - lRunsBefore != lCalls)
        state.SkipWithError(("a command was refused: " + std::to_string(command.m_lRuns - lRunsBefore) + " of " +
                             std::to_string(lCalls))
                                .c_str());
    state.counters["ratio_to_unhooked"] = flHooked / flUnhooked;
    state.counters["allocs_per_call"] = (double)g_lAllocs / (double)lCalls;
    g_QXPlugin.m_CommandGuard.ResetPlayers();
    FakeEngine::Uninstall();
}
BENCHMARK(BM_CommandDispatch);

// Every receiver-sender pair of eight players, two teams, some dead, all with voice on: the
// game's decision for each pair goes through the hook as it would every voice update.
void BM_VoicePair(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    FakeEngine engine;
    engine.Install();
    QXServerState active;
    QXDeadVoice voice(active);
    voice.SetMaxClients(FakeEngine::kSlots);
    for (int i = 0; i < FakeEngine::kSlots; i++)
    {
        edict_t *e = engine.AddHuman("P" + std::to_string(i), "STEAM_0:1:" + std::to_string(i));
        engine.Player(e).team = 2 + i % 2;
        engine.Player(e).dead = i % 3 == 0;
        CCommand args;
        args.Tokenize("VModEnable 1");
        voice.OnVoiceCommand("VModEnable", e, args);
    }
    IVoiceServer *pVoice = Hide<IVoiceServer>(&engine.voice);
    const int kPairs = FakeEngine::kSlots * FakeEngine::kSlots;
    auto AllPairs = [&]()
    {
        for (int r = 1; r <= FakeEngine::kSlots; r++)
            for (int s = 1; s <= FakeEngine::kSlots; s++)
                pVoice->SetClientListening(r, s, false);
    };

    const long kCalibration = 20000;
    double start = CpuNs();
    for (long i = 0; i < kCalibration; i++)
        AllPairs();
    double flUnhooked = NsPerCall(start, kCalibration * kPairs);

    g_QXPlugin.m_State.bActive = true;
    voice.RefreshHook();
    long lRounds = RunCountedRounds(state, start, [&](long) { AllPairs(); });
    double flHooked = NsPerCall(start, lRounds * kPairs);
    voice.RemoveHook();

    state.counters["ratio_to_unhooked"] = flHooked / flUnhooked;
    state.counters["allocs_per_call"] = (double)g_lAllocs / (double)(lRounds * kPairs);
    state.counters["ns_per_pair"] = flHooked;
    FakeEngine::Uninstall();
}
BENCHMARK(BM_VoicePair);
// The offsets of the crowd's game objects in the plugin's offset table, for one benchmark.
class CrowdOffsets
{
public:
    CrowdOffsets() : m_Saved(g_QXPlugin.m_Offsets)
    {
        QXOffsets &o = g_QXPlugin.m_Offsets;
        o.m_iMoveType = CrowdWorld::kMoveType;
        o.m_iFlashDuration = CrowdWorld::kFlashDuration;
        o.m_iFlashMaxAlpha = CrowdWorld::kFlashMaxAlpha;
        o.m_iMoveChild = CrowdWorld::kMoveChild;
        o.m_iMovePeer = CrowdWorld::kMovePeer;
    }
    ~CrowdOffsets() { g_QXPlugin.m_Offsets = m_Saved; }

private:
    QXOffsets m_Saved;
};

// A full server of walking players, each sending one command per tick with every movement rule
// on: the checks the game's ProcessMovement pays for on every user command. The commands
// arrive as the game runs them, player after player, 64 to a tick.
void BM_ProcessMovement(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    CrowdWorld world;
    world.Install();
    CrowdOffsets offsets;
    g_QXPlugin.m_State.bActive = true;
    g_QXPlugin.m_State.flTickRate = 66.0f;
    qx_crouchfix.SetValue(1);
    IGameMovement *pMovement = Hide<IGameMovement>(&world.movement);
    CBasePlayer *pEntities[CrowdWorld::kPlayers];
    for (int i = 0; i < CrowdWorld::kPlayers; i++)
        pEntities[i] = reinterpret_cast<CBasePlayer *>(world.Entity(i + 1));
    CMoveData mv{};
    long lDucksRemoved = 0;
    // One command: the player's slot and the tick come from the running count; the duck key
    // goes down and up every eight ticks, so the crouch fix has presses to judge.
    auto Command = [&](long lCall)
    {
        long lTick = lCall / CrowdWorld::kPlayers;
        world.globals.curtime = (float)(lTick % 66000) / 66.0f;
        mv.m_vecVelocity = Vector(250.0f, 0.0f, 0.0f);
        mv.m_nButtons = (lTick & 8) ? 4 : 0;
        mv.m_nOldButtons = ((lTick - 1) & 8) ? 4 : 0;
        pMovement->ProcessMovement(pEntities[lCall % CrowdWorld::kPlayers], &mv);
        lDucksRemoved += (lTick & 8) && !(mv.m_nButtons & 4);
    };

    const long kCalibration = 2000000;
    double start = CpuNs();
    for (long i = 0; i < kCalibration; i++)
        Command(i);
    double flUnhooked = NsPerCall(start, kCalibration);

    g_QXPlugin.m_MovementGuard.RefreshHook();
    lDucksRemoved = 0;
    int iCallsBefore = world.movement.calls;
    long lCalls = RunCountedRounds(state, start, [&](long lCall) { Command(lCall); });
    double flHooked = NsPerCall(start, lCalls);
    g_QXPlugin.m_MovementGuard.RemoveHook();

    if (world.movement.calls - iCallsBefore != (int)lCalls)
        state.SkipWithError("the game's movement did not run for every command");
    else if (lCalls > 64 * 66 && lDucksRemoved == 0)
        state.SkipWithError("the crouch fix never removed a press: the checks did not run");
    state.counters["allocs_per_call"] = (double)g_lAllocs / (double)lCalls;
    state.counters["ns_per_command"] = flHooked;
    state.counters["ratio_to_unhooked"] = flHooked / flUnhooked;
    qx_crouchfix.SetValue(0);
    CrowdWorld::Uninstall();
}
BENCHMARK(BM_ProcessMovement);

// One snapshot for each of 64 players (the engine clears the set, the game fills it, the
// filter runs after it): ten players are fully blinded and three stand in three smoke clouds,
// so ten receivers hide 63 players with their rifles, the three in smoke see only within 80
// units, and the other 51 judge the three in smoke.
void BM_CheckTransmit(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    CrowdWorld world;
    world.Install();
    CrowdOffsets offsets;
    g_QXPlugin.m_State.bActive = true;
    qx_antismoke.SetValue(1);
    IServerGameEnts *pEnts = Hide<IServerGameEnts>(&world.ents);
    CBitVec<MAX_EDICTS> bits;
    CCheckTransmitInfo info{};
    info.m_pTransmitEdict = &bits;
    long lHidden = 0;
    auto AllSnapshots = [&]()
    {
        for (int i = 1; i <= CrowdWorld::kPlayers; i++)
        {
            bits.ClearAll();
            info.m_pClientEnt = world.Edict(i);
            pEnts->CheckTransmit(&info, world.Indices(), CrowdWorld::kEdicts);
            lHidden += !bits.IsBitSet(i == 1 ? 2 : 1);
        }
    };

    const long kCalibration = 20000;
    double start = CpuNs();
    for (long i = 0; i < kCalibration; i++)
        AllSnapshots();
    double flUnhooked = NsPerCall(start, kCalibration * CrowdWorld::kPlayers);

    // Installing the hook starts every player unblinded: the flashes and clouds come after it.
    QXFlashSmokeGuard &guard = g_QXPlugin.m_FlashSmoke;
    guard.RefreshHook();
    world.globals.curtime = 10.0f;
    for (int i = 1; i <= 10; i++)
    {
        world.Field(i, CrowdWorld::kFlashDuration) = 4.0f;
        world.Field(i, CrowdWorld::kFlashMaxAlpha) = 255.0f;
        FakeEvent blind("player_blind");
        blind.SetInt("userid", world.Player(i).userId);
        guard.OnGameEvent(&blind, QXEventPlayer(&blind));
    }
    for (int i = 20; i <= 40; i += 10)
    {
        FakeEvent smoke("smokegrenade_detonate");
        smoke.SetInt("userid", world.Player(i).userId);
        smoke.SetFloat("x", world.Player(i).origin.x);
        guard.OnGameEvent(&smoke, QXEventPlayer(&smoke));
    }
    world.globals.curtime = 11.0f;
    guard.Tick();
    lHidden = 0;
    long lRounds = RunCountedRounds(state, start, [&](long) { AllSnapshots(); });
    double flHooked = NsPerCall(start, lRounds * CrowdWorld::kPlayers);
    guard.RemoveHook();

    // The ten blinded receivers and the three in smoke miss player 1 (player 1 himself, player
    // 2); the others, outside smoke, are sent everybody outside it.
    if (lHidden != 13 * lRounds)
        state.SkipWithError(("the filter did not hide what it should: " + std::to_string(lHidden) + " in " +
                             std::to_string(lRounds) + " rounds")
                                .c_str());
    state.counters["allocs_per_snapshot"] = (double)g_lAllocs / (double)(lRounds * CrowdWorld::kPlayers);
    state.counters["ns_per_snapshot"] = flHooked;
    state.counters["ratio_to_unhooked"] = flHooked / flUnhooked;
    guard.ClearSmoke();
    qx_antismoke.SetValue(0);
    CrowdWorld::Uninstall();
}
BENCHMARK(BM_CheckTransmit);
} // namespace

BENCHMARK_MAIN();
