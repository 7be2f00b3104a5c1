#ifndef QX_PLAYERS_CLIENT_RULES_H
#define QX_PLAYERS_CLIENT_RULES_H

// The rules that judge a player's client settings: what one rule asks and what breaking it leads
// to, and the list the cvar checker keeps asking from. The built-in table, the rules file, the
// judgements and their enforcement each have a file of their own beside this one.

struct edict_t;
struct QXPlayerRecord;
struct QXRuleContext;
class QXCvarRule;

// A rule's own routine: the services of its caller, the rule, the player with his record
// (null when the player has no slot) and the answer.
typedef void (*QXCvarCheckFn)(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer,
                              QXPlayerRecord *pRecord, const char *pszText, float flNumber);

// What breaking a rule leads to. The administrator may set it per rule in the rules file;
// QX_ACTION_DEFAULT keeps the rule kind's own outcome (cheats by qx_bancheaters, the rest kicked).
enum QXRuleAction
{
    QX_ACTION_DEFAULT = 0,
    QX_ACTION_OFF, // the variable is never asked
    QX_ACTION_LOG, // the violation is logged and the player stays
    QX_ACTION_KICK,
    QX_ACTION_BAN,
};

class QXCvarRule
{
public:
    QXCvarRule();
    ~QXCvarRule();

    // Copies the text and keeps its number; false when the copy cannot be made.
    bool SetExpected(const char *pszText);
    // Name cut to the field.
    void SetName(const char *pszName);

    char m_szName[64];
    bool m_bHasMin;
    float m_flMin;
    bool m_bHasMax;
    float m_flMax;
    char *m_pszExpected;
    float m_flExpected;
    bool m_bHasCheck;
    QXCvarCheckFn m_pfnCheck;
    bool m_bExact;
    bool m_bRequired;
    bool m_bCheat;
    QXRuleAction m_eAction;

private:
    QXCvarRule(const QXCvarRule &);
    QXCvarRule &operator=(const QXCvarRule &);
};

// The checker's rule list: owned rules in asking order.
class QXCvarRuleList
{
public:
    QXCvarRuleList();
    ~QXCvarRuleList();

    // Takes ownership; on failure the rule is deleted and false returned.
    bool Add(QXCvarRule *pRule);
    // Puts pRule in place of the rule at i, deleting that one.
    void Replace(int i, QXCvarRule *pRule);
    // Index of the rule asking about this variable (names compare without case), or -1.
    int Find(const char *pszName) const;
    void Clear();
    // Empties the list without deleting the rules, which someone else now owns.
    void Forget();
    int Count() const { return m_iCount; }
    QXCvarRule *Get(int i) const { return m_ppRules[i]; }

private:
    QXCvarRuleList(const QXCvarRuleList &);
    QXCvarRuleList &operator=(const QXCvarRuleList &);

    QXCvarRule **m_ppRules;
    int m_iCount;
    int m_iCapacity;
};

// What a rule asks of the variable's value.
enum QXRuleKind
{
    QX_KIND_VALUE,   // configuration value, numbers compared
    QX_KIND_BOUNDED, // configuration value within limits
    QX_KIND_ROUTINE, // judged by its own routine
    QX_KIND_CHEAT,   // any other value is a cheat
};
// A rule of the given kind; the caller fills the kind's parameters. Null when memory ran out.
QXCvarRule *NewRule(QXRuleKind eKind, const char *pszName, bool bRequired);

// "off", "log", "kick" or "ban" (any case); false for anything else.
bool ParseRuleAction(const char *pszText, QXRuleAction *peOut);
const char *RuleActionName(QXRuleAction eAction);
// The outcome of a broken rule: its own action, else kick or ban by qx_bancheaters for a cheat
// and kick for the rest. Never QX_ACTION_DEFAULT.
QXRuleAction EffectiveRuleAction(QXRuleAction eRuleAction, bool bCheatViolation, bool bBanCheaters);

#endif
