// The engine as the game server and plugins see it (IVEngineServer), the game server library
// (IServerGameDLL) and its entity bookkeeping (IServerGameEnts). Every virtual is declared in
// the engine's slot order, including those no module of ours calls: a caller reaches a method
// by its slot, so one missing declaration shifts every later call onto the wrong function.
#ifndef SDK_EIFACE_H
#define SDK_EIFACE_H

#include <stddef.h>
#include <stdint.h>
#include "edict.h"
#include "bitvec.h"
#include "server_class.h"
#include "tier1/interface.h"
#include "engine/iserverplugin.h"

class bf_write;
class bf_read;
class IRecipientFilter;
class INetChannelInfo;
class KeyValues;
class CBaseEntity;
class ICollideable;
class ISpatialPartition;
class IScratchPad3D;
class IChangeInfoAccessor;
class CSharedEdictChangeInfo;
class IAchievementMgr;
class CGamestatsData;
class CSteamID;
class IServer;
class VPlane;
class CSaveRestoreData;
class CStandardSendProxies;
class IServerGCLobby;
struct client_textmessage_t;
struct con_nprint_s;
struct PVSInfo_t;
struct player_info_s;
typedef struct player_info_s player_info_t;
struct bspcluster_t;
struct WorkshopMapDesc_t;
struct datamap_t;
struct typedescription_t;

// The name passed to an interface factory selects the version of the vtable. Each string therefore
// belongs with the slot order declared below, and changing one without the other breaks the calls.
#define INTERFACEVERSION_VENGINESERVER "VEngineServer023"
#define INTERFACEVERSION_SERVERGAMEDLL "ServerGameDLL012"
#define INTERFACEVERSION_SERVERGAMEENTS "ServerGameEnts001"

// Also a template argument below: CBitVec<255> holds (255 + 31) / 32 = 8 words, or 32 bytes, which
// both sides must agree on.
#define ABSOLUTE_PLAYER_LIMIT 255
#define MAX_PLAYER_NAME_LENGTH 32
#define MAX_NETWORKID_LENGTH 64
#define MAX_MAP_NAME 96

// Bounds of the map's visibility data, which size CCheckTransmitInfo.
#define MAX_MAP_CLUSTERS 65536
// Sizes m_AreaFloodNums in CCheckTransmitInfo, so changing it moves the field behind that array.
#define MAX_MAP_AREAS 256
#define MAX_WORLD_AREAS 8

typedef int soundlevel_t;

// These results cross the library boundary as plain integers, so the order of the enumerators is
// part of the interface.
enum eFindMapResult
{
    eFindMap_Found,
    eFindMap_NotFound,
    eFindMap_FuzzyMatch,
    eFindMap_NonCanonical,
    eFindMap_PossiblyAvailable
};

enum ePrepareLevelResourcesResult
{
    ePrepareLevelResources_Prepared,
    ePrepareLevelResources_InProgress
};

enum eCanProvideLevelResult
{
    eCanProvideLevel_CannotProvide,
    eCanProvideLevel_CanProvide,
    eCanProvideLevel_Possibly
};

