// simds: a simulated Counter-Strike: Source dedicated server. It loads server plugins the way
// the real server does, serves them the engine and game interfaces, runs levels, frames and
// clients, and records everything a player or the console would see so that scenarios can
// check it. CSimServer is the hub: it owns one object per component and runs the frame
// (RunFrame, server.cpp) in the engine's order. The components, each in its own header:
//   sim_records.h      what was seen, by channel; the console sink
//   sim_world.h        game objects, entities, client slots, bans (plain data)
//   sim_interfaces.h   the engine and game interface objects plugins receive
//   sim_plugin_host.h  loaded plugins and the walk that calls them
//   sim_console.h      the command buffer, aliases, exec
//   sim_scenario.h     the scenario command table's types
//   sim_mapents.h      the map's entity lump, made into entities at every round start
//   sim_rounds.h       restart countdown, buy window and buying
//   sim_bomb.h         the planted bomb, use search, traces against boxes
//   sim_deaths.h       ragdolls and life state at death
//   sim_grenades.h     smoke bursts and blinding
//   sim_sourcetv.h     SourceTV demo files
// and the frame's steps: net_socket.h and query_server.h (network), sim_usercmd.h (user
// commands), sim_voice.h (the game's voice manager), sim_transmit.h (snapshots), with
// vtable_guard.h checking that plugins leave the served virtual tables as they found them.
#ifndef SIMDS_SIMDS_H
#define SIMDS_SIMDS_H

#include <stdarg.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "edict.h"
#include "eiface.h"
#include "engine/iserverplugin.h"
#include "igameevents.h"
#include "net_socket.h"
#include "query_server.h"
#include "sim_bomb.h"
#include "sim_console.h"
#include "sim_deaths.h"
#include "sim_grenades.h"
#include "sim_interfaces.h"
#include "sim_mapents.h"
#include "sim_plugin_host.h"
#include "sim_records.h"
#include "sim_rounds.h"
#include "sim_scenario.h"
#include "sim_sourcetv.h"
#include "sim_transmit.h"
#include "sim_usercmd.h"
#include "sim_usermessages.h"
#include "sim_voice.h"
#include "sim_world.h"
#include "tier0/vcrmode.h"
#include "vtable_guard.h"
#include "tier1/interface.h"

class CCommand;
class ConVar;
class CSimCvar;

class CSimServer
{
public:
    CSimServer();
    ~CSimServer();

    // ---- set-up
    bool ParseCommandLine(int argc, char **argv);
    int Run();
    void RegisterEngineVariablesAndCommands();
    // Poses as the SourceBans plugin: "sb_version" exists, "sm_addban"/"sm_banip" record what
    // they receive in the "sourcebans" channel.
    void EnableSourceBans();
    // The game registers a client command now, long after start-up (as it may on a later level);
    // running it prints "NAME: ARGS" on the console.
    void RegisterLateGameCommand(const std::string &name);
    void ReleaseEngineVariablesAndCommands();

    // ---- factories
    static void *EngineFactory(const char *name, int *rc);
    static void *GameFactory(const char *name, int *rc);
    void *ServeInterface(const char *name, int *rc, bool engineSide);

    // ---- plugins (sim_plugin_host.h)
    CSimPluginHost m_PluginHost;
    void LoadPluginsFromAddons() { m_PluginHost.LoadPluginsFromAddons(); }
    bool LoadPlugin(const std::string &relPath) { return m_PluginHost.LoadPlugin(relPath); }
    void UnloadPlugin(size_t index) { m_PluginHost.UnloadPlugin(index); }
    void UnloadAllPlugins() { m_PluginHost.UnloadAllPlugins(); }
    template <typename F> void ForEachPlugin(F f) { m_PluginHost.ForEachPlugin(f); }
    // The host's state under the names the engine's code reaches it by.
    std::vector<SimPlugin> &m_Plugins = m_PluginHost.m_Plugins;
    int &m_CallbackDepth = m_PluginHost.m_CallbackDepth;

