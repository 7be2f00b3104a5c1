#ifndef QX_PLAYERS_CLIENT_RULES_H
#define QX_PLAYERS_CLIENT_RULES_H

// The rules that judge a player's client settings: the table of client variables the cvar
// checker keeps asking about, the routines that judge some of them, and the interpolation and
// network-setting checks the player registry runs when a player joins a team.
//
// Every judgement is split in two: a plain function of the values (what the unit tests pin
// down) and the edict-level routine that reads the player's state and removes him.

struct edict_t;
class QXCvarRule;

typedef void (*QXCvarCheckFn)(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

// What breaking a rule leads to. The administrator may set it per rule in the rules file;
// QX_ACTION_DEFAULT keeps the rule kind's own outcome (cheats by qx_bancheaters, the rest kicked).
enum QXRuleAction
{
    QX_ACTION_DEFAULT = 0,
    QX_ACTION_OFF,  // the variable is never asked
    QX_ACTION_LOG,  // the violation is logged and the player stays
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

// The built-in table, in asking order. False (and the list left empty) only when memory ran out.
bool BuildDefaultRules(QXCvarRuleList &list);

// File in the plugin's directory that overrides or extends the built-in table.
#define QX_RULES_FILE "qx_rules.txt"

// Problems that do not reject the file (an unknown action: the rule keeps its default one)
// are handed over one line at a time.
typedef void (*QXRulesNoteFn)(const char *pszNote, void *pContext);

// Reads a rules file text: every entry must be well formed, else nothing is changed and the
// first problem is written to pszError. An entry naming a variable already in the list takes
// that rule's place; a new one is appended.
bool ApplyRulesText(QXCvarRuleList &list, const char *pszText, char *pszError, int iErrorSize,
                    QXRulesNoteFn pfnNote = nullptr, void *pNoteContext = nullptr);
// Same for a file of the module directory, read through the engine's file system while a
// QXModuleFiles is alive; a missing file is no error and changes nothing (*pbFound tells).
bool ApplyRulesFile(QXCvarRuleList &list, const char *pszFileName, bool *pbFound, char *pszError, int iErrorSize,
                    QXRulesNoteFn pfnNote = nullptr, void *pNoteContext = nullptr);

// "off", "log", "kick" or "ban" (any case); false for anything else.
bool ParseRuleAction(const char *pszText, QXRuleAction *peOut);
const char *RuleActionName(QXRuleAction eAction);
// The outcome of a broken rule: its own action, else kick or ban by qx_bancheaters for a cheat
// and kick for the rest. Never QX_ACTION_DEFAULT.
QXRuleAction EffectiveRuleAction(QXRuleAction eRuleAction, bool bCheatViolation, bool bBanCheaters);

// The line written (main log and console) when a rule with the "log" action is broken;
// pszWhat says how.
void LogRuleViolation(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszWhat);

// Judges an intact answer to a rule query.
void Evaluate(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

void CheckFpsMax(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckNetGraph(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckDirectXLevel(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckLitMapZero(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

// Called by the player registry when a player joins a playing team and in its settings pass.
void CheckLerp(edict_t *pPlayer);
void CheckIllegalCharacters(edict_t *pPlayer);

// ---- the judgements as plain functions of values ----

enum QXRuleViolation
{
    QX_RULE_OK = 0,
    QX_RULE_NOT_EXPECTED = 1,
    QX_RULE_ABOVE = 2,
    QX_RULE_BELOW = 3,
};
QXRuleViolation RuleViolation(const QXCvarRule &rule, const char *pszText, float flNumber);

bool FpsMaxViolates(float flNumber);
bool NetGraphViolates(float flNumber, bool bWarMode);
// 80, 81, 90, 95 or 98 when the number is within 0.001 of one of them, else 0.
int DirectXLevelOf(float flNumber);
// 8 for levels 80 and 81, 9 for 90, 95 and 98, 0 for an unrecognised level.
int DirectXClassOf(int iLevel);
bool DirectXViolates(int iLevel, int iForceDx, bool bWarMode);
bool LitMapZeroViolates(bool bMapLit, const char *pszText, float flNumber);

enum QXLerpVerdict
{
    QX_LERP_ACCEPTED,
    QX_LERP_RISING,
    QX_LERP_TOO_LOW,
    QX_LERP_TOO_HIGH,
};
// The verdict while the plugin is active.
QXLerpVerdict JudgeLerp(float flLerp, float flLastLerp, bool bChecksActive, bool bAlive, float flMinInterpRatio);

// The engine's number parser and the C library's read the text differently: characters the
// engine skips or misreads are hiding in the value.
bool ParsersDisagree(const char *pszText);

#endif
