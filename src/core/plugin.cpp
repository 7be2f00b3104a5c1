#include "core/plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/default_config.h"
#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/perf_meter.h"
#include "core/status.h"
#include "core/switches.h"
#include "tier1/convar.h"
#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_command.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "igamemovement.h"
#include "ivoiceserver.h"
#include "logs/log_file.h"
#include "players/name_guard.h"
#include "tier0/dbg.h"
#include "tier0/icommandline.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "tier1/tier1.h"

QXPlugin g_QXPlugin;
int g_iQXLoadCount = 0;

namespace
{
// Events the plugin follows during a level, registered server side in this order.
const char *const s_LevelEvents[] = {
    "player_say",    "player_team",      "player_spawn",     "player_death",  "player_disconnect",
    "player_changename", "server_cvar",  "round_start",      "round_freeze_end", "round_end",
    "bomb_exploded", "player_blind",     "smokegrenade_detonate",
};

// Header of a map file: identifier, version, 64 lumps of 16 bytes, map revision.
const int BSP_HEADER_SIZE = 1036;
const int BSP_LUMP_WORLDLIGHTS = 15;

int ReadLE32(const unsigned char *p)
{
    return (int)((unsigned int)p[0] | ((unsigned int)p[1] << 8) | ((unsigned int)p[2] << 16) |
                 ((unsigned int)p[3] << 24));
}

} // namespace

int QXReadPureLevel()
{
    ICommandLine *pCmd = CommandLine();
    if (!pCmd)
        return 1;
    if (pCmd->FindParm("+sv_pure"))
        return pCmd->ParmValue("+sv_pure", 1);
    return pCmd->ParmValue("-sv_pure", 1);
}

QXPlugin::QXPlugin()
    : m_BanQueue(m_State), m_CvarLock(m_State, m_ChangeDispatcher), m_DeadVoice(m_State),
      m_MovementGuard(m_State, m_BanQueue, m_Offsets, m_CvarLock), m_CommandGuard(m_State), m_NetGuard(m_State),
      m_EventFilter(m_State), m_MapCleanup(m_State), m_DefuseGuard(m_State, m_Offsets),
      m_FlashSmoke(m_State, m_Offsets), m_LiveOnThree(m_State), m_ReadyUp(m_State, m_LiveOnThree),
      m_TeamCash(m_State, m_Offsets), m_MatchAdmin(m_State, m_BanQueue, m_LiveOnThree),
      m_FadeToBlack(m_State, m_CvarLock), m_bGlobalCallbackInstalled(false)
{
}

QXPlugin::~QXPlugin()
{
    free(m_State.pszServerIP);
    free(m_State.pszServerPort);
}

