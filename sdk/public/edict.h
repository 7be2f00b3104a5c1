/*
 * Lays out the entity slots and global state that the engine and the game share in memory. An
 * edict is the engine's slot for an entity: its state flags say whether it is in use, and its two
 * pointers lead to the game object through IServerUnknown and IServerNetworkable, and from there
 * to the CBaseEntity. CGlobalVars carries the clock, tick and map data that both sides read. Since
 * these objects are used in place, field order, field types and the order of the virtuals must
 * stay as they are.
 */
#ifndef SDK_EDICT_H
#define SDK_EDICT_H

#include <stddef.h>
#include "basehandle.h"
#include "mathlib/vector.h"

class CBaseEntity;
class ICollideable;
class IServerNetworkable;
class IServerEntity;
class ServerClass;
class CSaveRestoreData;
struct edict_t;
struct PVSInfo_t;

// Engine strings stored in game globals; STRING() gives the text.
struct string_t
{
    // May be null, which stands for no string; ToCStr turns that into "" so that callers can read
    // the text without a test.
    const char *pszValue;
    const char *ToCStr() const { return pszValue ? pszValue : ""; }
};
#define STRING(s) ((s).ToCStr())
// Wraps the pointer without copying the text, so the characters must live as long as the string_t
// is used.
#define MAKE_STRING(c) (string_t{(c)})
#define NULL_STRING (string_t{0})

enum MapLoadType_t
{
    MapLoad_NewGame = 0,
    MapLoad_LoadGame,
    MapLoad_Transition,
    MapLoad_Background
};

// Engine globals shared with the game and plugins.
class CGlobalVarsBase
{
public:
    CGlobalVarsBase()
        : realtime(0), framecount(0), absoluteframetime(0), curtime(0), frametime(0), maxClients(0), tickcount(0),
          interval_per_tick(0), interpolation_amount(0), simTicksThisFrame(0), network_protocol(0), pSaveData(0),
          m_bClient(false), nTimestampNetworkingBase(0), nTimestampRandomizeWindow(0)
    {
    }

    float realtime;
    int framecount;
    float absoluteframetime;
    float curtime;
    float frametime;
    int maxClients;
    int tickcount;
    float interval_per_tick;
    float interpolation_amount;
    int simTicksThisFrame;
    int network_protocol;
    CSaveRestoreData *pSaveData;
    bool m_bClient;
    int nTimestampNetworkingBase;
    int nTimestampRandomizeWindow;
};

// The derived fields follow the base ones in memory, so a change in the base class would shift
// mapname and everything after it.
class CGlobalVars : public CGlobalVarsBase
{
public:
    CGlobalVars()
        : mapversion(0), eLoadType(MapLoad_NewGame), bMapLoadFailed(false), deathmatch(false), coop(false),
          teamplay(false), maxEntities(0), serverCount(0)
    {
        // string_t has no constructor, so without these two assignments the pointers would be
        // indeterminate and STRING() could follow them.
        mapname.pszValue = 0;
        startspot.pszValue = 0;
    }

    string_t mapname;
    int mapversion;
    string_t startspot;
    MapLoadType_t eLoadType;
    bool bMapLoadFailed;
    bool deathmatch;
    bool coop;
    bool teamplay;
    int maxEntities;
    // Counts level loads; the current engine line appends it.
    int serverCount;
};

// The game-side object behind an edict.
class IServerUnknown : public IHandleEntity
{
public:
    virtual ICollideable *GetCollideable() = 0;
    virtual IServerNetworkable *GetNetworkable() = 0;
    virtual CBaseEntity *GetBaseEntity() = 0;
};

class IServerEntity : public IServerUnknown
{
public:
    virtual int GetModelIndex() const = 0;
    virtual string_t GetModelName() const = 0;
    virtual void SetModelIndex(int index) = 0;
};

class IServerNetworkable
{
public:
    virtual IHandleEntity *GetEntityHandle() = 0;
    virtual ServerClass *GetServerClass() = 0;
    virtual edict_t *GetEdict() const = 0;
    virtual const char *GetClassName() const = 0;
    virtual void Release() = 0;
    virtual int AreaNum() const = 0;
    virtual class CBaseNetworkable *GetBaseNetworkable() = 0;
    virtual CBaseEntity *GetBaseEntity() = 0;
    virtual PVSInfo_t *GetPVSInfo() = 0;

protected:
    // Declared last, as the engine's interface does, so its two slots come after the methods.
    virtual ~IServerNetworkable() {}
};

#define FL_EDICT_CHANGED (1 << 0)
#define FL_EDICT_FREE (1 << 1)
#define FL_EDICT_FULL (1 << 2)
// This value is 0, not a bit: testing it with & always gives false, and or-ing it in changes
// nothing.
#define FL_EDICT_FULLCHECK (0 << 0)
#define FL_EDICT_ALWAYS (1 << 3)
#define FL_EDICT_DONTSEND (1 << 4)
#define FL_EDICT_PVSCHECK (1 << 5)
#define FL_EDICT_PENDING_DORMANT_CHECK (1 << 6)
#define FL_EDICT_DIRTY_PVS_INFORMATION (1 << 7)
#define FL_FULL_EDICT_CHANGED (1 << 8)

class CBaseEdict
{
public:
    // A new edict starts out free and with no object attached, so both pointers need a null test
    // until the slot is filled.
    CBaseEdict() : m_fStateFlags(FL_EDICT_FREE), m_NetworkSerialNumber(0), m_EdictIndex(0), m_pNetworkable(0), m_pUnk(0)
    {
    }

    bool IsFree() const { return (m_fStateFlags & FL_EDICT_FREE) != 0; }
    void SetFree() { m_fStateFlags |= FL_EDICT_FREE; }
    void ClearFree() { m_fStateFlags &= ~FL_EDICT_FREE; }
    IServerUnknown *GetUnknown() const { return m_pUnk; }
    IServerNetworkable *GetNetworkable() const { return m_pNetworkable; }
    // Only a full edict's object is a whole server entity.
    IServerEntity *GetIServerEntity() const
    {
        // The static_cast does no checking at run time, so the flag test is what keeps a lesser
        // object from being called through IServerEntity's slots.
        return (m_fStateFlags & FL_EDICT_FULL) ? static_cast<IServerEntity *>(m_pUnk) : 0;
    }
    // An edict without a networkable gives "", so the name can be compared even for an empty slot.
    const char *GetClassName() const { return m_pNetworkable ? m_pNetworkable->GetClassName() : ""; }

public:
    int m_fStateFlags;
    short m_NetworkSerialNumber;
    short m_EdictIndex;
    IServerNetworkable *m_pNetworkable;
    IServerUnknown *m_pUnk;
};

// The engine keeps edicts in one array, so the size of this struct is the array's stride; one more
// field would throw off all indexing past the first edict.
struct edict_t : public CBaseEdict
{
    edict_t() : freetime(0) {}
    float freetime;
};

#endif
