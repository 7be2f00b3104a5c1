#ifndef QX_MATCH_TEAM_CASH_H
#define QX_MATCH_TEAM_CASH_H

// Team cash calling: a player's own team's money, richest first, shown in chat to him alone,
// on request (qx_teamcash) or at round start for those who ask for it. Holds no state; the
// plugin's dispatcher calls it for the client command and at every round start outside a
// live-on-three sequence.

#include "engine/callback_owner.h"
#include "engine/server_state.h"

struct edict_t;
class ConVar;
class IConVar;
class QXOffsets;

extern ConVar qx_allowcashcalling;

// Larger teams would flood the caller's chat.
static const int QX_TEAMCASH_MAX_TEAM = 6;
// Automatic calls only make sense with a team-mate to call about.
static const int QX_TEAMCASH_MIN_AUTO_TEAM = 2;

struct QXCashEntry
{
    edict_t *pEdict;
    int iCash;
    bool bHasPrimary;
};

// Richest first; at equal cash those already holding a primary weapon first.
void QXSortCashEntries(QXCashEntry *pEntries, int iCount);

class QXTeamCash
{
public:
    QXTeamCash(const QXServerState &state, QXOffsets &offsets);

    // qx_allowcashcalling's change callback.
    void OnAllowChanged(IConVar *pVar, const char *pszOldValue);
    // The qx_teamcash client command, with its refusals printed to the caller's console.
    void TeamCash(edict_t *pPlayer);
    // Calls for every living player who asked for it, when automatic calling is allowed.
    void RoundStartCashCalls();

private:
    const QXServerState &m_State;
    QXOffsets &m_Offsets;
    QXCallbackClaim<QXTeamCash> m_Claim;
};

#endif
