// The plugin's dispatch: the frame, the game events and the players' client commands, each
// through a table of who takes part and in which order.

#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/perf_meter.h"
#include "core/plugin_steps.h"
#include "core/status.h"
#include "core/switches.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_address.h"
#include "game/server/iplayerinfo.h"
#include "logs/log_file.h"
#include "players/name_guard.h"
#include "tier0/icommandline.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// Events the plugin follows during a level, registered server side in this order.
const char *const s_LevelEvents[] = {
    "player_say",        "player_team",  "player_spawn",          "player_death",     "player_disconnect",
    "player_changename", "server_cvar",  "round_start",           "round_freeze_end", "round_end",
    "bomb_exploded",     "player_blind", "smokegrenade_detonate",
};
} // namespace

// The steps of each game event the plugin acts on, in order. An event step receives the event
// and the player its "userid" names (null when the event names none that is in the server).
struct QXPluginEvents
{
    using P = QXPlugin;

    using RoundStart = QXStepTable<QXOwnStep<&P::OnRoundStart>>;
    using PlayerSay = QXStepTable<QXOwnStep<&P::OnPlayerSay>>;
    using PlayerTeam = QXStepTable<QXStep<&P::m_ReadyUp, &QXReadyUp::OnPlayerTeam>,
                                   QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnPlayerTeam>,
                                   QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::OnPlayerTeam>>;
    using RoundFreezeEnd = QXStepTable<QXOwnStep<&P::OnRoundFreezeEnd>>;
    using PlayerSpawn = QXStepTable<QXStep<&P::m_MovementGuard, &QXMovementGuard::OnPlayerSpawn>,
                                    QXStep<&P::m_DefuseGuard, &QXDefuseGuard::OnGameEvent>,
                                    QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnGameEvent>,
                                    QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnPlayerSpawn>>;
    using PlayerDeath = QXStepTable<QXStep<&P::m_DefuseGuard, &QXDefuseGuard::OnGameEvent>,
                                    QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnGameEvent>,
                                    QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnPlayerDeath>,
                                    QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnHeadshotDeath>>;
    using RoundEnd = QXStepTable<QXOwnStep<&P::OnRoundEnd>, QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnRoundEnd>,
                                 QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnGameEvent>>;
    using BombExploded =
        QXStepTable<QXStep<&P::m_FadeToBlack, &QXFadeToBlack::OnRoundEnd>, QXOwnStep<&P::OnBombExploded>>;
    using PlayerDisconnect = QXStepTable<QXOwnStep<&P::OnPlayerDisconnectEvent>>;
    using ServerSpawn = QXStepTable<QXOwnStep<&P::OnServerSpawn>>;
    using FlashOrSmoke = QXStepTable<QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnGameEvent>>;
    using PlayerChangeName = QXStepTable<QXOwnStep<&P::OnPlayerChangeName>>;
};

