// simds: a simulated Counter-Strike: Source dedicated server. It loads server plugins the way
// the real server does, serves them the engine and game interfaces, runs levels, frames and
// clients, and records everything a player or the console would see so that scenarios can
// check it. CSimServer is the one world object; the interface objects are thin views on it.
#ifndef SIMDS_SIMDS_H
#define SIMDS_SIMDS_H

#include <stdarg.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datamap.h"
#include "edict.h"
#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "engine/iserverplugin.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "inetchannelinfo.h"
#include "irecipientfilter.h"
#include "ivoiceserver.h"
#include "net_socket.h"
#include "null_interfaces.h"
#include "query_server.h"
#include "sim_bomb.h"
#include "sim_rounds.h"
#include "sim_deaths.h"
#include "sim_sourcetv.h"
#include "sim_transmit.h"
#include "sim_usercmd.h"
#include "sim_voice.h"
#include "sim_mapents.h"
#include "tier0/vcrmode.h"
#include "vtable_guard.h"
#include "tier1/bitbuf.h"
#include "tier1/interface.h"

class CCommand;
class ConVar;
class CSimCvar;
class CSimServer;
struct SimEntity;

// Table slot of the player's FindUseEntity in the simulated game objects.
enum
{
    SIM_VT_FINDUSEENTITY = 408
};

// Console sink: stdout for the person watching, plus the "console" record.
void ConPrint(const char *text);
void ConPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Everything observable, by channel name ("console", "chat Bob", "exec", ...).
class CRecords
{
public:
    // Player-facing channels are also shown on stdout, so a person watching sees what
    // players see; they stay out of the console record.
    void Append(const std::string &channel, const std::string &text);
    std::string Get(const std::string &channel) const;
    void Clear()
    {
        m_Records.clear();
        m_Recent.clear();
        m_QueryTotals.clear();
    }
    // Questions per player over the whole run, whatever the query channel still shows.
    struct QueryTotals
    {
        long asked = 0, refused = 0, answered = 0;
        long byStatus[4] = {}; // answers per EQueryCvarValueStatus
    };
    std::map<std::string, QueryTotals> m_QueryTotals; // by the name records are kept under
    // Query channels ("query NAME") grow by two lines per question for as long as a player
    // stays, so they keep only their most recent lines; 0 keeps everything.
    size_t m_QueryLinesKept = 1000;

private:
    struct Recent
    {
        std::deque<std::string> lines; // complete lines, newline included
        std::string partial;            // text after the last newline
    };
    std::map<std::string, std::string> m_Records;
    std::map<std::string, Recent> m_Recent;
};

// The raw game object that CBaseEntity pointers designate: a virtual table as its first
// word (the plugin calls into it by slot number) and the networked fields at the offsets
// the send tables and data maps announce.
struct SimGameObject
{
    void **vtable;
    SimEntity *owner;
    QAngle m_angRotation;
    unsigned char movetype;
    unsigned char pad0[3];
    int m_fFlags;
    int m_iAccount;
    float m_flFlashDuration;
    float m_flFlashMaxAlpha;
    CBaseHandle m_hRagdoll;
    Vector m_vecForce;
    Vector m_vecAbsOrigin;
    float m_fLerpTime;
    CBaseHandle m_hMoveChild;
    CBaseHandle m_hMovePeer;
    int m_iTeamNum;
};

// One used edict's server-side objects.
struct SimEntity : public IServerUnknown, public IServerNetworkable
{
    SimEntity(int index, const char *className);
    ~SimEntity() override {}

    void SetRefEHandle(const CBaseHandle &handle) override { m_Handle = handle; }
    const CBaseHandle &GetRefEHandle() const override { return m_Handle; }
    ICollideable *GetCollideable() override { return 0; }
    IServerNetworkable *GetNetworkable() override { return this; }
    CBaseEntity *GetBaseEntity() override { return reinterpret_cast<CBaseEntity *>(&m_Game); }