    // ---- console (sim_console.h)
    CSimConsole m_Console;
    void AddCommandText(const std::string &text, bool atFront = false) { m_Console.AddCommandText(text, atFront); }
    void ExecuteBuffer() { m_Console.ExecuteBuffer(); }
    void ExecuteCommand(const std::string &command) { m_Console.ExecuteCommand(command); }
    bool ExecuteConfig(const std::string &file, bool quiet) { return m_Console.ExecuteConfig(file, quiet); }
    void RunConsoleLine(const std::string &line);                        // console and scenario input
    std::map<std::string, std::string> &m_Aliases = m_Console.m_Aliases; // lower-case name -> text
    std::vector<std::string> &m_AliasOrder = m_Console.m_AliasOrder;

    // ---- level cycle and time
    bool MapExists(const std::string &map) const;
    void RequestLevel(const std::string &map, bool changelevel);
    void ProcessPendingLevel();
    void StartLevel(const std::string &map);
    void ShutdownLevel();
    // One server frame: the steps of the frame's table (kFrameSteps in server.cpp), in the
    // engine's order.
    void RunFrame();
    void AdvanceEngineClock(); // tier0's Plat_FloatTime, in every frame
    void AdvanceTick();        // game time, in every frame that is not paused
    void DeliverDueValidations();
    // The game's own part of a frame: round timing, the voice manager.
    void RunGameFrame();
    // Runs frames until done() holds, at most `seconds` of game time; false if it never held.
    bool RunFramesUntil(double seconds, const std::function<bool()> &done);
    void AdvanceSeconds(double seconds);
    void Schedule(double delay, std::function<void()> fn);
    void RunTimers();
    void UpdateClock();
    void StartRound(bool restart);
    double ServerTime() const { return m_Ticks * (double)m_Globals.interval_per_tick; }

    // ---- clients
    SimClient *FindClient(const std::string &name);
    SimClient *ClientByUserId(int userid);
    SimClient *ClientOfEdict(const edict_t *e);
    int IndexOfClient(const SimClient *c) const { return (int)(c - m_Clients); }
    edict_t *EdictOfClient(const SimClient *c) { return &m_Edicts[IndexOfClient(c)]; }
    SimClient *ClientAt(int index);
    // recName: how the scenario names him (its text as written); name: the name his client gives.
    SimClient *Connect(const std::string &recName, const std::string &name,
                       const std::map<std::string, std::string> &opts, bool bot, bool tv);
    bool EnterLevel(SimClient *c, bool firstTime);
    void Disconnect(SimClient *c, const std::string &reason, bool kicked);
    void SetTeam(SimClient *c, int team);
    void Spawn(SimClient *c);
    // force: the killing shot's push on the ragdoll; null takes it from the attacker's aim.
    void Kill(SimClient *c, SimClient *attacker, bool headshot, const Vector *force = nullptr);
    void ClientCommandLine(SimClient *c, const std::string &line, bool split = true);
    void ClientSay(SimClient *c, const std::string &text, bool team);
    void SetClientVar(SimClient *c, const std::string &var, const std::string &value);
    // The game's part of a settings change: update rate and interpolation, then a rename.
    void GameClientSettingsChanged(SimClient *c);
    void UpdateLerpTime(SimClient *c);
    const char *NetworkId(SimClient *c);
    void ValidateClient(SimClient *c);
    // held: the client's copy of a replicated variable taken when the question was asked.
    void AnswerQuery(int cookie, int userid, std::string cvar, const std::string *held = nullptr);
    // Client messages waiting since the last frame (his client's own answers) are handled.
    void DeliverClientMessages();

    // ---- entities
    edict_t *AllocEntity(const char *className, int index = -1);
    void FreeEntity(int index);
    SimEntity *EntityAt(int index) { return (index >= 0 && index < MAX_EDICTS) ? m_Ents[index].get() : 0; }
    int HighestEdict() const;

