#ifndef QX_PROTECTIONS_NET_GUARD_H
#define QX_PROTECTIONS_NET_GUARD_H

// Hostile datagrams stopped before the engine reads them. The engine receives every UDP
// datagram through the Hook_recvfrom entry of its VCR table; while wanted, that entry points at
// a wrapper that reads through the engine's own function and silently reads on past empty
// datagrams and connectionless 'l' packets (qx_dosprotect) and player-list queries
// (qx_ignoreplayerqueries). QXPlugin owns it and refreshes it at level start and on activity
// changes; Unload puts the engine's entry back.

#include "engine/hooks.h"

class ConVar;

extern ConVar qx_dosprotect;
extern ConVar qx_ignoreplayerqueries;

class QXNetGuard
{
public:
    QXNetGuard();

    // Sets what the wrapper drops from the two variables (nothing while inactive) and puts the
    // wrapper in place while either is wanted; true when the entry changed.
    bool RefreshHook();
    // Unload's silent removal.
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }

private:
    void SetHooked(bool bAdd);

    QXHookState m_Hook;
};

#endif
