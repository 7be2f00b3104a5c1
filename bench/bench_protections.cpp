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
#include "../tests/support/test_env.h"
#include "core/plugin.h"
#include "protections/command_guard.h"
#include "protections/dead_voice.h"
#include "protections/flash_smoke.h"
#include "protections/movement_guard.h"
#include "basehandle.h"
#include "bitvec.h"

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
    g_QXPlugin.m_bActive = true;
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
    g_lAllocs = 0;
    long lCalls = 0;
    start = CpuNs();
    g_bCounting = true;
    for (auto _ : state)
    {
        NextTime(engine, pPlayer, lCalls);
        pCommand->Dispatch(args);
        lCalls++;
    }
    g_bCounting = false;
    double flHooked = NsPerCall(start, lCalls);
    g_QXPlugin.m_CommandGuard.RemoveCrashBlock();

    if (command.m_lRuns - lRunsBefore != lCalls)
        state.SkipWithError(("a command was refused: " + std::to_string(command.m_lRuns - lRunsBefore) + " of " + std::to_string(lCalls)).c_str());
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
    QXDeadVoice voice;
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
    auto AllPairs = [&]() {
        for (int r = 1; r <= FakeEngine::kSlots; r++)
            for (int s = 1; s <= FakeEngine::kSlots; s++)
                pVoice->SetClientListening(r, s, false);
    };

    const long kCalibration = 20000;
    double start = CpuNs();
    for (long i = 0; i < kCalibration; i++)
        AllPairs();
    double flUnhooked = NsPerCall(start, kCalibration * kPairs);

    g_QXPlugin.m_bActive = true;
    voice.RefreshHook();
    g_lAllocs = 0;
    long lRounds = 0;
    start = CpuNs();
    g_bCounting = true;
    for (auto _ : state)
    {
        AllPairs();
        lRounds++;
    }
    g_bCounting = false;
    double flHooked = NsPerCall(start, lRounds * kPairs);
    voice.RemoveHook();

    state.counters["ratio_to_unhooked"] = flHooked / flUnhooked;
    state.counters["allocs_per_call"] = (double)g_lAllocs / (double)(lRounds * kPairs);
    state.counters["ns_per_pair"] = flHooked;
    FakeEngine::Uninstall();
}
BENCHMARK(BM_VoicePair);
// A walking player sending commands at the tick rate with every movement rule on: the checks
// the game's ProcessMovement pays for on every user command.
void BM_ProcessMovement(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    FakeEngine engine;
    engine.Install();
    g_QXPlugin.m_bActive = true;
    g_QXPlugin.m_flTickRate = 66.0f;
    qx_crouchfix.SetValue(1);
    int iSavedMoveType = g_QXPlugin.m_Offsets.m_iMoveType;
    g_QXPlugin.m_Offsets.m_iMoveType = 40;
    edict_t *pPlayer = engine.AddHuman("Alice", "STEAM_0:1:1");
    engine.Entity(engine.IndexOfEdict(pPlayer))[40] = 2;
    CBasePlayer *pEntity = reinterpret_cast<CBasePlayer *>(engine.Entity(engine.IndexOfEdict(pPlayer)));
    g_QXPlugin.m_MovementGuard.RefreshHook();
    IGameMovement *pMovement = Hide<IGameMovement>(&engine.movement);
    CMoveData mv{};
    mv.m_vecVelocity = Vector(100.0f, 0.0f, 0.0f);

    g_lAllocs = 0;
    long lCalls = 0;
    g_bCounting = true;
    for (auto _ : state)
    {
        engine.globals.curtime = (float)(lCalls % 66000) / 66.0f;
        mv.m_nButtons = (lCalls & 8) ? 4 : 0;
        mv.m_nOldButtons = ((lCalls - 1) & 8) ? 4 : 0;
        pMovement->ProcessMovement(pEntity, &mv);
        lCalls++;
    }
    g_bCounting = false;
    state.counters["allocs_per_call"] = (double)g_lAllocs / (double)lCalls;
    g_QXPlugin.m_MovementGuard.RemoveHook();
    g_QXPlugin.m_Offsets.m_iMoveType = iSavedMoveType;
    qx_crouchfix.SetValue(0);
    FakeEngine::Uninstall();
}
BENCHMARK(BM_ProcessMovement);

