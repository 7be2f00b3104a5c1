#ifndef QX_CORE_PLUGIN_H
#define QX_CORE_PLUGIN_H

// QXPlugin is the one object the server loads: it answers the engine's plugin callbacks and
// its game-event listener, owns every feature as a member and fans each callback out through
// that callback's step table (core/plugin_steps.h; game events and client commands in
// core/plugin_dispatch.cpp). It is the one writer of the shared server state.

#include "engine/iserverplugin.h"
#include "igameevents.h"

#include "core/change_dispatcher.h"
#include "core/module_info.h"
#include "core/server_tags.h"
#include "core/version.h"
#include "engine/event_filter.h"
#include "engine/game_data.h"
#include "engine/server_state.h"
#include "logs/ban_queue.h"
#include "match/fade_to_black.h"
#include "match/live_on_three.h"
#include "match/match_admin.h"
#include "match/ready_up.h"
#include "match/team_cash.h"
#include "players/cvar_checker.h"
#include "players/player_registry.h"
#include "protections/command_guard.h"
#include "protections/dead_voice.h"
#include "protections/defuse_guard.h"
#include "protections/flash_smoke.h"
#include "protections/map_cleanup.h"
#include "protections/movement_guard.h"
#include "protections/net_guard.h"
#include "serverlock/cvar_lock.h"
#include "web/auth_host_manager.h"
#include "web/updater.h"

class QXPlugin : public IServerPluginCallbacks, public IGameEventListener2
{
public:
    QXPlugin();
    ~QXPlugin() override;

    // IServerPluginCallbacks, in the engine's slot order.
    bool Load(CreateInterfaceFn interfaceFactory, CreateInterfaceFn gameServerFactory) override;
    void Unload() override;
    void Pause() override;
    void UnPause() override;
    const char *GetPluginDescription() override;
    void LevelInit(char const *pMapName) override;
    void ServerActivate(edict_t *pEdictList, int edictCount, int clientMax) override;
    void GameFrame(bool simulating) override;
    void LevelShutdown() override;
    void ClientActive(edict_t *pEntity) override;
    void ClientDisconnect(edict_t *pEntity) override;
    void ClientPutInServer(edict_t *pEntity, char const *playername) override;
    void SetCommandClient(int index) override;
    void ClientSettingsChanged(edict_t *pEdict) override;
    PLUGIN_RESULT ClientConnect(bool *bAllowConnect, edict_t *pEntity, const char *pszName, const char *pszAddress,
                                char *reject, int maxrejectlen) override;
    PLUGIN_RESULT ClientCommand(edict_t *pEntity, const CCommand &args) override;
    PLUGIN_RESULT NetworkIDValidated(const char *pszUserName, const char *pszNetworkID) override;
    void OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity, EQueryCvarValueStatus eStatus,
                                  const char *pCvarName, const char *pCvarValue) override;
    void OnEdictAllocated(edict_t *edict) override;
    void OnEdictFreed(const edict_t *edict) override;

    // IGameEventListener2
    void FireGameEvent(IGameEvent *event) override;

    virtual int GetCommandClient();

    // Mode changes.
    void SetActive(bool bOn);
    void RemoveAllPlayers(const char *pszReason, bool bReloadMap);

    // True only when the interval reported by the game (and, for a level, the engine globals)
    // gives exactly 66 ticks per second.
    bool IsTickRateSupported(bool bLevelForm);

public:
    // Members, in construction order: the shared state and the services come before the
    // features they are handed to.
    // Shared state read by every subsystem; written only here.
    QXServerState m_State;
    QXModuleInfo m_ModuleInfo;
    QXChangeDispatcher m_ChangeDispatcher;
    QXOffsets m_Offsets;
    QXBanQueue m_BanQueue;
    QXCvarLock m_CvarLock;
    QXPlayerRegistry m_PlayerRegistry;
    QXDeadVoice m_DeadVoice;
    QXMovementGuard m_MovementGuard;
    QXServerTags m_ServerTags;
    QXCommandGuard m_CommandGuard;
    QXNetGuard m_NetGuard;
    QXAuthHostManager m_AuthHosts;
    QXUpdater m_Updater;
    QXCvarChecker m_CvarChecker;
    QXEventFilter m_EventFilter;
    QXMapCleanup m_MapCleanup;
    QXDefuseGuard m_DefuseGuard;
    QXFlashSmokeGuard m_FlashSmoke;
    QXLiveOnThree m_LiveOnThree;
    QXReadyUp m_ReadyUp;
    QXTeamCash m_TeamCash;
    QXMatchAdmin m_MatchAdmin;
    QXFadeToBlack m_FadeToBlack;

private:
    // The tables of each callback's steps (plugin.cpp).
    friend struct QXPluginSteps;

    // Unload: a hook still filed after every owner removed its own is reported and removed.
    void RemoveLeftoverHooks();
    // Every frame: web exchanges stopped while their name lookup still runs.
    void ServiceParkedExchanges();

    void ComputeTickRate();
    void RegisterLevelEvents();
    // Leaves "server_spawn" as the only event listened to.
    void ListenForServerStart();
    // The plugin's own event steps (plugin_dispatch.cpp); a player step gets the player the
    // event names, or null.
    friend struct QXPluginEvents;
    void OnServerSpawn(IGameEvent *event);
    void OnRoundStart(IGameEvent *event);
    void OnRoundFreezeEnd();
    void OnRoundEnd();
    void OnBombExploded();
    void OnPlayerDisconnectEvent(IGameEvent *event, edict_t *pEdict);
    void OnPlayerSay(IGameEvent *event, edict_t *pEdict);
    void OnPlayerChangeName(IGameEvent *event, edict_t *pEdict);

    bool m_bGlobalCallbackInstalled;
};

extern QXPlugin g_QXPlugin;

// How many Load calls are outstanding; a second instance is refused.
extern int g_iQXLoadCount;

// A QXStatusCode (core/status_code.h), kept as its number; changed only through SetStatus.
extern int g_iQXStatus;

// sv_pure level from the command line: "+sv_pure" first, then "-sv_pure"; 1 when absent or
// given without a value.
int QXReadPureLevel();

#endif
