// One null implementation of each engine and game interface: every slot of the engine's
// table, each doing nothing and returning zero. The simulated server and the unit tests' fake
// engine derive from these and override what they serve, so a method of an interface is
// declared once here and every implementation keeps the engine's full table.
#ifndef SIMDS_NULL_INTERFACES_H
#define SIMDS_NULL_INTERFACES_H

#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "engine/iserverplugin.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "inetchannelinfo.h"
#include "ivoiceserver.h"

// The application-system slots every such interface starts with.
template <class Interface> class CNullAppSystem : public Interface
{
public:
    // An empty brace pair builds the return type from nothing: false for a bool, null for a
    // pointer, 0 for a number, and for an enum whichever enumerator is numbered zero. What that
    // zero means differs from method to method, so check it before relying on a default. Here
    // false tells the caller that connecting failed, so a derived system that goes through this
    // start-up must override it.
    bool Connect(CreateInterfaceFn factory) override { return {}; }
    void Disconnect() override {}
    // Null reads as an interface that was not found. A derived class that answers by name must
    // convert this to the requested interface type before it becomes void *, because the caller
    // casts the pointer straight back.
    void *QueryInterface(const char *pInterfaceName) override { return {}; }
    // Zero is INIT_FAILED, not INIT_OK, so a derived class whose Init result is checked has to
    // override this even when it has nothing to set up.
    InitReturnVal_t Init() override { return {}; }
    void Shutdown() override {}
};

