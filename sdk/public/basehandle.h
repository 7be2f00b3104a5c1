#ifndef SDK_BASEHANDLE_H
#define SDK_BASEHANDLE_H

#include <stdint.h>

#define MAX_EDICT_BITS 11
#define MAX_EDICTS (1 << MAX_EDICT_BITS)
#define NUM_ENT_ENTRY_BITS (MAX_EDICT_BITS + 1)
#define NUM_ENT_ENTRIES (1 << NUM_ENT_ENTRY_BITS)
#define ENT_ENTRY_MASK (NUM_ENT_ENTRIES - 1)
#define INVALID_EHANDLE_INDEX 0xFFFFFFFF
#define NUM_SERIAL_NUM_BITS (32 - NUM_ENT_ENTRY_BITS)

class IHandleEntity;

// Entity index plus serial number, as stored in networked handle fields: 32 bits on every
// architecture, so the structures that embed a handle keep one layout on i386 and x86_64.
class CBaseHandle
{
public:
    CBaseHandle() : m_Index(INVALID_EHANDLE_INDEX) {}
    CBaseHandle(int iEntry, int iSerialNumber) { Init(iEntry, iSerialNumber); }
    void Init(int iEntry, int iSerialNumber) { m_Index = (uint32_t)(iEntry | (iSerialNumber << NUM_ENT_ENTRY_BITS)); }
    void Term() { m_Index = INVALID_EHANDLE_INDEX; }
    bool IsValid() const { return m_Index != INVALID_EHANDLE_INDEX; }
    int GetEntryIndex() const { return (int)(m_Index & ENT_ENTRY_MASK); }
    int GetSerialNumber() const { return (int)(m_Index >> NUM_ENT_ENTRY_BITS); }
    int ToInt() const { return (int)m_Index; }
    bool operator==(const CBaseHandle &o) const { return m_Index == o.m_Index; }
    bool operator!=(const CBaseHandle &o) const { return m_Index != o.m_Index; }

protected:
    uint32_t m_Index;
};

class IHandleEntity
{
public:
    virtual ~IHandleEntity() {}
    virtual void SetRefEHandle(const CBaseHandle &handle) = 0;
    virtual const CBaseHandle &GetRefEHandle() const = 0;
};

#endif