namespace
{
// Decides whether an event still counts while qx_active is off. The round routes keep running
// then, since they maintain flags such as bFreezeTime that have to be right if the plugin is
// switched on in mid-round.
enum QXEventGate
{
    QX_EVENT_ALWAYS,
    // Dropped while the plugin is inactive.
    QX_EVENT_WHILE_ACTIVE,
};

struct QXEventRoute
{
    const char *pszName;
    QXEventGate eGate;
    // The player named by the event's "userid" is looked up for the steps.
    bool bNamesPlayer;
    // A plain function pointer, so that rows with different step tables share one type. pPlayer is
    // null when bNamesPlayer is false and may be null otherwise, so a step that uses it has to
    // test it.
    void (*pfnRun)(QXPlugin &plugin, IGameEvent *pEvent, edict_t *pPlayer);
};

// Takes the address of the table's Run for the argument types of pfnRun. Handlers may declare
// fewer parameters, as OnRoundStart(event) and OnRoundEnd() do, because Run stands between them
// and the route.
template <typename Table> constexpr auto EventSteps = &Table::template Run<QXPlugin, IGameEvent *, edict_t *>;

using E = QXPluginEvents;
// The first route whose name equals the event's runs; "server_cvar" and any other event is
// received and ignored.
const QXEventRoute s_EventRoutes[] = {
    {"round_start", QX_EVENT_ALWAYS, false, EventSteps<E::RoundStart>},
    {"player_disconnect", QX_EVENT_WHILE_ACTIVE, true, EventSteps<E::PlayerDisconnect>},
    {"player_say", QX_EVENT_WHILE_ACTIVE, true, EventSteps<E::PlayerSay>},
    {"player_team", QX_EVENT_ALWAYS, true, EventSteps<E::PlayerTeam>},
    {"player_spawn", QX_EVENT_ALWAYS, true, EventSteps<E::PlayerSpawn>},
    {"player_death", QX_EVENT_ALWAYS, true, EventSteps<E::PlayerDeath>},
    {"player_blind", QX_EVENT_WHILE_ACTIVE, true, EventSteps<E::FlashOrSmoke>},
    {"smokegrenade_detonate", QX_EVENT_WHILE_ACTIVE, true, EventSteps<E::FlashOrSmoke>},
    {"player_changename", QX_EVENT_WHILE_ACTIVE, true, EventSteps<E::PlayerChangeName>},
    {"round_freeze_end", QX_EVENT_ALWAYS, false, EventSteps<E::RoundFreezeEnd>},
    {"round_end", QX_EVENT_ALWAYS, false, EventSteps<E::RoundEnd>},
    {"bomb_exploded", QX_EVENT_ALWAYS, false, EventSteps<E::BombExploded>},
    {"server_spawn", QX_EVENT_ALWAYS, false, EventSteps<E::ServerSpawn>},
};

// Client commands the plugin answers while active. An answer returns the result for the
// engine.
struct QXClientCommandRoute
{
    const char *pszName;
    PLUGIN_RESULT (*pfnAnswer)(QXPlugin &plugin, edict_t *pEntity);
};

PLUGIN_RESULT AnswerStatus(QXPlugin &, edict_t *pEntity)
{
    PrintStatus(pEntity);
    return PLUGIN_STOP;
}

PLUGIN_RESULT AnswerNetInfo(QXPlugin &, edict_t *pEntity)
{
    PrintNetInfo(pEntity);
    return PLUGIN_STOP;
}

PLUGIN_RESULT AnswerReadyList(QXPlugin &plugin, edict_t *pEntity)
{
    plugin.m_ReadyUp.PrintReadyList(pEntity);
    return PLUGIN_STOP;
}

PLUGIN_RESULT AnswerTeamCash(QXPlugin &plugin, edict_t *pEntity)
{
    plugin.m_TeamCash.TeamCash(pEntity);
    return PLUGIN_STOP;
}

PLUGIN_RESULT AnswerWarnings(QXPlugin &, edict_t *pEntity)
{
    PrintWarnings(pEntity);
    return PLUGIN_STOP;
}

PLUGIN_RESULT AnswerPlayers(QXPlugin &plugin, edict_t *pEntity)
{
    plugin.m_AuthHosts.PrintPlayers(pEntity);
    return PLUGIN_STOP;
}

// Players who never joined a team could use the spectator camera to scout.
PLUGIN_RESULT AnswerSpectatorCamera(QXPlugin &, edict_t *pEntity)
{
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEntity);
    // Team index 0 is the unassigned team; a proper spectator has another index and keeps the
    // camera. The SourceTV client is exempt, and without player info the command goes through.
    if (pInfo && pInfo->IsPlayer() && !pInfo->IsHLTV() && pInfo->GetTeamIndex() == 0)
        return PLUGIN_STOP;
    return PLUGIN_CONTINUE;
}

PLUGIN_RESULT AnswerIgnoreRad(QXPlugin &, edict_t *pEntity)
{
    if (!IsWarMode())
        return PLUGIN_CONTINUE;
    ConsoleToPlayer(pEntity, "[Qorvex] Qorvexed Command\n");
    return PLUGIN_STOP;
}

// Names compare ignoring case; anything not listed goes on to the game.
const QXClientCommandRoute s_ClientCommands[] = {
    {"qx_status", AnswerStatus},          {"qx_netinfo", AnswerNetInfo},        {"qx_readylist", AnswerReadyList},
    {"qx_teamcash", AnswerTeamCash},      {"qx_warnings", AnswerWarnings},      {"qx_players", AnswerPlayers},
    {"spec_mode", AnswerSpectatorCamera}, {"spec_next", AnswerSpectatorCamera}, {"spec_prev", AnswerSpectatorCamera},
    {"ignorerad", AnswerIgnoreRad},
};
} // namespace