// The slot order comes from IVEngineServer, so the order of the methods here has no effect on the
// table. What matters is the signature: override makes the compiler reject a method that matches
// no virtual of the interface, and a pure virtual left out would keep this class and its children
// abstract. The class adds no fields, so what is passed to one call cannot be seen by a later one.
class CNullEngineServer : public IVEngineServer
{
public:
    void ChangeLevel(const char *s1, const char *s2) override {}
    int IsMapValid(const char *filename) override { return {}; }
    // False makes the server look like a listen server. A derived class standing for a dedicated
    // one must override it, or code that branches on this takes the listen-server path.
    bool IsDedicatedServer() override { return {}; }
    int IsInEditMode() override { return {}; }
    // Default arguments are chosen by the static type of the call, not by the object.
    // PrecacheModel(s) through an IVEngineServer pointer uses the interface's default, while the
    // same call on this type uses the one written here, so the two must stay equal. The same goes
    // for the other defaults in these classes.
    int PrecacheModel(const char *s, bool preload = false) override { return {}; }
    int PrecacheSentenceFile(const char *s, bool preload = false) override { return {}; }
    int PrecacheDecal(const char *name, bool preload = false) override { return {}; }
    int PrecacheGeneric(const char *s, bool preload = false) override { return {}; }
    bool IsModelPrecached(const char *s) const override { return {}; }
    bool IsDecalPrecached(const char *s) const override { return {}; }
    bool IsGenericPrecached(const char *s) const override { return {}; }
    int GetClusterForOrigin(const Vector &org) override { return {}; }
    // Zero is the count of bytes produced, and outputpvs is left as the caller had it. An override
    // must respect outputpvslength when it fills the buffer.
    int GetPVSForCluster(int cluster, int outputpvslength, unsigned char *outputpvs) override { return {}; }
    // False means the point is not visible, whatever bits checkpvs holds, so a visibility filter
    // built on this drops everything.
    bool CheckOriginInPVS(const Vector &org, const unsigned char *checkpvs, int checkpvssize) override { return {}; }
    bool CheckBoxInPVS(const Vector &mins, const Vector &maxs, const unsigned char *checkpvs, int checkpvssize) override
    {
        return {};
    }
    // The result is 0, while the engine reports an unknown player as -1. A caller that compares
    // with -1 therefore takes this 0 for a real user id.
    int GetPlayerUserId(const edict_t *e) override { return {}; }
    const char *GetPlayerNetworkIDString(const edict_t *e) override { return {}; }
    int GetEntityCount() override { return {}; }
    // Index 0 belongs to the world entity, so this default does not say "no such edict".
    // PEntityOfEntIndex(0) gives null all the same; a derived class should override the two
    // together so that index and edict map back to each other.
    int IndexOfEdict(const edict_t *pEdict) override { return {}; }
    edict_t *PEntityOfEntIndex(int iEntIndex) override { return {}; }
    INetChannelInfo *GetPlayerNetInfo(int playerIndex) override { return {}; }
    edict_t *CreateEdict(int iForceEdictIndex = -1) override { return {}; }
    void RemoveEdict(edict_t *e) override {}
    // Allocation gives null and the matching free ignores its argument. Override the pair
    // together, or memory handed out by a derived allocator is not released through
    // FreeEntPrivateData. SaveAllocMemory and SaveFreeMemory are bound in the same way.
    void *PvAllocEntPrivateData(long cb) override { return {}; }
    void FreeEntPrivateData(void *pEntity) override {}
    void *SaveAllocMemory(size_t num, size_t size) override { return {}; }
    void SaveFreeMemory(void *pSaveMem) override {}
    void EmitAmbientSound(int entindex, const Vector &pos, const char *samp, float vol, soundlevel_t soundlevel,
                          int fFlags, int pitch, float delay = 0.0f) override
    {
    }
    void FadeClientVolume(const edict_t *pEdict, float fadePercent, float fadeOutSeconds, float holdTime,
                          float fadeInSeconds) override
    {
    }
    int SentenceGroupPick(int groupIndex, char *name, int nameBufLen) override { return {}; }
    int SentenceGroupPickSequential(int groupIndex, char *name, int nameBufLen, int sentenceIndex, int reset) override
    {
        return {};
    }
    int SentenceIndexFromName(const char *pSentenceName) override { return {}; }
    const char *SentenceNameFromIndex(int sentenceIndex) override { return {}; }
    int SentenceGroupIndexFromName(const char *pGroupName) override { return {}; }
    const char *SentenceGroupNameFromIndex(int groupIndex) override { return {}; }
    float SentenceLength(int sentenceIndex) override { return {}; }
    void ServerCommand(const char *str) override {}
    void ServerExecute() override {}
    // This overload takes a printf-style format, so an override must expand the variable arguments
    // with va_list before it stores or compares the command. A literal percent sign in the text
    // has to be doubled by the caller.
    void ClientCommand(edict_t *pEdict, const char *szFmt, ...) override {}
    void LightStyle(int style, const char *val) override {}
    void StaticDecal(const Vector &originInEntitySpace, int decalIndex, int entityIndex, int modelIndex,
                     bool lowpriority) override
    {
    }
    // The recipients are an output passed by reference. They stay exactly as the caller set them,
    // so a cleared set remains empty and a filled one keeps its old bits.
    void Message_DetermineMulticastRecipients(bool usepas, const Vector &origin,
                                              CBitVec<ABSOLUTE_PLAYER_LIMIT> &playerbits) override
    {
    }
    bf_write *EntityMessageBegin(int ent_index, ServerClass *ent_class, bool reliable) override { return {}; }
    // Message writers put their data into the returned bf_write, so a derived class that lets
    // messages be sent has to return a real buffer here, keep it alive until MessageEnd, and treat
    // MessageEnd as the point where the message is complete. EntityMessageBegin shares the same
    // closing call.
    bf_write *UserMessageBegin(IRecipientFilter *filter, int msg_type) override { return {}; }
    void MessageEnd() override {}
    void ClientPrintf(edict_t *pEdict, const char *szMsg) override {}
    void Con_NPrintf(int pos, const char *fmt, ...) override {}
    void Con_NXPrintf(const struct con_nprint_s *info, const char *fmt, ...) override {}
    void SetView(const edict_t *pClient, const edict_t *pViewent) override {}
    // The clock stands at 0, so the difference between two readings is 0 and a delay measured with
    // it does not elapse. GetServerTime is a separate slot, and overriding one leaves the other at
    // 0.
    float Time() override { return {}; }
    void CrosshairAngle(const edict_t *pClient, float pitch, float yaw) override {}
    // Nothing is written to szGetGameDir, not even a terminator. The buffer is readable afterwards
    // only if the caller initialised it; an override must terminate the string within maxlength.
    void GetGameDir(char *szGetGameDir, int maxlength) override {}
    // The return value is the success flag and the ordering goes to *iCompare. Zero here means the
    // comparison failed, not that the two times are equal, and *iCompare is left unwritten.
    int CompareFileTime(const char *filename1, const char *filename2, int *iCompare) override { return {}; }
    // Game code uses the result as the previous state, to put back after a temporary unlock. False
    // whatever was asked means such a caller ends by setting the tables unlocked.
    bool LockNetworkStringTables(bool lock) override { return {}; }
    // Null means no client was created. CreateFakeClientEx is a separate slot and does not forward
    // here, so a derived class that supports bots has to serve both entries if both are called.
    edict_t *CreateFakeClient(const char *netname) override { return {}; }
    // The default is a null pointer, not an empty string. A caller that hands the value directly
    // to a string or number routine needs a derived class that returns real text.
    const char *GetClientConVarValue(int clientIndex, const char *name) override { return {}; }
    const char *ParseFile(const char *data, char *token, int maxlen) override { return {}; }
    bool CopyFile(const char *source, const char *destination) override { return {}; }
    void ResetPVS(unsigned char *pvs, int pvssize) override {}
    void AddOriginToPVS(const Vector &origin) override {}
    void SetAreaPortalState(int portalNumber, int isOpen) override {}
    void PlaybackTempEntity(IRecipientFilter &filter, float delay, const void *pSender, const SendTable *pST,
                            int classID) override
    {
    }
    int CheckHeadnodeVisible(int nodenum, const unsigned char *pvs, int vissize) override { return {}; }
    int CheckAreasConnected(int area1, int area2) override { return {}; }
    int GetArea(const Vector &origin) override { return {}; }
    void GetAreaBits(int area, unsigned char *bits, int buflen) override {}
    bool GetAreaPortalPlane(const Vector &vViewOrigin, int portalKey, VPlane *pPlane) override { return {}; }
    bool LoadGameState(const char *pMapName, bool createPlayers) override { return {}; }
    void LoadAdjacentEnts(const char *pOldLevel, const char *pLandmarkName) override {}
    void ClearSaveDir() override {}
    const char *GetMapEntitiesString() override { return {}; }
    client_textmessage_t *TextMessageGet(const char *pName) override { return {}; }
    void LogPrint(const char *msg) override {}
    void BuildEntityClusterList(edict_t *pEdict, PVSInfo_t *pPVSInfo) override {}
    void SolidMoved(edict_t *pSolidEnt, ICollideable *pSolidCollide, const Vector *pPrevAbsOrigin,
                    bool testSurroundingBoundsOnly) override
    {
    }
    void TriggerMoved(edict_t *pTriggerEnt, bool testSurroundingBoundsOnly) override {}
    ISpatialPartition *CreateSpatialPartition(const Vector &worldmin, const Vector &worldmax) override { return {}; }
    void DestroySpatialPartition(ISpatialPartition *pPartition) override {}
    void DrawMapToScratchPad(IScratchPad3D *pPad, unsigned long iFlags) override {}
    const CBitVec<MAX_EDICTS> *GetEntityTransmitBitsForClient(int iClientIndex) override { return {}; }
    bool IsPaused() override { return {}; }
    void ForceExactFile(const char *s) override {}
    void ForceModelBounds(const char *s, const Vector &mins, const Vector &maxs) override {}
    void ClearSaveDirAfterClientLoad() override {}
    void SetFakeClientConVarValue(edict_t *pEntity, const char *cvar, const char *value) override {}
    void ForceSimpleMaterial(const char *s) override {}
    int IsInCommentaryMode() override { return {}; }
    void SetAreaPortalStates(const int *portalNumbers, const int *isOpen, int nPortals) override {}
    void NotifyEdictFlagsChange(int iEdict) override {}
    // The three transmit queries, this one, GetSharedEdictChangeInfo and GetChangeAccessor, give
    // null, so code that follows their pointers needs a derived class with storage behind them
    // that outlives the call.
    const class CCheckTransmitInfo *GetPrevCheckTransmitInfo(edict_t *pPlayerEdict) override { return {}; }
    CSharedEdictChangeInfo *GetSharedEdictChangeInfo() override { return {}; }
    void AllowImmediateEdictReuse() override {}
    bool IsInternalBuild() override { return {}; }
    IChangeInfoAccessor *GetChangeAccessor(const edict_t *pEdict) override { return {}; }
    const char *GetMostRecentlyLoadedFileName() override { return {}; }
    const char *GetSaveFileName() override { return {}; }
    void MultiplayerEndGame() override {}
    void ChangeTeam(const char *pTeamName) override {}
    void CleanUpEntityClusterList(PVSInfo_t *pPVSInfo) override {}
    // The pointer is not kept, so GetAchievementMgr still returns null after a set.
    // SetGamestatsData and GetGamestatsData behave alike; a derived class needs a field and both
    // overrides for a value to come back.
    void SetAchievementMgr(IAchievementMgr *pAchievementMgr) override {}
    IAchievementMgr *GetAchievementMgr() override { return {}; }
    int GetAppID() override { return {}; }
    bool IsLowViolence() override { return {}; }
    // The cookie is 0, but the engine's invalid cookie is -1. A caller therefore sees a query that
    // seems to have started, while nothing here ever delivers an answer for it.
    QueryCvarCookie_t StartQueryCvarValue(edict_t *pPlayerEntity, const char *pName) override { return {}; }
    void InsertServerCommand(const char *str) override {}
    // False tells the caller that pinfo was not filled, and the structure keeps its former
    // contents. The result has to be tested before a field is read.
    bool GetPlayerInfo(int ent_num, player_info_t *pinfo) override { return {}; }
    bool IsClientFullyAuthenticated(edict_t *pEdict) override { return {}; }
    void SetDedicatedServerBenchmarkMode(bool bBenchmarkMode) override {}
    void SetGamestatsData(CGamestatsData *pGamestatsData) override {}
    CGamestatsData *GetGamestatsData() override { return {}; }
    // Null is also what the engine gives for a player whose identity is not yet confirmed, which
    // agrees with the false from IsClientFullyAuthenticated. A derived class that overrides one
    // should keep the other in step, and GetClientSteamIDByPlayerIndex as well.
    const CSteamID *GetClientSteamID(edict_t *pPlayerEdict) override { return {}; }
    const CSteamID *GetGameServerSteamID() override { return {}; }
    // The KeyValues tree is neither kept nor freed here, so this method does not end the life of
    // pCommand.
    void ClientCommandKeyValues(edict_t *pEdict, KeyValues *pCommand) override {}
    const CSteamID *GetClientSteamIDByPlayerIndex(int entnum) override { return {}; }
    int GetClusterCount() override { return {}; }
    int GetAllClusterBounds(bspcluster_t *pBBoxList, int maxBBox) override { return {}; }
    edict_t *CreateFakeClientEx(const char *netname, bool bReportFakeClient = true) override { return {}; }
    int GetServerVersion() const override { return {}; }
    float GetServerTime() const override { return {}; }
    IServer *GetIServer() override { return {}; }
    // Both name queries answer false, which together read as "not locked, yet may not change". An
    // override of only one of them can leave a combination the caller does not expect.
    bool IsPlayerNameLocked(const edict_t *pEdict) override { return {}; }
    bool CanPlayerChangeName(const edict_t *pEdict) override { return {}; }
    // Zero is eFindMap_Found, so this default reports a direct match for whatever name it is given
    // and leaves pMapName alone. IsMapValid answers 0, meaning not valid, for the same name. A
    // derived class that knows its maps must override both to make them agree.
    eFindMapResult FindMap(char *pMapName, int nMapNameMax) override { return {}; }
    void SetPausedForced(bool bPaused, float flDuration = -1.0f) override {}
};

