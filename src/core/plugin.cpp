/*
 * Carries the plugin from load to unload and passes engine callbacks on to the step tables. Load
 * is a chain of checks in which later stages use what earlier ones obtained, and a failed stage
 * refuses the load. LevelInit then sets the mode and checks the tick rate again for each level,
 * while SetActive changes the mode in between. The callbacks share m_State, whose bActive decides
 * whether names are checked and cvar answers are used. Unload must cope with a load that stopped
 * halfway, so it tests pointers and flags before undoing things.
 */
#include "core/plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/default_config.h"
#include "core/interfaces.h"
#include "core/plugin_steps.h"
#include "core/switches.h"
#include "tier1/convar.h"
#include "eiface.h"
#include "engine/IEngineTrace.h"
#include "engine/messaging.h"
#include "engine/map_header.h"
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

int QXReadPureLevel()
{
    ICommandLine *pCmd = CommandLine();
    if (!pCmd)
        return 1;
    // Presence is tested apart from the value, so a bare +sv_pure gives 1 and does not fall
    // through to -sv_pure.
    if (pCmd->FindParm("+sv_pure"))
        return pCmd->ParmValue("+sv_pure", 1);
    return pCmd->ParmValue("-sv_pure", 1);
}

// Members are constructed in the order plugin.h declares them, whatever the order written here. A
// member must therefore be declared after those it is given, such as m_State and m_BanQueue, or it
// would receive an object that is not yet constructed.
QXPlugin::QXPlugin()
    : m_BanQueue(m_State), m_CvarLock(m_State, m_ChangeDispatcher), m_PlayerRegistry(m_State, m_BanQueue, m_Offsets),
      m_DeadVoice(m_State), m_MovementGuard(m_State, m_BanQueue, m_Offsets, m_CvarLock), m_CommandGuard(m_State),
      m_NetGuard(m_State), m_AuthHosts(m_State, m_BanQueue), m_Updater(m_State),
      m_CvarChecker(m_State, m_BanQueue, m_PlayerRegistry, m_ChangeDispatcher), m_EventFilter(m_State),
      m_MapCleanup(m_State), m_DefuseGuard(m_State, m_Offsets), m_FlashSmoke(m_State, m_Offsets),
      m_LiveOnThree(m_State), m_ReadyUp(m_State, m_LiveOnThree), m_TeamCash(m_State, m_Offsets),
      m_MatchAdmin(m_State, m_BanQueue, m_LiveOnThree), m_FadeToBlack(m_State, m_Offsets, m_CvarLock),
      m_bGlobalCallbackInstalled(false)
{
}

QXPlugin::~QXPlugin()
{
    // Both strings belong to this object and are released with free, so whoever sets them must
    // allocate them with malloc or a relative of it.
    free(m_State.pszServerIP);
    free(m_State.pszServerPort);
}

bool QXPlugin::Load(CreateInterfaceFn interfaceFactory, CreateInterfaceFn gameServerFactory)
{
    // The count rises before any check, and the failure returns below do not lower it; Unload
    // does. A second load makes it 2 and stops here, before it can touch the globals that the
    // first one set up.
    if (++g_iQXLoadCount > 1)
    {
        Msg("[Qorvex] Multiple loads detected! (Unloading)\n");
        return false;
    }

    ConnectTier1Libraries(&interfaceFactory, 1);

    g_pCVar = (ICvar *)FindInterface("VEngineCvar%03d", 4, interfaceFactory);
    // A missing cvar interface is only reported here; the joint test of all interfaces further
    // down ends the load.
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
    // Log output needs this directory, so the failures up to here are reported through Msg and the
    // later ones through LogMessage.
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

    // A running clock or a counted frame means that the server was already up, as when the plugin
    // is loaded from the console during a game.
    if (gpGlobals->curtime > 0.0f || gpGlobals->framecount > 0)
    {
        LogMessage(true, "[Qorvex] This plugin must be loaded when you start the server (Unloading)\n");
        return false;
    }

    const char *pszGame = g_pGameDLL->GetGameDescription();
    // Neither the %s below nor strcmp may be given a null pointer.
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
    // Unload reads this flag, so a load that failed earlier does not remove a callback it never
    // installed.
    m_bGlobalCallbackInstalled = true;

    // The server lock, then the internal classes: the commands and variables the match tools
    // and server tags work through, and the client variable checker.
    if (!QXPluginSteps::Load::RunWhileSucceeding(*this, m_ModuleInfo.GetDirectory()))
    {
        LogMessage(true, "[Qorvex] Failed to initialise internal classes\n");
        return false;
    }

    ComputeTickRate();
    // The short form looks only at the game DLL's interval; the one in the engine globals is
    // compared at level start, in LevelInit.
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

    // No check after this point can refuse the load, so a load refused above never gets as far as
    // registering the plugin's commands and variables here.
    ConVar_Register(0, nullptr);
    m_ServerTags.UpdateServerTags();
    // The first level's start tells the server's address too: listen before any level runs.
    ListenForServerStart();

    // When the update ran during this very load, clearing away the old files is left to a later
    // one.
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
    // ServerCommand only queues its text. The file is executed after Load returns, when the
    // variables it sets are registered.
    g_pEngine->ServerCommand("exec qorvex.cfg\n");
    return true;
}

