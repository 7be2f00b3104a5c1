#ifndef SDK_EIFACE_H
#define SDK_EIFACE_H

#include "edict.h"
#include "bitvec.h"
#include "server_class.h"

class bf_write;
class IRecipientFilter;
class INetChannelInfo;
class KeyValues;
class CBaseEntity;

#define INTERFACEVERSION_VENGINESERVER "VEngineServer021"
#define INTERFACEVERSION_SERVERGAMEDLL "ServerGameDLL010"
#define INTERFACEVERSION_SERVERGAMEENTS "ServerGameEnts001"

// The engine as seen by the game server and by plugins.
class IVEngineServer
{
public:
    virtual ~IVEngineServer() {}
    virtual void ChangeLevel(const char *s1, const char *s2) = 0;
    virtual int IsMapValid(const char *filename) = 0;
    virtual bool IsDedicatedServer() = 0;
    virtual int IsInEditMode() = 0;
    virtual int GetEntityCount() = 0;
    virtual int IndexOfEdict(const edict_t *pEdict) = 0;
    virtual edict_t *PEntityOfEntIndex(int iEntIndex) = 0;
    virtual int GetPlayerUserId(const edict_t *e) = 0;
    virtual const char *GetPlayerNetworkIDString(const edict_t *e) = 0;
    virtual INetChannelInfo *GetPlayerNetInfo(int playerIndex) = 0;
    virtual void ServerCommand(const char *str) = 0;
    virtual void ServerExecute() = 0;
    virtual void ClientCommand(edict_t *pEdict, const char *szFmt, ...) = 0;
    virtual void ClientPrintf(edict_t *pEdict, const char *szMsg) = 0;
    virtual bf_write *UserMessageBegin(IRecipientFilter *filter, int msg_type) = 0;
    virtual void MessageEnd() = 0;
    virtual const char *GetClientConVarValue(int clientIndex, const char *name) = 0;
    virtual const char *GetMapEntitiesString() = 0;
    virtual void FadeClientVolume(const edict_t *pEdict, float fadePercent, float fadeOutSeconds, float holdTime,
                                  float fadeInSeconds) = 0;
    virtual void LogPrint(const char *msg) = 0;
    virtual void GetGameDir(char *szGetGameDir, int maxlength) = 0;
    virtual float Time() = 0;
    virtual bool IsPaused() = 0;
};

// Lists of entities a client is sent in one snapshot; the post hook of CheckTransmit edits them.
class CCheckTransmitInfo
{
public:
    CCheckTransmitInfo() : m_pClientEnt(0), m_pTransmitEdict(0), m_pTransmitAlways(0) {}
    edict_t *m_pClientEnt;
    CBitVec<MAX_EDICTS> *m_pTransmitEdict;
    CBitVec<MAX_EDICTS> *m_pTransmitAlways;
};

// The game's server library.
class IServerGameDLL
{
public:
    virtual ~IServerGameDLL() {}
    virtual bool LevelInit(const char *pMapName, const char *pMapEntities, const char *pOldLevel,
                           const char *pLandmarkName, bool loadGame, bool background) = 0;
    virtual void ServerActivate(edict_t *pEdictList, int edictCount, int clientMax) = 0;
    virtual void GameFrame(bool simulating) = 0;
    virtual void LevelShutdown() = 0;
    virtual ServerClass *GetAllServerClasses() = 0;
    virtual float GetTickInterval() const = 0;
    virtual const char *GetGameDescription() = 0;
};

// Entity bookkeeping between the engine and the game.
class IServerGameEnts
{
public:
    virtual ~IServerGameEnts() {}
    virtual void MarkEntitiesAsTouching(edict_t *e1, edict_t *e2) = 0;
    virtual void FreeContainingEntity(edict_t *e) = 0;
    virtual edict_t *BaseEntityToEdict(CBaseEntity *pEnt) = 0;
    virtual CBaseEntity *EdictToBaseEntity(edict_t *pEdict) = 0;
    virtual void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) = 0;
};

#endif
