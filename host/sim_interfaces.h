// The engine's and the game's interface objects that plugins receive from the factories
// (IVEngineServer, IVoiceServer, IServerGameEnts, IGameMovement, the file system...). Each is a
// thin view on the world held by CSimServer; the frame calls the hookable ones through their
// interface pointers so that a hook placed on an instance sees every call.
#ifndef SIMDS_SIM_INTERFACES_H
#define SIMDS_SIM_INTERFACES_H

#include <string>
#include <utility>
#include <vector>

#include "edict.h"
#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "inetchannelinfo.h"
#include "irecipientfilter.h"
#include "ivoiceserver.h"
#include "null_interfaces.h"
#include "sim_world.h"
#include "tier1/bitbuf.h"

// A forward declaration is enough because the objects below hold only a reference or pointer to
// the server; an inline body here cannot use its members.
class CSimServer;

// Connection channel view handed out by GetPlayerNetInfo.
class CSimNetChannel : public CNullNetChannelInfo
{
public:
    // The client is kept as a bare pointer and read without a null check, so it must be valid and
    // outlive this view.
    CSimNetChannel(const CSimServer &sim, SimClient *c) : m_Sim(sim), m_Client(c) {}
    const char *GetName() const override { return m_Client->name.c_str(); }
    const char *GetAddress() const override;
    float GetTime() const override;
    float GetTimeConnected() const override;
    int GetBufferSize() const override { return 0; }
    int GetDataRate() const override { return 25000; }
    bool IsLoopback() const override { return false; }
    // Turns true just after 4 seconds of silence, long before the 30 seconds that
    // GetTimeoutSeconds reports; at exactly 4 it is still false.
    bool IsTimingOut() const override { return m_Client->sinceReceived > 4.0f; }
    bool IsPlayback() const override { return false; }
    // The flow direction is ignored, and the average equals the current value, so a changed
    // latency shows in both at once.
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
    // Both counts are written even though the answer is false, so the caller must pass valid
    // pointers.
    bool GetStreamProgress(int, int *received, int *total) const override
    {
        *received = *total = 0;
        return false;
    }
    float GetTimeSinceLastReceived() const override { return m_Client->sinceReceived; }
    float GetCommandInterpolationAmount(int, int) const override { return 0; }
    // Latency is held in seconds and cut to whole milliseconds, not rounded: 0.0625 gives 62.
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

    const CSimServer &m_Sim;
    SimClient *m_Client;
    // Mutable so that a const method can fill it: GetAddress returns a bare pointer, and text
    // built for it needs storage that outlives the call.
    mutable std::string m_Address;
};

// ---- interface objects -------------------------------------------------------------

class CSimEngineServer : public CNullEngineServer
{
public:
    explicit CSimEngineServer(CSimServer &sim) : m_Sim(sim) {}
    void ChangeLevel(const char *s1, const char *s2) override;
    int IsMapValid(const char *filename) override;
    bool IsDedicatedServer() override { return true; }
    int IsInEditMode() override { return 0; }
    int GetEntityCount() override;
    // CSimBombSite and CSimDeaths turn a freshly allocated edict into its SimEntity by passing
    // this index to EntityAt, so both must use the same numbering.
    int IndexOfEdict(const edict_t *pEdict) override;
    edict_t *PEntityOfEntIndex(int iEntIndex) override;
    int GetPlayerUserId(const edict_t *e) override;
    const char *GetPlayerNetworkIDString(const edict_t *e) override;
    INetChannelInfo *GetPlayerNetInfo(int playerIndex) override;
    void ServerCommand(const char *str) override;
    // Called from inside a running console command, this does not finish the queued text before it
    // returns: CSimConsole::ExecuteBuffer leaves at once while m_Executing is set, and the outer
    // loop runs the rest.
    void ServerExecute() override;
    // The format attribute counts the hidden this as argument 1, so szFmt is 3 and the first
    // variable argument is 4.
    void ClientCommand(edict_t *pEdict, const char *szFmt, ...) override __attribute__((format(printf, 3, 4)));
    void ClientPrintf(edict_t *pEdict, const char *szMsg) override;
    // The caller writes the message into the returned buffer and then calls MessageEnd; the
    // recipients and type have to be remembered from here until then.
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
    // There is one set of these fields, so only one message can be under construction: each
    // UserMessageBegin needs its MessageEnd before the next begins.
    int m_MsgType = 0;
    std::vector<int> m_MsgRecipients;
    // A bf_write does not own the bytes it writes to. The caller fills the message after
    // UserMessageBegin has returned, so the storage has to be a member and not a local. It holds
    // 256 bytes, or 2048 bits as bf_write counts.
    unsigned char m_MsgData[256];
    bf_write m_MsgBuf;

private:
    CSimServer &m_Sim;
};

