#ifndef SDK_SERVER_CLASS_H
#define SDK_SERVER_CLASS_H

#include "dt_send.h"

// The game's list of networked classes, a singly linked chain.
class ServerClass
{
public:
    ServerClass() : m_pNetworkName(0), m_pTable(0), m_pNext(0), m_ClassID(0), m_InstanceBaselineIndex(-1) {}
    const char *GetName() const { return m_pNetworkName; }

public:
    const char *m_pNetworkName;
    SendTable *m_pTable;
    ServerClass *m_pNext;
    int m_ClassID;
    int m_InstanceBaselineIndex;
};

#endif