void QXPlugin::Unload()
{
    // The hooks, the callback and the variables belong to the first instance, so a surplus one
    // only lowers the count. From 2 it drops to 1, and the next Unload then does the full
    // teardown.
    if (g_iQXLoadCount > 1)
    {
        Msg("Qorvex: Unloaded a secondary instance of the plugin.\nIf you have more than one \"qorvex.vdf\" in your "
            "server addons directory, please delete them!\n");
        g_iQXLoadCount--;
        return;
    }

    LogMessage(true, "Qorvex: Plugin UNLOADED!\n");

    // gpGlobals is set only after the message numbers have been read from the game DLL, so a load
    // that failed before that point sends no farewell.
    if (gpGlobals)
    {
        HintToAll("QORVEX HAS BEEN DISABLED");
        for (int i = 0; i < 3; i++)
            ChatToAll("\x03Qorvex:\x04 WARNING Qorvex has been deactivated!\n");
        if (g_pEngine)
            ShowMenu(QX_MENU_ALL_PLAYERS, nullptr, 6, "[Qorvex] Has been disabled (unloaded)\n");
    }

    // The listener goes first, so that no game event reaches a feature the steps below have
    // already shut down.
    if (g_pGameEvents)
        g_pGameEvents->RemoveListener(this);

    QXPluginSteps::Unload::Run(*this);
    ReleaseServerCvarWatches();
    // The callback's address lies in this module, so the engine must forget it before the module
    // is unmapped.
    if (m_bGlobalCallbackInstalled && g_pCVar)
    {
        g_pCVar->RemoveGlobalChangeCallback(QXChangeDispatcher::GlobalChangeCallback);
        m_bGlobalCallbackInstalled = false;
    }

    // No web exchange outlives the module, and none makes the unload wait for a name lookup.
    QXHttpReleaseAtUnload();

    // Written directly, because SetActive(false) would also run the SwitchOff steps on features
    // that have just gone through their Unload steps.
    m_State.bActive = false;
    qx_status.SetValue(QX_STATUS_OFF);

    if (m_ServerTags.IsReady())
        m_ServerTags.UpdateServerTags();

    ConVar_Unregister();
    g_iQXLoadCount--;
}

void QXPlugin::RemoveLeftoverHooks()
{
    // Every owner removed its hooks by what it kept of them. One still filed here would leave
    // a table pointing into this module once it is unmapped: say so, and take it away (its
    // table belongs to a module that is still loaded, or its owner would have dropped it).
    int iHooksLeft = g_SHPtr->HookCount(g_PLID);
    if (iHooksLeft > 0)
    {
        LogMessage(true, "[Qorvex] WARNING: %d hooks were still in place at unload and were removed\n", iHooksLeft);
        g_SHPtr->RemoveAllHooks(g_PLID);
    }
}

// The mode is left alone: bActive keeps its value, and the pause itself amounts to a kick for
// every human player and a reload of the map. UnPause does the same, so play resumes with fresh
// connections.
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
    // Setting the same mode twice must not kick everyone again.
    if (bOn == m_State.bActive)
        return;
    m_State.bActive = bOn;
    // Switching off shows QX_STATUS_OFF but leaves g_iQXStatus as it is, so switching on again
    // brings back the status held there.
    qx_status.SetValue(bOn ? g_iQXStatus : QX_STATUS_OFF);

    if (bOn)
    {
        ChatToAll("\x03Qorvex:\x04 Active Mode, Removing All Players!\n");
        LogMessage(false, "Qorvex: qx_active 1, Removing all players\n");
        // State and status are already changed here, so whatever runs during the kicks and the
        // steps sees the new mode. Switching off kicks nobody.
        RemoveAllPlayers("Qorvex is now active, retry your connection to the server", true);
        QXPluginSteps::SwitchOn::Run(*this);
    }
    else
        QXPluginSteps::SwitchOff::Run(*this);
}

void QXPlugin::RemoveAllPlayers(const char *pszReason, bool bReloadMap)
{
    if (!g_pEngine || !gpGlobals)
        return;
    QXForEachConnectedHuman([&](edict_t *pEdict) { m_BanQueue.Kick(pEdict, pszReason); });
    if (!bReloadMap)
        return;
    // The queue is worked through before the level change is issued, so that waiting kicks come
    // ahead of it.
    m_BanQueue.ProcessQueue();
    char szCommand[128];
    // The name is that of the current map, so the changelevel restarts the same level.
    QXFormatServerCommand(szCommand, sizeof(szCommand), "changelevel %s", STRING(gpGlobals->mapname));
    g_pEngine->ServerCommand(szCommand);
}

const char *QXPlugin::GetPluginDescription()
{
    return QX_DESCRIPTION;
}