bool QXPlugin::Load(CreateInterfaceFn interfaceFactory, CreateInterfaceFn gameServerFactory)
{
    if (++g_iQXLoadCount > 1)
    {
        Msg("[Qorvex] Multiple loads detected! (Unloading)\n");
        return false;
    }

    ConnectTier1Libraries(&interfaceFactory, 1);

    g_pCVar = (ICvar *)FindInterface("VEngineCvar%03d", 4, interfaceFactory);
    if (!g_pCVar)
        Msg("[Qorvex] Failure retrieving cvar interface\n");

    // A listen server has client variables of its own; the plugin is for dedicated servers.
    if (g_pCVar && g_pCVar->FindVar("sensitivity"))
        return false;

    g_pFileSystem = (IFileSystem *)FindInterface("VFileSystem%03d", 22, interfaceFactory);
    if (!g_pFileSystem)
    {
        Msg("[Qorvex] Failure retrieving filesystem interface\n");
        return false;
    }

    if (!m_ModuleInfo.Fill())
    {
        Msg("[Qorvex] Failure to retrieve Qorvex module information!\n");
        return false;
    }
    QXLog_SetModuleDirectory(m_ModuleInfo.GetDirectory());

    LogMessage(true, "[Qorvex] Attempting to load plugin\n");

    m_Updater.Configure(m_ModuleInfo.GetDirectory(), m_ModuleInfo.GetFileName(), m_ModuleInfo.GetMD5());
    bool bUpdated = m_Updater.LoadTimeUpdate();

    g_pEngine = (IVEngineServer *)FindInterface("VEngineServer%03d", 21, interfaceFactory);
    if (!g_pEngine)
    {
        LogMessage(true, "[Qorvex] Failure retrieving engine interface\n");
        return false;
    }

    g_pGameDLL = (IServerGameDLL *)FindInterface("ServerGameDLL%03d", 10, gameServerFactory);
    g_pHelpers = (IServerPluginHelpers *)FindInterface("ISERVERPLUGINHELPERS%03d", 1, interfaceFactory);
    g_pPlayerInfoManager = (IPlayerInfoManager *)FindInterface("PlayerInfoManager%03d", 2, gameServerFactory);
    g_pGameEvents = (IGameEventManager2 *)FindInterface("GAMEEVENTSMANAGER%03d", 2, interfaceFactory);
    g_pGameMovement = (IGameMovement *)FindInterface("GameMovement%03d", 1, gameServerFactory);
    g_pGameEnts = (IServerGameEnts *)FindInterface("ServerGameEnts%03d", 1, gameServerFactory);
    g_pEngineTrace = (IEngineTrace *)FindInterface("EngineTraceServer%03d", 3, interfaceFactory);
    g_pVoiceServer = (IVoiceServer *)FindInterface("VoiceServer%03d", 2, interfaceFactory);
    if (!g_pCVar || !g_pFileSystem || !g_pEngine || !g_pGameDLL || !g_pHelpers || !g_pPlayerInfoManager ||
        !g_pGameEvents || !g_pGameMovement || !g_pGameEnts || !g_pEngineTrace || !g_pVoiceServer)
    {
        LogMessage(true, "[Qorvex] Failure to retrieve all interfaces! (Unloading)\n");
        return false;
    }

    // Before anything can be sent, Unload's farewell included.
    g_QXUserMessages.ReadFrom(g_pGameDLL);

    gpGlobals = g_pPlayerInfoManager->GetGlobalVars();
    if (!gpGlobals)
    {
        LogMessage(true, "[Qorvex] Failed to retrieve globalvars object! (Unloading)\n");
        return false;
    }

    if (gpGlobals->curtime > 0.0f || gpGlobals->framecount > 0)
    {
        LogMessage(true, "[Qorvex] This plugin must be loaded when you start the server (Unloading)\n");
        return false;
    }

    const char *pszGame = g_pGameDLL->GetGameDescription();
    if (!pszGame)
        pszGame = "";
    Msg("[Qorvex] Game: \"%s\"\n", pszGame);
    if (strcmp(pszGame, "Counter-Strike: Source") != 0)
    {
        LogMessage(true, "[Qorvex] Does not currently support this game/mod\nPlease contact the development team at "
                         "the Qorvex site\n");
        return false;
    }

    m_State.iPureLevel = QXReadPureLevel();
    LoadGameData(m_ModuleInfo.GetDirectory());
    m_AuthHosts.LoadKnownHosts(m_ModuleInfo.GetDirectory());

    if (!g_ServerCvars.FindAll())
    {
        LogMessage(true, "[Qorvex] Unable to locate all server cvars! (Unloading)\nYour server must be up-to-date to "
                         "run this plugin\nif it is, then the plugin itself may be out-of-date\n");
        return false;
    }

    PrepareServerCvars();
    g_pCVar->InstallGlobalChangeCallback(QXChangeDispatcher::GlobalChangeCallback);
    m_bGlobalCallbackInstalled = true;

    m_CvarLock.LockAll();

    // Commands and variables the match tools and server tags work through.
    if (!m_MatchAdmin.FindCommands() || !m_ServerTags.Init())
    {
        LogMessage(true, "[Qorvex] Failed to initialise internal classes\n");
        return false;
    }
    m_CvarChecker.Init(m_ModuleInfo.GetDirectory());

    ComputeTickRate();
    if (!IsTickRateSupported(false))
    {
        LogMessage(true, "[Qorvex] This server has been modified in a way which is not supported (Unloading)\n");
        return false;
    }

    if (!m_Offsets.RetrieveOffsets())
    {
        LogMessage(true, "[Qorvex] Unable to retrieve required offsets (Unloading)\n");
        return false;
    }

    ConVar_Register(0, nullptr);
    m_ServerTags.UpdateServerTags();
    // The first level's start tells the server's address too: listen before any level runs.
    ListenForServerStart();

    if (!bUpdated && m_Updater.CompleteOldVersionRemoval())
        LogMessage(true, "[Qorvex] Completed update by removing old Qorvex version files\n");

    LogMessage(true, "[Qorvex] Plugin Successfully Loaded!\n");
    // A new server gets a file that shows every setting, ready for the exec below.
    char szConfigError[256];
    QXConfigResult eConfig = WriteDefaultConfig(szConfigError, sizeof(szConfigError));
    if (eConfig == QX_CONFIG_WRITTEN)
        LogMessage(true, "[Qorvex] Wrote %s with the default settings\n", QX_CONFIG_FILE);
    else if (eConfig == QX_CONFIG_FAILED)
        LogMessage(true, "[Qorvex] Could not write the default %s (%s)\n", QX_CONFIG_FILE, szConfigError);
    g_pEngine->ServerCommand("exec qorvex.cfg\n");
    return true;
}