// These are the helpers a server plugin calls back into. They hold no link to CNullEngineServer,
// so a derived engine that records client commands or cvar queries does not see the ones sent
// through this interface unless the helpers are overridden as well.
class CNullPluginHelpers : public IServerPluginHelpers
{
public:
    // The dialog data is not read, copied or released, so it still belongs to the caller when the
    // call returns.
    void CreateMessage(edict_t *pEntity, DIALOG_TYPE type, KeyValues *data, void *plugin) override {}
    // Unlike the engine's ClientCommand, this one takes finished text: there are no variable
    // arguments, and a percent sign is an ordinary character. An override must not pass cmd on as
    // a format string.
    void ClientCommand(edict_t *pEntity, const char *cmd) override {}
    QueryCvarCookie_t StartQueryCvarValue(edict_t *pEntity, const char *pName) override { return {}; }
};

class CNullGameDLL : public IServerGameDLL
{
public:
    // False reports that the game failed to initialise, and pGlobals and the factories are
    // dropped. A derived game that needs them later has to save them here and return true.
    bool DLLInit(CreateInterfaceFn engineFactory, CreateInterfaceFn physicsFactory, CreateInterfaceFn fileSystemFactory,
                 CGlobalVars *pGlobals) override
    {
        return {};
    }
    bool ReplayInit(CreateInterfaceFn fnReplayFactory) override { return {}; }
    bool GameInit() override { return {}; }
    // False likewise means that the level did not load, so a derived class must return true for a
    // start-up sequence that checks the result to go on to ServerActivate.
    bool LevelInit(const char *pMapName, const char *pMapEntities, const char *pOldLevel, const char *pLandmarkName,
                   bool loadGame, bool background) override
    {
        return {};
    }
    void ServerActivate(edict_t *pEdictList, int edictCount, int clientMax) override {}
    void GameFrame(bool simulating) override {}
    void PreClientUpdate(bool simulating) override {}
    void LevelShutdown() override {}
    void GameShutdown() override {}
    void DLLShutdown() override {}
    // The tick interval is 0 seconds, which is not a usable divisor. A derived class must give a
    // positive value before a tick rate is worked out from it: for example, 0.015 gives 1 / 0.015,
    // about 66.7 ticks a second.
    float GetTickInterval() const override { return {}; }
    // The server classes form a linked list, so null is simply the empty list and a walk from this
    // head ends before its first step.
    ServerClass *GetAllServerClasses() override { return {}; }
    const char *GetGameDescription() override { return {}; }
    void CreateNetworkStringTables() override {}
    CSaveRestoreData *SaveInit(int size) override { return {}; }
    void SaveWriteFields(CSaveRestoreData *pSave, const char *pName, void *pBaseData, datamap_t *pMap,
                         typedescription_t *pFields, int fieldCount) override
    {
    }
    void SaveReadFields(CSaveRestoreData *pSave, const char *pName, void *pBaseData, datamap_t *pMap,
                        typedescription_t *pFields, int fieldCount) override
    {
    }
    void SaveGlobalState(CSaveRestoreData *pSave) override {}
    void RestoreGlobalState(CSaveRestoreData *pSave) override {}
    void PreSave(CSaveRestoreData *pSave) override {}
    void Save(CSaveRestoreData *pSave) override {}
    void GetSaveComment(char *comment, int maxlength, float flMinutes, float flSeconds, bool bNoTime = false) override
    {
    }
    void WriteSaveHeaders(CSaveRestoreData *pSave) override {}
    void ReadRestoreHeaders(CSaveRestoreData *pSave) override {}
    void Restore(CSaveRestoreData *pSave, bool bCreatePlayers) override {}
    bool IsRestoring() override { return {}; }
    int CreateEntityTransitionList(CSaveRestoreData *pSave, int levelMask) override { return {}; }
    void BuildAdjacentMapList() override {}
    // False means that msg_type names no message, and name and size are left untouched. Code that
    // counts messages from 0 upward until the first false finds none. A derived class must return
    // false past its last message so that such a loop ends.
    bool GetUserMessageInfo(int msg_type, char *name, int maxnamelength, int &size) override { return {}; }
    CStandardSendProxies *GetStandardSendProxies() override { return {}; }
    void PostInit() override {}
    void Think(bool finalTick) override {}
    void PreSaveGameLoaded(const char *pSaveName, bool bCurrentlyInGame) override {}
    bool ShouldHideServer() override { return {}; }
    void InvalidateMdlCache() override {}
    // The answer to a cvar query arrives here, matched by the cookie that the starting call
    // returned. Since the default cookie is 0 for each query, a derived class that tracks several
    // at once has to hand out distinct ones.
    void OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity, EQueryCvarValueStatus eStatus,
                                  const char *pCvarName, const char *pCvarValue) override
    {
    }
    void GameServerSteamAPIActivated() override {}
    void GameServerSteamAPIShutdown() override {}
    void SetServerHibernation(bool bHibernating) override {}
    IServerGCLobby *GetServerGCLobby() override { return {}; }
    const char *GetServerBrowserMapOverride() override { return {}; }
    const char *GetServerBrowserGameData() override { return {}; }
    // The print callback is not called, so the status text is empty. An override must pass its
    // text as a format with matching arguments.
    void Status(void (*print)(const char *fmt, ...)) override {}
    void PrepareLevelResources(char *pszMapName, size_t nMapNameSize, char *pszMapFile, size_t nMapFileSize) override {}
    // Zero is ePrepareLevelResources_Prepared, so a caller that polls until the level is ready
    // stops at the first call. *flProgress is not written, and since the pointer defaults to NULL
    // an override has to check it before storing progress.
    ePrepareLevelResourcesResult AsyncPrepareLevelResources(char *pszMapName, size_t nMapNameSize, char *pszMapFile,
                                                            size_t nMapFileSize, float *flProgress = NULL) override
    {
        return {};
    }
    // Zero is eCanProvideLevel_CannotProvide: the game claims no knowledge of the map and leaves
    // pMapName as it was, so finding the level is up to the engine.
    eCanProvideLevelResult CanProvideLevel(char *pMapName, int nMapNameMax) override { return {}; }
    // False refuses the map change, and *pszReason is not set. A caller that prints the reason
    // must have initialised its pointer, and an override that returns false should supply the
    // text.
    bool IsManualMapChangeOkay(const char **pszReason) override { return {}; }
    // False marks the index as out of range, so a listing that starts at 0 and stops at the first
    // false is empty and pDesc is not filled.
    bool GetWorkshopMap(uint32_t uIndex, WorkshopMapDesc_t *pDesc) override { return {}; }
};

