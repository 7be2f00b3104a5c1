// The world of the simulated server: the level cycle, frames, clients, user messages and ban
// lists.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier0/dbg.h"
#include "tier0/platform.h"
#include "tier1/KeyValues.h"
#include "tier1/convar.h"
#include "tier1/tier1.h"

// Runs a simulated game server for plugins in one process, with this pointer naming the single
// live server for free functions and factory callbacks. Plugins fetch interface objects by name.
// Levels then start through a request that may wait until plugin callbacks return. RunFrame walks
// a fixed table of steps that advance the clock, console, client messages, plugins, game and
// timers. Game time comes from a tick count, and timers, sign-on and freeze time are measured
// against it. Output and errors end in named record channels that can be read back later.
CSimServer *g_Sim = 0;

// Works before a server exists and after it is gone, when the text goes to stdout alone. The
// "console" channel matches none of the prefixes Append echoes, so the text is not printed twice.
void ConPrint(const char *text)
{
    fputs(text, stdout);
    fflush(stdout);
    if (g_Sim)
        g_Sim->m_Records.Append("console", text);
}

// The result is cut at 8191 characters plus the terminator. The finished text is passed on as
// plain text, so percent signs that came in through an argument are not formatted again.
void ConPrintf(const char *fmt, ...)
{
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ConPrint(buf);
}