void QXPlugin::Unload()
{
    if (g_iQXLoadCount > 1)
    {
        Msg("Qorvex: Unloaded a secondary instance of the plugin.\nIf you have more than one \"qorvex.vdf\" in your "
            "server addons directory, please delete them!\n");
        g_iQXLoadCount--;
        return;
    }

    LogMessage(true, "Qorvex: Plugin UNLOADED!\n");

    if (gpGlobals)
    {
        HintToAll("QORVEX HAS BEEN DISABLED");
        for (int i = 0; i < 3; i++)
            ChatToAll("\x03Qorvex:\x04 WARNING Qorvex has been deactivated!\n");
        if (g_pEngine)
            ShowMenu(QX_MENU_ALL_PLAYERS, nullptr, 6, "[Qorvex] Has been disabled (unloaded)\n");
    }

    if (g_pGameEvents)
        g_pGameEvents->RemoveListener(this);

    m_DeadVoice.RemoveHook();
    m_MovementGuard.RemoveHook();
    m_NetGuard.RemoveHook();
    m_CommandGuard.RemoveCrashBlock();
    m_MatchAdmin.RemoveHooks();
    m_MapCleanup.RemoveHook();
    m_DefuseGuard.RemoveHook();
    m_FlashSmoke.RemoveHook();
    m_EventFilter.Remove();
    // Every owner removed its hooks above by what it kept of them. One still filed here would
    // leave a table pointing into this module once it is unmapped: say so, and take it away
    // (its table belongs to a module that is still loaded, or its owner would have dropped it).
    int iHooksLeft = g_SHPtr->HookCount(g_PLID);
    if (iHooksLeft > 0)
    {
        LogMessage(true, "[Qorvex] WARNING: %d hooks were still in place at unload and were removed\n", iHooksLeft);
        g_SHPtr->RemoveAllHooks(g_PLID);
    }
    m_ReadyUp.EndReadyUp(false);
    m_Updater.Shutdown();
    m_CvarLock.ReleaseAll();
    ReleaseServerCvarWatches();
    if (m_bGlobalCallbackInstalled && g_pCVar)
    {
        g_pCVar->RemoveGlobalChangeCallback(QXChangeDispatcher::GlobalChangeCallback);
        m_bGlobalCallbackInstalled = false;
    }

    // No web exchange outlives the module, and none makes the unload wait for a name lookup.
    QXHttpReleaseAtUnload();

    m_State.bActive = false;
    qx_status.SetValue(0);

    if (m_ServerTags.IsReady())
        m_ServerTags.UpdateServerTags();

    ConVar_Unregister();
    g_iQXLoadCount--;
}

void QXPlugin::Pause()
{
    LogMessage(true, "Qorvex: Plugin PAUSED!\n");
    ChatToAll("\x03Qorvex:\x04 Plugin Paused! Removing All Players\n");
    RemoveAllPlayers("Qorvex WARNING, Plugin Paused!", true);
}