// This is the bridge between the engine's edicts and the game's entities.
class CNullGameEnts : public IServerGameEnts
{
public:
    void SetDebugEdictBase(edict_t *base) override {}
    void MarkEntitiesAsTouching(edict_t *e1, edict_t *e2) override {}
    void FreeContainingEntity(edict_t *e) override {}
    // This and EdictToBaseEntity are inverses of each other. A derived class should override both,
    // so that converting an entity to its edict and back gives the same entity.
    edict_t *BaseEntityToEdict(CBaseEntity *pEnt) override { return {}; }
    CBaseEntity *EdictToBaseEntity(edict_t *pEdict) override { return {}; }
    // The transmit set inside pInfo is not changed: edicts already marked stay marked and no
    // others are added.
    void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) override {}
};

// Null from GetPlayerInfo reads as "no player in this slot". Plugins commonly fetch the globals
// once at load and keep the pointer, so the object a derived class returns from GetGlobalVars has
// to live as long as they do.
class CNullPlayerInfoManager : public IPlayerInfoManager
{
public:
    IPlayerInfo *GetPlayerInfo(edict_t *pEdict) override { return {}; }
    CGlobalVars *GetGlobalVars() override { return {}; }
};

// One object describes one player. The defaults do not add up to a believable player: health is 0
// while IsDead is false, and IsConnected and IsPlayer are false too. A derived class should
// therefore override related queries as a group instead of singly.
class CNullPlayerInfo : public IPlayerInfo
{
public:
    const char *GetName() override { return {}; }
    int GetUserID() override { return {}; }
    // GetName, GetNetworkIDString, GetWeaponName and GetModelName give null, not empty text. An
    // override returns a bare pointer, so the characters must be owned by something that outlasts
    // the call, such as a field of the derived object.
    const char *GetNetworkIDString() override { return {}; }
    int GetTeamIndex() override { return {}; }
    void ChangeTeam(int iTeamNum) override {}
    int GetFragCount() override { return {}; }
    int GetDeathCount() override { return {}; }
    bool IsConnected() override { return {}; }
    int GetArmorValue() override { return {}; }
    bool IsHLTV() override { return {}; }
    bool IsPlayer() override { return {}; }
    bool IsFakeClient() override { return {}; }
    bool IsDead() override { return {}; }
    bool IsInAVehicle() override { return {}; }
    bool IsObserver() override { return {}; }
    // The position and the bounds are returned by value, so the caller holds a snapshot that does
    // not follow later movement.
    const Vector GetAbsOrigin() override { return {}; }
    const QAngle GetAbsAngles() override { return {}; }
    const Vector GetPlayerMins() override { return {}; }
    const Vector GetPlayerMaxs() override { return {}; }
    const char *GetWeaponName() override { return {}; }
    const char *GetModelName() override { return {}; }
    int GetHealth() override { return {}; }
    int GetMaxHealth() override { return {}; }
    CBotCmd GetLastUserCommand() override { return {}; }
    bool IsReplay() override { return {}; }
};

class CNullGameEventManager : public IGameEventManager2
{
public:
    int LoadEventsFromFile(const char *filename) override { return {}; }
    void Reset() override {}
    // False reports that the listener was not added, and it is not remembered: FindListener
    // answers false afterwards and FireEvent has nobody to notify. A plugin that treats this
    // result as fatal needs a derived manager that keeps a list.
    bool AddListener(IGameEventListener2 *listener, const char *name, bool bServerSide) override { return {}; }
    bool FindListener(IGameEventListener2 *listener, const char *name) override { return {}; }
    void RemoveListener(IGameEventListener2 *listener) override {}
    // Null is the engine's usual answer for an event nobody needs, so callers are expected to test
    // it before setting values. A derived class that creates real events must also override
    // FireEvent and FreeEvent, because those two are where an event's life ends and neither
    // releases anything here.
    IGameEvent *CreateEvent(const char *name, bool bForce = false) override { return {}; }
    bool FireEvent(IGameEvent *event, bool bDontBroadcast = false) override { return {}; }
    bool FireEventClientSide(IGameEvent *event) override { return {}; }
    IGameEvent *DuplicateEvent(IGameEvent *event) override { return {}; }
    void FreeEvent(IGameEvent *event) override {}
    bool SerializeEvent(IGameEvent *event, bf_write *buf) override { return {}; }
    IGameEvent *UnserializeEvent(bf_read *buf) override { return {}; }
};