// The class declares no virtual destructor, so ChangeLevel sits in slot 0; adding one at the top
// would push the methods down by two slots. The engine owns the object, and callers must not
// delete it.
class IVEngineServer
{
public:
    virtual void ChangeLevel(const char *s1, const char *s2) = 0;
    virtual int IsMapValid(const char *filename) = 0;
    virtual bool IsDedicatedServer() = 0;
    virtual int IsInEditMode() = 0;
    // Default arguments are filled in by the compiler at the call and are not part of the slot. A
    // call made through a raw function pointer has to pass preload itself.
    virtual int PrecacheModel(const char *s, bool preload = false) = 0;
    virtual int PrecacheSentenceFile(const char *s, bool preload = false) = 0;
    virtual int PrecacheDecal(const char *name, bool preload = false) = 0;
    virtual int PrecacheGeneric(const char *s, bool preload = false) = 0;
    virtual bool IsModelPrecached(const char *s) const = 0;
    virtual bool IsDecalPrecached(const char *s) const = 0;
    virtual bool IsGenericPrecached(const char *s) const = 0;
    virtual int GetClusterForOrigin(const Vector &org) = 0;
    // The visibility set has one bit per cluster, so a buffer of MAX_MAP_CLUSTERS / 8 = 8192 bytes
    // holds the largest one. The caller owns the buffer and gives its size in outputpvslength.
    virtual int GetPVSForCluster(int cluster, int outputpvslength, unsigned char *outputpvs) = 0;
    // The set passed in is a byte array like the one GetPVSForCluster fills, with its size in
    // bytes, not in clusters.
    virtual bool CheckOriginInPVS(const Vector &org, const unsigned char *checkpvs, int checkpvssize) = 0;
    virtual bool CheckBoxInPVS(const Vector &mins, const Vector &maxs, const unsigned char *checkpvs,
                               int checkpvssize) = 0;
    // A user id identifies a connection and is not the entity index; use IndexOfEdict for the
    // latter.
    virtual int GetPlayerUserId(const edict_t *e) = 0;
    virtual const char *GetPlayerNetworkIDString(const edict_t *e) = 0;
    virtual int GetEntityCount() = 0;
    virtual int IndexOfEdict(const edict_t *pEdict) = 0;
    // The reverse of IndexOfEdict. The result can be null, and a slot that exists may still be
    // free, so test both before using the entity.
    virtual edict_t *PEntityOfEntIndex(int iEntIndex) = 0;
    virtual INetChannelInfo *GetPlayerNetInfo(int playerIndex) = 0;
    // The default of -1 lets the engine pick the slot; another value asks for that index.
    virtual edict_t *CreateEdict(int iForceEdictIndex = -1) = 0;
    virtual void RemoveEdict(edict_t *e) = 0;
    virtual void *PvAllocEntPrivateData(long cb) = 0;
    virtual void FreeEntPrivateData(void *pEntity) = 0;
    virtual void *SaveAllocMemory(size_t num, size_t size) = 0;
    virtual void SaveFreeMemory(void *pSaveMem) = 0;
    virtual void EmitAmbientSound(int entindex, const Vector &pos, const char *samp, float vol, soundlevel_t soundlevel,
                                  int fFlags, int pitch, float delay = 0.0f) = 0;
    virtual void FadeClientVolume(const edict_t *pEdict, float fadePercent, float fadeOutSeconds, float holdTime,
                                  float fadeInSeconds) = 0;
    // The chosen sentence's name is written to the caller's buffer, whose size is nameBufLen.
    virtual int SentenceGroupPick(int groupIndex, char *name, int nameBufLen) = 0;
    virtual int SentenceGroupPickSequential(int groupIndex, char *name, int nameBufLen, int sentenceIndex,
                                            int reset) = 0;
    virtual int SentenceIndexFromName(const char *pSentenceName) = 0;
    virtual const char *SentenceNameFromIndex(int sentenceIndex) = 0;
    virtual int SentenceGroupIndexFromName(const char *pGroupName) = 0;
    virtual const char *SentenceGroupNameFromIndex(int groupIndex) = 0;
    virtual float SentenceLength(int sentenceIndex) = 0;
    // Only appends the text to the command buffer, so its effects are not visible when the call
    // returns. End the command with a newline or a semicolon, or it runs together with the next
    // one.
    virtual void ServerCommand(const char *str) = 0;
    // Runs what is waiting in the command buffer now, for callers that need the effect of
    // ServerCommand before they go on.
    virtual void ServerExecute() = 0;
    // szFmt is a printf format. Pass text that may contain a percent sign as the argument of "%s",
    // because otherwise the sign is taken as a conversion and reads an argument that was not
    // given.
    virtual void ClientCommand(edict_t *pEdict, const char *szFmt, ...) = 0;
    virtual void LightStyle(int style, const char *val) = 0;
    virtual void StaticDecal(const Vector &originInEntitySpace, int decalIndex, int entityIndex, int modelIndex,
                             bool lowpriority) = 0;
    // The engine sets bits in the caller's object, so the vector must have exactly this template
    // size.
    virtual void Message_DetermineMulticastRecipients(bool usepas, const Vector &origin,
                                                      CBitVec<ABSOLUTE_PLAYER_LIMIT> &playerbits) = 0;
    // Opens a message and returns the buffer to write its body into. The engine handles one
    // message at a time, so MessageEnd must follow before another is begun.
    virtual bf_write *EntityMessageBegin(int ent_index, ServerClass *ent_class, bool reliable) = 0;
    // Follows the same sequence as EntityMessageBegin: begin, write to the returned buffer, then
    // MessageEnd. The buffer must not be kept after that.
    virtual bf_write *UserMessageBegin(IRecipientFilter *filter, int msg_type) = 0;
    // Sends the message that was opened by either Begin call; without it the written data goes
    // nowhere.
    virtual void MessageEnd() = 0;
    virtual void ClientPrintf(edict_t *pEdict, const char *szMsg) = 0;
    virtual void Con_NPrintf(int pos, const char *fmt, ...) = 0;
    virtual void Con_NXPrintf(const struct con_nprint_s *info, const char *fmt, ...) = 0;
    virtual void SetView(const edict_t *pClient, const edict_t *pViewent) = 0;
    virtual float Time() = 0;
    virtual void CrosshairAngle(const edict_t *pClient, float pitch, float yaw) = 0;
    virtual void GetGameDir(char *szGetGameDir, int maxlength) = 0;
    // The ordering of the two files comes back through iCompare; the return value only tells
    // whether the comparison could be made.
    virtual int CompareFileTime(const char *filename1, const char *filename2, int *iCompare) = 0;
    virtual bool LockNetworkStringTables(bool lock) = 0;
    virtual edict_t *CreateFakeClient(const char *netname) = 0;
    // Reads the value the engine already holds for the client, as text, without asking the client;
    // StartQueryCvarValue is the call that asks.
    virtual const char *GetClientConVarValue(int clientIndex, const char *name) = 0;
    virtual const char *ParseFile(const char *data, char *token, int maxlen) = 0;
    virtual bool CopyFile(const char *source, const char *destination) = 0;
    virtual void ResetPVS(unsigned char *pvs, int pvssize) = 0;
    virtual void AddOriginToPVS(const Vector &origin) = 0;
    virtual void SetAreaPortalState(int portalNumber, int isOpen) = 0;
    // Takes the filter by reference, while UserMessageBegin takes a pointer; the sender's raw data
    // is interpreted through the send table pST.
    virtual void PlaybackTempEntity(IRecipientFilter &filter, float delay, const void *pSender, const SendTable *pST,
                                    int classID) = 0;
    virtual int CheckHeadnodeVisible(int nodenum, const unsigned char *pvs, int vissize) = 0;
    virtual int CheckAreasConnected(int area1, int area2) = 0;
    virtual int GetArea(const Vector &origin) = 0;
    // The result goes to the caller's buffer of buflen bytes, one bit per area: MAX_MAP_AREAS / 8
    // = 32 bytes cover the largest map.
    virtual void GetAreaBits(int area, unsigned char *bits, int buflen) = 0;
    virtual bool GetAreaPortalPlane(const Vector &vViewOrigin, int portalKey, VPlane *pPlane) = 0;
    virtual bool LoadGameState(const char *pMapName, bool createPlayers) = 0;
    virtual void LoadAdjacentEnts(const char *pOldLevel, const char *pLandmarkName) = 0;
    virtual void ClearSaveDir() = 0;
    virtual const char *GetMapEntitiesString() = 0;
    virtual client_textmessage_t *TextMessageGet(const char *pName) = 0;
    virtual void LogPrint(const char *msg) = 0;
    virtual void BuildEntityClusterList(edict_t *pEdict, PVSInfo_t *pPVSInfo) = 0;
    virtual void SolidMoved(edict_t *pSolidEnt, ICollideable *pSolidCollide, const Vector *pPrevAbsOrigin,
                            bool testSurroundingBoundsOnly) = 0;
    virtual void TriggerMoved(edict_t *pTriggerEnt, bool testSurroundingBoundsOnly) = 0;
    virtual ISpatialPartition *CreateSpatialPartition(const Vector &worldmin, const Vector &worldmax) = 0;
    virtual void DestroySpatialPartition(ISpatialPartition *pPartition) = 0;
    virtual void DrawMapToScratchPad(IScratchPad3D *pPad, unsigned long iFlags) = 0;
    // The bits are indexed by edict and const for the caller. To change what a client receives,
    // edit the lists in CCheckTransmitInfo instead.
    virtual const CBitVec<MAX_EDICTS> *GetEntityTransmitBitsForClient(int iClientIndex) = 0;
    virtual bool IsPaused() = 0;
    virtual void ForceExactFile(const char *s) = 0;
    virtual void ForceModelBounds(const char *s, const Vector &mins, const Vector &maxs) = 0;
    virtual void ClearSaveDirAfterClientLoad() = 0;
    virtual void SetFakeClientConVarValue(edict_t *pEntity, const char *cvar, const char *value) = 0;
    virtual void ForceSimpleMaterial(const char *s) = 0;
    virtual int IsInCommentaryMode() = 0;
    // Two parallel arrays of nPortals entries: isOpen[i] is the state for portalNumbers[i].
    virtual void SetAreaPortalStates(const int *portalNumbers, const int *isOpen, int nPortals) = 0;
    // Tells the engine that an edict's state flags have changed; the flags are plain fields, so
    // writing them does not inform it.
    virtual void NotifyEdictFlagsChange(int iEdict) = 0;
    virtual const class CCheckTransmitInfo *GetPrevCheckTransmitInfo(edict_t *pPlayerEdict) = 0;
    virtual CSharedEdictChangeInfo *GetSharedEdictChangeInfo() = 0;
    virtual void AllowImmediateEdictReuse() = 0;
    virtual bool IsInternalBuild() = 0;
    virtual IChangeInfoAccessor *GetChangeAccessor(const edict_t *pEdict) = 0;
    virtual const char *GetMostRecentlyLoadedFileName() = 0;
    virtual const char *GetSaveFileName() = 0;
    virtual void MultiplayerEndGame() = 0;
    virtual void ChangeTeam(const char *pTeamName) = 0;
    virtual void CleanUpEntityClusterList(PVSInfo_t *pPVSInfo) = 0;
    virtual void SetAchievementMgr(IAchievementMgr *pAchievementMgr) = 0;
    virtual IAchievementMgr *GetAchievementMgr() = 0;
    virtual int GetAppID() = 0;
    virtual bool IsLowViolence() = 0;
    // The answer arrives later, in IServerGameDLL::OnQueryCvarValueFinished. Keep the returned
    // cookie, as it is what matches that answer to this request.
    virtual QueryCvarCookie_t StartQueryCvarValue(edict_t *pPlayerEntity, const char *pName) = 0;
    // Puts the text at the front of the command buffer, so it runs before commands already
    // waiting, where ServerCommand appends.
    virtual void InsertServerCommand(const char *str) = 0;
    // Read pinfo only when the call returns true.
    virtual bool GetPlayerInfo(int ent_num, player_info_t *pinfo) = 0;
    virtual bool IsClientFullyAuthenticated(edict_t *pEdict) = 0;
    virtual void SetDedicatedServerBenchmarkMode(bool bBenchmarkMode) = 0;
    virtual void SetGamestatsData(CGamestatsData *pGamestatsData) = 0;
    virtual CGamestatsData *GetGamestatsData() = 0;
    // Null until the player has authenticated, so test the pointer before reading the ID.
    virtual const CSteamID *GetClientSteamID(edict_t *pPlayerEdict) = 0;
    virtual const CSteamID *GetGameServerSteamID() = 0;
    virtual void ClientCommandKeyValues(edict_t *pEdict, KeyValues *pCommand) = 0;
    // The same lookup as GetClientSteamID by entity index, and it needs the same null test.
    virtual const CSteamID *GetClientSteamIDByPlayerIndex(int entnum) = 0;
    virtual int GetClusterCount() = 0;
    // Writes at most maxBBox entries to the caller's array; GetClusterCount tells how many are
    // needed.
    virtual int GetAllClusterBounds(bspcluster_t *pBBoxList, int maxBBox) = 0;
    virtual edict_t *CreateFakeClientEx(const char *netname, bool bReportFakeClient = true) = 0;
    virtual int GetServerVersion() const = 0;
    virtual float GetServerTime() const = 0;
    virtual IServer *GetIServer() = 0;
    virtual bool IsPlayerNameLocked(const edict_t *pEdict) = 0;
    virtual bool CanPlayerChangeName(const edict_t *pEdict) = 0;
    // pMapName is both input and output: the engine may replace it with the full name it found. It
    // must be a writable buffer of nMapNameMax bytes, not a string literal.
    virtual eFindMapResult FindMap(char *pMapName, int nMapNameMax) = 0;
    // The older engine line had GetReplay() in this slot; today's pauses the server even where
    // sv_pausable forbids it.
    virtual void SetPausedForced(bool bPaused, float flDuration = -1.0f) = 0;
};

