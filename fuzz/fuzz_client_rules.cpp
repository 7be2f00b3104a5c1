// Feeds arbitrary rules files to the reader over the built-in table: a text it refuses leaves
// the rules exactly as they were and says why in a terminated line; a text it accepts gives
// rules that are well formed, and reading the same text again changes nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "players/default_rules.h"
#include "players/rules_file.h"

namespace
{
void Check(bool bHolds)
{
    if (!bHolds)
        __builtin_trap();
}

// Everything a rule carries, as text, to compare lists.
std::string Describe(const QXCvarRuleList &list)
{
    std::string text;
    char szLine[512];
    for (int i = 0; i < list.Count(); i++)
    {
        const QXCvarRule *p = list.Get(i);
        snprintf(szLine, sizeof(szLine), "%s|%d %a|%d %a|%s %a|%d %p|%d%d%d|%d\n", p->m_szName, p->m_bHasMin,
                 p->m_flMin, p->m_bHasMax, p->m_flMax, p->m_pszExpected ? p->m_pszExpected : "-", p->m_flExpected,
                 p->m_bHasCheck, (void *)p->m_pfnCheck, p->m_bExact, p->m_bRequired, p->m_bCheat, (int)p->m_eAction);
        text += szLine;
    }
    return text;
}

void CheckNote(const char *pszNote, void *pContext)
{
    Check(strnlen(pszNote, 256) < 256);
    ++*(int *)pContext;
}

void CheckWellFormed(const QXCvarRuleList &list)
{
    for (int i = 0; i < list.Count(); i++)
    {
        const QXCvarRule *p = list.Get(i);
        size_t uLen = strnlen(p->m_szName, sizeof(p->m_szName));
        Check(uLen > 0 && uLen < sizeof(p->m_szName));
        Check(list.Find(p->m_szName) == i);
        Check(!(p->m_bHasMin && p->m_bHasMax) || p->m_flMin <= p->m_flMax);
        Check(!p->m_bHasCheck || p->m_pfnCheck);
        Check(p->m_eAction >= QX_ACTION_DEFAULT && p->m_eAction <= QX_ACTION_BAN);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    std::vector<char> text(size + 1);
    memcpy(text.data(), data, size);
    text[size] = '\0';

    QXCvarRuleList list;
    if (!BuildDefaultRules(list))
        return 0;
    std::string before = Describe(list);

    // A small error buffer as well as the plugin's, filled first so a missing terminator shows.
    char szError[24];
    memset(szError, 'X', sizeof(szError));
    int iNotes = 0;
    bool bApplied = ApplyRulesText(list, text.data(), szError, sizeof(szError), CheckNote, &iNotes);
    if (!bApplied)
    {
        Check(strnlen(szError, sizeof(szError)) < sizeof(szError));
        Check(iNotes == 0);
        Check(Describe(list) == before);
        return 0;
    }
    CheckWellFormed(list);
    Check(list.Count() >= (int)std::count(before.begin(), before.end(), '\n'));
    std::string after = Describe(list);
    char szAgain[256];
    Check(ApplyRulesText(list, text.data(), szAgain, sizeof(szAgain)));
    Check(Describe(list) == after);
    return 0;
}