void QXPlugin::UnPause()
{
    LogMessage(true, "Qorvex: Plugin UNPAUSED!\n");
    ChatToAll("\x03Qorvex:\x04 Plugin Unpaused! Removing All Players\n");
    RemoveAllPlayers("Qorvex WARNING, Plugin Unpaused!", true);
}

void QXPlugin::SetActive(bool bOn)
{
    if (bOn == m_State.bActive)
        return;
    m_State.bActive = bOn;
    qx_status.SetValue(bOn ? g_iQXStatus : 0);

    if (bOn)
    {
        ChatToAll("\x03Qorvex:\x04 Active Mode, Removing All Players!\n");
        LogMessage(false, "Qorvex: qx_active 1, Removing all players\n");
        RemoveAllPlayers("Qorvex is now active, retry your connection to the server", true);
        m_CvarLock.Refresh();
        m_CommandGuard.RefreshCrashBlock();
        m_NetGuard.RefreshHook();
        m_DeadVoice.RefreshHook();
        m_MovementGuard.RefreshHook();
        m_MatchAdmin.UpdateHooks();
        m_MapCleanup.RefreshHook();
        m_DefuseGuard.RefreshHook();
        m_FlashSmoke.RefreshHook();
        m_CvarChecker.Reset();
        m_EventFilter.Refresh();
        m_ServerTags.UpdateServerTags();
    }
    else
    {
        // With bActive false every refresh removes its hook.
        m_DeadVoice.RefreshHook();
        m_MovementGuard.RefreshHook();
        m_NetGuard.RefreshHook();
        m_CommandGuard.RefreshCrashBlock();
        m_MatchAdmin.UpdateHooks();
        m_MapCleanup.RefreshHook();
        m_DefuseGuard.RefreshHook();
        m_FlashSmoke.RefreshHook();
        m_CvarChecker.Reset();
        m_EventFilter.Refresh();
        m_ReadyUp.EndReadyUp(false);
        m_ServerTags.UpdateServerTags();
        m_CvarLock.Refresh();
        // Switching off keeps every player, including those whose Steam wait is still running.
        m_PlayerRegistry.DropPendingAuthentications();
    }
}

void QXPlugin::RemoveAllPlayers(const char *pszReason, bool bReloadMap)
{
    if (!g_pEngine || !gpGlobals)
        return;
    for (int i = 1; i <= gpGlobals->maxClients; i++)
    {
        edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
        if (IsConnectedHuman(pEdict))
            m_BanQueue.Kick(pEdict, pszReason);
    }
    if (!bReloadMap)
        return;
    m_BanQueue.ProcessQueue();
    char szCommand[128];
    QXFormatServerCommand(szCommand, sizeof(szCommand), "changelevel %s", STRING(gpGlobals->mapname));
    g_pEngine->ServerCommand(szCommand);
}

const char *QXPlugin::GetPluginDescription()
{
    return QX_DESCRIPTION;
}

void QXPlugin::ComputeTickRate()
{
    m_State.iTickRate = g_pGameDLL ? TickRateFromInterval(g_pGameDLL->GetTickInterval()) : 0;
    m_State.flTickRate = (float)m_State.iTickRate;
}

bool QXPlugin::IsTickRateSupported(bool bLevelForm)
{
    if (m_State.iTickRate != 66)
        return false;
    if (!bLevelForm)
        return true;
    if (!g_pGameDLL || !gpGlobals)
        return false;
    return TickRateFromInterval(g_pGameDLL->GetTickInterval()) == 66 &&
           TickRateFromInterval(gpGlobals->interval_per_tick) == 66;
}

void QXPlugin::RegisterLevelEvents()
{
    if (!g_pGameEvents)
        return;
    for (const char *pszEvent : s_LevelEvents)
        g_pGameEvents->AddListener(this, pszEvent, true);
}

