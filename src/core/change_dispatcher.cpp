#include "core/change_dispatcher.h"

#include "core/plugin.h"

QXChangeDispatcher::QXChangeDispatcher() : m_iCount(0)
{
}

int QXChangeDispatcher::Find(const IConVar *pVar) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (static_cast<const IConVar *>(m_Entries[i].pVar) == pVar)
            return i;
    }
    return -1;
}

bool QXChangeDispatcher::AddCallback(ConVar *pVar, FnChangeCallback_t fnCallback)
{
    if (!pVar || !fnCallback)
        return false;
    int iIndex = Find(pVar);
    if (iIndex < 0)
    {
        if (m_iCount >= (int)(sizeof(m_Entries) / sizeof(m_Entries[0])))
            return false;
        iIndex = m_iCount++;
        m_Entries[iIndex].pVar = pVar;
        m_Entries[iIndex].iCallbacks = 0;
    }
    Entry &entry = m_Entries[iIndex];
    for (int i = 0; i < entry.iCallbacks; i++)
    {
        if (entry.fnCallbacks[i] == fnCallback)
            return true;
    }
    if (entry.iCallbacks >= (int)(sizeof(entry.fnCallbacks) / sizeof(entry.fnCallbacks[0])))
        return false;
    entry.fnCallbacks[entry.iCallbacks++] = fnCallback;
    return true;
}

void QXChangeDispatcher::RemoveCallback(ConVar *pVar, FnChangeCallback_t fnCallback)
{
    int iIndex = Find(pVar);
    if (iIndex < 0)
        return;
    Entry &entry = m_Entries[iIndex];
    for (int i = 0; i < entry.iCallbacks; i++)
    {
        if (entry.fnCallbacks[i] != fnCallback)
            continue;
        for (int j = i; j + 1 < entry.iCallbacks; j++)
            entry.fnCallbacks[j] = entry.fnCallbacks[j + 1];
        entry.iCallbacks--;
        break;
    }
    if (entry.iCallbacks == 0)
    {
        for (int i = iIndex; i + 1 < m_iCount; i++)
            m_Entries[i] = m_Entries[i + 1];
        m_iCount--;
    }
}

void QXChangeDispatcher::Dispatch(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    int iIndex = Find(pVar);
    if (iIndex < 0)
        return;
    // A watcher may add or remove watchers of this variable: work on a copy of the list.
    Entry entry = m_Entries[iIndex];
    for (int i = 0; i < entry.iCallbacks; i++)
        entry.fnCallbacks[i](pVar, pszOldValue, flOldValue);
}

void QXChangeDispatcher::GlobalChangeCallback(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    g_QXPlugin.m_ChangeDispatcher.Dispatch(pVar, pszOldValue, flOldValue);
}
