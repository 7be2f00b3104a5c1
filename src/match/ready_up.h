#ifndef QX_MATCH_READY_UP_H
#define QX_MATCH_READY_UP_H

// Ready-up mode: holds a match until enough players said "!ready", showing every human a
// panel with the ready count per team, then starts live-on-three by itself. Driven by the
// qx_readyup command, the chat triggers and team events the dispatcher routes here, and the
// frame tick that keeps the panel up.

#include "engine/callback_owner.h"
#include "engine/server_state.h"

struct edict_t;
class ConVar;
class IGameEvent;
class QXLiveOnThree;

extern ConVar qx_readyup_max;

// The panel is shown for this long and re-sent a little earlier, so it never flickers off.
static const int QX_READY_PANEL_SECONDS = 5;
static const float QX_READY_PANEL_OVERLAP = 0.5f;

// Players of one team in the order they were added; sized for every client slot.
class QXPlayerList
{
public:
    static const int CAPACITY = 64;

    QXPlayerList() : m_iCount(0) {}
    // False (and nothing added) when full, which more slots than the engine has would need.
    bool Add(edict_t *pEdict);
    // Takes out the first equal entry, keeping the order of the rest.
    void Remove(edict_t *pEdict);
    bool Contains(const edict_t *pEdict) const;
    void Clear() { m_iCount = 0; }
    int Count() const { return m_iCount; }

private:
    edict_t *m_Entries[CAPACITY];
    int m_iCount;
};

class QXReadyUp
{
public:
    // Completion starts the live-on-three sequence.
    QXReadyUp(const QXServerState &state, QXLiveOnThree &liveOnThree);

    void StartReadyUp();
    // Silent (bShowEndPanel false) when the mode is switched off from outside.
    void EndReadyUp(bool bShowEndPanel);
    // Ends it without the end panel: the level or the plugin stops under it.
    void Abandon() { EndReadyUp(false); }
    bool IsReadyUpActive() const { return m_bActive; }

    void OnReady(edict_t *pPlayer);
    void OnUnready(edict_t *pPlayer);
    // With the player the event names, or null when it names none in the server.
    void OnPlayerTeam(IGameEvent *event, edict_t *pPlayer);
    void Tick();
    void PrintReadyList(edict_t *pPlayer);

    // qx_readyup with its arguments (0 stop, 1 start, anything else toggles).
    void RunCommand(int iArgs, const char *pszArgument);
    // qx_readyup_max changed to a new value.
    void OnMaxChanged();

    int ReadyCount(int iTeam) const;
    int RosterCount(int iTeam) const;

private:
    void ShowPanel();
    bool IsComplete() const;
    void Complete();
    void PrintPlayerLine(edict_t *pTo, int iIndex, edict_t *pEdict);

    const QXServerState &m_State;
    QXLiveOnThree &m_LiveOnThree;
    bool m_bActive;
    float m_flLastShown;
    const char *m_pszFirstTeam;
    const char *m_pszSecondTeam;
    QXPlayerList m_ReadyFirst;
    QXPlayerList m_ReadySecond;
    QXPlayerList m_RosterFirst;
    QXPlayerList m_RosterSecond;
    QXCallbackClaim<QXReadyUp> m_Claim;
};

#endif