// One snapshot for each of the fake engine's eight players, two of them blinded and three
// standing in smoke clouds: the filter after the game's CheckTransmit.
void BM_CheckTransmit(benchmark::State &state)
{
    ConsoleCapture console;
    CvarEnv cvars;
    FakeEngine engine;
    engine.Install();
    g_QXPlugin.m_bActive = true;
    qx_antismoke.SetValue(1);
    QXOffsets &offsets = g_QXPlugin.m_Offsets;
    int saved[4] = {offsets.m_iFlashDuration, offsets.m_iFlashMaxAlpha, offsets.m_iMoveChild, offsets.m_iMovePeer};
    offsets.m_iFlashDuration = 60, offsets.m_iFlashMaxAlpha = 64, offsets.m_iMoveChild = 80, offsets.m_iMovePeer = 96;
    QXFlashSmokeGuard &guard = g_QXPlugin.m_FlashSmoke;
    guard.RefreshHook();
    edict_t *players[FakeEngine::kSlots];
    for (int i = 0; i < FakeEngine::kSlots; i++)
    {
        players[i] = engine.AddHuman("P" + std::to_string(i), "STEAM_0:1:" + std::to_string(i));
        engine.Player(players[i]).team = 2 + i % 2;
        engine.Player(players[i]).origin = Vector(100.0f * (float)i, 0.0f, 0.0f);
        reinterpret_cast<CBaseHandle *>(engine.Entity(i + 1) + 80)->Term();
    }
    engine.globals.curtime = 10.0f;
    for (int i = 0; i < 2; i++)
    {
        unsigned char *pEntity = engine.Entity(engine.IndexOfEdict(players[i]));
        *reinterpret_cast<float *>(pEntity + 60) = 4.0f;
        *reinterpret_cast<float *>(pEntity + 64) = 255.0f;
        FakeEvent blind("player_blind");
        blind.SetInt("userid", engine.Player(players[i]).userId);
        guard.OnGameEvent(&blind);
    }
    for (int i = 3; i < 6; i++)
    {
        FakeEvent smoke("smokegrenade_detonate");
        smoke.SetInt("userid", engine.Player(players[i]).userId);
        smoke.SetFloat("x", 100.0f * (float)i);
        guard.OnGameEvent(&smoke);
    }
    engine.globals.curtime = 11.0f;
    guard.Tick();
    IServerGameEnts *pEnts = Hide<IServerGameEnts>(&engine.ents);
    CBitVec<MAX_EDICTS> bits;
    CCheckTransmitInfo info{};
    info.m_pTransmitEdict = &bits;

    g_lAllocs = 0;
    long lSnapshots = 0;
    g_bCounting = true;
    for (auto _ : state)
    {
        for (int i = 0; i < FakeEngine::kSlots; i++)
        {
            for (int b = 1; b <= FakeEngine::kSlots; b++)
                bits.Set(b);
            info.m_pClientEnt = players[i];
            pEnts->CheckTransmit(&info, nullptr, 0);
        }
        lSnapshots++;
    }
    g_bCounting = false;
    state.counters["allocs_per_snapshot"] = (double)g_lAllocs / (double)lSnapshots;
    guard.RemoveHook();
    guard.ClearSmoke();
    offsets.m_iFlashDuration = saved[0], offsets.m_iFlashMaxAlpha = saved[1], offsets.m_iMoveChild = saved[2],
    offsets.m_iMovePeer = saved[3];
    qx_antismoke.SetValue(0);
    FakeEngine::Uninstall();
}
BENCHMARK(BM_CheckTransmit);
} // namespace

BENCHMARK_MAIN();
