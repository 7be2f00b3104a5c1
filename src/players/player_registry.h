#ifndef QX_PLAYERS_PLAYER_REGISTRY_H
#define QX_PLAYERS_PLAYER_REGISTRY_H

// QXPlayerRegistry follows every player slot from activation to disconnect: one record per
// slot for the values the settings and name rules compare against, the players still waiting
// for Steam to confirm them, the players whose settings changed since the last pass, and the
// last players to leave (qx_recentdisconnects). It punishes nobody itself; the rules it calls
// from its passes do.

struct edict_t;
class IConVar;
class IGameEvent;
class QXBanQueue;
class QXOffsets;
struct QXServerState;

#define QX_MAX_PLAYERS 64
#define QX_MAX_RECENT_DISCONNECTS 20
// qx_maxnamechanges tops out at 10; one more time than that is all a kick decision needs, the
// rest is room for changes arriving before the queued kick runs.
#define QX_MAX_NAME_CHANGE_TIMES 16

#define QX_AUTH_TIMEOUT 20.0f
#define QX_REGISTRY_PASS_INTERVAL 0.35f

struct QXPlayerRecord
{
    // Set once the player joined a playing team; the settings pass and the lerp rule wait for it.
    bool bChecksActive;
    // 8 or 9 as last reported by the DirectX-level rule; 0 while unknown.
    int iDXClass;
    bool bIgnoreradDone;
    // Last accepted m_fLerpTime, seconds.
    float flLastLerp;
    // Name changes since activation, for the limit without a period.
    int iNameChanges;
    // curtime of each tracked name change, newest first.
    float flNameChangeTimes[QX_MAX_NAME_CHANGE_TIMES];
    int iNameChangeTimes;
    char szConnectName[32];

    void Reset();
    // Drops every time older than flOldest; the list is newest first, so that is a tail cut.
    void DropNameChangesBefore(float flOldest);
    // Newest first; on overflow the oldest time falls off.
    void AddNameChange(float flTime);
};

struct QXPendingAuth
{
    edict_t *pPlayer;
    float flDeadline;
};

struct QXRecentDisconnect
{
    char szConnectName[32];
    char szDisconnectName[32];
    char szSteamId[32];
    char szIp[16];
    char szTimeLeft[16];
    // The network id named a Steam account; other rows are matched by address.
    bool bSteamAccount;
};

class QXPlayerRegistry
{
public:
    QXPlayerRegistry(const QXServerState &state, QXBanQueue &banQueue, QXOffsets &offsets);
    ~QXPlayerRegistry();

    void OnLevelChange();
    // The plugin was switched off: players waiting for Steam are left alone from now on.
    void DropPendingAuthentications() { m_iPending = 0; }
    void OnClientActive(edict_t *pPlayer);
    void OnClientSettingsChanged(edict_t *pPlayer);
    // With the player the event names, or null when it names none in the server.
    void OnPlayerTeam(IGameEvent *event, edict_t *pPlayer);
    void OnClientDisconnect(edict_t *pPlayer);
    void Tick();
    void PrintRecentDisconnects() const;

    // NULL for an edict without a player slot.
    QXPlayerRecord *GetRecord(edict_t *pPlayer);
    QXPlayerRecord *GetRecordBySlot(int iSlot);
    // Every record, for rules that sweep all slots (the name-change period).
    QXPlayerRecord *GetRecords() { return m_Records; }

    int GetPendingCount() const { return m_iPending; }
    const QXPendingAuth *GetPending(int i) const { return &m_Pending[i]; }
    int GetCheckCount() const { return m_iChecks; }
    int GetRecentCount() const { return m_iRecent; }
    const QXRecentDisconnect *GetRecent(int i) const { return &m_Recent[i]; }
    float GetNextPassTime() const { return m_flNextPass; }

    // Slot of an edict, or -1 when it is none of the player edicts.
    static int SlotOf(edict_t *pPlayer);

    // qx_namechangeperiod's change callback: the new period applies to every record.
    static void OnNameChangePeriodChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);

private:
    void RemovePendingAt(int i);
    void RemoveFromChecks(edict_t *pPlayer);
    void AddRecentDisconnect(edict_t *pPlayer, const QXPlayerRecord &record);
    void RunSettingsChecks(edict_t *pPlayer);

    const QXServerState &m_State;
    QXBanQueue &m_BanQueue;
    QXOffsets &m_Offsets;

    // One pending entry and one check entry per slot at most, so fixed arrays of 64 hold them.
    QXPendingAuth m_Pending[QX_MAX_PLAYERS];
    int m_iPending;
    edict_t *m_pChecks[QX_MAX_PLAYERS];
    int m_iChecks;
    // Newest first.
    QXRecentDisconnect m_Recent[QX_MAX_RECENT_DISCONNECTS];
    int m_iRecent;
    QXPlayerRecord m_Records[QX_MAX_PLAYERS];
    float m_flNextPass;
};

#endif
