/*
 * Forms the contract between a server plugin and the engine, in both directions. The engine drives
 * the plugin through IServerPluginCallbacks, and the plugin asks for dialogs, client commands and
 * variable queries through IServerPluginHelpers. A query started with StartQueryCvarValue is
 * answered later through OnQueryCvarValueFinished, tied to its request by a cookie. Both classes
 * are purely abstract, so the two sides share only slot order, signatures and the version strings.
 */
#ifndef SDK_ISERVERPLUGIN_H
#define SDK_ISERVERPLUGIN_H

#include "edict.h"
#include "tier1/interface.h"

class CCommand;
class KeyValues;

typedef enum
{
    // The two later values count up from here, so override is 1 and stop is 2.
    PLUGIN_CONTINUE = 0,
    PLUGIN_OVERRIDE,
    PLUGIN_STOP,
} PLUGIN_RESULT;

typedef enum
{
    eQueryCvarValueStatus_ValueIntact = 0,
    eQueryCvarValueStatus_CvarNotFound = 1,
    eQueryCvarValueStatus_NotACvar = 2,
    eQueryCvarValueStatus_CvarProtected = 3
} EQueryCvarValueStatus;

typedef int QueryCvarCookie_t;
// A cookie is a plain int, so this value can be compared directly with the result of
// StartQueryCvarValue.
#define InvalidQueryCvarCookie -1

#define INTERFACEVERSION_ISERVERPLUGINCALLBACKS "ISERVERPLUGINCALLBACKS003"

// What a server plugin offers the engine. The slot order is the engine's and must not change.
class IServerPluginCallbacks
{
public:
    virtual bool Load(CreateInterfaceFn interfaceFactory, CreateInterfaceFn gameServerFactory) = 0;
    virtual void Unload() = 0;
    virtual void Pause() = 0;
    virtual void UnPause() = 0;
    virtual const char *GetPluginDescription() = 0;
    virtual void LevelInit(char const *pMapName) = 0;
    virtual void ServerActivate(edict_t *pEdictList, int edictCount, int clientMax) = 0;
    virtual void GameFrame(bool simulating) = 0;
    virtual void LevelShutdown() = 0;
    virtual void ClientActive(edict_t *pEntity) = 0;
    virtual void ClientDisconnect(edict_t *pEntity) = 0;
    virtual void ClientPutInServer(edict_t *pEntity, char const *playername) = 0;
    virtual void SetCommandClient(int index) = 0;
    virtual void ClientSettingsChanged(edict_t *pEdict) = 0;
    // Results travel back two ways: the return value, and the outputs bAllowConnect and reject.
    // Text written to reject must fit in maxrejectlen bytes, terminating zero included.
    virtual PLUGIN_RESULT ClientConnect(bool *bAllowConnect, edict_t *pEntity, const char *pszName,
                                        const char *pszAddress, char *reject, int maxrejectlen) = 0;
    virtual PLUGIN_RESULT ClientCommand(edict_t *pEntity, const CCommand &args) = 0;
    virtual PLUGIN_RESULT NetworkIDValidated(const char *pszUserName, const char *pszNetworkID) = 0;
    // Match the answer to its request by iCookie, since several queries can be pending at once.
    // Look at eStatus before relying on pCvarValue.
    virtual void OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity,
                                          EQueryCvarValueStatus eStatus, const char *pCvarName,
                                          const char *pCvarValue) = 0;
    virtual void OnEdictAllocated(edict_t *edict) = 0;
    virtual void OnEdictFreed(const edict_t *edict) = 0;
};

#define INTERFACEVERSION_ISERVERPLUGINHELPERS "ISERVERPLUGINHELPERS001"

typedef enum
{
    DIALOG_MSG = 0,
    DIALOG_MENU,
    DIALOG_TEXT,
    DIALOG_ENTRY,
    DIALOG_ASKCONNECT
} DIALOG_TYPE;

class IServerPluginHelpers
{
public:
    virtual void CreateMessage(edict_t *pEntity, DIALOG_TYPE type, KeyValues *data, void *plugin) = 0;
    virtual void ClientCommand(edict_t *pEntity, const char *cmd) = 0;
    virtual QueryCvarCookie_t StartQueryCvarValue(edict_t *pEntity, const char *pName) = 0;
};

#endif
