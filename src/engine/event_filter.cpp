/*
 * Intercepts game events before the engine sends them out and keeps chat and connect events from
 * reaching clients. OnFireEvent lets other events pass untouched and hands the matching ones to
 * FireServerSideOnly, which fires them itself for server-side listeners. Refresh ties the hook to
 * the activity flag, and SetHooked both adds and removes it.
 */
#include "engine/event_filter.h"

#include <string.h>

#include "core/interfaces.h"
#include "engine/messaging.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
const int QX_JOIN_TEXT_SIZE = 64;

// Runs the engine's FireEvent past this hook as a server-only event and stands in for it.
bool FireServerSideOnly(IGameEvent *pEvent)
{
    IGameEventManager2 *pManager = META_IFACEPTR(IGameEventManager2);
    SET_META_RESULT(MRES_HANDLED);
    // SH_CALL skips the hooks, so this does not come back into OnFireEvent. The true is
    // bDontBroadcast. FireEvent also frees the event, so pEvent must not be used afterwards, and
    // superseding keeps the engine from firing it a second time.
    bool bResult = SH_CALL(pManager, &IGameEventManager2::FireEvent)(pEvent, true);
    RETURN_META_VALUE(MRES_SUPERCEDE, bResult);
}
} // namespace

QXEventFilter::QXEventFilter(const QXServerState &state) : m_State(state), m_Hook(nullptr, nullptr), m_pHooked(nullptr)
{
}

void QXEventFilter::SetHooked(bool bAdd)
{
    QX_SET_MEMBER_HOOK(bAdd, m_pHooked, g_pGameEvents, IGameEventManager2, FireEvent, &QXEventFilter::OnFireEvent,
                       false);
}

bool QXEventFilter::Refresh()
{
    return m_Hook.Refresh(m_State.bActive, [this](bool bAdd) { SetHooked(bAdd); });
}

void QXEventFilter::Remove()
{
    m_Hook.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
}

bool QXEventFilter::OnFireEvent(IGameEvent *pEvent, bool bDontBroadcast)
{
    // An event already marked as not broadcast never reaches clients, so there is nothing to
    // filter. With MRES_IGNORED the engine's own call goes ahead and the false is not used.
    if (bDontBroadcast || !pEvent)
        RETURN_META_VALUE(MRES_IGNORED, false);
    const char *pszName = pEvent->GetName();
    if (!pszName)
        RETURN_META_VALUE(MRES_IGNORED, false);

    if (strcmp(pszName, "player_say") == 0 || strcmp(pszName, "player_chat") == 0)
        return FireServerSideOnly(pEvent);

    if (strcmp(pszName, "player_connect") == 0)
    {
        const char *pszPlayer = pEvent->GetString("name", nullptr);
        if (!pszPlayer)
            RETURN_META_VALUE(MRES_IGNORED, false);
        char szText[QX_JOIN_TEXT_SIZE];
        // The fixed words take 28 bytes and the NUL one, which leaves 35 of the 64 for the name; a
        // longer text is cut at the end.
        V_snprintf(szText, sizeof(szText), "Player %s has joined the game\n", pszPlayer);
        ChatToAll(szText);
        return FireServerSideOnly(pEvent);
    }
    RETURN_META_VALUE(MRES_IGNORED, false);
}