void QXPlugin::LevelInit(char const *pMapName)
{
    m_State.bActive = qx_active.GetInt() != 0;

    m_AuthHosts.Reset();
    m_Updater.ResetTimers();
    m_CvarChecker.Reset();
    m_PlayerRegistry.OnLevelChange();
    m_BanQueue.Clear();
    m_BanQueue.DetectSourceBans();
    m_LiveOnThree.Reset();
    m_MapCleanup.SetMap(pMapName);
    m_CommandGuard.ResetPlayers();
    m_FadeToBlack.Reset();
    m_FlashSmoke.ClearSmoke();

    ComputeTickRate();
    if (!IsTickRateSupported(true))
    {
        LogMessage(true, "[Qorvex] This server has been modified in a way which is not supported\n");
        SetStatus(8);
    }

    RegisterLevelEvents();
}

bool QXPlugin::CheckMapLit()
{
    if (!g_pFileSystem || !gpGlobals)
        return false;

    const char *pszMap = STRING(gpGlobals->mapname);
    size_t uSize = strlen(pszMap) + 10;
    char *pszPath = (char *)malloc(uSize);
    if (!pszPath)
        return false;
    V_snprintf(pszPath, uSize, "maps/%s.bsp", pszMap);
    FileHandle_t hFile = g_pFileSystem->Open(pszPath, "rb", nullptr);
    free(pszPath);
    if (!hFile)
        return false;

    unsigned char header[BSP_HEADER_SIZE];
    int iRead = g_pFileSystem->Read(header, sizeof(header), hFile);
    g_pFileSystem->Close(hFile);
    if (iRead != BSP_HEADER_SIZE)
        return false;

    if (memcmp(header, "VBSP", 4) != 0)
        return false;
    int iVersion = ReadLE32(header + 4);
    if (iVersion != 19 && iVersion != 20)
        return false;
    // Lump entries follow the identifier and version: offset, length, version, four-CC.
    const unsigned char *pLump = header + 8 + BSP_LUMP_WORLDLIGHTS * 16;
    return ReadLE32(pLump + 4) != 0;
}

void QXPlugin::ServerActivate(edict_t *pEdictList, int edictCount, int clientMax)
{
    m_State.bMapLit = CheckMapLit();
    m_DeadVoice.SetMaxClients(clientMax);
    m_CommandGuard.RefreshCrashBlock();
    m_NetGuard.RefreshHook();
    m_DeadVoice.RefreshHook();
    m_MovementGuard.RefreshHook();
    m_MovementGuard.CheckMap();
    m_MatchAdmin.UpdateHooks();
    m_DefuseGuard.RefreshHook();
    m_DefuseGuard.CheckMap();
    m_FlashSmoke.RefreshHook();
    m_MapCleanup.RefreshHook();
    m_EventFilter.Refresh();
    m_CvarLock.Refresh();
}

void QXPlugin::GameFrame(bool simulating)
{
    const uint64_t start = QXPerfMeter::Now();
    if (simulating)
    {
        m_BanQueue.ProcessQueue();
        m_PlayerRegistry.Tick();
        m_LiveOnThree.Tick();
        m_ReadyUp.Tick();
        m_AuthHosts.Tick();
        m_CvarChecker.Tick();
        m_FadeToBlack.Tick();
        m_FlashSmoke.Tick();
    }
    m_Updater.Tick(simulating);
    QXHttpServiceParked();
    m_NetGuard.Tick();
    g_QXPerf.EndFrame(QXPerfMeter::Now() - start);
}

void QXPlugin::LevelShutdown()
{
    m_Updater.ResetTimers();
    m_AuthHosts.Reset();
    m_CvarChecker.Reset();
    m_PlayerRegistry.OnLevelChange();
    m_BanQueue.Clear();
    m_ReadyUp.EndReadyUp(false);
    m_LiveOnThree.Reset();
    m_FadeToBlack.Reset();
    m_FlashSmoke.ClearSmoke();
    // The game deletes every entity after this: no hook may stay filed under one.
    m_DefuseGuard.OnLevelShutdown();
    // Between levels only the server's own start is of interest.
    ListenForServerStart();
}