void QXPlugin::ComputeTickRate()
{
    // Without a game DLL the rate becomes 0, which IsTickRateSupported refuses like any other
    // value but 66.
    m_State.iTickRate = g_pGameDLL ? TickRateFromInterval(g_pGameDLL->GetTickInterval()) : 0;
    m_State.flTickRate = (float)m_State.iTickRate;
}

bool QXPlugin::IsTickRateSupported(bool bLevelForm)
{
    // This tests the stored rate, so ComputeTickRate has to run first. The level form also reads
    // both intervals afresh, and a change in just one of them is enough to fail it.
    if (m_State.iTickRate != 66)
        return false;
    if (!bLevelForm)
        return true;
    if (!g_pGameDLL || !gpGlobals)
        return false;
    return TickRateFromInterval(g_pGameDLL->GetTickInterval()) == 66 &&
           TickRateFromInterval(gpGlobals->interval_per_tick) == 66;
}

void QXPlugin::LevelInit(char const *pMapName)
{
    // Taken straight from the variable and not through SetActive, which would kick the players and
    // reload the map at a level start. It comes first so that the LevelStart steps see this
    // level's mode.
    m_State.bActive = qx_active.GetInt() != 0;

    QXPluginSteps::LevelStart::Run(*this, pMapName);

    ComputeTickRate();
    // Unlike in Load, a wrong rate does not stop anything here: it is logged and shown in the
    // status, and the level goes on.
    if (!IsTickRateSupported(true))
    {
        LogMessage(true, "[Qorvex] This server has been modified in a way which is not supported\n");
        SetStatus(QX_STATUS_SERVER_MODIFIED);
    }

    // Load and LevelShutdown leave server_spawn as the only event listened to; the events a
    // running level needs are added again here.
    RegisterLevelEvents();
}

void QXPlugin::ServerActivate(edict_t *pEdictList, int edictCount, int clientMax)
{
    // Set ahead of the steps so that they can rely on bMapLit for the new map. Without globals the
    // map name passed is null.
    m_State.bMapLit = QXMapFileHasWorldLights(g_pFileSystem, gpGlobals ? STRING(gpGlobals->mapname) : nullptr);
    QXPluginSteps::ServerActivate::Run(*this, clientMax);
}

void QXPlugin::LevelShutdown()
{
    QXPluginSteps::LevelEnd::Run(*this);
    // Between levels only the server's own start is of interest.
    ListenForServerStart();
}

void QXPlugin::ClientActive(edict_t *pEntity)
{
    // Only the notice depends on the mode. The steps run either way, so a step meant for active
    // mode alone has to test bActive itself.
    if (!m_State.bActive && IsConnectedHuman(pEntity))
    {
        ConsoleToPlayer(
            pEntity,
            "\n[Qorvex] NOTICE: Qorvex is installed on this server but is currently disabled! [qx_active 0]\n\n");
    }
    QXPluginSteps::ClientActive::Run(*this, pEntity);
}

void QXPlugin::ClientDisconnect(edict_t *pEntity)
{
    QXPluginSteps::ClientDisconnect::Run(*this, pEntity);
}

void QXPlugin::ClientPutInServer(edict_t *pEntity, char const *playername)
{
    QXPluginSteps::ClientPutInServer::Run(*this, pEntity);
}

void QXPlugin::SetCommandClient(int index)
{
    // The engine calls this ahead of a console command to tell who issued it; the index stays in
    // m_State until the next call.
    m_State.iCommandClient = index;
}

int QXPlugin::GetCommandClient()
{
    return m_State.iCommandClient;
}

void QXPlugin::ClientSettingsChanged(edict_t *pEdict)
{
    // In active mode the early returns also skip the registry call at the end, so the registry
    // hears nothing of bots or of a missing name. A player kicked for the name is still passed on
    // to it, and in inactive mode every edict is.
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
    // A negative length becomes 0, because a plain cast to size_t would turn it into a huge buffer
    // size.
    if (NameCheck(pEntity, pszName, reject, maxrejectlen > 0 ? (size_t)maxrejectlen : 0))
        return PLUGIN_CONTINUE;
    *bAllowConnect = false;
    // The flag refuses the client, and PLUGIN_STOP keeps the game DLL's own connect function from
    // running for it.
    return PLUGIN_STOP;
}

PLUGIN_RESULT QXPlugin::NetworkIDValidated(const char *pszUserName, const char *pszNetworkID)
{
    return PLUGIN_CONTINUE;
}

void QXPlugin::OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayerEntity,
                                        EQueryCvarValueStatus eStatus, const char *pCvarName, const char *pCvarValue)
{
    // Answers arrive some time after the question, so one asked in active mode can come in after
    // the switch-off; it is then dropped.
    if (m_State.bActive)
        m_CvarChecker.OnQueryCvarValueFinished(iCookie, pPlayerEntity, eStatus, pCvarName, pCvarValue);
}

// The callback interface declares this and OnEdictFreed as pure virtual, so both need a body
// although nothing is done in them.
void QXPlugin::OnEdictAllocated(edict_t *edict) {}

void QXPlugin::OnEdictFreed(const edict_t *edict) {}
