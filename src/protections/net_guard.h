#ifndef QX_PROTECTIONS_NET_GUARD_H
#define QX_PROTECTIONS_NET_GUARD_H

// Hostile datagrams stopped before the engine reads them. The engine receives every UDP
// datagram through the Hook_recvfrom entry of its VCR table; while wanted, that entry points at
// a wrapper that reads through the engine's own function and silently reads on past empty
// datagrams and connectionless 'l' packets (qx_dosprotect) and player-list queries
// (qx_ignoreplayerqueries). QXPlugin owns it and refreshes it at level start and on activity
// changes; Unload puts the engine's entry back.
//
// Another module may wrap the entry after Qorvex. Removal then leaves the entry alone (putting
// the saved one back would drop that module's wrapper) and the wrapper stays in its chain,
// passing everything, until the plugin is unloaded.
//
// Whether an engine reads its datagrams through the VCR table at all is not certain for every
// build. The wrapper counts its reads; Tick, once per frame, judges about once a second and,
// when no read has passed through it for a while although players are connected, says so once
// (console and log) and lists it in qx_warnings.

#include "engine/callback_owner.h"
#include "engine/hooks.h"
#include "engine/server_state.h"

class ConVar;

extern ConVar qx_dosprotect;
extern ConVar qx_ignoreplayerqueries;

class QXNetGuard
{
public:
    explicit QXNetGuard(const QXServerState &state);

    // Sets what the wrapper drops from the two variables (nothing while inactive) and puts the
    // wrapper in place while either is wanted; true when the entry changed.
    bool RefreshHook();
    // Unload's silent removal.
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }

    // From GameFrame, every frame (paused or not).
    void Tick();
    // True while the installed wrapper has seen no read for a while with players connected.
    bool IsNotSeeingTraffic() const { return m_bNotSeeing; }

private:
    void SetHooked(bool bAdd);

    const QXServerState &m_State;
    QXHookState m_Hook;
    unsigned int m_uReadsAtLastCheck;
    int m_iFramesToCheck;
    int m_iQuietChecks;
    bool m_bNotSeeing;
    bool m_bWarned;
    QXCallbackClaim<QXNetGuard> m_Claim;
};

#endif