    // ---- messages and output
    // The game's user message table (-usermessages), answered through GetUserMessageInfo and
    // used by the clients to read what they receive.
    CSimUserMessages m_UserMessages;
    void DeliverUserMessage(int type, const std::vector<int> &recipients, const unsigned char *data, int len);
    void ChatToAll(const std::string &text, int sender);
    void HostError(const std::string &text);
    // A client received something it cannot read as its game's layout says: a fault of the
    // sender that fails the run, as a host error does.
    void ClientError(const SimClient &c, const std::string &text);
    std::string RecordName(int index);
    void FireEvent(IGameEvent *ev);
    IGameEvent *NewEvent(const char *name);

    // ---- bans
    bool IsBanned(const std::string &id, const std::string &ip) const;
    void WriteBanFile(const std::string &rel, const char *command, const std::vector<SimBan> &bans);

    // ---- scenario (sim_scenario.h)
    using SimArgs = ::SimArgs;
    using SimCommandDef = ::SimCommandDef;
    static const std::vector<SimCommandDef> &SimCommandTable();
    void ScnHttp(SimArgs &a);
    void ScnHttpFile(SimArgs &a);
    void ScnWaitReal(SimArgs &a);
    void ScnConnect(SimArgs &a);
    void ScnBot(SimArgs &a);
    void ScnSourcebans(SimArgs &a);
    void ScnGameCommand(SimArgs &a);
    void ScnNetstats(SimArgs &a);
    void ScnTv(SimArgs &a);
    void ScnDrop(SimArgs &a);
    void ScnTeam(SimArgs &a);
    void ScnSay(SimArgs &a);
    void ScnSayTeam(SimArgs &a);
    void ScnClient(SimArgs &a);
    void ScnSetinfo(SimArgs &a);
    void ScnWait(SimArgs &a);
    void ScnFrames(SimArgs &a);
    void ScnClock(SimArgs &a);
    void ScnMkmap(SimArgs &a);
    void ScnWritefile(SimArgs &a);
    void ScnFillfile(SimArgs &a);
    void ScnRmfile(SimArgs &a);
    void ScnInterval(SimArgs &a);
    void ScnExpect(SimArgs &a);
    void ScnExpectNot(SimArgs &a);
    void ScnExpectCount(SimArgs &a);
    void ScnExpectFileExists(SimArgs &a);
    void ScnExpectNoFile(SimArgs &a);
    void ExpectFile(SimArgs &a, bool wanted);
    void ScnExpectGlob(SimArgs &a);
    void ScnClear(SimArgs &a);
    void ScnQuerykeep(SimArgs &a);
    void ScnNetkeep(SimArgs &a);
    void ScnExit(SimArgs &a);
    void ScnEvent(SimArgs &a);
    void ScnRound(SimArgs &a);
    void ScnSpawn(SimArgs &a);
    void ScnKill(SimArgs &a);
    void ScnSet(SimArgs &a);
    void ScnSmoke(SimArgs &a);
    void ScnTravel(SimArgs &a);
    void ScnAttach(SimArgs &a);
    void ScnFollow(SimArgs &a);
    void ScnSnapshot(SimArgs &a);
    void ScnVoice(SimArgs &a);
    void ScnBomb(SimArgs &a);
    void ScnWall(SimArgs &a);
    void ScnSolid(SimArgs &a);
    void ScnUse(SimArgs &a);
    void ScnPacket(SimArgs &a);
    void ScnQuery(SimArgs &a);
    void ScnVcr(SimArgs &a);
    void ScnExpectVtablesPristine(SimArgs &a);
    void ScnExpectVtablesChanged(SimArgs &a);
    void ScnHelp(SimArgs &a);
    void ScnInventory(SimArgs &a);
    void ScnLifestate(SimArgs &a);
    void ScnIfConnected(SimArgs &a); // sim_soak.cpp
    void ScnIfAbsent(SimArgs &a);    // sim_soak.cpp
    void ScnIfArch(SimArgs &a);      // sim_soak.cpp
    void ScnHeap(SimArgs &a);        // sim_soak.cpp
    bool SimCommand(const std::vector<std::string> &words, const std::string &raw);
    void Expect(const std::vector<std::string> &words, bool negate, int count, const std::string &raw);
    void ScenarioFailure(const std::string &what, const std::string &channel, const std::string &record);
    std::string ChannelText(const std::string &channel, bool &ok);
    bool RunScript(const std::string &file);
    void ScenarioError(const std::string &text);
    std::string m_ScriptFile;
    int m_Failures = 0;
    void FailUnexpectedHostErrors();