void QXPlugin::ListenForServerStart()
{
    if (!g_pGameEvents)
        return;
    g_pGameEvents->RemoveListener(this);
    g_pGameEvents->AddListener(this, "server_spawn", true);
}

void QXPlugin::ClientActive(edict_t *pEntity)
{
    if (!m_State.bActive && IsConnectedHuman(pEntity))
    {
        ConsoleToPlayer(pEntity,
                        "\n[Qorvex] NOTICE: Qorvex is installed on this server but is currently disabled! [qx_active 0]\n\n");
    }
    m_MovementGuard.OnClientActive(pEntity);
    m_PlayerRegistry.OnClientActive(pEntity);
    m_DefuseGuard.OnClientActive(pEntity);
    m_FlashSmoke.OnClientActive(pEntity);
}

void QXPlugin::ClientDisconnect(edict_t *pEntity)
{
    m_PlayerRegistry.OnClientDisconnect(pEntity);
    m_AuthHosts.RemovePlayer(pEntity);
    m_CommandGuard.OnClientDisconnect(pEntity);
    m_BanQueue.ForgetPlayer(pEntity);
    m_MovementGuard.OnClientDisconnect(pEntity);
    m_CvarChecker.ForgetPlayer(pEntity);
    m_DefuseGuard.OnClientDisconnect(pEntity);
    m_FlashSmoke.OnClientDisconnect(pEntity);
    m_FadeToBlack.RemovePlayer(pEntity);
    m_Updater.OnClientDisconnect();
}

void QXPlugin::ClientPutInServer(edict_t *pEntity, char const *playername)
{
    m_CommandGuard.OnClientPutInServer(pEntity);
}

void QXPlugin::SetCommandClient(int index)
{
    m_State.iCommandClient = index;
}

int QXPlugin::GetCommandClient()
{
    return m_State.iCommandClient;
}

void QXPlugin::ClientSettingsChanged(edict_t *pEdict)
{
    if (m_State.bActive)
    {
        if (!IsConnectedHuman(pEdict))
            return;
        const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pEdict), "name");
        if (!pszName)
            return;
        if (!pszName[0])
            m_BanQueue.Kick(pEdict, "Qorvex - Name Exploit");
        else if (IsIllegalName(pszName))
            m_BanQueue.Kick(pEdict, "Qorvex - Illegal character in player name");
    }
    m_PlayerRegistry.OnClientSettingsChanged(pEdict);
}

PLUGIN_RESULT QXPlugin::ClientConnect(bool *bAllowConnect, edict_t *pEntity, const char *pszName,
                                      const char *pszAddress, char *reject, int maxrejectlen)
{
    if (!m_State.bActive)
        return PLUGIN_CONTINUE;
    if (NameCheck(pEntity, pszName, reject, maxrejectlen > 0 ? (size_t)maxrejectlen : 0))
        return PLUGIN_CONTINUE;
    *bAllowConnect = false;
    return PLUGIN_STOP;
}

PLUGIN_RESULT QXPlugin::ClientCommand(edict_t *pEntity, const CCommand &args)
{
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kClientCommand);
    if (!pEntity || pEntity->IsFree())
        return PLUGIN_STOP;
    if (m_CommandGuard.CheckClientCommand(pEntity, args))
        return PLUGIN_STOP;

    const char *pszCommand = args.ArgC() > 0 ? args.Arg(0) : "";
    // The game acts on these too; the plugin keeps its own copy of mutes and voice switches.
    if (args.ArgC() >= 2 && (V_stricmp(pszCommand, "vban") == 0 || V_stricmp(pszCommand, "VModEnable") == 0))
    {
        m_DeadVoice.OnVoiceCommand(pszCommand, pEntity, args);
        return PLUGIN_CONTINUE;
    }
    if (!m_State.bActive)
        return PLUGIN_CONTINUE;

    if (V_stricmp(pszCommand, "qx_status") == 0)
    {
        PrintStatus(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "qx_netinfo") == 0)
    {
        PrintNetInfo(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "qx_readylist") == 0)
    {
        m_ReadyUp.PrintReadyList(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "qx_teamcash") == 0)
    {
        m_TeamCash.TeamCash(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "qx_warnings") == 0)
    {
        PrintWarnings(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "qx_players") == 0)
    {
        m_AuthHosts.PrintPlayers(pEntity);
        return PLUGIN_STOP;
    }
    if (V_stricmp(pszCommand, "spec_mode") == 0 || V_stricmp(pszCommand, "spec_next") == 0 ||
        V_stricmp(pszCommand, "spec_prev") == 0)
    {
        // Players who never joined a team could use the spectator camera to scout.
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEntity);
        if (pInfo && pInfo->IsPlayer() && !pInfo->IsHLTV() && pInfo->GetTeamIndex() == 0)
            return PLUGIN_STOP;
        return PLUGIN_CONTINUE;
    }
    if (V_stricmp(pszCommand, "ignorerad") == 0)
    {
        if (!IsWarMode())
            return PLUGIN_CONTINUE;
        ConsoleToPlayer(pEntity, "[Qorvex] Qorvexed Command\n");
        return PLUGIN_STOP;
    }
    return PLUGIN_CONTINUE;
}