// Shares the 8191 character limit of ConPrintf; longer results are cut without notice.
std::string StrFormat(const char *fmt, ...)
{
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Returns a pointer to the limit rather than its value, because null and zero differ. Null sends
// the channel to the unbounded m_Records string, while a pointer selects line-by-line storage in
// m_Recent, where a limit of zero means that nothing is dropped.
const size_t *CRecords::LinesKept(const std::string &channel) const
{
    if (channel.compare(0, 6, "query ") == 0)
        return &m_QueryLinesKept;
    if (channel == "net" || channel == "datagrams")
        return &m_NetLinesKept;
    return 0;
}

// Looks among the line-limited channels first, then among the plain ones. An unfinished last line
// is included, and a channel that was never written reads as an empty string.
std::string CRecords::Get(const std::string &channel) const
{
    auto recent = m_Recent.find(channel);
    if (recent != m_Recent.end())
    {
        std::string text;
        for (const std::string &line : recent->second.lines)
            text += line;
        return text + recent->second.partial;
    }
    auto it = m_Records.find(channel);
    return it == m_Records.end() ? std::string() : it->second;
}

void CRecords::Append(const std::string &channel, const std::string &text)
{
    // Text is gathered in partial until a newline completes it, so one line may arrive over
    // several calls. Appending "ab\ncd" stores the line "ab\n" and leaves "cd" waiting for the
    // next call.
    if (const size_t *kept = LinesKept(channel))
    {
        Recent &r = m_Recent[channel];
        r.partial += text;
        for (size_t nl; (nl = r.partial.find('\n')) != std::string::npos;)
        {
            r.lines.push_back(r.partial.substr(0, nl + 1));
            r.partial.erase(0, nl + 1);
        }
        // The oldest lines go first. The unfinished line in partial does not count towards the
        // limit, and the test for zero stops a zero limit from emptying the list.
        while (*kept > 0 && r.lines.size() > *kept)
            r.lines.pop_front();
        return;
    }
    m_Records[channel] += text;
    // These prefixes end in a space because the client's record name follows them, as in the "chat
    // " channels that ChatToAll writes. Matching channels are also echoed to stdout, directly and
    // not through ConPrint, so the echo does not enter the "console" record.
    static const char *const kShown[] = {"chat ",     "center ", "hint ",    "menu ",
                                         "pconsole ", "kicked ", "refused ", "clientcmd "};
    for (const char *p : kShown)
        if (channel.compare(0, strlen(p), p) == 0)
        {
            std::string t = simtext::Visible(text);
            while (!t.empty() && (t.back() == '\n' || t.back() == ' '))
                t.pop_back();
            // Here "\\n" is the two visible characters backslash and n, not a line break. One such
            // pair is dropped from the end.
            if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\\n") == 0)
                t.erase(t.size() - 2);
            // A visible backslash-n followed by a real newline becomes a newline and four spaces,
            // which indents the continuation lines under the label.
            for (size_t i = 0; (i = t.find("\\n\n", i)) != std::string::npos;)
                t.replace(i, 3, "\n    ");
            printf("    [%s] %s\n", channel.c_str(), t.c_str());
            fflush(stdout);
            break;
        }
}

CSimServer::CSimServer()
    : m_PluginHost(*this), m_Console(*this), m_UserCmds(*this), m_VoiceGame(*this), m_Rounds(*this), m_Transmit(*this),
      m_BombSite(*this), m_Grenades(*this), m_SourceTV(*this), m_Deaths(*this), m_Engine(*this), m_Helpers(*this),
      m_Trace(*this), m_GameDLL(*this), m_PlayerInfo(*this), m_Movement(*this), m_GameEnts(*this), m_Events(*this),
      m_pEngine(&m_Engine), m_pEvents(&m_Events), m_pGameEnts(&m_GameEnts), m_pMovement(&m_Movement), m_pVoice(&m_Voice)
{
    // Set after the members are built, so their constructors cannot rely on g_Sim; they get the
    // server by reference instead. It is set before the CSimCvar is created.
    g_Sim = this;
    m_Globals.maxClients = m_MaxPlayers;
    // A starting value of about 0.01515 seconds, which StartLevel replaces from m_IntervalOverride
    // or m_TickRate.
    m_Globals.interval_per_tick = 1.0f / 66.0f;
    m_Globals.mapname = MAKE_STRING("");
    m_Cvar = new CSimCvar();
}

CSimServer::~CSimServer()
{
    // Entities and the cvar system are destroyed while g_Sim is still set, because
    // SimEntity::GetEdict reaches its edict through it. The remaining members are destroyed after
    // this body, when g_Sim is already null.
    for (int i = 0; i < MAX_EDICTS; i++)
        m_Ents[i].reset();
    delete m_Cvar;
    g_Sim = 0;
}

// ---- factories ---------------------------------------------------------------------

namespace
{
// The interfaces the factories serve: name without its version, the version served unless
// -ifaceversion says otherwise, which factory, and the object.
struct IfaceDef
{
    const char *base;
    int version;
    bool engineSide;
    // Each function casts to the interface type before the conversion to void*. The caller turns
    // the void* straight back into that interface, and with several base classes the interface's
    // address can differ from the object's.
    void *(*object)(CSimServer &sim);
};
const IfaceDef kIfaces[] = {
    {"VEngineCvar", 4, true, [](CSimServer &s) -> void * { return static_cast<ICvar *>(s.m_Cvar); }},
    {"VFileSystem", 22, true, [](CSimServer &s) -> void * { return static_cast<IFileSystem *>(&s.m_FileSystem); }},
    {"VEngineServer", 23, true, [](CSimServer &s) -> void * { return static_cast<IVEngineServer *>(&s.m_Engine); }},
    {"ISERVERPLUGINHELPERS", 1, true,
     [](CSimServer &s) -> void * { return static_cast<IServerPluginHelpers *>(&s.m_Helpers); }},
    {"GAMEEVENTSMANAGER", 2, true,
     [](CSimServer &s) -> void * { return static_cast<IGameEventManager2 *>(&s.m_Events); }},
    {"EngineTraceServer", 3, true, [](CSimServer &s) -> void * { return static_cast<IEngineTrace *>(&s.m_Trace); }},
    {"VoiceServer", 2, true, [](CSimServer &s) -> void * { return static_cast<IVoiceServer *>(&s.m_Voice); }},
    {"ServerGameDLL", 12, false, [](CSimServer &s) -> void * { return static_cast<IServerGameDLL *>(&s.m_GameDLL); }},
    {"PlayerInfoManager", 2, false,
     [](CSimServer &s) -> void * { return static_cast<IPlayerInfoManager *>(&s.m_PlayerInfo); }},
    {"GameMovement", 1, false, [](CSimServer &s) -> void * { return static_cast<IGameMovement *>(&s.m_Movement); }},
    {"ServerGameEnts", 1, false, [](CSimServer &s) -> void * { return static_cast<IServerGameEnts *>(&s.m_GameEnts); }},
};
} // namespace

// The plugin's loader calls the factories with nothing but a name: they serve the process's
// one server.
void *CSimServer::EngineFactory(const char *name, int *rc)
{
    return g_Sim->ServeInterface(name, rc, true);
}

void *CSimServer::GameFactory(const char *name, int *rc)
{
    return g_Sim->ServeInterface(name, rc, false);
}

// Splits the last three characters off as the version and demands an exact match.
// "VEngineServer023" gives base "VEngineServer" and version 23, which fits the table;
// "VEngineServer022" gives null unless m_IfaceVersions sets that base to 22.
void *CSimServer::ServeInterface(const char *name, int *rc, bool engineSide)
{
    // Failure is stored first, so the early returns below need not touch the return code, which
    // may be null.
    if (rc)
        *rc = IFACE_FAILED;
    if (!name)
        return 0;
    size_t len = strlen(name);
    // Three digits need at least one character of name before them.
    if (len < 4)
        return 0;
    std::string base(name, len - 3), digits(name + len - 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    int version = atoi(digits.c_str());
    for (const IfaceDef &d : kIfaces)
    {
        // An interface asked of the wrong factory, or one listed in m_Withheld, is passed over
        // like an unknown name and ends in the final null.
        if (base != d.base || d.engineSide != engineSide || m_Withheld.count(base))
            continue;
        auto ov = m_IfaceVersions.find(base);
        int served = ov != m_IfaceVersions.end() ? ov->second : d.version;
        if (version != served)
            return 0;
        void *obj = d.object(*this);
        if (obj && rc)
            *rc = IFACE_OK;
        return obj;
    }
    return 0;
}

// ---- level cycle -------------------------------------------------------------------

bool CSimServer::MapExists(const std::string &map) const
{
    // A slash is refused, so the name must be that of a file directly in the maps folder.
    if (map.empty() || map.find('/') != std::string::npos)
        return false;
    FILE *f = fopen(GamePath("maps/" + map + ".bsp").c_str(), "rb");
    if (!f)
        return false;
    fclose(f);
    return true;
}

void CSimServer::RequestLevel(const std::string &map, bool changelevel)
{
    if (!MapExists(map))
    {
        ConPrintf("changelevel failed: %s not found\n", map.c_str());
        return;
    }
    // One request is held at a time: a later one made before the change happens replaces the map
    // name.
    m_PendingMap = map;
    m_PendingChange = true;
    // Outside any plugin callback the change can happen at once; inside one it waits for
    // the callback to return, as the engine finishes the frame before it changes level.
    if (m_CallbackDepth == 0 && !m_Console.m_Executing)
        ProcessPendingLevel();
}

void CSimServer::ProcessPendingLevel()
{
    if (!m_PendingChange || m_CallbackDepth > 0)
        return;
    // Cleared before StartLevel, because code run during the start may request yet another level.
    // Clearing it afterwards would lose that request.
    m_PendingChange = false;
    StartLevel(m_PendingMap);
}

void CSimServer::ShutdownLevel()
{
    if (!m_LevelRunning)
        return;
    // Plugins are told first, while the level still counts as running and its entities still
    // exist. The early return above makes a second shutdown do nothing.
    ForEachPlugin([](IServerPluginCallbacks *p) { p->LevelShutdown(); });
    m_LevelRunning = false;
    // Timers hold callbacks belonging to the old level, such as delayed sign-ons, so they must not
    // survive into the next one.
    m_Timers.clear();
    m_FreezeEndAt = -1;
    m_Rounds.Reset();
    m_BombSite.LevelShutdown();
    m_SourceTV.LevelShutdown();
}

void CSimServer::StartLevel(const std::string &map)
{
    bool changing = m_LevelRunning;
    // Clients stay on the server across a level change; they enter the new level again.
    std::vector<int> keep;
    if (changing)
    {
        // The list is made before the shutdown. The loop at the end of StartLevel tests inUse
        // again, since a plugin callback in between may have removed a client.
        for (int i = 1; i <= m_MaxPlayers; i++)
            if (ClientAt(i))
                keep.push_back(i);
        ShutdownLevel();
        // Entities of the old level go; player slots are kept for the clients.
        for (int i = m_MaxPlayers + 1; i < MAX_EDICTS; i++)
            if (m_Ents[i])
                FreeEntity(i);
        for (int i : keep)
            m_Clients[i].attached.clear();
    }
    m_Map = map;
    // Static because the globals keep the pointer to the characters, not a copy; a local string
    // would leave them dangling after the return.
    static std::string s_MapName;
    s_MapName = map;
    m_Globals.mapname = MAKE_STRING(s_MapName.c_str());
    m_Globals.maxClients = m_MaxPlayers;
    // A positive override wins over the tick rate. A rate of 100 gives an interval of 0.01
    // seconds.
    m_Globals.interval_per_tick = m_IntervalOverride > 0 ? m_IntervalOverride : 1.0f / (float)m_TickRate;
    // Server time goes on across levels: keep curtime continuous under the new interval.
    if (m_Globals.interval_per_tick > 0)
        m_Ticks = (long long)llround(m_Globals.curtime / m_Globals.interval_per_tick);
    m_Globals.tickcount = (int)m_Ticks;
    // The engine's text is the map file's entity lump.
    if (!SimReadEntityLump(GamePath("maps/" + map + ".bsp"), m_MapEntities))
        m_MapEntities = "{\n\"classname\" \"worldspawn\"\n}\n";
    std::string entities;
    // A readable .ent file replaces the whole entity text of the map; the two are not merged.
    if (simtext::ReadWholeFile(GamePath("maps/" + map + ".ent"), entities))
        m_MapEntities = entities;
    ConPrintf("---- Host_NewGame ----\n");
    // The game runs the server's configuration at every level start.
    AddCommandText("exec server.cfg", false);
    ConPrintf("Loading map \"%s\"\n", map.c_str());
    std::string mapName = map;
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->LevelInit(mapName.c_str()); });
    m_LevelRunning = true;

    ConVar *host = m_Cvar->FindVar("hostname");
    IGameEvent *ev = NewEvent("server_spawn");
    if (ev)
    {
        ev->SetString("hostname", host ? host->GetString() : "");
        ev->SetString("address", StrFormat("%s:%d", m_Ip.c_str(), m_Port).c_str());
        ev->SetString("port", StrFormat("%d", m_Port).c_str());
        ev->SetString("game", "cstrike");
        ev->SetString("mapname", map.c_str());
        ev->SetInt("maxplayers", m_MaxPlayers);
        ev->SetString("os", "L");
        ev->SetBool("dedicated", true);
        ev->SetBool("password", false);
        FireEvent(ev);
    }
    // A count, not an index: with the highest used slot at 70 the plugins are given 71 edicts.
    int count = HighestEdict() + 1;
    int maxc = m_MaxPlayers;
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->ServerActivate(m_Edicts, count, maxc); });
    ConPrintf("Level \"%s\" started\n", map.c_str());

    StartRound(false);

    m_SourceTV.LevelStarted();
    for (int i : keep)
    {
        SimClient *c = &m_Clients[i];
        if (!c->inUse)
            continue;
        // Bots and SourceTV clients enter at once; others wait out the delay in game time. The
        // timer tests both flags again when it fires, as the client may have left or finished
        // signing on by then.
        if (m_SignOnDelay > 0 && !c->bot && !c->hltv)
        {
            c->signingOn = true;
            Schedule(m_SignOnDelay,
                     [this, c]
                     {
                         if (c->inUse && c->signingOn)
                         {
                             c->signingOn = false;
                             EnterLevel(c, false);
                         }
                     });
            continue;
        }
        EnterLevel(c, false);
    }
}

