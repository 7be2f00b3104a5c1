/*
 * Stores the rules for client variables and decides what a broken one leads to. NewRule builds a
 * rule with the flags of its kind, and QXCvarRuleList owns the rules added to it and looks them up
 * by name. Action names are translated both ways through one table, and EffectiveRuleAction
 * settles what a rule without its own action does.
 */
#include "players/client_rules.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "tier1/strtools.h"

QXCvarRule::QXCvarRule()
    : m_bHasMin(false), m_flMin(0.0f), m_bHasMax(false), m_flMax(0.0f), m_pszExpected(nullptr), m_flExpected(0.0f),
      m_bHasCheck(false), m_pfnCheck(nullptr), m_bExact(false), m_bRequired(false), m_bCheat(false),
      m_eAction(QX_ACTION_DEFAULT)
{
    m_szName[0] = '\0';
}

QXCvarRule::~QXCvarRule()
{
    free(m_pszExpected);
}

// The copy is made before the old text is freed, so a failed allocation leaves the rule as it was.
// pszText must not be null. The number is derived from the same text: "0.5" gives 0.5, and text
// that does not start with a number gives 0.
bool QXCvarRule::SetExpected(const char *pszText)
{
    char *pszCopy = QXCopyText(pszText, strlen(pszText));
    if (!pszCopy)
        return false;
    free(m_pszExpected);
    m_pszExpected = pszCopy;
    m_flExpected = (float)atof(pszCopy);
    return true;
}

void QXCvarRule::SetName(const char *pszName)
{
    V_strncpy(m_szName, pszName, sizeof(m_szName));
}

QXCvarRuleList::QXCvarRuleList() : m_ppRules(nullptr), m_iCount(0), m_iCapacity(0) {}

QXCvarRuleList::~QXCvarRuleList()
{
    Clear();
}

// Takes ownership of pRule even on failure, when it is deleted here, so the caller must not touch
// it after false. Capacity grows 64, 128, 256; a failed realloc leaves the old array valid.
bool QXCvarRuleList::Add(QXCvarRule *pRule)
{
    if (m_iCount == m_iCapacity)
    {
        int iNew = m_iCapacity ? m_iCapacity * 2 : 64;
        QXCvarRule **ppNew = (QXCvarRule **)realloc(m_ppRules, (size_t)iNew * sizeof(QXCvarRule *));
        if (!ppNew)
        {
            delete pRule;
            return false;
        }
        m_ppRules = ppNew;
        m_iCapacity = iNew;
    }
    m_ppRules[m_iCount++] = pRule;
    return true;
}

// i must be a valid index, such as a result of Find other than -1, and pRule must not be the rule
// already stored there, since that one is deleted first.
void QXCvarRuleList::Replace(int i, QXCvarRule *pRule)
{
    delete m_ppRules[i];
    m_ppRules[i] = pRule;
}

// Ignores case and returns the first match, or -1 when there is none.
int QXCvarRuleList::Find(const char *pszName) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (V_stricmp(m_ppRules[i]->m_szName, pszName) == 0)
            return i;
    }
    return -1;
}

void QXCvarRuleList::Clear()
{
    for (int i = 0; i < m_iCount; i++)
        delete m_ppRules[i];
    free(m_ppRules);
    m_ppRules = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
}

// Frees the array but not the rules, for when another owner has taken the pointers over. Without
// such an owner they would leak; Clear is the call that deletes them.
void QXCvarRuleList::Forget()
{
    free(m_ppRules);
    m_ppRules = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
}

// A rule of the given kind; the caller fills the kind's parameters.
QXCvarRule *NewRule(QXRuleKind eKind, const char *pszName, bool bRequired)
{
    QXCvarRule *pRule = new (std::nothrow) QXCvarRule;
    if (!pRule)
        return nullptr;
    pRule->SetName(pszName);
    pRule->m_bRequired = bRequired;
    pRule->m_bExact = eKind == QX_KIND_VALUE || eKind == QX_KIND_CHEAT;
    pRule->m_bCheat = eKind == QX_KIND_CHEAT;
    // Cheat rules are always required: a client without the variable has been tampered with.
    if (eKind == QX_KIND_CHEAT)
        pRule->m_bRequired = true;
    return pRule;
}

// ---- what a broken rule leads to ----

namespace
{
struct ActionName
{
    const char *pszName;
    QXRuleAction eAction;
};

const ActionName s_ActionNames[] = {
    {"off", QX_ACTION_OFF},
    {"log", QX_ACTION_LOG},
    {"kick", QX_ACTION_KICK},
    {"ban", QX_ACTION_BAN},
};
} // namespace

// On an unknown name *peOut stays untouched. "default" is not in the table, so it is refused here
// although RuleActionName returns it.
bool ParseRuleAction(const char *pszText, QXRuleAction *peOut)
{
    for (const ActionName &a : s_ActionNames)
    {
        if (V_stricmp(a.pszName, pszText) == 0)
        {
            *peOut = a.eAction;
            return true;
        }
    }
    return false;
}

const char *RuleActionName(QXRuleAction eAction)
{
    for (const ActionName &a : s_ActionNames)
    {
        if (a.eAction == eAction)
            return a.pszName;
    }
    return "default";
}

QXRuleAction EffectiveRuleAction(QXRuleAction eRuleAction, bool bCheatViolation, bool bBanCheaters)
{
    // An explicit action wins over everything, so a rule set to "off" stays off even for a cheat
    // violation with bBanCheaters set. Only default rules reach the choice below: ban when both
    // flags are true, otherwise kick.
    if (eRuleAction != QX_ACTION_DEFAULT)
        return eRuleAction;
    if (bCheatViolation && bBanCheaters)
        return QX_ACTION_BAN;
    return QX_ACTION_KICK;
}
