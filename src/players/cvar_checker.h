#ifndef QX_PLAYERS_CVAR_CHECKER_H
#define QX_PLAYERS_CVAR_CHECKER_H

// QXCvarChecker keeps asking every human player's client for its console variables: in turn
// the variables of the rule list and the server's replicated variables, whose client copies
// must match the server. Answers come back through the engine's query callback; rules judge
// them. At most five questions are open per player; unanswered ones are asked again, and a
// client that never answers, or answers about something it was not asked, is removed. A question
// the engine refuses to send is sent again later and never counts as one left unanswered.

#include "engine/iserverplugin.h"
#include "players/client_rules.h"

struct edict_t;
class ConVar;
class IConVar;
class QXBanQueue;
class QXChangeDispatcher;
class QXPlayerRegistry;
struct QXServerState;

#define QX_CHECKER_MAX_OUTSTANDING 5
#define QX_CHECKER_SEND_INTERVAL 0.25f
#define QX_CHECKER_TIMEOUT_INTERVAL 0.5f
#define QX_CHECKER_ANSWER_TIME 12.0f
#define QX_CHECKER_MAX_RETRIES 4
// A connection that has heard nothing from the client for longer is lagging, not refusing.
#define QX_CHECKER_SILENCE 11.0f
// Rule questions between two replicated-variable questions.
#define QX_CHECKER_RULES_PER_REPLICATED 4

enum QXQueryKind
{
    QX_QUERY_RULE = 0,
    QX_QUERY_CHEAT_RULE = 1,
    QX_QUERY_REPLICATED = 2,
};

struct QXCvarQuery
{
    int iCookie;
    int iKind;
    const QXCvarRule *pRule;
    ConVar *pVar;
    edict_t *pPlayer;
    int iPlayerIndex;
    float flDeadline;
    int iRetries;
    bool bSentWithCheats;

    const char *GetName() const;
};

struct QXCheckerPlayer
{
    int iNextRule;
    int iNextReplicated;
    int iRulesSinceReplicated;
    // Open questions in sending order.
    QXCvarQuery Outstanding[QX_CHECKER_MAX_OUTSTANDING];
    int iOutstanding;
};

class QXCvarChecker
{
public:
    QXCvarChecker(const QXServerState &state, QXBanQueue &banQueue, QXPlayerRegistry &registry,
                  QXChangeDispatcher &changeDispatcher);
    ~QXCvarChecker();

    // Builds the rule list (the built-in table, then the rules file in pszModuleDir when
    // given) and the replicated list. Cannot fail: problems are reported and the rest goes on.
    void Init(const char *pszModuleDir);
    void Tick();
    void OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayer, EQueryCvarValueStatus eStatus,
                                  const char *pszName, const char *pszValue);
    void ForgetPlayer(edict_t *pPlayer);
    void Reset();
    void CancelQueriesFor(const ConVar *pVar);
    // Drops both lists and every question (plugin unload).
    void Shutdown();

    // Running: the plugin is active and sv_cheats is 0.
    bool IsRunning() const;

    const QXCvarRuleList &GetRules() const { return m_Rules; }
    QXCvarRuleList &GetRules() { return m_Rules; }
    int GetReplicatedCount() const { return m_iReplicated; }
    ConVar *GetReplicated(int i) const { return m_ppReplicated[i]; }
    // Appends a variable to the replicated list with its change watch (Init's walk uses it);
    // false, and the variable left out, when either could not be held.
    bool AddReplicated(ConVar *pVar);
    const QXCheckerPlayer &GetPlayer(int iSlot) const { return m_Players[iSlot]; }

    // True when the file holding this address lies in a directory the engine or the game
    // loads its modules from (the "EXECUTABLE_PATH" and "GAMEBIN" search paths).
    static bool IsEngineModule(const void *pAddress);

private:
    QXCvarChecker(const QXCvarChecker &);
    QXCvarChecker &operator=(const QXCvarChecker &);

    void BuildReplicatedList();
    void TimeoutPass(float flNow);
    void SendPass(float flNow);
    bool Send(QXCvarQuery &query, float flNow);
    void RemoveAt(QXCheckerPlayer &player, int i);
    // The first rule from iFrom on (wrapping) that is asked at all, or -1 when none is.
    int NextAskedRule(int iFrom) const;
    void ClearPlayer(QXCheckerPlayer &player);
    void CompareReplicated(const QXCvarQuery &query, edict_t *pPlayer, const char *pszValue, float flNumber);

    static void OnReplicatedChanged(IConVar *pVar, const char *pszOldValue, float flOldValue);

    float m_flNextSend;
    float m_flNextTimeout;
    QXCvarRuleList m_Rules;
    ConVar **m_ppReplicated;
    int m_iReplicated;
    int m_iReplicatedCapacity;
    QXCheckerPlayer m_Players[64];

    const QXServerState &m_State;
    QXBanQueue &m_BanQueue;
    QXPlayerRegistry &m_PlayerRegistry;
    QXChangeDispatcher &m_ChangeDispatcher;
};

#endif