class CNullEngineTrace : public IEngineTrace
{
public:
    // Zero is CONTENTS_EMPTY, so a point counts as open space. *ppEntity is not written, and since
    // the pointer defaults to 0 an override has to test it before storing an entity.
    int GetPointContents(const Vector &vecAbsPosition, IHandleEntity **ppEntity = 0) override { return {}; }
    int GetPointContents_Collideable(ICollideable *pCollide, const Vector &vecAbsPosition) override { return {}; }
    void ClipRayToEntity(const Ray_t &ray, unsigned int fMask, IHandleEntity *pEnt, trace_t *pTrace) override {}
    void ClipRayToCollideable(const Ray_t &ray, unsigned int fMask, ICollideable *pCollide, trace_t *pTrace) override {}
    // The result goes into *pTrace, which is left exactly as it came in, so a caller cannot read
    // it as a miss. An override must fill it even when nothing is hit: a clear path has fraction
    // 1.0 and its end at the end of the ray, whereas fraction 0 means blocked at the start. The
    // other trace and clip methods leave pTrace alone too.
    void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace) override {}
    void SetupLeafAndEntityListRay(const Ray_t &ray, CTraceListData &traceData) override {}
    void SetupLeafAndEntityListBox(const Vector &vecBoxMin, const Vector &vecBoxMax, CTraceListData &traceData) override
    {
    }
    void TraceRayAgainstLeafAndEntityList(const Ray_t &ray, CTraceListData &traceData, unsigned int fMask,
                                          ITraceFilter *pTraceFilter, trace_t *pTrace) override
    {
    }
    void SweepCollideable(ICollideable *pCollide, const Vector &vecAbsStart, const Vector &vecAbsEnd,
                          const QAngle &vecAngles, unsigned int fMask, ITraceFilter *pTraceFilter,
                          trace_t *pTrace) override
    {
    }
    // The two EnumerateEntities forms are overloads. A derived class that overrides only one hides
    // the other for calls made on the derived type; calls through IEngineTrace still reach both. A
    // using declaration brings the hidden one back.
    void EnumerateEntities(const Ray_t &ray, bool triggers, IEntityEnumerator *pEnumerator) override {}
    void EnumerateEntities(const Vector &vecAbsMins, const Vector &vecAbsMaxs, IEntityEnumerator *pEnumerator) override
    {
    }
    ICollideable *GetCollideable(IHandleEntity *pEntity) override { return {}; }
    int GetStatByIndex(int index, bool bClear) override { return {}; }
    // pOutput is not emptied, so values already in the vector remain. The mask default of
    // 0xFFFFFFFF has every bit set and comes out as -1 in an int, which selects all contents.
    void GetBrushesInAABB(const Vector &vMins, const Vector &vMaxs, CUtlVector<int> *pOutput,
                          int iContentsMask = 0xFFFFFFFF) override
    {
    }
    CPhysCollide *GetCollidableFromDisplacementsInAABB(const Vector &vMins, const Vector &vMaxs) override { return {}; }
    bool GetBrushInfo(int iBrush, CUtlVector<Vector4D> *pPlanesOut, int *pContentsOut) override { return {}; }
    bool PointOutsideWorld(const Vector &ptTest) override { return {}; }
    int GetLeafContainingPoint(const Vector &ptTest) override { return {}; }
};

// No listening matrix is kept. After SetClientListening(1, 2, true) the call has returned false
// and GetClientListening(1, 2) is still false. A derived class needs storage indexed by receiver
// and then sender, because the two directions are separate settings.
class CNullVoiceServer : public IVoiceServer
{
public:
    bool GetClientListening(int iReceiver, int iSender) override { return {}; }
    bool SetClientListening(int iReceiver, int iSender, bool bListen) override { return {}; }
    bool SetClientProximity(int iReceiver, int iSender, bool bUseProximity) override { return {}; }
};

class CNullGameMovement : public IGameMovement
{
public:
    // pMove carries the movement both in and out. Leaving it untouched means the player ends the
    // step with the position and velocity it was given, and gravity, friction and collisions have
    // no effect.
    void ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove) override {}
    void StartTrackPredictionErrors(CBasePlayer *pPlayer) override {}
    void FinishTrackPredictionErrors(CBasePlayer *pPlayer) override {}
    void DiffPrint(const char *fmt, ...) override {}
    Vector GetPlayerMins(bool ducked) const override { return {}; }
    Vector GetPlayerMaxs(bool ducked) const override { return {}; }
    Vector GetPlayerViewOffset(bool ducked) const override { return {}; }
};

// The start-up slots come from CNullAppSystem and the console slots from here. Nothing is
// registered, so a lookup fails even for a command that was just passed to RegisterConCommand. A
// derived class that keeps a registry should override registration, lookup and removal together.
class CNullCvar : public CNullAppSystem<ICvar>
{
public:
    // Each caller receives identifier 0, so two modules cannot be told apart. A derived class must
    // issue distinct values before UnregisterConCommands(id) can remove one module's commands
    // without touching another's.
    CVarDLLIdentifier_t AllocateDLLIdentifier() override { return {}; }
    void RegisterConCommand(ConCommandBase *pCommandBase) override {}
    void UnregisterConCommand(ConCommandBase *pCommandBase) override {}
    void UnregisterConCommands(CVarDLLIdentifier_t id) override {}
    const char *GetCommandLineValue(const char *pVariableName) override { return {}; }
    ConCommandBase *FindCommandBase(const char *name) override { return {}; }
    const ConCommandBase *FindCommandBase(const char *name) const override { return {}; }
    // Lookups come in const and non-const pairs, and the const of the object picks between them.
    // Overriding one form hides its partner on the derived type and leaves the partner returning
    // null through the interface, so both should be served from the same data.
    ConVar *FindVar(const char *var_name) override { return {}; }
    const ConVar *FindVar(const char *var_name) const override { return {}; }
    ConCommand *FindCommand(const char *name) override { return {}; }
    const ConCommand *FindCommand(const char *name) const override { return {}; }
    ConCommandBase *GetCommands() override { return {}; }
    const ConCommandBase *GetCommands() const override { return {}; }
    // The callback is not stored, so CallGlobalChangeCallbacks has nothing to run. Install, remove
    // and call depend on one shared list and have to be overridden as a set.
    void InstallGlobalChangeCallback(FnChangeCallback_t callback) override {}
    void RemoveGlobalChangeCallback(FnChangeCallback_t callback) override {}
    void CallGlobalChangeCallbacks(ConVar *var, const char *pOldString, float flOldValue) override {}
    void InstallConsoleDisplayFunc(IConsoleDisplayFunc *pDisplayFunc) override {}
    void RemoveConsoleDisplayFunc(IConsoleDisplayFunc *pDisplayFunc) override {}
    // The print methods are const. A derived class that captures console output has to keep it in
    // a mutable field or outside the object, and must expand the variable arguments itself.
    void ConsoleColorPrintf(const Color &clr, const char *pFormat, ...) const override {}
    void ConsolePrintf(const char *pFormat, ...) const override {}
    void ConsoleDPrintf(const char *pFormat, ...) const override {}
    void RevertFlaggedConVars(int nFlag) override {}
    void InstallCVarQuery(ICvarQuery *pQuery) override {}
    bool IsMaterialThreadSetAllowed() const override { return {}; }
    // These three overloads differ in the value type only. None of them queues or applies the
    // value, which agrees with HasQueuedMaterialThreadConVarSets being false and with 0 sets
    // processed.
    void QueueMaterialThreadSetValue(ConVar *pConVar, const char *pValue) override {}
    void QueueMaterialThreadSetValue(ConVar *pConVar, int nValue) override {}
    void QueueMaterialThreadSetValue(ConVar *pConVar, float flValue) override {}
    bool HasQueuedMaterialThreadConVarSets() const override { return {}; }
    int ProcessQueuedMaterialThreadConVarSets() override { return {}; }
    // ICvar::Iterator calls through the pointer it gets from here, so null is not an empty
    // sequence. A derived class must return a real iterator before the registered commands are
    // walked that way.
    ICVarIteratorInternal *FactoryInternalIterator() override { return {}; }
};