void CSimServer::StartRound(bool restart)
{
    // StartLevel passes false, as a new level has no earlier round to close.
    if (restart)
    {
        IGameEvent *end = NewEvent("round_end");
        if (end)
        {
            end->SetInt("winner", 1);
            end->SetInt("reason", 16);
            end->SetString("message", "#Game_Commencing");
            FireEvent(end);
        }
    }
    // The game respawns the map's entities from the engine's text at every round start.
    const char *ents = m_pEngine->GetMapEntitiesString();
    // A copy is kept of the text the round was really built from, with null treated as empty. A
    // fault reported by Spawn is recorded as a host error, but the round goes on.
    m_EntitiesSeen = ents ? ents : "";
    std::string fault = m_MapEnts.Spawn(m_EntitiesSeen);
    if (!fault.empty())
        HostError(fault);
    m_BombSite.RoundStarted();
    IGameEvent *ev = NewEvent("round_start");
    if (ev)
    {
        ConVar *tl = m_Cvar->FindVar("mp_timelimit");
        ev->SetInt("timelimit", tl ? tl->GetInt() : 0);
        ev->SetInt("fraglimit", 0);
        ev->SetString("objective", "BOMB TARGET");
        FireEvent(ev);
    }
    // Players are spawned after the round_start event has been fired, and clients on teams below 2
    // are left out.
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        if (c && c->team >= 2)
            Spawn(c);
    }
    ConVar *ft = m_Cvar->FindVar("mp_freezetime");
    // RunGameFrame compares this with curtime. With a freeze time of 6 at 120 seconds the freeze
    // ends at 126; without the variable it ends at the next game frame.
    m_FreezeEndAt = m_Globals.curtime + (ft ? ft->GetFloat() : 0);
}

