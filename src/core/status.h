#ifndef QX_CORE_STATUS_H
#define QX_CORE_STATUS_H

// What players and administrators can see about the server's protection: the plugin's state
// and the competition-relevant settings, configuration issues, every player's effective
// network settings, and the banner a newly validated player receives. Everything is computed
// from live values when asked; nothing is kept.

struct edict_t;

// The facts the issue reports are decided on.
struct QXIssueState
{
    bool bCheats;   // sv_cheats is not 0
    int iPureLevel; // from the command line
    bool bWarMode;
    int iStatus;       // plugin status code
    bool bVacDisabled; // "-insecure" on the command line
    bool bLan;         // sv_lan is not 0
    bool bHasTvDelay;  // the server has SourceTV's delay variable at all
    int iTvDelay;
    bool bNetFilterBlind; // the datagram filter is installed but sees no traffic
};

// The current state of the server and the plugin.
QXIssueState GatherIssueState();
// Issues that make the server unfit for competition.
bool IsCritical(const QXIssueState &state);
// Issues that weaken protection without ruling the server out.
bool HasNotice(const QXIssueState &state);

// Rates as the client asks for them and as the server lets it have them.
struct QXRates
{
    int iRate;
    int iCmdRate;
    int iUpdateRate;
};

struct QXRateLimits
{
    int iMinRate;
    int iMaxRate;
    int iMinCmdRate;
    int iMaxCmdRate;
    int iMinUpdateRate;
    int iMaxUpdateRate;
    int iCmdRateDifference;
};

// The server's bounds applied to what the client asked for, in the engine's own order.
QXRates EffectiveRates(const QXRates &requested, const QXRateLimits &limits);
QXRateLimits CurrentRateLimits();

// Reports to one client's console.
void PrintStatus(edict_t *pPlayer);
void PrintWarnings(edict_t *pPlayer);
void PrintWarnings(edict_t *pPlayer, const QXIssueState &state);
void PrintNetInfo(edict_t *pPlayer);

// Once a player's Steam ID is accepted: the announcement, the warning when something is
// wrong, and the console banner. Only for connected humans while the plugin is active.
void ShowConnectBanner(edict_t *pPlayer);

// The plugin's settings in chat, for the SourceTV client at the start of a match.
void DumpSettings(edict_t *pPlayer);

#endif