// IFileSystem has two bases, IAppSystem and IBaseFileSystem, so a pointer to the second has a
// different address from a pointer to the whole object. A factory that hands this out as void *
// must first convert it to the interface that was asked for, or calls go through the wrong table.
class CNullFileSystem : public CNullAppSystem<IFileSystem>
{
public:
    // Zero is the number of bytes read, and pOutput is unchanged. Write likewise reports 0 bytes
    // stored, so a caller that compares the count with its request sees a failure.
    int Read(void *pOutput, int size, FileHandle_t file) override { return {}; }
    int Write(void const *pInput, int size, FileHandle_t file) override { return {}; }
    // Null is the invalid file handle, so the open counts as failed and a caller that checks it
    // goes no further. A derived class that returns a real handle must also override the methods
    // that take one, because the defaults ignore it.
    FileHandle_t Open(const char *pFileName, const char *pOptions, const char *pathID = 0) override { return {}; }
    void Close(FileHandle_t file) override {}
    void Seek(FileHandle_t file, int pos, FileSystemSeek_t seekType) override {}
    // Unsigned zero cannot be told apart from the size of an empty file. Existence has to be asked
    // through FileExists or Open.
    unsigned int Tell(FileHandle_t file) override { return {}; }
    unsigned int Size(FileHandle_t file) override { return {}; }
    unsigned int Size(const char *pFileName, const char *pPathID = 0) override { return {}; }
    void Flush(FileHandle_t file) override {}
    bool Precache(const char *pFileName, const char *pPathID = 0) override { return {}; }
    bool FileExists(const char *pFileName, const char *pPathID = 0) override { return {}; }
    bool IsFileWritable(char const *pFileName, const char *pPathID = 0) override { return {}; }
    bool SetFileWritable(char const *pFileName, bool writable, const char *pPathID = 0) override { return {}; }
    long GetFileTime(const char *pFileName, const char *pPathID = 0) override { return {}; }
    // False means that nothing was added to buf; it is not cleared either. The last argument lets
    // the caller supply the allocator and is null by default.
    bool ReadFile(const char *pFileName, const char *pPath, CUtlBuffer &buf, int nMaxBytes = 0, int nStartingByte = 0,
                  FSAllocFunc_t pfnAlloc = 0) override
    {
        return {};
    }
    bool WriteFile(const char *pFileName, const char *pPath, CUtlBuffer &buf) override { return {}; }
    bool UnzipFile(const char *pFileName, const char *pPath, const char *pDestination) override { return {}; }
    bool IsSteam() const override { return {}; }
    // Zero is FILESYSTEM_MOUNT_OK, so here, unlike in most of this class, the default reports
    // success.
    FilesystemMountRetval_t MountSteamContent(int nExtraAppId = -1) override { return {}; }
    void AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) override {}
    bool RemoveSearchPath(const char *pPath, const char *pathID = 0) override { return {}; }
    void RemoveAllSearchPaths() override {}
    void RemoveSearchPaths(const char *szPathID) override {}
    void MarkPathIDByRequestOnly(const char *pPathID, bool bRequestOnly) override {}
    // Null is the "not found" answer; neither pLocalPath nor *pPathType is written. On success the
    // interface returns the buffer it filled, so an override should return pLocalPath and check
    // the optional pPathType for null.
    const char *RelativePathToFullPath(const char *pFileName, const char *pPathID, char *pLocalPath,
                                       int localPathBufferSize, PathTypeFilter_t pathFilter = 0,
                                       PathTypeQuery_t *pPathType = 0) override
    {
        return {};
    }
    int GetSearchPath(const char *pathID, bool bGetPackFiles, char *pPath, int nMaxLen) override { return {}; }
    bool AddPackFile(const char *fullpath, const char *pathID) override { return {}; }
    void RemoveFile(char const *pRelativePath, const char *pathID = 0) override {}
    bool RenameFile(char const *pOldPath, char const *pNewPath, const char *pathID = 0) override { return {}; }
    void CreateDirHierarchy(const char *path, const char *pathID = 0) override {}
    bool IsDirectory(const char *pFileName, const char *pathID = 0) override { return {}; }
    void FileTimeToString(char *pStrip, int maxCharsIncludingTerminator, long fileTime) override {}
    void SetBufferSize(FileHandle_t file, unsigned nBytes) override {}
    bool IsOk(FileHandle_t file) override { return {}; }
    // False says that more data follows, so a loop that stops only at end of file would not finish
    // on this default. Override it along with Open, Read and ReadLine, whose null result is the
    // other stop signal.
    bool EndOfFile(FileHandle_t file) override { return {}; }
    char *ReadLine(char *pOutput, int maxChars, FileHandle_t file) override { return {}; }
    int FPrintf(FileHandle_t file, const char *pFormat, ...) override { return {}; }
    CSysModule *LoadModule(const char *pFileName, const char *pPathID = 0, bool bValidatedDllOnly = true) override
    {
        return {};
    }
    void UnloadModule(CSysModule *pModule) override {}
    // Null means no match, and *pHandle is not set, so the handle must not go to FindNext or
    // FindClose in that case. A derived search has to override the whole group, since the position
    // of the search lives behind the handle.
    const char *FindFirst(const char *pWildCard, FileFindHandle_t *pHandle) override { return {}; }
    const char *FindNext(FileFindHandle_t handle) override { return {}; }
    bool FindIsDirectory(FileFindHandle_t handle) override { return {}; }
    void FindClose(FileFindHandle_t handle) override {}
    const char *FindFirstEx(const char *pWildCard, const char *pPathID, FileFindHandle_t *pHandle) override
    {
        return {};
    }
    const char *GetLocalPath(const char *pFileName, char *pLocalPath, int localPathBufferSize) override { return {}; }
    bool FullPathToRelativePath(const char *pFullpath, char *pRelative, int maxlen) override { return {}; }
    bool GetCurrentDirectory(char *pDirectory, int maxlen) override { return {}; }
    // Null is the invalid name handle. String, the way back from handle to text, answers false and
    // does not touch its buffer, so the two have to be overridden together.
    FileNameHandle_t FindOrAddFileName(char const *pFileName) override { return {}; }
    bool String(const FileNameHandle_t &handle, char *buf, int buflen) override { return {}; }
    // Zero is FSASYNC_OK, so the asynchronous methods that return a status report success although
    // no data moves. Completion callbacks in the requests do not run and phControls is not
    // written. Code that waits for its callback needs a derived class that calls it.
    FSAsyncStatus_t AsyncReadMultiple(const FileAsyncRequest_t *pRequests, int nRequests,
                                      FSAsyncControl_t *phControls = 0) override
    {
        return {};
    }
    // With bFreeMemory true the caller hands pSrc over to the file system, yet this default does
    // not free it. An override has to release the block on every path, failures included.
    // AsyncWrite carries the same flag.
    FSAsyncStatus_t AsyncAppend(const char *pFileName, const void *pSrc, int nSrcBytes, bool bFreeMemory,
                                FSAsyncControl_t *pControl = 0) override
    {
        return {};
    }
    FSAsyncStatus_t AsyncAppendFile(const char *pAppendToFileName, const char *pAppendFromFileName,
                                    FSAsyncControl_t *pControl = 0) override
    {
        return {};
    }
    void AsyncFinishAll(int iToPriority = 0) override {}
    void AsyncFinishAllWrites() override {}
    FSAsyncStatus_t AsyncFlush() override { return {}; }
    bool AsyncSuspend() override { return {}; }
    bool AsyncResume() override { return {}; }
    void AsyncAddFetcher(IAsyncFileFetch *pFetcher) override {}
    void AsyncRemoveFetcher(IAsyncFileFetch *pFetcher) override {}
    FSAsyncStatus_t AsyncBeginRead(const char *pszFile, FSAsyncFile_t *phFile) override { return {}; }
    FSAsyncStatus_t AsyncEndRead(FSAsyncFile_t hFile) override { return {}; }
    FSAsyncStatus_t AsyncFinish(FSAsyncControl_t hControl, bool wait = true) override { return {}; }
    // The status is FSASYNC_OK, but *ppData and *pSize are not assigned. A caller cannot take the
    // status alone as proof of a buffer and should start both at zero.
    FSAsyncStatus_t AsyncGetResult(FSAsyncControl_t hControl, void **ppData, int *pSize) override { return {}; }
    FSAsyncStatus_t AsyncAbort(FSAsyncControl_t hControl) override { return {}; }
    FSAsyncStatus_t AsyncStatus(FSAsyncControl_t hControl) override { return {}; }
    FSAsyncStatus_t AsyncSetPriority(FSAsyncControl_t hControl, int newPriority) override { return {}; }
    void AsyncAddRef(FSAsyncControl_t hControl) override {}
    void AsyncRelease(FSAsyncControl_t hControl) override {}
    WaitForResourcesHandle_t WaitForResources(const char *resourcelist) override { return {}; }
    // Neither output is written, so a caller that polls *complete does not see it turn true here.
    // The false result is the sign to stop.
    bool GetWaitForResourcesProgress(WaitForResourcesHandle_t handle, float *progress, bool *complete) override
    {
        return {};
    }
    void CancelWaitForResources(WaitForResourcesHandle_t handle) override {}
    int HintResourceNeed(const char *hintlist, int forgetEverything) override { return {}; }
    bool IsFileImmediatelyAvailable(const char *pFileName) override { return {}; }
    void GetLocalCopy(const char *pFileName) override {}
    void PrintOpenedFiles() override {}
    void PrintSearchPaths() override {}
    void SetWarningFunc(void (*pfnWarning)(const char *fmt, ...)) override {}
    void SetWarningLevel(FileWarningLevel_t level) override {}
    void AddLoggingFunc(FileSystemLoggingFunc_t logFunc) override {}
    void RemoveLoggingFunc(FileSystemLoggingFunc_t logFunc) override {}
    const FileSystemStatistics *GetFilesystemStatistics() override { return {}; }
    // The resolved name would be a second result through ppszResolvedFilename. It stays unwritten,
    // and the pointer is null by default, so an override must check it.
    FileHandle_t OpenEx(const char *pFileName, const char *pOptions, unsigned flags = 0, const char *pathID = 0,
                        char **ppszResolvedFilename = 0) override
    {
        return {};
    }
    // sizeDest is the room in pOutput and size is the amount wanted. They can differ, so an
    // override must bound its writes by sizeDest.
    int ReadEx(void *pOutput, int sizeDest, int size, FileHandle_t file) override { return {}; }
    // Returns 0 bytes and leaves *ppBuf alone. The buffer is passed by address because an
    // implementation may allocate it, so the caller must set its pointer before the call to know
    // afterwards whether there is something to free.
    int ReadFileEx(const char *pFileName, const char *pPath, void **ppBuf, bool bNullTerminate = false,
                   bool bOptimalAlloc = false, int nMaxBytes = 0, int nStartingByte = 0,
                   FSAllocFunc_t pfnAlloc = 0) override
    {
        return {};
    }
    FileNameHandle_t FindFileName(char const *pFileName) override { return {}; }
    void SetupPreloadData() override {}
    void DiscardPreloadData() override {}
    void LoadCompiledKeyValues(KeyValuesPreloadType_t type, char const *archiveFile) override {}
    // The two LoadKeyValues overloads report failure differently: this one returns a null tree,
    // the other returns false and leaves the caller's head as it was. Overriding one hides the
    // other on the derived type.
    KeyValues *LoadKeyValues(KeyValuesPreloadType_t type, char const *filename, char const *pPathID = 0) override
    {
        return {};
    }
    bool LoadKeyValues(KeyValues &head, KeyValuesPreloadType_t type, char const *filename,
                       char const *pPathID = 0) override
    {
        return {};
    }
    bool ExtractRootKeyName(KeyValuesPreloadType_t type, char *outbuf, size_t bufsize, char const *filename,
                            char const *pPathID = 0) override
    {
        return {};
    }
    FSAsyncStatus_t AsyncWrite(const char *pFileName, const void *pSrc, int nSrcBytes, bool bFreeMemory,
                               bool bAppend = false, FSAsyncControl_t *pControl = 0) override
    {
        return {};
    }
    FSAsyncStatus_t AsyncWriteFile(const char *pFileName, const CUtlBuffer *pSrc, int nSrcBytes, bool bFreeMemory,
                                   bool bAppend = false, FSAsyncControl_t *pControl = 0) override
    {
        return {};
    }
    FSAsyncStatus_t AsyncReadMultipleCreditAlloc(const FileAsyncRequest_t *pRequests, int nRequests,
                                                 const char *pszFile, int line,
                                                 FSAsyncControl_t *phControls = 0) override
    {
        return {};
    }
    // The size is given in bytes while buf holds wide characters, so an override must divide
    // before it limits the length. With the 4-byte wchar_t of Linux, 64 bytes hold 16 characters,
    // or 15 and the terminator.
    bool GetFileTypeForFullPath(char const *pFullPath, wchar_t *buf, size_t bufSizeInBytes) override { return {}; }
    bool ReadToBuffer(FileHandle_t hFile, CUtlBuffer &buf, int nMaxBytes = 0, FSAllocFunc_t pfnAlloc = 0) override
    {
        return {};
    }
    // False leaves the three alignment outputs unwritten, so a caller has to fall back on values
    // of its own.
    bool GetOptimalIOConstraints(FileHandle_t hFile, unsigned *pOffsetAlign, unsigned *pSizeAlign,
                                 unsigned *pBufferAlign) override
    {
        return {};
    }
    // Null here and the empty FreeOptimalReadBuffer form a pair. A derived allocator must override
    // both, so that its blocks are released by the allocator that made them.
    void *AllocOptimalReadBuffer(FileHandle_t hFile, unsigned nSize = 0, unsigned nOffset = 0) override { return {}; }
    void FreeOptimalReadBuffer(void *p) override {}
    void BeginMapAccess() override {}
    void EndMapAccess() override {}
    bool FullPathToRelativePathEx(const char *pFullpath, const char *pPathId, char *pRelative, int maxlen) override
    {
        return {};
    }
    int GetPathIndex(const FileNameHandle_t &handle) override { return {}; }
    long GetPathTime(const char *pPath, const char *pPathID) override { return {}; }
    DVDMode_t GetDVDMode() override { return {}; }
    void EnableWhitelistFileTracking(bool bEnable, bool bCacheAllVPKHashes, bool bRecalculateAndCheckHashes) override {}
    void RegisterFileWhitelist(IPureServerWhitelist *pWhiteList, IFileList **pFilesToReload) override {}
    void MarkAllCRCsUnverified() override {}
    void CacheFileCRCs(const char *pPathname, ECacheCRCType eType, IFileList *pFilter) override {}
    // Zero is k_eFileCRCStatus_CantOpenFile, so the file counts as unreadable and *pFileHash is
    // not filled.
    EFileCRCStatus CheckCachedFileHash(const char *pPathID, const char *pRelativeFilename, int nFileFraction,
                                       FileHash_t *pFileHash) override
    {
        return {};
    }
    // The count is 0, so the caller has no entries to read from pFiles. An override may write at
    // most nMaxFiles of them.
    int GetUnverifiedFileHashes(CUnverifiedFileHash *pFiles, int nMaxFiles) override { return {}; }
    int GetWhitelistSpewFlags() override { return {}; }
    void SetWhitelistSpewFlags(int flags) override {}
    void InstallDirtyDiskReportFunc(FSDirtyDiskReportFunc_t func) override {}
    // The handle is zero for each cache, and IsFileCacheLoaded stays false, so waiting for a cache
    // to finish loading would not end on these defaults.
    FileCacheHandle_t CreateFileCache() override { return {}; }
    void AddFilesToFileCache(FileCacheHandle_t cacheId, const char **ppFileNames, int nFileNames,
                             const char *pPathID) override
    {
    }
    bool IsFileCacheFileLoaded(FileCacheHandle_t cacheId, const char *pFileName) override { return {}; }
    bool IsFileCacheLoaded(FileCacheHandle_t cacheId) override { return {}; }
    void DestroyFileCache(FileCacheHandle_t cacheId) override {}
    // False is returned without setting *ppExistingFileWithRef, so a caller that looks there for
    // an already registered file must have cleared the pointer first.
    bool RegisterMemoryFile(CMemoryFileBacking *pFile, CMemoryFileBacking **ppExistingFileWithRef) override
    {
        return {};
    }
    void UnregisterMemoryFile(CMemoryFileBacking *pFile) override {}
    void CacheAllVPKFileHashes(bool bCacheAllVPKHashes, bool bRecalculateAndCheckHashes) override {}
    bool CheckVPKFileHash(int PackFileID, int nPackFileNumber, int nFileFraction, FileHash_t &fileHash) override
    {
        return {};
    }
    void NotifyFileUnloaded(const char *pszFilename, const char *pPathId) override {}
    // The interface's GetCaseCorrectFullPath template takes an array, works out its length and
    // calls this slot, so overriding this one serves both. The limit is in characters, and pDest
    // is not written here.
    bool GetCaseCorrectFullPath_Ptr(const char *pFullPath, char *pDest, int maxLenInChars) override { return {}; }
    // The setting is not stored: GetWriteProtectionEnable answers false even after a call with
    // true. The whitelist spew flags behave the same way and stay at 0.
    void SetWriteProtectionEnable(bool bEnable) override {}
    bool GetWriteProtectionEnable() const override { return {}; }
};