// ---- frames and time ---------------------------------------------------------------

void CSimServer::Schedule(double delay, std::function<void()> fn)
{
    // The delay counts game time, so it stands still during a pause. The sequence number keeps
    // timers due at the same moment in the order they were scheduled.
    m_Timers.push_back({m_Globals.curtime + delay, m_TimerSeq++, std::move(fn)});
}

// Picks the earliest due timer and searches the list afresh after each callback, because a
// callback may add timers or clear them. If two are due at 5.0 with sequence numbers 3 and 7,
// number 3 runs first. A timer scheduled with no delay by a callback runs within the same call.
void CSimServer::RunTimers()
{
    for (;;)
    {
        size_t best = m_Timers.size();
        for (size_t i = 0; i < m_Timers.size(); i++)
            if (m_Timers[i].at <= m_Globals.curtime + 1e-6 &&
                (best == m_Timers.size() || m_Timers[i].at < m_Timers[best].at ||
                 (m_Timers[i].at == m_Timers[best].at && m_Timers[i].seq < m_Timers[best].seq)))
                best = i;
        if (best == m_Timers.size())
            return;
        // The function is moved out and its entry erased before the call, since the callback may
        // grow or clear m_Timers and so invalidate the entry.
        std::function<void()> fn = std::move(m_Timers[best].fn);
        m_Timers.erase(m_Timers.begin() + (long)best);
        fn();
    }
}