// Adds this object as listener for the names in s_LevelEvents. server_spawn is not among them:
// ListenForServerStart() adds it, and because that removes earlier registrations, it has to come
// before this call, not after.
void QXPlugin::RegisterLevelEvents()
{
    if (!g_pGameEvents)
        return;
    for (const char *pszEvent : s_LevelEvents)
        g_pGameEvents->AddListener(this, pszEvent, true);
}

// Times the whole frame's work for the meter. The simulated steps run first, so the ban queue is
// processed before the updater, the parked exchanges and the net guard, which also run on frames
// without simulation.
void QXPlugin::GameFrame(bool simulating)
{
    const uint64_t start = QXPerfMeter::Now();
    if (simulating)
        QXPluginSteps::SimulatedFrame::Run(*this);
    QXPluginSteps::EveryFrame::Run(*this, simulating);
    g_QXPerf.EndFrame(QXPerfMeter::Now() - start);
}

void QXPlugin::ServiceParkedExchanges()
{
    QXHttpServiceParked();
}

void QXPlugin::ListenForServerStart()
{
    if (!g_pGameEvents)
        return;
    // RemoveListener() takes the object off the events it was registered for, so afterwards only
    // server_spawn is heard until RegisterLevelEvents() runs.
    g_pGameEvents->RemoveListener(this);
    g_pGameEvents->AddListener(this, "server_spawn", true);
}

// The checks run from general to specific: entity, command guard, voice commands, active flag,
// command table. The guard and the voice commands come before the active test, so they see
// commands while the plugin is off as well.
PLUGIN_RESULT QXPlugin::ClientCommand(edict_t *pEntity, const CCommand &args)
{
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kClientCommand);
    if (!pEntity || pEntity->IsFree())
        return PLUGIN_STOP;
    if (m_CommandGuard.CheckClientCommand(pEntity, args))
        return PLUGIN_STOP;

    // With no arguments the name becomes an empty string, which equals none of the table's
    // entries, so such a command passes on to the game.
    const char *pszCommand = args.ArgC() > 0 ? args.Arg(0) : "";
    // The game acts on these too; the plugin keeps its own copy of mutes and voice switches.
    if (args.ArgC() >= 2 && (V_stricmp(pszCommand, "vban") == 0 || V_stricmp(pszCommand, "VModEnable") == 0))
    {
        m_DeadVoice.OnVoiceCommand(pszCommand, pEntity, args);
        return PLUGIN_CONTINUE;
    }
    if (!m_State.bActive)
        return PLUGIN_CONTINUE;

    for (const QXClientCommandRoute &route : s_ClientCommands)
    {
        if (V_stricmp(pszCommand, route.pszName) == 0)
            return route.pfnAnswer(*this, pEntity);
    }
    return PLUGIN_CONTINUE;
}

// Replaces the stored address and port with those of the starting server. Both old copies are
// freed and nulled first, so a field the event lacks ends as null and not as the previous server's
// value or a dangling pointer.
void QXPlugin::OnServerSpawn(IGameEvent *event)
{
    free(m_State.pszServerIP);
    free(m_State.pszServerPort);
    m_State.pszServerIP = nullptr;
    m_State.pszServerPort = nullptr;

    // The port is handled before the address because a missing address returns early.
    const char *pszPort = event->GetString("port", nullptr);
    if (pszPort && pszPort[0])
        m_State.pszServerPort = QXCopyText(pszPort, strlen(pszPort));

    const char *pszAddress = event->GetString("address", nullptr);
    if (!pszAddress || !pszAddress[0])
        return;
    size_t uHostLen = QXServerHostLength(pszAddress);
    m_State.pszServerIP = uHostLen ? QXCopyText(pszAddress, uHostLen) : nullptr;
}