    IHandleEntity *GetEntityHandle() override { return this; }
    ServerClass *GetServerClass() override;
    edict_t *GetEdict() const override;
    const char *GetClassName() const override { return m_ClassName.c_str(); }
    void Release() override {}
    int AreaNum() const override { return 0; }
    CBaseNetworkable *GetBaseNetworkable() override { return 0; }
    PVSInfo_t *GetPVSInfo() override { return 0; }

    int m_Index;
    std::string m_ClassName;
    CBaseHandle m_Handle;
    SimGameObject m_Game;
};

// One client slot (entity index 1..maxplayers).
struct SimClient
{
    bool inUse = false;
    bool bot = false;
    bool hltv = false;
    std::string recName; // the name the scenario knows him by; records are kept under it
    std::string name;
    std::string steamId;
    std::string ip;
    int userid = 0;
    int team = 0;
    bool alive = false;
    bool validated = false;
    double authAt = -1;         // server time of Steam validation; < 0: never
    bool authAtConnect = false; // validated during the connection, before ClientPutInServer
    // Every variable his client has, by lower-case name: the stock client's (client_cvars.h)
    // as the scenario set them, and the keys he created with setinfo, which are user info.
    std::map<std::string, std::string> cvars;
    std::set<std::string> setinfoKeys;
    // Sets a variable of his client; a name the stock client lacks is a setinfo key.
    void SetVar(const std::string &var, const std::string &value);
    // The value his client holds, or null when it has no such variable.
    const std::string *Var(const std::string &var) const;
    // Whether the engine mirrors the variable to the server (GetClientConVarValue answers it).
    bool IsUserInfo(const std::string &var) const;
    float latency = 0.05f;
    float sinceReceived = 0.0f;
    float connectTime = 0.0f;
    // How his client treats cvar questions: answer | never | wrongname | notfound | notacvar |
    // protected; "fail" makes the engine refuse to start the question (invalid cookie).
    std::string queryMode = "answer";
    std::map<std::string, std::string> queryStatus; // the same, per variable
    const std::string &QueryModeFor(const std::string &var) const
    {
        auto it = queryStatus.find(var);
        return it != queryStatus.end() ? it->second : queryMode;
    }
    float cmdRate = -1;                              // user commands per second; < 0: one per tick
    double cmdCarry = 0;
    int buttons = 0;
    int lastButtons = 0;
    Vector velocity; // what his movement keys ask for; standing still until set
    QAngle angles;
    bool hasPrimary = true;
    float lastRatio = 1.0f;
    std::vector<int> attached; // entity indexes of weapons carried
    int usePresses = 0;        // +use presses his next user commands make
    double useHeldUntil = -1;  // server time until which his commands hold +use
    CBaseHandle defusing;      // the bomb he is defusing, while he is
    double defuseEnd = 0;
    bool voiceEnabled = true;  // what he answers when the game asks for his voice state
    // Console commands his client sends on its own (answers to the game), delivered by the
    // next frame's network step.
    std::deque<std::string> pendingCommands;
};