void CSimServer::UpdateClock()
{
    // Wall time follows game time in whole seconds. With a base of 1000 taken at game time 10.0, a
    // curtime of 12.7 gives floor(2.7) = 2 and a clock of 1002.
    if (m_ClockSet)
        Plat_SetClockOverride((time_t)(m_ClockBase + (long long)floor(m_Globals.curtime - m_ClockBaseTime)));
}

// ---- the frame ---------------------------------------------------------------------

namespace
{

// When a step of the frame runs. The engine's clock, the network and the console run in
// every frame, with or without a level; the rest only while a level runs: the paused steps
// while it is paused, the ticking ones while it is not, and the steady ones besides only when
// no level change is pending once the game's turn comes.
enum class FrameGate
{
    Always,
    Paused,
    Ticking,
    Steady,
};

struct FrameStep
{
    const char *what;
    FrameGate gate;
    void (*run)(CSimServer &sim);
};

// One server frame, in the engine's order:
//   1. the network: every waiting datagram is read (also while no level runs, so queries are
//      answered), the console buffer runs, a pending level change happens, and the clients'
//      messages and Steam's answers are handled;
//   2. each living player's user commands at his command rate (ProcessMovement, +use);
//   3. the plugins' GameFrame;
//   4. the game's frame: round timing, then the voice manager (every 0.3 s);
//   5. snapshots: CheckTransmit for each client whose update time has come;
//   6. the simulator's timers (scheduled engine and game actions).
const FrameStep kFrameSteps[] = {
    {"engine clock", FrameGate::Always, [](CSimServer &s) { s.AdvanceEngineClock(); }},
    {"network", FrameGate::Always, [](CSimServer &s) { s.RunNetworkStep(); }},
    {"web pages", FrameGate::Always, [](CSimServer &s) { SimHttpPoll(s.m_Records); }},
    {"console", FrameGate::Always, [](CSimServer &s) { s.ExecuteBuffer(); }},
    {"level change", FrameGate::Always, [](CSimServer &s) { s.ProcessPendingLevel(); }},
    {"paused plugins' frame", FrameGate::Paused,
     [](CSimServer &s) { s.ForEachPlugin([](IServerPluginCallbacks *p) { p->GameFrame(false); }); }},
    {"paused level change", FrameGate::Paused, [](CSimServer &s) { s.ProcessPendingLevel(); }},
    {"tick", FrameGate::Ticking, [](CSimServer &s) { s.AdvanceTick(); }},
    {"client messages", FrameGate::Ticking, [](CSimServer &s) { s.DeliverClientMessages(); }},
    {"Steam validations", FrameGate::Ticking, [](CSimServer &s) { s.DeliverDueValidations(); }},
    {"user commands", FrameGate::Ticking, [](CSimServer &s) { s.m_UserCmds.RunAll(); }},
    {"plugins' frame", FrameGate::Ticking,
     [](CSimServer &s) { s.ForEachPlugin([](IServerPluginCallbacks *p) { p->GameFrame(true); }); }},
    {"game frame", FrameGate::Steady, [](CSimServer &s) { s.RunGameFrame(); }},
    {"snapshots", FrameGate::Steady, [](CSimServer &s) { s.m_Transmit.SendSnapshots(); }},
    {"timers", FrameGate::Ticking, [](CSimServer &s) { s.RunTimers(); }},
    {"final level change", FrameGate::Ticking, [](CSimServer &s) { s.ProcessPendingLevel(); }},
};

} // namespace