// Resets the round flags, then hands the round to either the live-on-three sequence or the cash
// calls, never both. The route is not gated, so an inactive plugin gets here too and tells the
// players it is off. The notices at the end need war mode and a round outside a sequence.
void QXPlugin::OnRoundStart(IGameEvent *event)
{
    bool bWarMode = IsWarMode();
    m_State.bRoundEnded = false;
    m_FlashSmoke.OnGameEvent(event, nullptr);
    m_State.bFreezeTime = true;
    m_State.bBombExploded = false;
    // The restarts of a sequence are no rounds to buy in.
    bool bInSequence = m_LiveOnThree.IsInProgress();
    // The value was read before OnRoundStart() is called, so the later test uses the state the
    // round began with, whatever that call changes.
    if (bInSequence)
        m_LiveOnThree.OnRoundStart();
    else
        m_TeamCash.RoundStartCashCalls();

    if (!m_State.bActive)
    {
        QXForEachConnectedHuman(
            [](edict_t *pEdict)
            {
                ConsoleToPlayer(
                    pEdict,
                    "\n*\n* [Qorvex] Warning: Qorvex is installed on this server, but is currently NOT Active!\n*\n\n");
            });
        return;
    }
    if (!bWarMode || bInSequence)
        return;
    if (g_ServerCvars.sv_cheats->GetInt() != 0)
        ChatToAll("\x03Qorvex:\x04 Notice - sv_cheats Enabled\n");
    if (CommandLine() && CommandLine()->FindParm("-insecure") && g_ServerCvars.sv_lan->GetInt() == 0)
        ChatToAll("\x03WARNING:\x04 VAC has been disabled\n");
}

// Logs players whose disconnect reason contains the memory corruption text, in any letter case. It
// needs the player still in the server, as name and network ID come from the engine through the
// edict.
void QXPlugin::OnPlayerDisconnectEvent(IGameEvent *event, edict_t *pEdict)
{
    const char *pszReason = event->GetString("reason", nullptr);
    if (!pEdict || !pszReason || !V_stristr(pszReason, "Memory corruption detected"))
        return;
    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pEdict), "name");
    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pEdict);
    // The first six characters are cut off when logging: STEAM_0:1:1234 becomes 0:1:1234. An ID no
    // longer than that, such as BOT, would leave nothing to print, so it is refused here.
    if (!pszName || !pszId || strlen(pszId) <= 6)
        return;
    LogMessage(true, "Player: \"%s\" (%s) - was kicked for memory corruption (possible cheater)\n", pszName, pszId + 6);
}

// The whole message must equal the word, ignoring case: "!READY" counts, "!ready now" does not.
// Chat that matches neither word leaves the ready state alone.
void QXPlugin::OnPlayerSay(IGameEvent *event, edict_t *pEdict)
{
    const char *pszText = event->GetString("text", nullptr);
    if (!pEdict || !pszText)
        return;
    bool bReady = V_stricmp(pszText, "!ready") == 0;
    if (!bReady && V_stricmp(pszText, "!unready") != 0)
        return;
    if (bReady)
        m_ReadyUp.OnReady(pEdict);
    else
        m_ReadyUp.OnUnready(pEdict);
}

void QXPlugin::OnPlayerChangeName(IGameEvent *, edict_t *pEdict)
{
    if (pEdict)
        OnNameChanged(m_BanQueue, pEdict, m_PlayerRegistry.GetRecord(pEdict));
}

void QXPlugin::OnRoundFreezeEnd()
{
    m_State.bFreezeTime = false;
}

// First in its table, so the flag is already up when the fade-to-black and smoke steps handle the
// same event. OnRoundStart() clears it.
void QXPlugin::OnRoundEnd()
{
    m_State.bRoundEnded = true;
}

// Runs after the fade-to-black step of its table, so that step is called before this flag goes up.
// OnRoundStart() clears it.
void QXPlugin::OnBombExploded()
{
    m_State.bBombExploded = true;
}

// Entry point for the events registered above. Names are compared exactly, unlike those of client
// commands, and an event without a route falls out of the loop with no effect.
void QXPlugin::FireGameEvent(IGameEvent *event)
{
    if (!event)
        return;
    const char *pszName = event->GetName();
    if (!pszName)
        return;

    for (const QXEventRoute &route : s_EventRoutes)
    {
        if (strcmp(pszName, route.pszName) != 0)
            continue;
        if (route.eGate == QX_EVENT_WHILE_ACTIVE && !m_State.bActive)
            return;
        route.pfnRun(*this, event, route.bNamesPlayer ? QXEventPlayer(event) : nullptr);
        return;
    }
}