    // ---- network (query_server.cpp): one UDP socket read only through g_pVCR
    bool OpenNetwork();
    // Reads every waiting datagram, answering queries; the count read, and the last receive
    // result (negative once nothing waits).
    int RunNetworkStep(int &lastResult);
    void RunNetworkStep();
    simquery::ServerInfo QueryInfo();
    std::vector<simquery::PlayerRow> QueryPlayers();
    simquery::Rules QueryRules();
    bool SendOwnDatagram(const CSimUdpSocket &from, const std::string &bytes);
    void SimPacket(const std::string &bytes);
    void SimQuery(const std::vector<std::string> &words, const std::string &bytes);
    // "pristine", or which entries of the VCR table differ from the table at start-up.
    std::string DescribeVCR() const;
    CSimUdpSocket m_Socket;
    CSimQueryServer m_QueryServer;
    bool m_PortGiven = false;
    VCR_t m_VCRAtStart;

    // ---- game directory
    std::string GamePath(const std::string &rel) const { return m_GameDir + rel; }
    bool WriteMap(const std::string &name, const std::string &kind, int version);
    bool Prepare(const std::string &dir, const std::string &plugin);

    // ---- state
    CRecords m_Records;
    CGlobalVars m_Globals;
    edict_t m_Edicts[MAX_EDICTS];
    std::unique_ptr<SimEntity> m_Ents[MAX_EDICTS];
    SimClient m_Clients[65]; // index = entity index; 0 unused

    std::string m_GameDir; // absolute, ends with '/'
    std::string m_BinDir;  // absolute, ends with '/'
    std::string m_Map;     // current level, "" before the first
    bool m_LevelRunning = false;
    bool m_Paused = false;
    bool m_Logging = false; // "log on": LogPrint lines are kept (channel log)
    long long m_Ticks = 0;
    double m_EngineSeconds = 0; // what Plat_FloatTime reads: a tick more at every frame
    int m_TickRate = 66;
    float m_IntervalOverride = 0; // sim_interval, from the next level on
    int m_MaxPlayers = 16;
    int m_PureLevel = 1;
    std::string m_GameDesc = "Counter-Strike: Source";
    std::string m_Ip = "127.0.0.1";
    int m_Port = 27015;
    bool m_Listen = false;
    bool m_NoTv = false;
    // The network step reads the socket itself, past g_pVCR (an engine that does not read its
    // datagrams through the VCR table): a plugin's wrapper there sees nothing.
    bool m_NetBypassVCR = false;
    bool m_SettingsOnActive = false; // ClientSettingsChanged right after ClientActive
    // Game seconds a human carried across a level change takes to sign on to the new level;
    // 0: he enters it with the level start.
    double m_SignOnDelay = 0;
    bool m_ForceConsole = false;
    bool m_NoPlugins = false;
    std::set<std::string> m_Withheld;
    std::map<std::string, int> m_IfaceVersions;
    std::set<std::string> m_RemovedCvars;
    std::vector<std::string> m_PlusCommands;
    std::string m_Script;
    std::vector<SimBan> m_IdBans, m_IpBans;
    std::string m_MapEntities;
    CSimMapEntities m_MapEnts;
    bool m_Quit = false;

