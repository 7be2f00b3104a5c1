#ifndef QX_ENGINE_EVENT_FILTER_H
#define QX_ENGINE_EVENT_FILTER_H

// The game-event broadcast filter: a pre-hook on the event manager's FireEvent that keeps chat
// events and connect announcements (with their player-chosen names) away from clients while
// server-side listeners, the plugin's own included, still receive them. Joins are announced in
// chat by the plugin instead. QXPlugin owns it and refreshes it with the activity flag.

#include "engine/hooks.h"
#include "engine/server_state.h"

class QXEventFilter
{
public:
    explicit QXEventFilter(const QXServerState &state);

    // Installed exactly while the plugin is active; silent either way. True when it changed.
    bool Refresh();
    // Unload's removal.
    void Remove();
    bool IsInstalled() const { return m_Hook.IsInstalled(); }

    // The hook handler.
    bool OnFireEvent(IGameEvent *pEvent, bool bDontBroadcast);

private:
    void SetHooked(bool bAdd);

    const QXServerState &m_State;
    QXHookState m_Hook;
    // The instance the hook sits on, so removal finds it whatever the global says by then.
    IGameEventManager2 *m_pHooked;
};

#endif