// Connection channel view handed out by GetPlayerNetInfo.
class CSimNetChannel : public CNullNetChannelInfo
{
public:
    explicit CSimNetChannel(SimClient *c) : m_Client(c) {}
    const char *GetName() const override { return m_Client->name.c_str(); }
    const char *GetAddress() const override;
    float GetTime() const override;
    float GetTimeConnected() const override;
    int GetBufferSize() const override { return 0; }
    int GetDataRate() const override { return 25000; }
    bool IsLoopback() const override { return false; }
    bool IsTimingOut() const override { return m_Client->sinceReceived > 4.0f; }
    bool IsPlayback() const override { return false; }
    float GetLatency(int) const override { return m_Client->latency; }
    float GetAvgLatency(int) const override { return m_Client->latency; }
    float GetAvgLoss(int) const override { return 0; }
    float GetAvgChoke(int) const override { return 0; }
    float GetAvgData(int) const override { return 0; }
    float GetAvgPackets(int) const override { return 66; }
    int GetTotalData(int) const override { return 0; }
    int GetSequenceNr(int) const override { return 0; }
    bool IsValidPacket(int, int) const override { return true; }
    float GetPacketTime(int, int) const override { return 0; }
    int GetPacketBytes(int, int, int) const override { return 0; }
    bool GetStreamProgress(int, int *received, int *total) const override
    {
        *received = *total = 0;
        return false;
    }
    float GetTimeSinceLastReceived() const override { return m_Client->sinceReceived; }
    float GetCommandInterpolationAmount(int, int) const override { return 0; }
    void GetPacketResponseLatency(int, int, int *ms, int *choke) const override
    {
        *ms = (int)(m_Client->latency * 1000);
        *choke = 0;
    }
    void GetRemoteFramerate(float *ft, float *dev) const override
    {
        *ft = 0.01f;
        *dev = 0;
    }
    float GetTimeoutSeconds() const override { return 30.0f; }

    SimClient *m_Client;
    mutable std::string m_Address;
};

// ---- interface objects -------------------------------------------------------------

class CSimEngineServer : public CNullEngineServer
{
public:
    void ChangeLevel(const char *s1, const char *s2) override;
    int IsMapValid(const char *filename) override;
    bool IsDedicatedServer() override { return true; }
    int IsInEditMode() override { return 0; }
    int GetEntityCount() override;
    int IndexOfEdict(const edict_t *pEdict) override;
    edict_t *PEntityOfEntIndex(int iEntIndex) override;
    int GetPlayerUserId(const edict_t *e) override;
    const char *GetPlayerNetworkIDString(const edict_t *e) override;
    INetChannelInfo *GetPlayerNetInfo(int playerIndex) override;
    void ServerCommand(const char *str) override;
    void ServerExecute() override;
    void ClientCommand(edict_t *pEdict, const char *szFmt, ...) override __attribute__((format(printf, 3, 4)));
    void ClientPrintf(edict_t *pEdict, const char *szMsg) override;
    bf_write *UserMessageBegin(IRecipientFilter *filter, int msg_type) override;
    void MessageEnd() override;
    const char *GetClientConVarValue(int clientIndex, const char *name) override;
    const char *GetMapEntitiesString() override;
    void FadeClientVolume(const edict_t *pEdict, float fadePercent, float fadeOutSeconds, float holdTime,
                          float fadeInSeconds) override;
    void LogPrint(const char *msg) override;
    void GetGameDir(char *szGetGameDir, int maxlength) override;
    float Time() override;
    bool IsPaused() override;

    // Message being built between UserMessageBegin and MessageEnd.
    bool m_InMessage = false;
    int m_MsgType = 0;
    std::vector<int> m_MsgRecipients;
    unsigned char m_MsgData[256];
    bf_write m_MsgBuf;
};

class CSimPluginHelpers : public CNullPluginHelpers
{
public:
    void CreateMessage(edict_t *pEntity, DIALOG_TYPE type, KeyValues *data, void *plugin) override;
    void ClientCommand(edict_t *pEntity, const char *cmd) override;
    QueryCvarCookie_t StartQueryCvarValue(edict_t *pEntity, const char *pName) override;
};

class CSimVoiceServer : public CNullVoiceServer
{
public:
    bool GetClientListening(int iReceiver, int iSender) override;
    bool SetClientListening(int iReceiver, int iSender, bool bListen) override;
    bool SetClientProximity(int, int, bool) override { return true; }
    bool m_Listen[65][65] = {};
};

class CSimEngineTrace : public CNullEngineTrace
{
public:
    int GetPointContents(const Vector &, IHandleEntity ** = 0) override { return CONTENTS_EMPTY; }
    void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace) override;
};

