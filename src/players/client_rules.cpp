#include "players/client_rules.h"

#include <errno.h>
#include <math.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/module_files.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "eiface.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "players/player_registry.h"
#include "tier1/KeyValues.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

extern ConVar qx_bancheaters;

// ---- rules and the rule list ----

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

QXCvarRuleList::QXCvarRuleList() : m_ppRules(nullptr), m_iCount(0), m_iCapacity(0)
{
}

QXCvarRuleList::~QXCvarRuleList()
{
    Clear();
}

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

void QXCvarRuleList::Replace(int i, QXCvarRule *pRule)
{
    delete m_ppRules[i];
    m_ppRules[i] = pRule;
}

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

void QXCvarRuleList::Forget()
{
    free(m_ppRules);
    m_ppRules = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
}

// ---- the built-in table ----

namespace
{
enum RuleKind
{
    KIND_VALUE,   // configuration value, numbers compared
    KIND_BOUNDED, // configuration value within limits
    KIND_ROUTINE, // judged by its own routine
    KIND_CHEAT,   // any other value is a cheat
};

struct RoutineName
{
    const char *pszName;
    QXCvarCheckFn pfnCheck;
};

const RoutineName s_Routines[] = {
    {"fps_max", CheckFpsMax},
    {"net_graph", CheckNetGraph},
    {"dxlevel", CheckDirectXLevel},
    {"litmap_zero", CheckLitMapZero},
};

struct DefaultRule
{
    RuleKind eKind;
    const char *pszName;
    const char *pszExpected; // value and cheat rules
    const char *pszRoutine;  // routine rules
    float flMax;             // the bounded rule has a maximum only
    bool bRequired;
};

// Values are the stock client's. The configuration rules come first so that a player with a
// misconfigured client hears about it before any cheat question is asked. The README
// says why each variable is here.
const DefaultRule s_DefaultRules[] = {
    {KIND_VALUE, "cl_predictweapons", "1", nullptr, 0.0f, false},
    {KIND_ROUTINE, "fps_max", nullptr, "fps_max", 0.0f, true},
    {KIND_ROUTINE, "net_graph", nullptr, "net_graph", 0.0f, true},
    {KIND_ROUTINE, "mat_dxlevel", nullptr, "dxlevel", 0.0f, false},
    {KIND_ROUTINE, "mat_fullbright", nullptr, "litmap_zero", 0.0f, true},
    {KIND_VALUE, "cl_minmodels", "0", nullptr, 0.0f, true},
    {KIND_BOUNDED, "mat_monitorgamma", nullptr, nullptr, 3.0f, true},
    {KIND_VALUE, "cl_pitchspeed", "225", nullptr, 0.0f, true},
    {KIND_VALUE, "cl_yawspeed", "210", nullptr, 0.0f, true},

    {KIND_CHEAT, "mat_wireframe", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_fillrate", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_reversedepth", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_luxels", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_normals", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_leafvis", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_yuv", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_stub", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_proxy", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_measurefillrate", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawmodelstatsoverlay", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawrenderboxes", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawlights", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_visocclusion", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_modelwireframedecal", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_portalsopenall", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_novis", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_lockpvs", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_showenvcubemap", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_colorstaticprops", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "fog_override", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "vcollide_wireframe", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "cl_leveloverview", "0", nullptr, 0.0f, true},
    {KIND_CHEAT, "cl_particle_show_bbox", "0", nullptr, 0.0f, true},

    {KIND_CHEAT, "r_drawothermodels", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawparticles", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawentities", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawstaticprops", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawbrushmodels", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawdecals", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawworld", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawskybox", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawopaqueworld", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_drawtranslucentworld", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_skybox", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "mat_drawwater", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "fog_enable", "1", nullptr, 0.0f, true},
    {KIND_CHEAT, "r_DrawBeams", "1", nullptr, 0.0f, true},

    {KIND_CHEAT, "cl_clock_correction_force_server_tick", "999", nullptr, 0.0f, true},
    {KIND_CHEAT, "host_timescale", "1.0", nullptr, 0.0f, true},
    {KIND_CHEAT, "host_framerate", "0.0f", nullptr, 0.0f, true},
};

QXCvarCheckFn FindRoutine(const char *pszName)
{
    for (const RoutineName &r : s_Routines)
    {
        if (V_stricmp(r.pszName, pszName) == 0)
            return r.pfnCheck;
    }
    return nullptr;
}

// A rule of the given kind; the caller fills the kind's parameters.
QXCvarRule *NewRule(RuleKind eKind, const char *pszName, bool bRequired)
{
    QXCvarRule *pRule = new (std::nothrow) QXCvarRule;
    if (!pRule)
        return nullptr;
    pRule->SetName(pszName);
    pRule->m_bRequired = bRequired;
    pRule->m_bExact = eKind == KIND_VALUE || eKind == KIND_CHEAT;
    pRule->m_bCheat = eKind == KIND_CHEAT;
    // Cheat rules are always required: a client without the variable has been tampered with.
    if (eKind == KIND_CHEAT)
        pRule->m_bRequired = true;
    return pRule;
}
} // namespace

bool BuildDefaultRules(QXCvarRuleList &list)
{
    list.Clear();
    for (const DefaultRule &d : s_DefaultRules)
    {
        QXCvarRule *pRule = NewRule(d.eKind, d.pszName, d.bRequired);
        if (!pRule)
        {
            list.Clear();
            return false;
        }
        if (d.pszExpected && !pRule->SetExpected(d.pszExpected))
        {
            delete pRule;
            list.Clear();
            return false;
        }
        if (d.eKind == KIND_BOUNDED)
        {
            pRule->m_bHasMax = true;
            pRule->m_flMax = d.flMax;
        }
        if (d.pszRoutine)
        {
            pRule->m_bHasCheck = true;
            pRule->m_pfnCheck = FindRoutine(d.pszRoutine);
        }
        if (!list.Add(pRule))
        {
            list.Clear();
            return false;
        }
    }
    return true;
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
    if (eRuleAction != QX_ACTION_DEFAULT)
        return eRuleAction;
    if (bCheatViolation && bBanCheaters)
        return QX_ACTION_BAN;
    return QX_ACTION_KICK;
}

// ---- the rules file ----

namespace
{
// Variable names as the client knows them; anything else cannot be a client variable and
// would only reach players' chat in the announcements.
bool IsValidCvarName(const char *pszName)
{
    size_t uLen = strlen(pszName);
    if (uLen == 0 || uLen >= sizeof(((QXCvarRule *)nullptr)->m_szName))
        return false;
    for (const char *p = pszName; *p; p++)
    {
        char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

bool ParseNumber(const char *pszText, float *pflOut)
{
    if (!pszText || !pszText[0])
        return false;
    char *pEnd = nullptr;
    errno = 0;
    double d = strtod(pszText, &pEnd);
    if (errno != 0 || !pEnd || *pEnd != '\0' || !isfinite(d))
        return false;
    *pflOut = (float)d;
    return true;
}

bool ParseFlag(KeyValues *pEntry, const char *pszKey, bool bDefault, bool *pbOut)
{
    KeyValues *pKey = pEntry->FindKey(pszKey);
    if (!pKey)
    {
        *pbOut = bDefault;
        return true;
    }
    const char *pszValue = pKey->GetString();
    if (strcmp(pszValue, "0") == 0 || strcmp(pszValue, "1") == 0)
    {
        *pbOut = pszValue[0] == '1';
        return true;
    }
    return false;
}

// Builds one rule from a file entry; on failure pszError says why and nothing is returned.
QXCvarRule *RuleFromEntry(KeyValues *pEntry, char *pszError, int iErrorSize)
{
    const char *pszName = pEntry->GetName();
    if (!IsValidCvarName(pszName))
    {
        V_snprintf(pszError, iErrorSize, "\"%s\" is not a client variable name", pszName);
        return nullptr;
    }
    if (!pEntry->GetFirstSubKey())
    {
        V_snprintf(pszError, iErrorSize, "\"%s\" is not a block", pszName);
        return nullptr;
    }
    for (KeyValues *pKey = pEntry->GetFirstSubKey(); pKey; pKey = pKey->GetNextKey())
    {
        const char *k = pKey->GetName();
        if (V_stricmp(k, "kind") && V_stricmp(k, "expected") && V_stricmp(k, "min") && V_stricmp(k, "max") &&
            V_stricmp(k, "routine") && V_stricmp(k, "required") && V_stricmp(k, "action"))
        {
            V_snprintf(pszError, iErrorSize, "\"%s\": unknown key \"%s\"", pszName, k);
            return nullptr;
        }
        if (pKey->GetFirstSubKey())
        {
            V_snprintf(pszError, iErrorSize, "\"%s\": \"%s\" must be a value", pszName, k);
            return nullptr;
        }
    }

    const char *pszKind = pEntry->GetString("kind", "");
    RuleKind eKind;
    if (V_stricmp(pszKind, "value") == 0)
        eKind = KIND_VALUE;
    else if (V_stricmp(pszKind, "bounded") == 0)
        eKind = KIND_BOUNDED;
    else if (V_stricmp(pszKind, "routine") == 0)
        eKind = KIND_ROUTINE;
    else if (V_stricmp(pszKind, "cheat") == 0)
        eKind = KIND_CHEAT;
    else
    {
        V_snprintf(pszError, iErrorSize, "\"%s\": kind must be value, bounded, routine or cheat", pszName);
        return nullptr;
    }

    bool bRequired = false;
    if (!ParseFlag(pEntry, "required", eKind != KIND_VALUE, &bRequired))
    {
        V_snprintf(pszError, iErrorSize, "\"%s\": required must be 0 or 1", pszName);
        return nullptr;
    }
    QXCvarRule *pRule = NewRule(eKind, pszName, bRequired);
    if (!pRule)
    {
        V_snprintf(pszError, iErrorSize, "out of memory");
        return nullptr;
    }

    KeyValues *pExpected = pEntry->FindKey("expected");
    KeyValues *pMin = pEntry->FindKey("min");
    KeyValues *pMax = pEntry->FindKey("max");
    KeyValues *pRoutine = pEntry->FindKey("routine");
    bool bOk = true;
    float flNumber = 0.0f;
    if (eKind == KIND_VALUE || eKind == KIND_CHEAT)
    {
        if (!pExpected || pMin || pMax || pRoutine || !ParseNumber(pExpected->GetString(), &flNumber))
        {
            V_snprintf(pszError, iErrorSize, "\"%s\": a %s rule takes a numeric \"expected\" only", pszName, pszKind);
            bOk = false;
        }
        else if (!pRule->SetExpected(pExpected->GetString()))
        {
            V_snprintf(pszError, iErrorSize, "out of memory");
            bOk = false;
        }
    }
    else if (eKind == KIND_BOUNDED)
    {
        if (pExpected || pRoutine || (!pMin && !pMax) || (pMin && !ParseNumber(pMin->GetString(), &pRule->m_flMin)) ||
            (pMax && !ParseNumber(pMax->GetString(), &pRule->m_flMax)))
        {
            V_snprintf(pszError, iErrorSize, "\"%s\": a bounded rule takes a numeric \"min\", \"max\" or both",
                       pszName);
            bOk = false;
        }
        else
        {
            pRule->m_bHasMin = pMin != nullptr;
            pRule->m_bHasMax = pMax != nullptr;
            if (pRule->m_bHasMin && pRule->m_bHasMax && pRule->m_flMin > pRule->m_flMax)
            {
                V_snprintf(pszError, iErrorSize, "\"%s\": min is above max", pszName);
                bOk = false;
            }
        }
    }
    else
    {
        QXCvarCheckFn pfn = pRoutine ? FindRoutine(pRoutine->GetString()) : nullptr;
        if (!pfn || pExpected || pMin || pMax)
        {
            V_snprintf(pszError, iErrorSize,
                       "\"%s\": a routine rule takes \"routine\" fps_max, net_graph, dxlevel or litmap_zero", pszName);
            bOk = false;
        }
        else
        {
            pRule->m_bHasCheck = true;
            pRule->m_pfnCheck = pfn;
        }
    }
    if (!bOk)
    {
        delete pRule;
        return nullptr;
    }
    // An unknown action keeps the rule's default; ApplyRulesText reports it once the file is accepted.
    KeyValues *pAction = pEntry->FindKey("action");
    if (pAction)
        ParseRuleAction(pAction->GetString(), &pRule->m_eAction);
    return pRule;
}

// One line per entry whose action is not understood, so the administrator learns that the
// rule does what its kind does and not what he meant.
void ReportUnknownActions(KeyValues *pRoot, QXRulesNoteFn pfnNote, void *pContext)
{
    QXRuleAction eIgnored;
    for (KeyValues *pEntry = pRoot->GetFirstSubKey(); pEntry; pEntry = pEntry->GetNextKey())
    {
        KeyValues *pAction = pEntry->FindKey("action");
        if (!pAction || ParseRuleAction(pAction->GetString(), &eIgnored))
            continue;
        char szNote[256];
        V_snprintf(szNote, sizeof(szNote),
                   "[Qorvex] %s: \"%s\" has unknown action \"%s\" (off, log, kick or ban), its default action stays\n",
                   QX_RULES_FILE, pEntry->GetName(), pAction->GetString());
        pfnNote(szNote, pContext);
    }
}
} // namespace

bool ApplyRulesText(QXCvarRuleList &list, const char *pszText, char *pszError, int iErrorSize, QXRulesNoteFn pfnNote,
                    void *pNoteContext)
{
    KeyValues *pRoot = new (std::nothrow) KeyValues("rules");
    if (!pRoot)
    {
        V_snprintf(pszError, iErrorSize, "out of memory");
        return false;
    }
    // Windows editors start a UTF-8 file with a byte-order mark; it is not part of the text.
    if (strncmp(pszText, "\xEF\xBB\xBF", 3) == 0)
        pszText += 3;
    if (!pRoot->LoadFromBuffer(QX_RULES_FILE, pszText))
    {
        V_snprintf(pszError, iErrorSize, "not a key-values text");
        pRoot->deleteThis();
        return false;
    }
    if (V_stricmp(pRoot->GetName(), "rules") != 0)
    {
        V_snprintf(pszError, iErrorSize, "the outer block must be named \"rules\"");
        pRoot->deleteThis();
        return false;
    }

    // Every entry is checked before the list changes, so a mistake anywhere keeps the rules
    // the server was running with.
    QXCvarRuleList parsed;
    bool bOk = true;
    for (KeyValues *pEntry = pRoot->GetFirstSubKey(); pEntry && bOk; pEntry = pEntry->GetNextKey())
    {
        QXCvarRule *pRule = RuleFromEntry(pEntry, pszError, iErrorSize);
        if (!pRule)
            bOk = false;
        else if (parsed.Find(pRule->m_szName) >= 0)
        {
            V_snprintf(pszError, iErrorSize, "\"%s\" appears twice", pRule->m_szName);
            delete pRule;
            bOk = false;
        }
        else if (!parsed.Add(pRule))
        {
            V_snprintf(pszError, iErrorSize, "out of memory");
            bOk = false;
        }
    }
    if (bOk && pfnNote)
        ReportUnknownActions(pRoot, pfnNote, pNoteContext);
    pRoot->deleteThis();
    if (!bOk)
        return false;

    // Hand the parsed rules over one by one; the temporary list must not delete them.
    for (int i = 0; i < parsed.Count(); i++)
    {
        QXCvarRule *pRule = parsed.Get(i);
        int iAt = list.Find(pRule->m_szName);
        if (iAt >= 0)
            list.Replace(iAt, pRule);
        else if (!list.Add(pRule))
        {
            // Add deleted it; the rest still belongs to parsed.
            for (int j = i + 1; j < parsed.Count(); j++)
                delete parsed.Get(j);
            parsed.Forget();
            V_snprintf(pszError, iErrorSize, "out of memory");
            return false;
        }
    }
    parsed.Forget();
    return true;
}

bool ApplyRulesFile(QXCvarRuleList &list, const char *pszFileName, bool *pbFound, char *pszError, int iErrorSize,
                    QXRulesNoteFn pfnNote, void *pNoteContext)
{
    *pbFound = false;
    // A rules file is a few kilobytes; anything far larger is not one.
    const unsigned int kMaxSize = 256 * 1024;
    char *pszText = nullptr;
    switch (ReadFileText(pszFileName, QX_MODULE_PATH_ID, kMaxSize, &pszText))
    {
    case QX_FILE_TEXT_OK:
        break;
    case QX_FILE_TEXT_MISSING:
        return true;
    case QX_FILE_TEXT_TOO_LARGE:
        *pbFound = true;
        V_snprintf(pszError, iErrorSize, "cannot be read or is larger than %u bytes", kMaxSize);
        return false;
    case QX_FILE_TEXT_NO_MEMORY:
        *pbFound = true;
        V_snprintf(pszError, iErrorSize, "out of memory");
        return false;
    case QX_FILE_TEXT_UNREADABLE:
        *pbFound = true;
        V_snprintf(pszError, iErrorSize, "cannot be read or holds a zero byte");
        return false;
    }
    *pbFound = true;
    bool bResult = ApplyRulesText(list, pszText, pszError, iErrorSize, pfnNote, pNoteContext);
    free(pszText);
    return bResult;
}

// ---- judgements on values ----

QXRuleViolation RuleViolation(const QXCvarRule &rule, const char *pszText, float flNumber)
{
    if (rule.m_bHasMin && flNumber < rule.m_flMin)
        return QX_RULE_BELOW;
    if (rule.m_bHasMax && flNumber > rule.m_flMax)
        return QX_RULE_ABOVE;
    if (rule.m_bHasMin || rule.m_bHasMax)
        return QX_RULE_OK;
    // "!(a == b)" so that a NaN answer counts as different.
    if (rule.m_bExact)
        return !(flNumber == rule.m_flExpected) ? QX_RULE_NOT_EXPECTED : QX_RULE_OK;
    if (flNumber == rule.m_flExpected)
        return QX_RULE_OK;
    const char *pszExpected = rule.m_pszExpected ? rule.m_pszExpected : "";
    return strcmp(pszText, pszExpected) != 0 ? QX_RULE_NOT_EXPECTED : QX_RULE_OK;
}

bool FpsMaxViolates(float flNumber)
{
    // Truncation toward zero: 65.9 is 65; NaN and huge values fall outside 1..65 by the float test.
    if (!(flNumber >= 1.0f && flNumber < 66.0f))
        return false;
    int iValue = (int)flNumber;
    return iValue >= 1 && iValue <= 65;
}

bool NetGraphViolates(float flNumber, bool bWarMode)
{
    return bWarMode && flNumber > 1.0f;
}

int DirectXLevelOf(float flNumber)
{
    static const int s_Levels[] = {80, 81, 90, 95, 98};
    for (int iLevel : s_Levels)
    {
        if (fabsf(flNumber - (float)iLevel) <= 0.001f)
            return iLevel;
    }
    return 0;
}

int DirectXClassOf(int iLevel)
{
    if (iLevel == 80 || iLevel == 81)
        return 8;
    if (iLevel == 90 || iLevel == 95 || iLevel == 98)
        return 9;
    return 0;
}

bool DirectXViolates(int iLevel, int iForceDx, bool bWarMode)
{
    if (iForceDx == 0 || !bWarMode)
        return false;
    if (iForceDx == 1)
        return iLevel < 90;
    if (iForceDx == 2)
        return !(iLevel >= 80 && iLevel <= 89);
    return false;
}

bool LitMapZeroViolates(bool bMapLit, const char *pszText, float flNumber)
{
    return bMapLit && flNumber != 0.0f && strcmp(pszText, "0") != 0;
}

QXLerpVerdict JudgeLerp(float flLerp, float flLastLerp, bool bChecksActive, bool bAlive, float flMinInterpRatio)
{
    if (bChecksActive && flLerp > flLastLerp && bAlive)
        return QX_LERP_RISING;
    if (flLerp < 0.01f && flMinInterpRatio >= 1.0f)
        return QX_LERP_TOO_LOW;
    if (flLerp > 0.101f)
        return QX_LERP_TOO_HIGH;
    return QX_LERP_ACCEPTED;
}

bool ParsersDisagree(const char *pszText)
{
    float flEngine = V_atof(pszText);
    float flLibrary = (float)atof(pszText);
    // Written so that a NaN from either side counts as a disagreement.
    return !(fabsf(flEngine - flLibrary) <= 0.00001f);
}

// ---- judgements on players ----

namespace
{
const char *PlayerName(edict_t *pPlayer)
{
    const char *pszName = g_pEngine ? g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "name") : nullptr;
    return pszName ? pszName : "";
}

QXBanQueue &Queue()
{
    return g_QXPlugin.m_BanQueue;
}

QXRuleAction ActionFor(const QXCvarRule *pRule, bool bCheat)
{
    return EffectiveRuleAction(pRule->m_eAction, bCheat, qx_bancheaters.GetInt() != 0);
}

const char *ActionWord(QXRuleAction eAction)
{
    switch (eAction)
    {
    case QX_ACTION_BAN:
        return "ban";
    case QX_ACTION_KICK:
        return "kick";
    case QX_ACTION_LOG:
        return "log";
    default:
        return "off";
    }
}

// True when the rule's action leaves the player on the server (after the log line for "log").
bool KeepsPlayer(const QXCvarRule *pRule, edict_t *pPlayer, QXRuleAction eAction, float flNumber)
{
    if (eAction == QX_ACTION_OFF)
        return true;
    if (!Queue().IsQueued(pPlayer))
    {
        char szValue[32];
        V_snprintf(szValue, sizeof(szValue), "%.2f", (double)flNumber);
        QXLogProperty props[] = {{"cvar", pRule->m_szName}, {"value", szValue}, {"action", ActionWord(eAction)}};
        QXServerLogPlayer(pPlayer, "cvar_violation", props, 3);
    }
    if (eAction != QX_ACTION_LOG)
        return false;
    char szWhat[128];
    V_snprintf(szWhat, sizeof(szWhat), "cvar violation \"%s %.2f\"", pRule->m_szName, (double)flNumber);
    LogRuleViolation(pRule, pPlayer, szWhat);
    return true;
}

const char *RemovalWord(QXRuleAction eAction)
{
    return eAction == QX_ACTION_BAN ? "Banned" : "Removed";
}

// A ban is written to the ban log and forwarded; a kick for a cheat goes to the main log.
void Remove(edict_t *pPlayer, QXRuleAction eAction, const char *pszReason, bool bLogKick)
{
    if (eAction == QX_ACTION_BAN)
        Queue().Ban(pPlayer, true, pszReason, pszReason);
    else if (bLogKick)
        Queue().KickWithLog(pPlayer, pszReason, pszReason);
    else
        Queue().Kick(pPlayer, pszReason);
}

void AnnounceRemoval(edict_t *pPlayer, const char *pszWord, const char *pszRule, float flNumber)
{
    char szChat[256];
    V_snprintf(szChat, sizeof(szChat), "\x03[Qorvex]\x04 %s - %s for cvar violation \"%s %.2f\"\n",
               PlayerName(pPlayer), pszWord, pszRule, (double)flNumber);
    ChatToAll(szChat);
}

void CheatViolation(const QXCvarRule *pRule, edict_t *pPlayer, float flNumber)
{
    QXRuleAction eAction = ActionFor(pRule, true);
    if (KeepsPlayer(pRule, pPlayer, eAction, flNumber))
        return;
    const char *pszWord = RemovalWord(eAction);
    char szReason[200];
    V_snprintf(szReason, sizeof(szReason), "[Qorvex] %s for cvar violation \"%s %.2f\"", pszWord, pRule->m_szName,
               (double)flNumber);
    Remove(pPlayer, eAction, szReason, true);
    AnnounceRemoval(pPlayer, pszWord, pRule->m_szName, flNumber);
}

void ConfigurationViolation(const QXCvarRule *pRule, edict_t *pPlayer, QXRuleViolation eCode, float flNumber)
{
    if (Queue().IsQueued(pPlayer))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(pRule, pPlayer, eAction, flNumber))
        return;
    char szMessage[150];
    const char *pszName = pRule->m_szName;
    double dValue = flNumber;
    if (eCode == QX_RULE_NOT_EXPECTED)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" non-default: to play on this server set the value to \"%.2f\"",
                   pszName, dValue, (double)pRule->m_flExpected);
    else if (eCode == QX_RULE_ABOVE && pRule->m_bHasMin)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" above acceptable limit: to play on this server set the value "
                   "between \"%.2f - %.2f\"",
                   pszName, dValue, (double)pRule->m_flMin, (double)pRule->m_flMax);
    else if (eCode == QX_RULE_ABOVE)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" above acceptable limit: to play on this server set the value to "
                   "\"%.2f\" or less",
                   pszName, dValue, (double)pRule->m_flMax);
    else if (pRule->m_bHasMax)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" below acceptable limit: to play on this server set the value "
                   "between \"%.2f - %.2f\"",
                   pszName, dValue, (double)pRule->m_flMin, (double)pRule->m_flMax);
    else
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" below acceptable limit: to play on this server set the value to "
                   "at least \"%.2f\"",
                   pszName, dValue, (double)pRule->m_flMin);
    Remove(pPlayer, eAction, szMessage, false);
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pszName, flNumber);
}