// What one client is sent in a snapshot; the post hook of CheckTransmit edits the two lists.
class CCheckTransmitInfo
{
public:
    // The edict of the client this snapshot is for.
    edict_t *m_pClientEnt;
    // One bit per cluster, 65536 / 8 = 8192 bytes, stored inside the object; cluster 19 is bit 3
    // of byte 2.
    unsigned char m_PVS[MAX_MAP_CLUSTERS / 8];
    // The number of bytes of m_PVS in use, which can be less than the array's size.
    int m_nPVSSize;
    // A pointer to a list kept outside this object, so setting or clearing a bit takes effect for
    // the snapshot itself. Edict 37 is bit 5 of word 1.
    CBitVec<MAX_EDICTS> *m_pTransmitEdict;
    // Used for SourceTV and replay clients. It is null for ordinary players, so test it before
    // touching a bit.
    CBitVec<MAX_EDICTS> *m_pTransmitAlways;
    int m_AreasNetworked;
    // The number of entries of m_Areas that are filled, at most MAX_WORLD_AREAS.
    int m_Areas[MAX_WORLD_AREAS];
    // One number per map area; areas with equal numbers are connected through open portals.
    unsigned char m_AreaFloodNums[MAX_MAP_AREAS];
    int m_nMapAreas;
};