// The kind of frame is fixed at the first step that is not always run, so a level started by the
// console step already ticks in this frame. If a plugin's GameFrame leaves a level change pending,
// the game frame and snapshots are skipped, while the timers and the final level change still get
// their turn.
void CSimServer::RunFrame()
{
    // What kind of frame this is, decided once the always-run steps are done; whether the
    // game's turn is steady, decided when it comes (a change the game asks for itself waits
    // for the next frame, its snapshots still go out).
    enum
    {
        UNDECIDED,
        NO_LEVEL,
        PAUSED,
        TICKING
    } kind = UNDECIDED;
    // Minus one means not yet decided; the first steady step sets it to 0 or 1 for the rest of the
    // frame.
    int steady = -1;
    for (const FrameStep &step : kFrameSteps)
    {
        if (step.gate != FrameGate::Always && kind == UNDECIDED)
            kind = !m_LevelRunning || m_Quit ? NO_LEVEL : m_Paused ? PAUSED : TICKING;
        if (step.gate == FrameGate::Paused && kind != PAUSED)
            continue;
        if ((step.gate == FrameGate::Ticking || step.gate == FrameGate::Steady) && kind != TICKING)
            continue;
        if (step.gate == FrameGate::Steady)
        {
            if (steady < 0)
                steady = m_LevelRunning && !m_PendingChange;
            if (!steady)
                continue;
        }
        step.run(*this);
    }
}

void CSimServer::AdvanceEngineClock()
{
    // The engine's own clock (tier0's Plat_FloatTime) runs with every frame, with or without a
    // level and while paused, when game time stands still.
    m_EngineSeconds += m_Globals.interval_per_tick;
    Plat_SetFloatTime(m_EngineSeconds);
}

void CSimServer::AdvanceTick()
{
    m_Ticks++;
    m_Frames++;
    m_Globals.tickcount = (int)m_Ticks;
    m_Globals.framecount++;
    // Multiplied out in double from the tick count instead of summed, so rounding errors do not
    // build up. StartLevel must therefore rescale m_Ticks whenever the interval changes.
    m_Globals.curtime = (float)(m_Ticks * (double)m_Globals.interval_per_tick);
    // Summed tick by tick, so it stops during a pause. Ban expiry in IsBanned is measured against
    // this value.
    m_Globals.realtime += m_Globals.interval_per_tick;
    m_Globals.frametime = m_Globals.interval_per_tick;
    m_Globals.absoluteframetime = m_Globals.interval_per_tick;
    // Must follow the update of curtime, from which the wall clock is computed.
    UpdateClock();
}

void CSimServer::DeliverDueValidations()
{
    // Steam's answers reach the engine between packets.
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        // A negative authAt means no answer is due.
        if (c && !c->bot && !c->hltv && !c->validated && c->authAt >= 0 && m_Globals.curtime >= c->authAt)
            ValidateClient(c);
    }
}

void CSimServer::RunGameFrame()
{
    m_Rounds.Frame();
    if (m_FreezeEndAt >= 0 && m_Globals.curtime >= m_FreezeEndAt)
    {
        // Reset before the event fires, so the event goes out once and a handler that starts a new
        // round can set a new time without having it wiped.
        m_FreezeEndAt = -1;
        IGameEvent *ev = NewEvent("round_freeze_end");
        if (ev)
            FireEvent(ev);
    }
    m_VoiceGame.Frame(m_Globals.frametime);
}

// The condition is tested before each frame, so one that already holds costs no frame and wins
// over the time limit. A pause, a quit or a stopped level returns false, since game time would no
// longer reach the end.
bool CSimServer::RunFramesUntil(double seconds, const std::function<bool()> &done)
{
    double end = m_Globals.curtime + seconds;
    while (!done())
    {
        if (!m_LevelRunning || m_Quit || m_Paused || m_Globals.curtime > end)
            return false;
        RunFrame();
    }
    return true;
}

void CSimServer::DeliverClientMessages()
{
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        while (c && !c->pendingCommands.empty())
        {
            // Copied and removed before it runs, because the command may change the queue or drop
            // the client.
            std::string cmd = c->pendingCommands.front();
            c->pendingCommands.pop_front();
            ClientCommandLine(c, cmd, false);
            // The slot is looked up again, as the command just run may have disconnected the
            // client; the loop then ends for that slot.
            c = ClientAt(i);
        }
    }
}