PLUGIN_RESULT QXPlugin::NetworkIDValidated(const char *pszUserName, const char *pszNetworkID)
{
    return PLUGIN_CONTINUE;
}

void QXPlugin::OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity,
                                        EQueryCvarValueStatus eStatus, const char *pCvarName, const char *pCvarValue)
{
    if (m_State.bActive)
        m_CvarChecker.OnQueryCvarValueFinished(iCookie, pPlayerEntity, eStatus, pCvarName, pCvarValue);
}

void QXPlugin::OnEdictAllocated(edict_t *edict)
{
}

void QXPlugin::OnEdictFreed(const edict_t *edict)
{
}

void QXPlugin::OnServerSpawn(IGameEvent *event)
{
    free(m_State.pszServerIP);
    free(m_State.pszServerPort);
    m_State.pszServerIP = nullptr;
    m_State.pszServerPort = nullptr;

    const char *pszPort = event->GetString("port", nullptr);
    if (pszPort && pszPort[0])
        m_State.pszServerPort = QXCopyText(pszPort, strlen(pszPort));

    const char *pszAddress = event->GetString("address", nullptr);
    if (!pszAddress || !pszAddress[0])
        return;
    m_State.pszServerIP = QXCopyText(pszAddress, strlen(pszAddress));

    // "host:port" with a host that fits a dotted quad keeps the host alone.
    const char *pszColon = strchr(pszAddress, ':');
    if (pszColon && pszColon - pszAddress <= 15)
    {
        free(m_State.pszServerIP);
        size_t uHostLen = (size_t)(pszColon - pszAddress);
        m_State.pszServerIP = uHostLen ? QXCopyText(pszAddress, uHostLen) : nullptr;
    }
}

void QXPlugin::OnRoundStart(IGameEvent *event)
{
    bool bWarMode = IsWarMode();
    m_State.bRoundEnded = false;
    m_FlashSmoke.OnGameEvent(event);
    m_State.bFreezeTime = true;
    m_State.bBombExploded = false;
    // The restarts of a sequence are no rounds to buy in.
    bool bInSequence = m_LiveOnThree.IsInProgress();
    if (bInSequence)
        m_LiveOnThree.OnRoundStart();
    else
        m_TeamCash.RoundStartCashCalls();

    if (!m_State.bActive)
    {
        for (int i = 1; i <= gpGlobals->maxClients; i++)
        {
            edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
            if (IsConnectedHuman(pEdict))
                ConsoleToPlayer(pEdict, "\n*\n* [Qorvex] Warning: Qorvex is installed on this server, but is currently "
                                        "NOT Active!\n*\n\n");
        }
        return;
    }
    if (!bWarMode || bInSequence)
        return;
    if (g_ServerCvars.sv_cheats->GetInt() != 0)
        ChatToAll("\x03Qorvex:\x04 Notice - sv_cheats Enabled\n");
    if (CommandLine() && CommandLine()->FindParm("-insecure") && g_ServerCvars.sv_lan->GetInt() == 0)
        ChatToAll("\x03WARNING:\x04 VAC has been disabled\n");
}

