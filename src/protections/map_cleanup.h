#ifndef QX_PROTECTIONS_MAP_CLEANUP_H
#define QX_PROTECTIONS_MAP_CLEANUP_H

// Cosmetic clutter removal. A post-hook on the engine's GetMapEntitiesString hands the game a
// copy of the map's entity lump without the blocks whose model is listed for qx_removals and
// the current map. The copy is made once per map (and after a settings change) and handed out
// again on later reads of the same map.

#include <stddef.h>

#include "engine/callback_owner.h"
#include "engine/feature_switch.h"
#include "engine/hooks.h"
#include "engine/server_state.h"

class ConVar;
extern ConVar qx_removals;

static const int QX_CLEANUP_MAX_MODELS = 48;

class QXMapCleanup
{
public:
    explicit QXMapCleanup(const QXServerState &state);
    ~QXMapCleanup();

    // Installed while m_bActive and qx_removals is not 0; true when it changed.
    bool RefreshHook();
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }
    // qx_removals' change callback.
    void OnRemovalsChanged(IConVar *pVar, const char *pszOldValue);

    // At LevelInit: a different map name forces new lists and a new copy.
    void SetMap(const char *pszMap);
    void RequestRebuild() { m_bRebuild = true; }

    // Fills the lists from the mode and the stored map name.
    void BuildLists(int iMode);
    bool ShouldRemove(const char *pszModel, size_t uLen) const;
    // Replaces the stored copy with a filtered copy of pszText; false when none could be made.
    bool Filter(const char *pszText);
    const char *FilteredText() const { return m_pszFiltered; }

    // The hook handler.
    const char *OnGetMapEntitiesString();

private:
    void SetHooked(bool bAdd);
    void ClearAll();
    void AddExact(const char *pszModel);

    const QXServerState &m_State;
    // Only its gate: the players' line names the mode, not just on or off.
    QXFeatureSwitch m_Switch;
    QXHookState m_Hook;
    IVEngineServer *m_pHooked;
    char m_szMap[128];
    bool m_bRebuild;
    char *m_pszFiltered;
    int m_iMode;
    const char *m_Substrings[QX_CLEANUP_MAX_MODELS];
    int m_iSubstrings;
    const char *m_Exact[QX_CLEANUP_MAX_MODELS];
    size_t m_ExactLen[QX_CLEANUP_MAX_MODELS];
    int m_iExact;
    QXCallbackClaim<QXMapCleanup> m_Claim;
};

#endif