void CSimServer::CaptureVtables()
{
    m_VtableGuard.Capture("VEngineServer", &m_Engine);
    m_VtableGuard.Capture("ISERVERPLUGINHELPERS", &m_Helpers);
    m_VtableGuard.Capture("VoiceServer", &m_Voice);
    m_VtableGuard.Capture("EngineTraceServer", &m_Trace);
    m_VtableGuard.Capture("ServerGameDLL", &m_GameDLL);
    m_VtableGuard.Capture("PlayerInfoManager", &m_PlayerInfo);
    // One element is enough, since objects of the same class share a vtable.
    m_VtableGuard.Capture("PlayerInfo", &m_PlayerInfo.m_Infos[0]);
    m_VtableGuard.Capture("GameMovement", &m_Movement);
    m_VtableGuard.Capture("ServerGameEnts", &m_GameEnts);
    m_VtableGuard.Capture("GAMEEVENTSMANAGER", &m_Events);
    m_VtableGuard.Capture("VFileSystem", &m_FileSystem);
    m_VtableGuard.Capture("VEngineCvar", m_Cvar);
    for (ConCommandBase *b = m_Cvar->GetCommands(); b; b = b->GetNext())
        m_VtableGuard.Capture(b->IsCommand() ? "ConCommand" : "ConVar", b);
    SimCaptureGameVtable(m_VtableGuard);
    // Commands and variables registered after the loop above are captured through this hook. The
    // lambda captures nothing and finds the server through g_Sim.
    m_Cvar->m_pfnRegistered = [](const ConCommandBase *b)
    { g_Sim->m_VtableGuard.CaptureRegistered(b, b->IsCommand()); };
}

void CSimServer::AdvanceSeconds(double seconds)
{
    if (!m_LevelRunning)
    {
        // Without a level the engine runs no server frames, but queued commands still run.
        ExecuteBuffer();
        ProcessPendingLevel();
    }
    // Taken after the queued commands have run, as they may have started a level whose frames are
    // then counted from here.
    double end = m_Globals.curtime + seconds;
    // The small margin stops a curtime that rounding left just below the end from costing an extra
    // frame.
    while (m_LevelRunning && !m_Quit && m_Globals.curtime + 1e-5 < end)
    {
        // Read before the frame, because the frame itself may pause or resume the game. One paused
        // frame is run so that the console gets a turn, and then the loop must stop, as curtime
        // would not reach the end.
        bool paused = m_Paused;
        RunFrame();
        if (paused)
            break; // time stands still while paused
    }
}

// ---- entities ----------------------------------------------------------------------

SimEntity::SimEntity(int index, const char *className) : m_Index(index), m_ClassName(className)
{
    memset((void *)&m_Game, 0, sizeof m_Game);
    // The handles are invalidated after the memset because an all-zero handle is not an empty one:
    // it names entity 0.
    m_Game.m_hRagdoll.Term();
    m_Game.m_hMoveChild.Term();
    m_Game.m_hMovePeer.Term();
    m_Game.owner = this;
}

edict_t *SimEntity::GetEdict() const
{
    // The entity's index and its edict's index are the same slot number.
    return &g_Sim->m_Edicts[m_Index];
}

edict_t *CSimServer::AllocEntity(const char *className, int index)
{
    // A negative index asks for the first free slot above those reserved for players; null is
    // returned when none is left.
    if (index < 0)
    {
        for (int i = m_MaxPlayers + 1; i < MAX_EDICTS; i++)
            if (!m_Ents[i])
            {
                index = i;
                break;
            }
        if (index < 0)
            return 0;
    }
    m_Ents[index].reset(new SimEntity(index, className));
    // The serial has ten bits and wraps from 1023 to 0. If slot 70 goes from serial 5 to 6, an old
    // handle holding 70 and 5 no longer matches the new entity.
    m_Serials[index] = (m_Serials[index] + 1) & 0x3FF;
    m_Ents[index]->m_Handle.Init(index, m_Serials[index]);
    SimInitGameObject(m_Ents[index].get(), strcmp(className, "player") == 0);
    edict_t &e = m_Edicts[index];
    e.m_fStateFlags = 0;
    e.m_NetworkSerialNumber = m_Serials[index];
    e.m_pNetworkable = m_Ents[index].get();
    e.m_pUnk = m_Ents[index].get();
    e.freetime = 0;
    edict_t *pe = &e;
    // Plugins are told last, when the edict is complete. Those with an older callback interface
    // are skipped, as it has no such method.
    m_PluginHost.ForEachPluginFrom(SIM_CALLBACKS_003, [&](IServerPluginCallbacks *p) { p->OnEdictAllocated(pe); });
    return &e;
}

void CSimServer::FreeEntity(int index)
{
    if (index < 0 || index >= MAX_EDICTS || !m_Ents[index])
        return;
    edict_t &e = m_Edicts[index];
    const edict_t *pe = &e;
    // Plugins and the bomb site are told while the entity still exists; then the edict's pointers
    // are cleared, and the entity is destroyed last. An empty or out-of-range slot returned above,
    // so freeing twice does nothing.
    m_PluginHost.ForEachPluginFrom(SIM_CALLBACKS_003, [&](IServerPluginCallbacks *p) { p->OnEdictFreed(pe); });
    m_BombSite.EntityFreed(m_Ents[index].get());
    e.m_fStateFlags = FL_EDICT_FREE;
    e.m_pNetworkable = 0;
    e.m_pUnk = 0;
    e.freetime = m_Globals.curtime;
    m_Ents[index].reset();
}