// The player's current m_fLerpTime; false while its place in the entity is unknown.
bool ReadLerpTime(edict_t *pPlayer, float *pflLerp)
{
    CBaseEntity *pEntity = EntityOfEdict(pPlayer);
    float *pflField = pEntity ? g_QXPlugin.m_Offsets.LerpTime(pEntity) : nullptr;
    if (!pflField)
        return false;
    *pflLerp = *pflField;
    return true;
}

bool IsAlive(edict_t *pPlayer)
{
    IPlayerInfo *pInfo = g_pPlayerInfoManager ? g_pPlayerInfoManager->GetPlayerInfo(pPlayer) : nullptr;
    return pInfo && pInfo->IsPlayer() && !pInfo->IsObserver() && !pInfo->IsDead();
}
} // namespace

void LogRuleViolation(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszWhat)
{
    const char *pszId = g_pEngine ? g_pEngine->GetPlayerNetworkIDString(pPlayer) : nullptr;
    LogMessage(true, "[Qorvex] Kept \"%s\" (%s) by the \"log\" action of rule \"%s\": %s\n", PlayerName(pPlayer),
               pszId ? pszId : "", pRule->m_szName, pszWhat);
}

void Evaluate(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber)
{
    if (pRule->m_bHasCheck)
    {
        if (pRule->m_pfnCheck)
            pRule->m_pfnCheck(pRule, pPlayer, pszText, flNumber);
        return;
    }
    QXRuleViolation eCode = RuleViolation(*pRule, pszText, flNumber);
    if (eCode == QX_RULE_OK)
        return;
    if (pRule->m_bCheat)
        CheatViolation(pRule, pPlayer, flNumber);
    else
        ConfigurationViolation(pRule, pPlayer, eCode, flNumber);
}