// The defaults describe a perfect connection: latency, loss and choke are 0, it is not timing out,
// and the last packet came 0 seconds ago. A derived class must override the figures that its test
// of poor links depends on.
class CNullNetChannelInfo : public INetChannelInfo
{
public:
    const char *GetName() const override { return {}; }
    const char *GetAddress() const override { return {}; }
    float GetTime() const override { return {}; }
    float GetTimeConnected() const override { return {}; }
    int GetBufferSize() const override { return {}; }
    int GetDataRate() const override { return {}; }
    bool IsLoopback() const override { return {}; }
    bool IsTimingOut() const override { return {}; }
    bool IsPlayback() const override { return {}; }
    // flow selects the outgoing or the incoming direction. It is ignored here, but an override
    // should keep the two apart, because callers add both latencies to estimate a round trip.
    float GetLatency(int flow) const override { return {}; }
    float GetAvgLatency(int flow) const override { return {}; }
    float GetAvgLoss(int flow) const override { return {}; }
    float GetAvgChoke(int flow) const override { return {}; }
    float GetAvgData(int flow) const override { return {}; }
    float GetAvgPackets(int flow) const override { return {}; }
    int GetTotalData(int flow) const override { return {}; }
    int GetSequenceNr(int flow) const override { return {}; }
    // False says that the numbered packet is no longer on record, so the per-packet queries that
    // follow have no meaningful answer for it, and their zeros are not measurements.
    bool IsValidPacket(int flow, int frame_number) const override { return {}; }
    float GetPacketTime(int flow, int frame_number) const override { return {}; }
    int GetPacketBytes(int flow, int frame_number, int group) const override { return {}; }
    bool GetStreamProgress(int flow, int *received, int *total) const override { return {}; }
    float GetTimeSinceLastReceived() const override { return {}; }
    float GetCommandInterpolationAmount(int flow, int frame_number) const override { return {}; }
    // The results go through pointers that are left unwritten, and there is no return value to
    // show it. The caller must initialise both integers first. GetRemoteFramerate has the same
    // form.
    void GetPacketResponseLatency(int flow, int frame_number, int *pnLatencyMsecs, int *pnChoke) const override {}
    void GetRemoteFramerate(float *pflFrameTime, float *pflFrameTimeStdDeviation) const override {}
    float GetTimeoutSeconds() const override { return {}; }
};

#endif