class CSimGameDLL : public CNullGameDLL
{
public:
    bool LevelInit(const char *, const char *, const char *, const char *, bool, bool) override { return true; }
    void ServerActivate(edict_t *, int, int) override {}
    void GameFrame(bool) override {}
    void LevelShutdown() override {}
    ServerClass *GetAllServerClasses() override;
    float GetTickInterval() const override;
    const char *GetGameDescription() override;
};

class CSimPlayerInfo : public CNullPlayerInfo
{
public:
    const char *GetName() override;
    int GetUserID() override;
    const char *GetNetworkIDString() override;
    int GetTeamIndex() override;
    void ChangeTeam(int iTeamNum) override;
    int GetFragCount() override { return 0; }
    int GetDeathCount() override { return 0; }
    bool IsConnected() override;
    int GetArmorValue() override { return 0; }
    bool IsHLTV() override;
    bool IsPlayer() override { return true; }
    bool IsFakeClient() override;
    bool IsDead() override;
    bool IsInAVehicle() override { return false; }
    bool IsObserver() override;
    const Vector GetAbsOrigin() override;
    const QAngle GetAbsAngles() override;
    int GetHealth() override;
    int GetMaxHealth() override { return 100; }

    int m_Index = 0;
};

class CSimPlayerInfoManager : public CNullPlayerInfoManager
{
public:
    IPlayerInfo *GetPlayerInfo(edict_t *pEdict) override;
    CGlobalVars *GetGlobalVars() override;
    CSimPlayerInfo m_Infos[65];
};

class CSimGameMovement : public CNullGameMovement
{
public:
    void ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove) override;
    void StartTrackPredictionErrors(CBasePlayer *) override {}
    void FinishTrackPredictionErrors(CBasePlayer *) override {}
    Vector GetPlayerMins(bool) const override { return m_Mins; }
    Vector GetPlayerMaxs(bool ducked) const override { return ducked ? m_MaxsDucked : m_Maxs; }
    Vector GetPlayerViewOffset(bool ducked) const override { return ducked ? m_ViewDucked : m_View; }
    Vector m_Mins = Vector(-16, -16, 0), m_Maxs = Vector(16, 16, 72), m_MaxsDucked = Vector(16, 16, 54);
    Vector m_View = Vector(0, 0, 64), m_ViewDucked = Vector(0, 0, 46);
};

class CSimGameEnts : public CNullGameEnts
{
public:
    void MarkEntitiesAsTouching(edict_t *, edict_t *) override {}
    void FreeContainingEntity(edict_t *) override {}
    edict_t *BaseEntityToEdict(CBaseEntity *pEnt) override;
    CBaseEntity *EdictToBaseEntity(edict_t *pEdict) override;
    void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) override;
};

// One game event: a name and text fields.
class CSimGameEvent : public IGameEvent
{
public:
    explicit CSimGameEvent(const char *name) : m_Name(name) {}
    const char *GetName() const override { return m_Name.c_str(); }
    bool IsReliable() const override { return true; }
    bool IsLocal() const override { return false; }
    bool IsEmpty(const char *keyName = 0) override;
    bool GetBool(const char *keyName = 0, bool defaultValue = false) override;
    int GetInt(const char *keyName = 0, int defaultValue = 0) override;
    float GetFloat(const char *keyName = 0, float defaultValue = 0.0f) override;
    const char *GetString(const char *keyName = 0, const char *defaultValue = "") override;
    void SetBool(const char *keyName, bool value) override { SetInt(keyName, value ? 1 : 0); }
    void SetInt(const char *keyName, int value) override;
    void SetFloat(const char *keyName, float value) override;
    void SetString(const char *keyName, const char *value) override;
    std::string Describe() const;

    std::string m_Name;
    std::vector<std::pair<std::string, std::string>> m_Fields;
};