class CSimPluginHelpers : public CNullPluginHelpers
{
public:
    explicit CSimPluginHelpers(CSimServer &sim) : m_Sim(sim) {}
    void CreateMessage(edict_t *pEntity, DIALOG_TYPE type, KeyValues *data, void *plugin) override;
    void ClientCommand(edict_t *pEntity, const char *cmd) override;
    // The client's answer arrives later; the returned cookie is what lets the asker match it to
    // this query.
    QueryCvarCookie_t StartQueryCvarValue(edict_t *pEntity, const char *pName) override;

private:
    CSimServer &m_Sim;
};

class CSimVoiceServer : public CNullVoiceServer
{
public:
    bool GetClientListening(int iReceiver, int iSender) override;
    bool SetClientListening(int iReceiver, int iSender, bool bListen) override;
    // Reports success but stores nothing, so proximity has no effect on m_Listen.
    bool SetClientProximity(int, int, bool) override { return true; }
    // Sized 65 so that player indices 1 to 64 can be used without an offset; index 0 belongs to
    // the world. All pairs start as false.
    bool m_Listen[65][65] = {};
};

class CSimEngineTrace : public CNullEngineTrace
{
public:
    explicit CSimEngineTrace(CSimServer &sim) : m_Sim(sim) {}
    // Answers empty for every point, even one inside a box that TraceRay reports as solid, and
    // leaves the optional entity pointer unwritten. Ask TraceRay when solidity matters.
    int GetPointContents(const Vector &, IHandleEntity ** = 0) override { return CONTENTS_EMPTY; }
    void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace) override;

private:
    CSimServer &m_Sim;
};

class CSimGameDLL : public CNullGameDLL
{
public:
    explicit CSimGameDLL(CSimServer &sim) : m_Sim(sim) {}
    // This call and the next three change nothing in the world; they are points for hooks. Work
    // needed at a level change belongs in the simulator's own methods, such as
    // CSimBombSite::LevelShutdown.
    bool LevelInit(const char *, const char *, const char *, const char *, bool, bool) override { return true; }
    void ServerActivate(edict_t *, int, int) override {}
    void GameFrame(bool) override {}
    void LevelShutdown() override {}
    ServerClass *GetAllServerClasses() override;
    float GetTickInterval() const override;
    const char *GetGameDescription() override;
    bool GetUserMessageInfo(int msg_type, char *name, int maxnamelength, int &size) override;

private:
    CSimServer &m_Sim;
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
    // Not simply the opposite of alive: a killed player still marked as dying in CSimDeaths
    // answers false until he respawns or changes team, unless SetDyingKept(false) was chosen.
    bool IsDead() override;
    bool IsInAVehicle() override { return false; }
    bool IsObserver() override;
    const Vector GetAbsOrigin() override;
    const QAngle GetAbsAngles() override;
    int GetHealth() override;
    int GetMaxHealth() override { return 100; }

    int m_Index = 0;
    // A pointer, not a reference as in the other classes, because the manager holds these objects
    // in an array whose elements are default-constructed. It is null until the manager sets it, so
    // an info object made elsewhere is not usable by itself.
    CSimServer *m_Sim = nullptr; // set by the manager that holds it
};

class CSimPlayerInfoManager : public CNullPlayerInfoManager
{
public:
    explicit CSimPlayerInfoManager(CSimServer &sim);
    IPlayerInfo *GetPlayerInfo(edict_t *pEdict) override;
    CGlobalVars *GetGlobalVars() override;
    // Held by value, so an element keeps its address for the manager's whole life, whichever
    // player has the index.
    CSimPlayerInfo m_Infos[65];

private:
    CSimServer &m_Sim;
};

class CSimGameMovement : public CNullGameMovement
{
public:
    explicit CSimGameMovement(CSimServer &sim) : m_Sim(sim) {}
    void ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove) override;
    void StartTrackPredictionErrors(CBasePlayer *) override {}
    void FinishTrackPredictionErrors(CBasePlayer *) override {}
    // Ducking lowers only the top of the hull, so the mins are the same in both states.
    Vector GetPlayerMins(bool) const override { return m_Mins; }
    Vector GetPlayerMaxs(bool ducked) const override { return ducked ? m_MaxsDucked : m_Maxs; }
    Vector GetPlayerViewOffset(bool ducked) const override { return ducked ? m_ViewDucked : m_View; }
    // The hull is 32 units wide and starts at z 0, which puts the player's origin at his feet; it
    // is 72 high standing and 54 ducked.
    Vector m_Mins = Vector(-16, -16, 0), m_Maxs = Vector(16, 16, 72), m_MaxsDucked = Vector(16, 16, 54);
    // Both offsets lie inside their hulls, 64 below 72 and 46 below 54. CSimBombSite::EyePosition
    // uses the same heights from its own constants.
    Vector m_View = Vector(0, 0, 64), m_ViewDucked = Vector(0, 0, 46);

private:
    CSimServer &m_Sim;
};

