/*
 * Turns key-value text into a tree of CEngineKeyValues nodes and reads names and strings back from
 * it. FromText parses with tier1's KeyValues, Copy rebuilds the result node by node, and the
 * parsed tree is then released. A node's children hang from m_pSub and are chained through
 * m_pPeer. Node memory and name symbols come from KeyValuesSystem, while value strings come from
 * malloc. The caller owns the returned root and ends the whole tree with deleteThis.
 */
#include "engine_keyvalues.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

#include "tier1/KeyValues.h"
#include "vstdlib/IKeyValuesSystem.h"

namespace
{
char *CopyText(const char *p)
{
    size_t n = strlen(p) + 1;
    char *q = static_cast<char *>(malloc(n));
    if (q)
        memcpy(q, p, n);
    return q;
}

// Copies a parsed tree, node by node, into the engine's objects.
CEngineKeyValues *Copy(KeyValues *pFrom)
{
    CEngineKeyValues *pTo = new CEngineKeyValues(pFrom->GetName());
    if (pFrom->GetFirstSubKey() || pFrom->GetDataType() == KeyValues::TYPE_NONE)
    {
        // ppLast points at the link to fill next, first m_pSub and then each m_pPeer, which keeps
        // the children in their parsed order.
        CEngineKeyValues **ppLast = &pTo->m_pSub;
        for (KeyValues *pSub = pFrom->GetFirstSubKey(); pSub; pSub = pSub->GetNextKey())
        {
            *ppLast = Copy(pSub);
            ppLast = &(*ppLast)->m_pPeer;
        }
        return pTo;
    }
    pTo->m_iDataType = CEngineKeyValues::TYPE_STRING;
    // Values of other types become text too. The string must come from malloc, because the
    // destructor releases it with free.
    pTo->m_sValue = CopyText(pFrom->GetString());
    return pTo;
}
} // namespace

void *CEngineKeyValues::operator new(size_t size)
{
    void *p = KeyValuesSystem()->AllocKeyValuesMemory((int)size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void CEngineKeyValues::operator delete(void *p)
{
    KeyValuesSystem()->FreeKeyValuesMemory(p);
}

CEngineKeyValues::CEngineKeyValues(const char *pszName)
    : m_iKeyName(KeyValuesSystem()->GetSymbolForString(pszName ? pszName : "", true)), m_sValue(0), m_wsValue(0),
      m_pValue(0), m_iDataType(TYPE_NONE), m_bHasEscapeSequences(0), m_bEvaluateConditionals(1), m_unused(0),
      m_pPeer(0), m_pSub(0), m_pChain(0)
{
}

CEngineKeyValues::~CEngineKeyValues()
{
    for (CEngineKeyValues *p = m_pSub; p;)
    {
        // The link is read before the child is deleted, as its memory is gone afterwards.
        CEngineKeyValues *pNext = p->m_pPeer;
        p->m_pPeer = 0;
        p->deleteThis();
        p = pNext;
    }
    free(m_sValue);
    free(m_wsValue);
}

void CEngineKeyValues::deleteThis()
{
    delete this;
}

CEngineKeyValues *CEngineKeyValues::FromText(const char *pszName, const char *pszText)
{
    // The text format is the one tier1 reads; the server program carries tier1 like every
    // module of the engine, and the tree it hands out is then rebuilt as the engine's objects.
    KeyValues *pParsed = new KeyValues(pszName);
    CEngineKeyValues *pTree = pParsed->LoadFromBuffer(pszName, pszText) ? Copy(pParsed) : 0;
    pParsed->deleteThis();
    return pTree;
}

const char *CEngineKeyValues::GetName() const
{
    return KeyValuesSystem()->GetStringForSymbol(m_iKeyName);
}

CEngineKeyValues *CEngineKeyValues::FindKey(const char *pszName) const
{
    for (CEngineKeyValues *p = m_pSub; p; p = p->m_pPeer)
    {
        if (strcasecmp(p->GetName(), pszName) == 0)
            return p;
    }
    return 0;
}

const char *CEngineKeyValues::GetString(const char *pszKey, const char *pszDefault) const
{
    // A null key reads this node's own value. A section holds no string and gives the default.
    const CEngineKeyValues *p = pszKey ? FindKey(pszKey) : this;
    if (!p || p->m_iDataType != TYPE_STRING || !p->m_sValue)
        return pszDefault;
    return p->m_sValue;
}