class CSimGameEvents : public CNullGameEventManager
{
public:
    int LoadEventsFromFile(const char *) override { return 0; }
    void Reset() override {}
    bool AddListener(IGameEventListener2 *listener, const char *name, bool bServerSide) override;
    bool FindListener(IGameEventListener2 *listener, const char *name) override;
    void RemoveListener(IGameEventListener2 *listener) override;
    IGameEvent *CreateEvent(const char *name, bool bForce = false) override;
    bool FireEvent(IGameEvent *event, bool bDontBroadcast = false) override;
    bool FireEventClientSide(IGameEvent *event) override;
    IGameEvent *DuplicateEvent(IGameEvent *event) override;
    void FreeEvent(IGameEvent *event) override;

    std::vector<std::pair<IGameEventListener2 *, std::string>> m_Listeners;
};

// File system over real directories, with ordered search paths and path IDs.
class CSimFileSystem : public CNullFileSystem
{
public:
    int Read(void *pOutput, int size, FileHandle_t file) override;
    int Write(void const *pInput, int size, FileHandle_t file) override;
    FileHandle_t Open(const char *pFileName, const char *pOptions, const char *pathID = 0) override;
    void Close(FileHandle_t file) override;
    void Seek(FileHandle_t file, int pos, FileSystemSeek_t seekType) override;
    unsigned int Tell(FileHandle_t file) override;
    unsigned int Size(FileHandle_t file) override;
    unsigned int Size(const char *pFileName, const char *pPathID = 0) override;
    void Flush(FileHandle_t file) override;
    bool Precache(const char *, const char * = 0) override { return true; }
    bool FileExists(const char *pFileName, const char *pPathID = 0) override;
    bool IsFileWritable(char const *pFileName, const char *pPathID = 0) override;
    bool SetFileWritable(char const *pFileName, bool writable, const char *pPathID = 0) override;
    long GetFileTime(const char *pFileName, const char *pPathID = 0) override;
    void AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) override;
    bool RemoveSearchPath(const char *pPath, const char *pathID = 0) override;
    void RemoveAllSearchPaths() override { m_Paths.clear(); }
    void RemoveSearchPaths(const char *szPathID) override;
    const char *RelativePathToFullPath(const char *pFileName, const char *pPathID, char *pLocalPath,
                                       int localPathBufferSize, PathTypeFilter_t pathFilter = 0,
                                       PathTypeQuery_t *pPathType = 0) override;
    int GetSearchPath(const char *pathID, bool bGetPackFiles, char *pPath, int nMaxLen) override;
    void RemoveFile(char const *pRelativePath, const char *pathID = 0) override;
    bool RenameFile(char const *pOldPath, char const *pNewPath, const char *pathID = 0) override;
    void CreateDirHierarchy(const char *path, const char *pathID = 0) override;
    bool IsDirectory(const char *pFileName, const char *pathID = 0) override;
    bool EndOfFile(FileHandle_t file) override;
    char *ReadLine(char *pOutput, int maxChars, FileHandle_t file) override;
    int FPrintf(FileHandle_t file, const char *pFormat, ...) override __attribute__((format(printf, 3, 4)));
    KeyValues *LoadKeyValues(KeyValuesPreloadType_t type, char const *filename, char const *pPathID = 0) override;

    struct SearchPath
    {
        std::string path; // absolute, ends with '/'
        std::string id;
    };
    std::vector<SearchPath> m_Paths;

    // Existing file (or directory) for reading; "" when none.
    std::string ResolveExisting(const char *name, const char *pathID) const;
    // Where a new file of that name is written; "" when the ID has no path.
    std::string ResolveForWrite(const char *name, const char *pathID) const;
    std::vector<const SearchPath *> Candidates(const char *pathID) const;
};

// ---- the world ---------------------------------------------------------------------

struct SimPlugin
{
    void *handle = 0;
    IServerPluginCallbacks *callbacks = 0;
    bool paused = false;
    std::string path;
};