void CheckFpsMax(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber)
{
    if (Queue().IsQueued(pPlayer) || !FpsMaxViolates(flNumber))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(pRule, pPlayer, eAction, flNumber))
        return;
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pRule->m_szName, flNumber);
    char szReason[128];
    V_snprintf(szReason, sizeof(szReason), "[Qorvex] fps_max (%.1f) must be set to at least \"66\"\n",
               (double)flNumber);
    Remove(pPlayer, eAction, szReason, false);
}

void CheckNetGraph(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber)
{
    if (Queue().IsQueued(pPlayer) || !NetGraphViolates(flNumber, IsWarMode()))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(pRule, pPlayer, eAction, flNumber))
        return;
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pRule->m_szName, flNumber);
    Remove(pPlayer, eAction, "[Qorvex] net_graph must be set to \"0\" or \"1\" in Warmode", false);
}

void CheckDirectXLevel(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber)
{
    if (Queue().IsQueued(pPlayer))
        return;
    int iLevel = DirectXLevelOf(flNumber);
    QXPlayerRecord *pRecord = g_QXPlugin.m_PlayerRegistry.GetRecord(pPlayer);
    if (pRecord && iLevel != 0)
        pRecord->iDXClass = DirectXClassOf(iLevel);

    int iForceDx = qx_force_dx.GetInt();
    if (!DirectXViolates(iLevel, iForceDx, IsWarMode()))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(pRule, pPlayer, eAction, flNumber))
        return;
    char szChat[256];
    V_snprintf(szChat, sizeof(szChat), "\x03[Qorvex]\x04 %s - %s due to illegal DirectX level value\n",
               PlayerName(pPlayer), RemovalWord(eAction));
    ChatToAll(szChat);
    Remove(pPlayer, eAction,
           iForceDx == 1 ? "[Qorvex] This server requires players use a DirectX level of 9"
                         : "[Qorvex] This server requires players use a DirectX level of 8",
           false);
}

