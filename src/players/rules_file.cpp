/*
 * Turns the administrator's text into rules and merges them into the caller's list. ApplyRulesFile
 * fetches the text and passes it to ApplyRulesText, which parses it into a key-values tree and has
 * RuleFromEntry build one rule per entry. The new rules gather in a temporary list that owns them
 * until the whole text has been accepted, and then ownership moves to the caller's list. A failing
 * step writes its reason to pszError and returns false or null up the chain.
 */
#include "players/rules_file.h"

#include <errno.h>
#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "core/module_files.h"
#include "players/default_rules.h"
#include "tier1/KeyValues.h"
#include "tier1/strtools.h"

// ---- the rules file ----

namespace
{
// Variable names as the client knows them; anything else cannot be a client variable and
// would only reach players' chat in the announcements.
bool IsValidCvarName(const char *pszName)
{
    size_t uLen = strlen(pszName);
    // The name must leave room for its terminator in m_szName. The null pointer is never followed,
    // because sizeof only looks at the member's type.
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

// The whole text has to be a number: "1e2" gives 100, while "5x" and an empty text fail. The
// output is written only on success.
bool ParseNumber(const char *pszText, float *pflOut)
{
    if (!pszText || !pszText[0])
        return false;
    char *pEnd = nullptr;
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would reject a good number.
    errno = 0;
    double d = strtod(pszText, &pEnd);
    // The isfinite test is needed because strtod itself accepts "inf" and "nan".
    if (errno != 0 || !pEnd || *pEnd != '\0' || !isfinite(d))
        return false;
    *pflOut = (float)d;
    return true;
}

// A missing key succeeds with the default; a key that is present must be exactly "0" or "1", so
// "yes" or "01" fails and leaves the output unset.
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
    // A plain name and value pair has no subkeys and stops here, and so does an empty block.
    if (!pEntry->GetFirstSubKey())
    {
        V_snprintf(pszError, iErrorSize, "\"%s\" is not a block", pszName);
        return nullptr;
    }
    // Unknown keys reject the entry, so a misspelt "mx" beside a valid "min" is reported instead
    // of silently leaving the rule without its upper bound.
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

    // A missing kind reads as an empty text, matches none of the names and gets the same error as
    // a wrong one.
    const char *pszKind = pEntry->GetString("kind", "");
    QXRuleKind eKind;
    if (V_stricmp(pszKind, "value") == 0)
        eKind = QX_KIND_VALUE;
    else if (V_stricmp(pszKind, "bounded") == 0)
        eKind = QX_KIND_BOUNDED;
    else if (V_stricmp(pszKind, "routine") == 0)
        eKind = QX_KIND_ROUTINE;
    else if (V_stricmp(pszKind, "cheat") == 0)
        eKind = QX_KIND_CHEAT;
    else
    {
        V_snprintf(pszError, iErrorSize, "\"%s\": kind must be value, bounded, routine or cheat", pszName);
        return nullptr;
    }

    bool bRequired = false;
    // Without the key, bounded, routine and cheat rules are required and value rules are not.
    if (!ParseFlag(pEntry, "required", eKind != QX_KIND_VALUE, &bRequired))
    {
        V_snprintf(pszError, iErrorSize, "\"%s\": required must be 0 or 1", pszName);
        return nullptr;
    }
    // The rule belongs to this function from here on. Later failures only clear bOk, so that the
    // single delete below covers them.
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
    if (eKind == QX_KIND_VALUE || eKind == QX_KIND_CHEAT)
    {
        // The null test on pExpected must come before ParseNumber reads its text. The parsed
        // number is thrown away: it only proves that the text is numeric, and SetExpected receives
        // the text itself.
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
    else if (eKind == QX_KIND_BOUNDED)
    {
        // The bounds are parsed straight into the rule. If min is good and max is not, the
        // half-filled rule is deleted below.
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
            // Equal bounds are allowed: min 5 with max 5 accepts just the number 5.
            if (pRule->m_bHasMin && pRule->m_bHasMax && pRule->m_flMin > pRule->m_flMax)
            {
                V_snprintf(pszError, iErrorSize, "\"%s\": min is above max", pszName);
                bOk = false;
            }
        }
    }
    else
    {
        // A missing "routine" key and a name for which the lookup returns null are refused by the
        // same test.
        QXCvarCheckFn pfn = pRoutine ? FindRuleRoutine(pRoutine->GetString()) : nullptr;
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
    // Only ParseRuleAction's return value matters here; the parsed action was already stored when
    // the rule was built.
    QXRuleAction eIgnored;
    for (KeyValues *pEntry = pRoot->GetFirstSubKey(); pEntry; pEntry = pEntry->GetNextKey())
    {
        KeyValues *pAction = pEntry->FindKey("action");
        // An entry without an action is no mistake and gets no note.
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
    // Loading replaces the name given at construction with the one in the text, so this tests what
    // the administrator wrote.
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
    // Stops at the first bad entry, so pszError keeps the first problem instead of being
    // overwritten by a later one.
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
    // The notes read names and actions from the tree, so they must be sent before it is released.
    if (bOk && pfnNote)
        ReportUnknownActions(pRoot, pfnNote, pNoteContext);
    pRoot->deleteThis();
    if (!bOk)
        return false;

    // Hand the parsed rules over one by one; the temporary list must not delete them.
    for (int i = 0; i < parsed.Count(); i++)
    {
        QXCvarRule *pRule = parsed.Get(i);
        // Names are unique within parsed, so a rule handed over earlier in this loop is not
        // replaced by a later one.
        int iAt = list.Find(pRule->m_szName);
        if (iAt >= 0)
            list.Replace(iAt, pRule);
        else if (!list.Add(pRule))
        {
            // Add deleted it; the rest still belongs to parsed.
            for (int j = i + 1; j < parsed.Count(); j++)
                delete parsed.Get(j);
            // Each rule in parsed has by now been handed over or deleted, so its destructor must
            // find none of them.
            parsed.Forget();
            V_snprintf(pszError, iErrorSize, "out of memory");
            return false;
        }
    }
    parsed.Forget();
    return true;
}

// The result and *pbFound are read together: true with *pbFound false means there was no file,
// true with *pbFound true means its rules were applied, and false means a file was found but
// refused, with the reason in pszError.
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
    // The text is this function's to free, on success and failure alike, and has to last until
    // ApplyRulesText has returned.
    free(pszText);
    return bResult;
}
