#include "core/change_dispatcher.h"

#include <stdlib.h>

#include "core/plugin.h"

namespace
{
// Grows an array of iCount used elements to hold one more; false when memory ran out.
template <typename T> bool GrowFor(T *&pArray, int iCount, int &iCapacity)
{
    if (iCount < iCapacity)
        return true;
    int iNew = iCapacity ? iCapacity * 2 : 8;
    T *pNew = (T *)realloc(pArray, (size_t)iNew * sizeof(T));
    if (!pNew)
        return false;
    pArray = pNew;
    iCapacity = iNew;
    return true;
}
} // namespace

QXChangeDispatcher::QXChangeDispatcher()
    : m_pEntries(nullptr), m_iCount(0), m_iCapacity(0), m_iDispatchDepth(0), m_bHoles(false)
{
}

QXChangeDispatcher::~QXChangeDispatcher()
{
    RemoveAll();
}

void QXChangeDispatcher::RemoveAll()
{
    for (int i = 0; i < m_iCount; i++)
        free(m_pEntries[i].pCallbacks);
    free(m_pEntries);
    m_pEntries = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
    m_bHoles = false;
}

int QXChangeDispatcher::Find(const IConVar *pVar) const
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (static_cast<const IConVar *>(m_pEntries[i].pVar) == pVar)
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
        if (!GrowFor(m_pEntries, m_iCount, m_iCapacity))
            return false;
        iIndex = m_iCount++;
        Entry &entry = m_pEntries[iIndex];
        entry.pVar = pVar;
        entry.pCallbacks = nullptr;
        entry.iCallbacks = 0;
        entry.iCapacity = 0;
    }
    Entry &entry = m_pEntries[iIndex];
    for (int i = 0; i < entry.iCallbacks; i++)
    {
        if (entry.pCallbacks[i] == fnCallback)
            return true;
    }
    if (!GrowFor(entry.pCallbacks, entry.iCallbacks, entry.iCapacity))
        return false;
    entry.pCallbacks[entry.iCallbacks++] = fnCallback;
    return true;
}

void QXChangeDispatcher::RemoveCallback(ConVar *pVar, FnChangeCallback_t fnCallback)
{
    int iIndex = Find(pVar);
    if (iIndex < 0)
        return;
    Entry &entry = m_pEntries[iIndex];
    for (int i = 0; i < entry.iCallbacks; i++)
    {
        if (entry.pCallbacks[i] == fnCallback)
        {
            // The running dispatch walks these slots by index: leave a hole until it is done.
            entry.pCallbacks[i] = nullptr;
            m_bHoles = true;
            break;
        }
    }
    if (m_iDispatchDepth == 0)
        Compact();
}

void QXChangeDispatcher::Compact()
{
    if (!m_bHoles)
        return;
    m_bHoles = false;
    int iKeptEntries = 0;
    for (int i = 0; i < m_iCount; i++)
    {
        Entry entry = m_pEntries[i];
        int iKept = 0;
        for (int j = 0; j < entry.iCallbacks; j++)
        {
            if (entry.pCallbacks[j])
                entry.pCallbacks[iKept++] = entry.pCallbacks[j];
        }
        entry.iCallbacks = iKept;
        if (iKept == 0)
        {
            free(entry.pCallbacks);
            continue;
        }
        m_pEntries[iKeptEntries++] = entry;
    }
    m_iCount = iKeptEntries;
}

void QXChangeDispatcher::Dispatch(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    int iIndex = Find(pVar);
    if (iIndex < 0)
        return;
    // A watcher may add or remove watchers: entries keep their index and slots their place
    // until the outermost dispatch ends, and the lists are read afresh after every call. Watches
    // added meanwhile wait for the next change; removed ones are not called any more.
    m_iDispatchDepth++;
    int iCallbacks = m_pEntries[iIndex].iCallbacks;
    for (int i = 0; i < iCallbacks; i++)
    {
        FnChangeCallback_t fnCallback = m_pEntries[iIndex].pCallbacks[i];
        if (fnCallback)
            fnCallback(pVar, pszOldValue, flOldValue);
    }
    if (--m_iDispatchDepth == 0)
        Compact();
}

void QXChangeDispatcher::GlobalChangeCallback(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    g_QXPlugin.m_ChangeDispatcher.Dispatch(pVar, pszOldValue, flOldValue);
}