struct SimBan
{
    std::string key; // Steam ID or address
    double until;    // server realtime; 0 = permanent
};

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
    void ReleaseEngineVariablesAndCommands();

    // ---- factories
    static void *EngineFactory(const char *name, int *rc);
    static void *GameFactory(const char *name, int *rc);
    void *ServeInterface(const char *name, int *rc, bool engineSide);

    // ---- plugins
    void LoadPluginsFromAddons();
    bool LoadPlugin(const std::string &relPath);
    void UnloadPlugin(size_t index);
    void UnloadAllPlugins();
    template <typename F> void ForEachPlugin(F f)
    {
        // Plugins may be added while the callbacks run; iterate by index over a stable prefix.
        size_t n = m_Plugins.size();
        for (size_t i = 0; i < n && i < m_Plugins.size(); i++)
        {
            if (!m_Plugins[i].paused && m_Plugins[i].callbacks)
            {
                m_CallbackDepth++;
                f(m_Plugins[i].callbacks);
                m_CallbackDepth--;
            }
        }
    }

    // ---- console
    void AddCommandText(const std::string &text, bool atFront = false);
    void ExecuteBuffer();
    void ExecuteCommand(const std::string &command);
    bool ExecuteConfig(const std::string &file, bool quiet);
    void RunConsoleLine(const std::string &line); // console and scenario input
    bool m_Executing = false;
    std::deque<std::string> m_Buffer;
    std::map<std::string, std::string> m_Aliases; // lower-case name -> text
    std::vector<std::string> m_AliasOrder;

    // ---- level cycle and time
    bool MapExists(const std::string &map) const;
    void RequestLevel(const std::string &map, bool changelevel);
    void ProcessPendingLevel();
    void StartLevel(const std::string &map);
    void ShutdownLevel();
    // One server frame, in the engine's order (see RunFrame in server.cpp).
    void RunFrame();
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
    int IndexOfClient(const SimClient *c) const { return (int)(c - m_Clients) ; }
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
    void DeliverUserMessage(int type, const std::vector<int> &recipients, const unsigned char *data, int len);
    void ChatToAll(const std::string &text, int sender);
    void HostError(const std::string &text);
    std::string RecordName(int index);
    void FireEvent(IGameEvent *ev);
    IGameEvent *NewEvent(const char *name);

    // ---- bans
    bool IsBanned(const std::string &id, const std::string &ip) const;
    void WriteBanFile(const std::string &rel, const char *command, const std::vector<SimBan> &bans);

    // ---- scenario
    // One sim_ command line as its handler sees it.
    struct SimArgs
    {
        CSimServer &sim;
        const std::vector<std::string> &w; // the words; w[0] is the command
        const std::string &raw;            // the line as written
        std::string cmd;                   // w[0] in lower case
        bool need(size_t n);               // at least n words, else a scenario error
        std::string text(size_t i) const;  // word i with the language's escapes applied
        SimClient *client(size_t i);       // the client word i names, else a scenario error
    };
    struct SimCommandDef
    {
        const char *name;
        const char *arguments;
        const char *usage;
        void (CSimServer::*handler)(SimArgs &);
    };
    static const std::vector<SimCommandDef> &SimCommandTable();
    void ScnHttp(SimArgs &a);
    void ScnConnect(SimArgs &a);
    void ScnBot(SimArgs &a);
    void ScnSourcebans(SimArgs &a);
    void ScnTv(SimArgs &a);
    void ScnDrop(SimArgs &a);
    void ScnTeam(SimArgs &a);
    void ScnSay(SimArgs &a);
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
    void ScnExpectGlob(SimArgs &a);
    void ScnClear(SimArgs &a);
    void ScnQuerykeep(SimArgs &a);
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
    void ScnIfClient(SimArgs &a); // sim_soak.cpp
    bool SimCommand(const std::vector<std::string> &words, const std::string &raw);
    void Expect(const std::vector<std::string> &words, bool negate, int count, const std::string &raw);
    void ScenarioFailure(const std::string &what, const std::string &channel, const std::string &record);
    std::string ChannelText(const std::string &channel, bool &ok);
    bool RunScript(const std::string &file);
    void ScenarioError(const std::string &text);
    std::string m_ScriptFile;
    int m_ScriptLine = 0;
    bool m_ScriptExit = false;
    int m_Failures = 0;
    int m_Expectations = 0;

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
    int m_Serials[MAX_EDICTS] = {};
    SimClient m_Clients[65]; // index = entity index; 0 unused
    std::vector<SimPlugin> m_Plugins;
    int m_CallbackDepth = 0;

    std::string m_GameDir; // absolute, ends with '/'
    std::string m_BinDir;  // absolute, ends with '/'
    std::string m_Map;     // current level, "" before the first
    std::string m_PendingMap;
    bool m_PendingChange = false;
    bool m_LevelRunning = false;
    bool m_Paused = false;
    long long m_Ticks = 0;
    int m_TickRate = 66;
    float m_IntervalOverride = 0; // sim_interval, from the next level on
    int m_MaxPlayers = 16;
    int m_PureLevel = 1;
    std::string m_GameDesc = "Counter-Strike: Source";
    std::string m_Ip = "127.0.0.1";
    int m_Port = 27015;
    bool m_Listen = false;
    bool m_NoTv = false;
    bool m_SettingsOnActive = false; // ClientSettingsChanged right after ClientActive
    bool m_ForceConsole = false;
    bool m_NoPlugins = false;
    std::set<std::string> m_Withheld;
    std::map<std::string, int> m_IfaceVersions;
    std::set<std::string> m_RemovedCvars;
    std::vector<std::string> m_PlusCommands;
    std::string m_Script;
    int m_NextUserId = 2;
    int m_ConnectionCounter = 0;
    int m_NextCookie = 1;
    std::vector<SimBan> m_IdBans, m_IpBans;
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
    std::string m_MapEntities;
    std::string m_EntitiesSeen;
    CSimMapEntities m_MapEnts;
    bool m_Quit = false;
    SimEntity *m_Bomb = 0;
    std::vector<SimBox> m_Walls;
    CSimBombSite m_BombSite;
    int m_Frames = 0;

    // The frame's components, in the order RunFrame runs them.
    CSimUserCommands m_UserCmds;
    CSimVoiceGame m_VoiceGame;
    CSimRounds m_Rounds; // restart countdown, buy window and buying, run by the game's frame
    CSimTransmit m_Transmit;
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
};

extern CSimServer *g_Sim;

// sv_pure level given on the command line.
int CommandLinePureLevel();

// Server classes and data maps of the simulated game.
ServerClass *SimServerClasses();
datamap_t *SimPlayerDataMap();
datamap_t *SimEntityDataMap();
// Takes a server class ("CCSRagdoll") or one property of its send table, nested tables
// included ("CCSPlayer.m_iAccount"), out of the game; false when there is no such thing.
bool SimRemoveProp(const std::string &what);
void SimInitGameObject(SimEntity *ent, bool player);
// Adds the game objects' virtual table (and the engine's VCR function table) to the guard.
void SimCaptureGameVtable(CSimVtableGuard &guard);

// The loopback web pages of host/http_scenario.cpp.
void SimHttpPrepareCommandLine(int argc, char **argv);
void SimHttpPoll(CRecords &records);
void SimHttpBlockingCall(bool starting);
bool SimHttpCommand(CSimServer *sim, const std::vector<std::string> &words, std::string &error);

// Map headers written by -prepare and sim_mkmap.
// An empty entity text writes a lone worldspawn.
bool WriteBspFile(const std::string &path, const std::string &kind, int version,
                  const std::string &entities = std::string());

#endif