int CSimServer::HighestEdict() const
{
    // Slot 0 is not tested, so the result 0 means no entity above the world's slot.
    for (int i = MAX_EDICTS - 1; i > 0; i--)
        if (m_Ents[i])
            return i;
    return 0;
}

// ---- output ------------------------------------------------------------------------

std::string CSimServer::RecordName(int index)
{
    SimClient *c = ClientAt(index);
    return c ? c->recName : std::string();
}

void CSimServer::HostError(const std::string &text)
{
    // The error is reported and stored, but the server keeps running.
    ConPrintf("\n*** HOST ERROR: %s ***\n\n", text.c_str());
    m_HostErrors.push_back({text, false});
    m_Records.Append("hosterror", text + "\n");
}

void CSimServer::ClientError(const SimClient &c, const std::string &text)
{
    ConPrintf("\n*** CLIENT ERROR (%s): %s ***\n\n", c.recName.c_str(), text.c_str());
    // The third field holds the name of the client's own error channel, which HostError leaves
    // unset.
    m_HostErrors.push_back({text, false, "clienterror " + c.recName});
    m_Records.Append("clienterror " + c.recName, text + "\n");
}

void CSimServer::DeliverUserMessage(int type, const std::vector<int> &recipients, const unsigned char *data, int len)
{
    SimUserMessageReading msg = m_UserMessages.Read(type, data, len, m_MaxPlayers);
    // An empty name marks a type that is not in the message table; nobody receives such a message.
    if (msg.name.empty())
    {
        HostError(StrFormat("user message %d is not in the game's table of %d messages", type, m_UserMessages.Count()));
        return;
    }
    std::string channel = msg.channel, text = msg.text;
    // A known message without a channel of its own is recorded under "usermsg" with just its type
    // and length.
    if (channel.empty())
    {
        channel = "usermsg";
        text = StrFormat("message %d, %d bytes\n", type, len);
    }
    // A recipient listed twice gets the message once. Empty slots and bots are skipped.
    std::set<int> seen;
    for (int idx : recipients)
    {
        SimClient *c = ClientAt(idx);
        if (!c || c->bot || seen.count(idx))
            continue;
        seen.insert(idx);
        m_Records.Append(channel + " " + c->recName, text);
        m_Records.Append("usermessages " + c->recName, msg.fields);
        m_SourceTV.Received(*c, channel.c_str(), text);
        // A reading error is charged to each client that received the message, after the delivery
        // was recorded.
        if (!msg.error.empty())
            ClientError(*c, msg.name + ": " + msg.error);
    }
}

void CSimServer::ChatToAll(const std::string &text, int sender)
{
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        if (c && !c->bot)
        {
            m_Records.Append("chat " + c->recName, text);
            m_SourceTV.Received(*c, "chat", text);
        }
    }
}

IGameEvent *CSimServer::NewEvent(const char *name)
{
    // The second argument forces creation even when nobody listens for the event. The result can
    // still be null for an unknown name, so callers test it.
    return m_pEvents->CreateEvent(name, true);
}

void CSimServer::FireEvent(IGameEvent *ev)
{
    // The event manager takes over the event and frees it, so callers must not use it afterwards.
    m_pEvents->FireEvent(ev, false);
}

// ---- bans --------------------------------------------------------------------------

bool CSimServer::IsBanned(const std::string &id, const std::string &ip) const
{
    // An until of 0 is permanent. A ban until 3600 matches while realtime is below 3600; after
    // that the entry stays in the list but no longer matches.
    for (const SimBan &b : m_IdBans)
        if (b.key == id && (b.until == 0 || b.until > m_Globals.realtime))
            return true;
    for (const SimBan &b : m_IpBans)
        if (b.key == ip && (b.until == 0 || b.until > m_Globals.realtime))
            return true;
    return false;
}

void CSimServer::WriteBanFile(const std::string &rel, const char *command, const std::vector<SimBan> &bans)
{
    std::string path = GamePath(rel);
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
    {
        ConPrintf("Couldn't open %s\n", rel.c_str());
        return;
    }
    // Only permanent bans are written, as console commands of the form command, 0, key. Timed ones
    // are left out, since their end is counted in this server's own realtime. The file is
    // rewritten whole, so earlier contents are lost.
    for (const SimBan &b : bans)
        if (b.until == 0)
            fprintf(f, "%s 0 %s\n", command, b.key.c_str());
    fclose(f);
    ConPrintf("Writing %s.\n", rel.c_str());
}