void QXPlugin::OnPlayerDisconnectEvent(IGameEvent *event)
{
    int iUserId = event->GetInt("userid", 0);
    const char *pszReason = event->GetString("reason", nullptr);
    if (iUserId <= 0 || !pszReason || !V_stristr(pszReason, "Memory corruption detected"))
        return;
    edict_t *pEdict = QXFindPlayerByUserID(iUserId);
    if (!pEdict)
        return;
    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pEdict), "name");
    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pEdict);
    if (!pszName || !pszId || strlen(pszId) <= 6)
        return;
    LogMessage(true, "Player: \"%s\" (%s) - was kicked for memory corruption (possible cheater)\n", pszName, pszId + 6);
}

void QXPlugin::OnPlayerSay(IGameEvent *event)
{
    int iUserId = event->GetInt("userid", 0);
    const char *pszText = event->GetString("text", nullptr);
    if (iUserId <= 0 || !pszText)
        return;
    bool bReady = V_stricmp(pszText, "!ready") == 0;
    if (!bReady && V_stricmp(pszText, "!unready") != 0)
        return;
    edict_t *pEdict = QXFindPlayerByUserID(iUserId);
    if (!pEdict || pEdict->IsFree())
        return;
    if (bReady)
        m_ReadyUp.OnReady(pEdict);
    else
        m_ReadyUp.OnUnready(pEdict);
}

void QXPlugin::FireGameEvent(IGameEvent *event)
{
    if (!event)
        return;
    const char *pszName = event->GetName();
    if (!pszName)
        return;

    if (strcmp(pszName, "round_start") == 0)
    {
        OnRoundStart(event);
    }
    else if (strcmp(pszName, "player_disconnect") == 0)
    {
        if (m_State.bActive)
            OnPlayerDisconnectEvent(event);
    }
    else if (strcmp(pszName, "player_say") == 0)
    {
        if (m_State.bActive)
            OnPlayerSay(event);
    }
    else if (strcmp(pszName, "player_team") == 0)
    {
        m_ReadyUp.OnPlayerTeam(event);
        m_FadeToBlack.OnPlayerTeam(event);
        m_PlayerRegistry.OnPlayerTeam(event);
    }
    else if (strcmp(pszName, "player_spawn") == 0)
    {
        m_MovementGuard.OnPlayerSpawn(event);
        m_DefuseGuard.OnGameEvent(event);
        m_FlashSmoke.OnGameEvent(event);
        m_FadeToBlack.OnPlayerSpawn(event);
    }
    else if (strcmp(pszName, "player_death") == 0)
    {
        m_DefuseGuard.OnGameEvent(event);
        m_FlashSmoke.OnGameEvent(event);
        m_FadeToBlack.OnPlayerDeath(event);
        QXOnHeadshotDeath(event, m_State, m_Offsets);
    }
    else if (strcmp(pszName, "player_blind") == 0 || strcmp(pszName, "smokegrenade_detonate") == 0)
    {
        if (m_State.bActive)
            m_FlashSmoke.OnGameEvent(event);
    }
    else if (strcmp(pszName, "player_changename") == 0)
    {
        int iUserId = event->GetInt("userid", 0);
        edict_t *pEdict = (m_State.bActive && iUserId > 0) ? QXFindPlayerByUserID(iUserId) : nullptr;
        if (pEdict && !pEdict->IsFree())
            OnNameChanged(pEdict);
    }
    else if (strcmp(pszName, "round_freeze_end") == 0)
    {
        m_State.bFreezeTime = false;
    }
    else if (strcmp(pszName, "round_end") == 0)
    {
        m_State.bRoundEnded = true;
        m_FadeToBlack.OnRoundEnd();
        m_FlashSmoke.OnGameEvent(event);
    }
    else if (strcmp(pszName, "bomb_exploded") == 0)
    {
        m_FadeToBlack.OnRoundEnd();
        m_State.bBombExploded = true;
    }
    else if (strcmp(pszName, "server_spawn") == 0)
    {
        OnServerSpawn(event);
    }
}