    // The frame's components, in the order RunFrame runs them.
    CSimUserCommands m_UserCmds;
    CSimVoiceGame m_VoiceGame;
    CSimRounds m_Rounds; // restart countdown, buy window and buying, run by the game's frame
    CSimTransmit m_Transmit;
    CSimBombSite m_BombSite; // the planted bomb, the use search, the solid boxes
    CSimGrenades m_Grenades; // smoke bursts and blinding
    CSimSourceTV m_SourceTV;
    CSimDeaths m_Deaths;
    // The virtual tables served to plugins, as they were before any plugin loaded.
    CSimVtableGuard m_VtableGuard;
    void CaptureVtables();
    bool m_SayBroadcast = true; // player_say is sent to clients (-saylocal: server side only)

    CSimCvar *m_Cvar = 0;
    CSimEngineServer m_Engine;
    CSimPluginHelpers m_Helpers;
    CSimVoiceServer m_Voice;
    CSimEngineTrace m_Trace;
    CSimGameDLL m_GameDLL;
    CSimPlayerInfoManager m_PlayerInfo;
    CSimGameMovement m_Movement;
    CSimGameEnts m_GameEnts;
    CSimGameEvents m_Events;
    CSimFileSystem m_FileSystem;

    // The engine calls its own hookable functions through these, never directly, so that
    // hooks placed on the instances see every call.
    IVEngineServer *m_pEngine;
    IGameEventManager2 *m_pEvents;
    IServerGameEnts *m_pGameEnts;
    IGameMovement *m_pMovement;
    IVoiceServer *m_pVoice;

    // Server time the current round's freeze time ends; < 0 once it has ended.
    double FreezeEndAt() const { return m_FreezeEndAt; }
    // A new cookie for a client variable question.
    int TakeQueryCookie() { return m_NextCookie++; }

private:
    // ---- the server's own bookkeeping: the level change waiting for the callbacks to
    // return, scheduled actions, the clock sim_clock set, ids handed out, the scenario's
    // position and tallies
    std::string m_PendingMap;
    bool m_PendingChange = false;
    struct Timer
    {
        double at;
        long long seq;
        std::function<void()> fn;
    };
    std::vector<Timer> m_Timers;
    long long m_TimerSeq = 0;
    bool m_ClockSet = false;
    long long m_ClockBase = 0;
    double m_ClockBaseTime = 0;
    double m_FreezeEndAt = -1;
    int m_Frames = 0;
    int m_Serials[MAX_EDICTS] = {};
    int m_NextUserId = 2;
    int m_ConnectionCounter = 0;
    int m_NextCookie = 1;
    std::string m_EntitiesSeen; // the entity text the last round start spawned from
    int m_ScriptLine = 0;
    bool m_ScriptExit = false;
    int m_Expectations = 0;
    long m_NetstatsSeen[65][4] = {}; // per slot, the counts the last sim_netstats reported
    // Host and client errors of this run: a scenario that provokes one on purpose names it with a
    // held sim_expect/sim_expect_count on its channel (hosterror, clienterror NAME); any other
    // fails the run at its end.
    struct HostErrorSeen
    {
        std::string text;
        bool expected;
        std::string channel = "hosterror";
    };
    std::vector<HostErrorSeen> m_HostErrors;
};

extern CSimServer *g_Sim;

// sv_pure level given on the command line.
int CommandLinePureLevel();

// The loopback web pages of host/http_scenario.cpp.
void SimHttpPrepareCommandLine(int argc, char **argv);
void SimHttpPoll(CRecords &records);
// A console line of a scenario with "{http}" replaced by the web pages' address (with -http).
std::string SimHttpExpand(const std::string &line);
void SimHttpBlockingCall(bool starting);
bool SimHttpCommand(CSimServer *sim, const std::vector<std::string> &words, std::string &error);
bool SimHttpFileCommand(CSimServer *sim, const std::vector<std::string> &words, std::string &error);

// Map headers written by -prepare and sim_mkmap.
// An empty entity text writes a lone worldspawn.
bool WriteBspFile(const std::string &path, const std::string &kind, int version,
                  const std::string &entities = std::string());

#endif