class CSimGameEnts : public CNullGameEnts
{
public:
    explicit CSimGameEnts(CSimServer &sim) : m_Sim(sim) {}
    void MarkEntitiesAsTouching(edict_t *, edict_t *) override {}
    void FreeContainingEntity(edict_t *) override {}
    edict_t *BaseEntityToEdict(CBaseEntity *pEnt) override;
    CBaseEntity *EdictToBaseEntity(edict_t *pEdict) override;
    // Works for one recipient at a time: pInfo carries the client and the set of entities to send
    // him, and nEdicts is the length of pEdictIndices.
    void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) override;

private:
    CSimServer &m_Sim;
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
    bool GetBool(const char *keyName = 0, bool defaultValue = false) const override;
    int GetInt(const char *keyName = 0, int defaultValue = 0) const override;
    float GetFloat(const char *keyName = 0, float defaultValue = 0.0f) const override;
    const char *GetString(const char *keyName = 0, const char *defaultValue = "") const override;
    // Stored as an integer, so that a flag set to true also reads as 1 through GetInt.
    void SetBool(const char *keyName, bool value) override { SetInt(keyName, value ? 1 : 0); }
    void SetInt(const char *keyName, int value) override;
    void SetFloat(const char *keyName, float value) override;
    void SetString(const char *keyName, const char *value) override;
    // The game's events carry no 64-bit, wide-text or pointer fields the plugin reads.
    uint64_t GetUint64(const char *, uint64_t defaultValue = 0) const override { return defaultValue; }
    const wchar_t *GetWString(const char *, const wchar_t *defaultValue = L"") const override { return defaultValue; }
    const void *GetPtr(const char *, const void *defaultValue = 0) const override { return defaultValue; }
    // The three setters from here drop their value, so the matching getters go on answering with
    // the caller's default.
    void SetUint64(const char *, uint64_t) override {}
    void SetWString(const char *, const wchar_t *) override {}
    void SetPtr(const char *, const void *) override {}
    // Null, since the fields are not kept as KeyValues; a caller that wants them has to use the
    // typed getters.
    KeyValues *GetDataKeys() const override { return 0; }
    bool ForEventData(IGameEventVisitor2 *) const override { return false; }
    std::string Describe() const;

    std::string m_Name;
    // Values are kept as text whatever setter wrote them, so the type is chosen on reading:
    // CSimGrenades::Smoke writes its coordinates with SetString, and a listener may ask for them
    // with GetFloat. The vector keeps the fields in the order they were added.
    std::vector<std::pair<std::string, std::string>> m_Fields;
};

class CSimGameEvents : public CNullGameEventManager
{
public:
    explicit CSimGameEvents(CSimServer &sim) : m_Sim(sim) {}
    int LoadEventsFromFile(const char *) override { return 0; }
    void Reset() override {}
    bool AddListener(IGameEventListener2 *listener, const char *name, bool bServerSide) override;
    bool FindListener(IGameEventListener2 *listener, const char *name) override;
    void RemoveListener(IGameEventListener2 *listener) override;
    // The new event belongs to the caller until he passes it to FireEvent or gives it up with
    // FreeEvent, one or the other. CSimBombSite and CSimGrenades accordingly leave an event alone
    // once it is fired.
    IGameEvent *CreateEvent(const char *name, bool bForce = false) override;
    bool FireEvent(IGameEvent *event, bool bDontBroadcast = false) override;
    bool FireEventClientSide(IGameEvent *event) override;
    // The copy is an event of its own, which must be fired or freed separately from the original.
    IGameEvent *DuplicateEvent(IGameEvent *event) override;
    void FreeEvent(IGameEvent *event) override;

    // One entry for each pair of listener and event name, so a listener to three events has three
    // entries. RemoveListener gets no name and therefore concerns all of them. The listeners are
    // not owned and must be removed before they are destroyed.
    std::vector<std::pair<IGameEventListener2 *, std::string>> m_Listeners;

private:
    CSimServer &m_Sim;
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
    // The position decides which file wins when several paths hold the same name; by default a new
    // path goes last and hides nothing already found.
    void AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) override;
    bool RemoveSearchPath(const char *pPath, const char *pathID = 0) override;
    // Forgets the paths of every ID, where RemoveSearchPaths is given a single one.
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
        // The closing slash lets a relative name be appended directly: "/game/" and "cfg/a.cfg"
        // give "/game/cfg/a.cfg". Keep it when adding an entry.
        std::string path; // absolute, ends with '/'
        std::string id;
    };
    // The order is the search order, so sorting or regrouping the entries changes which file is
    // opened.
    std::vector<SearchPath> m_Paths;

    // Existing file (or directory) for reading; "" when none.
    std::string ResolveExisting(const char *name, const char *pathID) const;
    // Where a new file of that name is written; "" when the ID has no path.
    std::string ResolveForWrite(const char *name, const char *pathID) const;
    // The pointers lead into m_Paths, so they are good only until a search path is added or
    // removed; use the result at once and do not store it.
    std::vector<const SearchPath *> Candidates(const char *pathID) const;
};

#endif
