#ifndef QX_MATCH_LIVE_ON_THREE_H
#define QX_MATCH_LIVE_ON_THREE_H

// Live-on-three and knives-on-three: three game restarts announced in chat and centre text,
// then the match (or knife round) begins. The first restart comes from a timer polled by the
// frame tick, the next two from the round starts the restarts cause. Started by qx_lo3 and
// qx_ko3 and by ready-up completion. Also owns the Steam-ID announcement that going live and
// SourceTV recording share.

#include "engine/callback_owner.h"
#include "engine/server_state.h"

class ConVar;

extern ConVar qx_matchconfig;
extern ConVar qx_startmoney;

// The first restart waits this long so that the announcement is read first.
static const float QX_LO3_FIRST_RESTART_DELAY = 1.6f;
// The timer is looked at no more often than this.
static const float QX_LO3_POLL_INTERVAL = 0.3f;
static const int QX_LO3_RESTARTS = 3;

class QXLiveOnThree
{
public:
    explicit QXLiveOnThree(const QXServerState &state);

    // Begins a sequence; bLive false is the knife round. No checks: the commands make them.
    void Start(bool bLive);
    bool IsInProgress() const { return m_bInProgress; }
    bool IsLive() const { return m_bLive; }
    // From the dispatcher on round_start while a sequence is in progress.
    void OnRoundStart();
    void Tick();
    // Back to idle without a word; at level start and shutdown.
    void Reset();

    // Steam IDs of every human to all players, or (bToSourceTV) into the SourceTV stream with
    // the plugin's version and settings ahead of them.
    void AnnounceSteamIds(bool bToSourceTV);

    // The checks of qx_lo3 (bLive) and qx_ko3, then Start.
    void RunCommand(bool bLive);

private:
    void IssueRestart(int iNumber);
    void Finish();

    const QXServerState &m_State;
    bool m_bLive;
    bool m_bInProgress;
    int m_iRestartCount;
    float m_flNextPoll;
    bool m_bTimerArmed;
    float m_flFireTime;
    int m_iDelays[QX_LO3_RESTARTS];
    QXCallbackClaim<QXLiveOnThree> m_Claim;
};

#endif