void CheckLitMapZero(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber)
{
    if (Queue().IsQueued(pPlayer) || !LitMapZeroViolates(g_QXPlugin.m_State.bMapLit, pszText, flNumber))
        return;
    CheatViolation(pRule, pPlayer, flNumber);
}

void CheckLerp(edict_t *pPlayer)
{
    QXPlayerRecord *pRecord = g_QXPlugin.m_PlayerRegistry.GetRecord(pPlayer);
    float flLerp = 0.0f;
    if (!pRecord || !ReadLerpTime(pPlayer, &flLerp))
        return;

    if (!pRecord->bChecksActive)
        pRecord->flLastLerp = flLerp;
    if (!g_QXPlugin.m_State.bActive)
    {
        pRecord->flLastLerp = flLerp;
        return;
    }

    ConVar *pMinRatio = g_ServerCvars.sv_client_min_interp_ratio;
    float flMinRatio = pMinRatio ? pMinRatio->GetFloat() : 0.0f;
    switch (JudgeLerp(flLerp, pRecord->flLastLerp, pRecord->bChecksActive, IsAlive(pPlayer), flMinRatio))
    {
    case QX_LERP_RISING:
        Queue().Kick(pPlayer, "[Qorvex] Increasing cl_interp whilst playing is forbidden");
        return;
    case QX_LERP_TOO_LOW:
        Queue().Kick(pPlayer, "[Qorvex] Invalid interpolation value");
        return;
    case QX_LERP_TOO_HIGH:
        Queue().Kick(pPlayer, "[Qorvex] Please lower your \"cl_interp\" value to play on this server (0.1 max)");
        return;
    case QX_LERP_ACCEPTED:
        pRecord->flLastLerp = flLerp;
        return;
    }
}

void CheckIllegalCharacters(edict_t *pPlayer)
{
    static const char *const s_Vars[] = {"cl_cmdrate", "cl_updaterate", "rate", "cl_interp", "cl_interp_ratio",
                                         "net_maxroutable"};
    if (!g_pEngine || !pPlayer)
        return;
    int iIndex = g_pEngine->IndexOfEdict(pPlayer);
    for (const char *pszVar : s_Vars)
    {
        const char *pszValue = g_pEngine->GetClientConVarValue(iIndex, pszVar);
        if (!pszValue || !pszValue[0])
            continue;
        if (!ParsersDisagree(pszValue))
            continue;
        char szReason[100];
        V_snprintf(szReason, sizeof(szReason), "[Qorvex] Illegal character in %s cvar", pszVar);
        Queue().Kick(pPlayer, szReason);
    }
}
