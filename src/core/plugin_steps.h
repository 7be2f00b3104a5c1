#ifndef QX_CORE_PLUGIN_STEPS_H
#define QX_CORE_PLUGIN_STEPS_H

// Private to the plugin's lifecycle and dispatch files.

#include "core/lifecycle.h"
#include "core/plugin.h"

// The fan-out of each callback: which members take part, with which of their functions, in
// which order. One table per callback; the orders differ on purpose (a level start resets the
// web services first, an activation refreshes the lock first, a switch-off last).
struct QXPluginSteps
{
    using P = QXPlugin;

    // Load: the server lock's first pass, then the internal classes; the first that cannot
    // find what it needs fails the load.
    using Load =
        QXStepTable<QXStep<&P::m_CvarLock, &QXCvarLock::LockAll>, QXStep<&P::m_MatchAdmin, &QXMatchAdmin::FindCommands>,
                    QXStep<&P::m_ServerTags, &QXServerTags::Init>, QXStep<&P::m_CvarChecker, &QXCvarChecker::Init>>;

    // Unload: every hook by what its owner kept of it, then what else is held of the engine.
    using Unload = QXStepTable<
        QXStep<&P::m_DeadVoice, &QXDeadVoice::RemoveHook>, QXStep<&P::m_MovementGuard, &QXMovementGuard::RemoveHook>,
        QXStep<&P::m_NetGuard, &QXNetGuard::RemoveHook>, QXStep<&P::m_CommandGuard, &QXCommandGuard::RemoveCrashBlock>,
        QXStep<&P::m_MatchAdmin, &QXMatchAdmin::RemoveHooks>, QXStep<&P::m_MapCleanup, &QXMapCleanup::RemoveHook>,
        QXStep<&P::m_DefuseGuard, &QXDefuseGuard::RemoveHook>, QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::RemoveHook>,
        QXStep<&P::m_EventFilter, &QXEventFilter::Remove>, QXOwnStep<&P::RemoveLeftoverHooks>,
        QXStep<&P::m_ReadyUp, &QXReadyUp::Abandon>, QXStep<&P::m_Updater, &QXUpdater::Shutdown>,
        QXStep<&P::m_CvarLock, &QXCvarLock::ReleaseAll>>;

    // qx_active switched on: the lock first, then every hook as the settings want it.
    using SwitchOn = QXStepTable<
        QXStep<&P::m_CvarLock, &QXCvarLock::Refresh>, QXStep<&P::m_CommandGuard, &QXCommandGuard::RefreshCrashBlock>,
        QXStep<&P::m_NetGuard, &QXNetGuard::RefreshHook>, QXStep<&P::m_DeadVoice, &QXDeadVoice::RefreshHook>,
        QXStep<&P::m_MovementGuard, &QXMovementGuard::RefreshHook>,
        QXStep<&P::m_MatchAdmin, &QXMatchAdmin::UpdateHooks>, QXStep<&P::m_MapCleanup, &QXMapCleanup::RefreshHook>,
        QXStep<&P::m_DefuseGuard, &QXDefuseGuard::RefreshHook>,
        QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::RefreshHook>, QXStep<&P::m_CvarChecker, &QXCvarChecker::Reset>,
        QXStep<&P::m_EventFilter, &QXEventFilter::Refresh>, QXStep<&P::m_ServerTags, &QXServerTags::UpdateServerTags>>;

    // qx_active switched off: with the flag down every refresh removes its hook.
    using SwitchOff = QXStepTable<
        QXStep<&P::m_DeadVoice, &QXDeadVoice::RefreshHook>, QXStep<&P::m_MovementGuard, &QXMovementGuard::RefreshHook>,
        QXStep<&P::m_NetGuard, &QXNetGuard::RefreshHook>,
        QXStep<&P::m_CommandGuard, &QXCommandGuard::RefreshCrashBlock>,
        QXStep<&P::m_MatchAdmin, &QXMatchAdmin::UpdateHooks>, QXStep<&P::m_MapCleanup, &QXMapCleanup::RefreshHook>,
        QXStep<&P::m_DefuseGuard, &QXDefuseGuard::RefreshHook>,
        QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::RefreshHook>, QXStep<&P::m_CvarChecker, &QXCvarChecker::Reset>,
        QXStep<&P::m_EventFilter, &QXEventFilter::Refresh>, QXStep<&P::m_ReadyUp, &QXReadyUp::Abandon>,
        QXStep<&P::m_ServerTags, &QXServerTags::UpdateServerTags>, QXStep<&P::m_CvarLock, &QXCvarLock::Refresh>,
        // Switching off keeps every player, those whose Steam wait
        // is still running included.
        QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::DropPendingAuthentications>>;

    // LevelInit: each member's level reset; map clean-up takes the map name.
    using LevelStart = QXStepTable<
        QXStep<&P::m_AuthHosts, &QXAuthHostManager::Reset>, QXStep<&P::m_Updater, &QXUpdater::ResetTimers>,
        QXStep<&P::m_CvarChecker, &QXCvarChecker::Reset>,
        QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::OnLevelChange>, QXStep<&P::m_BanQueue, &QXBanQueue::Clear>,
        QXStep<&P::m_BanQueue, &QXBanQueue::DetectSourceBans>, QXStep<&P::m_LiveOnThree, &QXLiveOnThree::Reset>,
        QXStep<&P::m_MapCleanup, &QXMapCleanup::SetMap>, QXStep<&P::m_CommandGuard, &QXCommandGuard::ResetPlayers>,
        QXStep<&P::m_FadeToBlack, &QXFadeToBlack::Reset>, QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::ClearSmoke>>;

