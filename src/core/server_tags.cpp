/*
 * Edits the comma-separated tag list held in sv_tags. Init() has to find the variable first; until
 * then AddServerTag() and RemoveServerTag() return without doing anything. UpdateServerTags()
 * picks the tags from the active flag, war mode and pure level, and the two editors write the
 * whole list back.
 */
#include "core/server_tags.h"

#include <string.h>
#include <strings.h>

#include "core/interfaces.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "icvar.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

bool RemoveAllInsensitive(const char *pszText, const char *pszRemove, char *pszOut, int iOutSize)
{
    size_t uRemove = strlen(pszRemove);
    bool bFound = false;
    int iOut = 0;
    for (const char *p = pszText; *p;)
    {
        // An empty pszRemove would match everywhere without advancing p and loop forever, hence
        // the length test.
        if (uRemove && strncasecmp(p, pszRemove, uRemove) == 0)
        {
            p += uRemove;
            bFound = true;
            continue;
        }
        // One byte stays reserved for the terminator. Text beyond that is dropped, but the scan
        // goes on, so the result still reports later matches.
        if (iOut < iOutSize - 1)
            pszOut[iOut++] = *p;
        p++;
    }
    pszOut[iOut] = '\0';
    return bFound;
}

bool QXServerTags::Init()
{
    m_pTags = g_pCVar ? g_pCVar->FindVar("sv_tags") : nullptr;
    return m_pTags != nullptr;
}

void QXServerTags::AddServerTag(const char *pszTag)
{
    if (!m_pTags || !pszTag || !pszTag[0])
        return;
    const char *pszCurrent = CvarText(m_pTags);
    if (strstr(pszCurrent, pszTag))
        return;
    if (!pszCurrent[0])
    {
        m_pTags->SetValue(pszTag);
        return;
    }
    char szNew[1024];
    V_snprintf(szNew, sizeof(szNew), "%s,%s", pszCurrent, pszTag);
    m_pTags->SetValue(szNew);
}

void QXServerTags::RemoveServerTag(const char *pszTag)
{
    if (!m_pTags || !pszTag || !pszTag[0])
        return;
    const char *pszCurrent = CvarText(m_pTags);
    if (!pszCurrent[0])
        return;

    char szComma[256];
    V_snprintf(szComma, sizeof(szComma), ",%s", pszTag);
    char szNew[1024];
    // Cutting the comma along with the tag keeps the list well formed: "a,qorvex,b" becomes "a,b".
    if (!RemoveAllInsensitive(pszCurrent, szComma, szNew, sizeof(szNew)))
        RemoveAllInsensitive(pszCurrent, pszTag, szNew, sizeof(szNew));
    m_pTags->SetValue(szNew);
}

void QXServerTags::UpdateServerTags()
{
    if (g_QXPlugin.m_State.bActive)
    {
        AddServerTag("qorvex");
        if (IsWarMode())
            AddServerTag("qx_warmode");
        if (g_QXPlugin.m_State.iPureLevel == 1)
            AddServerTag("sv_pure1");
        else if (g_QXPlugin.m_State.iPureLevel == 2)
            AddServerTag("sv_pure2");
    }
    else
    {
        RemoveServerTag("qorvex");
        RemoveServerTag("qx_warmode");
        RemoveServerTag("sv_pure1");
        RemoveServerTag("sv_pure2");
    }
}