// The engine drives these in a fixed order: DLLInit, then GameInit, then for each map LevelInit,
// ServerActivate and many GameFrame calls, closed by LevelShutdown. GameShutdown and DLLShutdown
// undo the first two. A hook that keeps per-map state should set it up and drop it inside that
// inner cycle.
class IServerGameDLL
{
public:
    // Hands the game the factories from which it gets its interfaces, and the globals object it
    // shares with the engine. Returning false makes the load fail.
    virtual bool DLLInit(CreateInterfaceFn engineFactory, CreateInterfaceFn physicsFactory,
                         CreateInterfaceFn fileSystemFactory, CGlobalVars *pGlobals) = 0;
    virtual bool ReplayInit(CreateInterfaceFn fnReplayFactory) = 0;
    virtual bool GameInit() = 0;
    virtual bool LevelInit(const char *pMapName, const char *pMapEntities, const char *pOldLevel,
                           const char *pLandmarkName, bool loadGame, bool background) = 0;
    // Called once the map's entities exist. pEdictList is the base of the edict array: entry 0 is
    // the world, and entries 1 to clientMax are reserved for players.
    virtual void ServerActivate(edict_t *pEdictList, int edictCount, int clientMax) = 0;
    // Runs once per tick. simulating is false while the game is paused, so work that depends on
    // advancing time should test it.
    virtual void GameFrame(bool simulating) = 0;
    virtual void PreClientUpdate(bool simulating) = 0;
    virtual void LevelShutdown() = 0;
    virtual void GameShutdown() = 0;
    virtual void DLLShutdown() = 0;
    // Seconds per tick, not ticks per second: 0.015 means about 66.7 ticks per second.
    virtual float GetTickInterval() const = 0;
    // Returns the head of a linked list; walk it to the null link to reach all server classes,
    // each with its send table.
    virtual ServerClass *GetAllServerClasses() = 0;
    virtual const char *GetGameDescription() = 0;
    virtual void CreateNetworkStringTables() = 0;
    virtual CSaveRestoreData *SaveInit(int size) = 0;
    // pBaseData is the object's address, and pFields describes where its fieldCount fields lie
    // relative to it, so the two must belong to the same class.
    virtual void SaveWriteFields(CSaveRestoreData *pSave, const char *pName, void *pBaseData, datamap_t *pMap,
                                 typedescription_t *pFields, int fieldCount) = 0;
    virtual void SaveReadFields(CSaveRestoreData *pSave, const char *pName, void *pBaseData, datamap_t *pMap,
                                typedescription_t *pFields, int fieldCount) = 0;
    virtual void SaveGlobalState(CSaveRestoreData *pSave) = 0;
    virtual void RestoreGlobalState(CSaveRestoreData *pSave) = 0;
    virtual void PreSave(CSaveRestoreData *pSave) = 0;
    virtual void Save(CSaveRestoreData *pSave) = 0;
    // Writes at most maxlength bytes to the caller's buffer.
    virtual void GetSaveComment(char *comment, int maxlength, float flMinutes, float flSeconds,
                                bool bNoTime = false) = 0;
    virtual void WriteSaveHeaders(CSaveRestoreData *pSave) = 0;
    virtual void ReadRestoreHeaders(CSaveRestoreData *pSave) = 0;
    virtual void Restore(CSaveRestoreData *pSave, bool bCreatePlayers) = 0;
    virtual bool IsRestoring() = 0;
    virtual int CreateEntityTransitionList(CSaveRestoreData *pSave, int levelMask) = 0;
    virtual void BuildAdjacentMapList() = 0;
    // Message id in; its name and size out; false once the id is past the last message.
    virtual bool GetUserMessageInfo(int msg_type, char *name, int maxnamelength, int &size) = 0;
    virtual CStandardSendProxies *GetStandardSendProxies() = 0;
    virtual void PostInit() = 0;
    virtual void Think(bool finalTick) = 0;
    virtual void PreSaveGameLoaded(const char *pSaveName, bool bCurrentlyInGame) = 0;
    virtual bool ShouldHideServer() = 0;
    virtual void InvalidateMdlCache() = 0;
    // Completes a StartQueryCvarValue request. Match iCookie first, since several queries can be
    // open at once, and look at eStatus before trusting pCvarValue, because a client may refuse or
    // lack the variable.
    virtual void OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity,
                                          EQueryCvarValueStatus eStatus, const char *pCvarName,
                                          const char *pCvarValue) = 0;
    virtual void GameServerSteamAPIActivated() = 0;
    virtual void GameServerSteamAPIShutdown() = 0;
    virtual void SetServerHibernation(bool bHibernating) = 0;
    virtual IServerGCLobby *GetServerGCLobby() = 0;
    virtual const char *GetServerBrowserMapOverride() = 0;
    virtual const char *GetServerBrowserGameData() = 0;
    // print is a printf-style callback, so text that is not a format belongs behind "%s".
    virtual void Status(void (*print)(const char *fmt, ...)) = 0;
    // Both buffers are input and output: the game may rewrite the map name and the file path
    // within the given sizes.
    virtual void PrepareLevelResources(char *pszMapName, size_t nMapNameSize, char *pszMapFile,
                                       size_t nMapFileSize) = 0;
    // Polled by the engine: InProgress means call again later, Prepared means the buffers can be
    // used. flProgress is optional, so an implementation must test it for null before writing.
    virtual ePrepareLevelResourcesResult AsyncPrepareLevelResources(char *pszMapName, size_t nMapNameSize,
                                                                    char *pszMapFile, size_t nMapFileSize,
                                                                    float *flProgress = NULL) = 0;
    // May replace the name in pMapName with the full one, so the buffer must be writable and
    // nMapNameMax bytes long.
    virtual eCanProvideLevelResult CanProvideLevel(char *pMapName, int nMapNameMax) = 0;
    // When the answer is false, pszReason can receive a text that explains the refusal.
    virtual bool IsManualMapChangeOkay(const char **pszReason) = 0;
    virtual bool GetWorkshopMap(uint32_t uIndex, WorkshopMapDesc_t *pDesc) = 0;
};

// Here the virtual destructor comes first and takes slots 0 and 1, so SetDebugEdictBase is slot 2
// and CheckTransmit slot 7. In IServerNetworkable the destructor is declared last, so the same
// counting does not carry over.
class IServerGameEnts
{
public:
    virtual ~IServerGameEnts() {}
    virtual void SetDebugEdictBase(edict_t *base) = 0;
    virtual void MarkEntitiesAsTouching(edict_t *e1, edict_t *e2) = 0;
    virtual void FreeContainingEntity(edict_t *e) = 0;
    // Together with EdictToBaseEntity this converts between the game's object and the engine's
    // slot. Either can give null, as not every entity has an edict and not every edict holds an
    // entity.
    virtual edict_t *BaseEntityToEdict(CBaseEntity *pEnt) = 0;
    virtual CBaseEntity *EdictToBaseEntity(edict_t *pEdict) = 0;
    // pEdictIndices holds nEdicts edict numbers to consider, not bits. The decisions are written
    // to the lists in pInfo, which is why a hook that changes them has to run after the game's own
    // code.
    virtual void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) = 0;
};

#endif