    // ServerActivate: the hooks as the settings want them now that the entities exist; dead
    // voice takes the maximum client count.
    using ServerActivate = QXStepTable<
        QXStep<&P::m_DeadVoice, &QXDeadVoice::SetMaxClients>,
        QXStep<&P::m_CommandGuard, &QXCommandGuard::RefreshCrashBlock>,
        QXStep<&P::m_NetGuard, &QXNetGuard::RefreshHook>, QXStep<&P::m_DeadVoice, &QXDeadVoice::RefreshHook>,
        QXStep<&P::m_MovementGuard, &QXMovementGuard::RefreshHook>,
        QXStep<&P::m_MovementGuard, &QXMovementGuard::CheckMap>, QXStep<&P::m_MatchAdmin, &QXMatchAdmin::UpdateHooks>,
        QXStep<&P::m_DefuseGuard, &QXDefuseGuard::RefreshHook>, QXStep<&P::m_DefuseGuard, &QXDefuseGuard::CheckMap>,
        QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::RefreshHook>, QXStep<&P::m_MapCleanup, &QXMapCleanup::RefreshHook>,
        QXStep<&P::m_EventFilter, &QXEventFilter::Refresh>, QXStep<&P::m_CvarLock, &QXCvarLock::Refresh>>;

    // LevelShutdown: the level resets again; defuse drops its hooks before the game deletes
    // every entity they are filed under.
    using LevelEnd =
        QXStepTable<QXStep<&P::m_Updater, &QXUpdater::ResetTimers>, QXStep<&P::m_AuthHosts, &QXAuthHostManager::Reset>,
                    QXStep<&P::m_CvarChecker, &QXCvarChecker::Reset>,
                    QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::OnLevelChange>,
                    QXStep<&P::m_BanQueue, &QXBanQueue::Clear>, QXStep<&P::m_ReadyUp, &QXReadyUp::Abandon>,
                    QXStep<&P::m_LiveOnThree, &QXLiveOnThree::Reset>, QXStep<&P::m_FadeToBlack, &QXFadeToBlack::Reset>,
                    QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::ClearSmoke>,
                    QXStep<&P::m_DefuseGuard, &QXDefuseGuard::OnLevelShutdown>>;

    // GameFrame while simulating: the queue of kicks and bans first, then each member's tick.
    using SimulatedFrame = QXStepTable<
        QXStep<&P::m_BanQueue, &QXBanQueue::ProcessQueue>, QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::Tick>,
        QXStep<&P::m_LiveOnThree, &QXLiveOnThree::Tick>, QXStep<&P::m_ReadyUp, &QXReadyUp::Tick>,
        QXStep<&P::m_AuthHosts, &QXAuthHostManager::Tick>, QXStep<&P::m_CvarChecker, &QXCvarChecker::Tick>,
        QXStep<&P::m_FadeToBlack, &QXFadeToBlack::Tick>, QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::Tick>>;

    // GameFrame, simulating or not; the updater takes the flag.
    using EveryFrame = QXStepTable<QXStep<&P::m_Updater, &QXUpdater::Tick>, QXOwnStep<&P::ServiceParkedExchanges>,
                                   QXStep<&P::m_NetGuard, &QXNetGuard::Tick>>;

    using ClientPutInServer = QXStepTable<QXStep<&P::m_CommandGuard, &QXCommandGuard::OnClientPutInServer>>;

    using ClientActive = QXStepTable<QXStep<&P::m_MovementGuard, &QXMovementGuard::OnClientActive>,
                                     QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::OnClientActive>,
                                     QXStep<&P::m_DefuseGuard, &QXDefuseGuard::OnClientActive>,
                                     QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnClientActive>>;

    // ClientDisconnect: the registry first, the updater last and without the player.
    using ClientDisconnect = QXStepTable<QXStep<&P::m_PlayerRegistry, &QXPlayerRegistry::OnClientDisconnect>,
                                         QXStep<&P::m_AuthHosts, &QXAuthHostManager::RemovePlayer>,
                                         QXStep<&P::m_CommandGuard, &QXCommandGuard::OnClientDisconnect>,
                                         QXStep<&P::m_BanQueue, &QXBanQueue::ForgetPlayer>,
                                         QXStep<&P::m_MovementGuard, &QXMovementGuard::OnClientDisconnect>,
                                         QXStep<&P::m_CvarChecker, &QXCvarChecker::ForgetPlayer>,
                                         QXStep<&P::m_DefuseGuard, &QXDefuseGuard::OnClientDisconnect>,
                                         QXStep<&P::m_FlashSmoke, &QXFlashSmokeGuard::OnClientDisconnect>,
                                         QXStep<&P::m_FadeToBlack, &QXFadeToBlack::RemovePlayer>,
                                         QXStep<&P::m_Updater, &QXUpdater::OnClientDisconnect>>;
};

#endif
