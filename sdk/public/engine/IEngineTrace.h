/*
 * Describes how to ask the engine what a line or box hits in the world. A caller fills a Ray_t,
 * picks a contents mask and a filter, and passes them to IEngineTrace::TraceRay, which writes the
 * outcome to a trace_t. The mask rules out surfaces by kind, while the filter is asked about
 * single entities. The structures are shared with the engine in place, so their layout, alignment
 * and virtual order are fixed.
 */
#ifndef SDK_IENGINETRACE_H
#define SDK_IENGINETRACE_H

#include "mathlib/vector.h"
#include "basehandle.h"

#define INTERFACEVERSION_ENGINETRACE_SERVER "EngineTraceServer003"

// Contents are bit flags, but empty is 0, so it has to be tested with == and not with &.
#define CONTENTS_EMPTY 0
#define CONTENTS_SOLID 0x1
#define CONTENTS_WINDOW 0x2
#define CONTENTS_AUX 0x4
#define CONTENTS_GRATE 0x8
#define CONTENTS_SLIME 0x10
#define CONTENTS_WATER 0x20
#define CONTENTS_BLOCKLOS 0x40
#define CONTENTS_OPAQUE 0x80
#define CONTENTS_TESTFOGVOLUME 0x100
#define CONTENTS_TEAM1 0x800
#define CONTENTS_TEAM2 0x1000
#define CONTENTS_IGNORE_NODRAW_OPAQUE 0x2000
#define CONTENTS_MOVEABLE 0x4000
#define CONTENTS_AREAPORTAL 0x8000
#define CONTENTS_PLAYERCLIP 0x10000
#define CONTENTS_MONSTERCLIP 0x20000
#define CONTENTS_ORIGIN 0x1000000
#define CONTENTS_MONSTER 0x2000000
#define CONTENTS_DEBRIS 0x4000000
#define CONTENTS_DETAIL 0x8000000
#define CONTENTS_TRANSLUCENT 0x10000000
#define CONTENTS_LADDER 0x20000000
#define CONTENTS_HITBOX 0x40000000
// Includes grates but neither hitboxes nor debris, so it suits movement more than bullets.
#define MASK_SOLID (CONTENTS_SOLID | CONTENTS_MOVEABLE | CONTENTS_WINDOW | CONTENTS_MONSTER | CONTENTS_GRATE)
// Compared with MASK_SOLID it drops CONTENTS_GRATE, so shots pass through grates, and adds debris
// and hitboxes; without CONTENTS_HITBOX a trace would not report which part of a player was
// struck.
#define MASK_SHOT                                                                                                      \
    (CONTENTS_SOLID | CONTENTS_MOVEABLE | CONTENTS_MONSTER | CONTENTS_WINDOW | CONTENTS_DEBRIS | CONTENTS_HITBOX)
// Leaves out windows and monsters, so a sight line passes through glass and players.
#define MASK_OPAQUE (CONTENTS_SOLID | CONTENTS_MOVEABLE | CONTENTS_OPAQUE)

class CBaseEntity;
class ICollideable;
class IEntityEnumerator;
class CPhysCollide;
class CTraceListData;
class Vector4D;
template <class T> class CUtlVector;

// A vector padded to 16 bytes and aligned to them, as the engine keeps ray data.
class __attribute__((aligned(16))) VectorAligned : public Vector
{
public:
    VectorAligned() : w(0.0f) {}
    // Needed because the compiler's own assignment takes only a VectorAligned, and end - start is
    // a plain Vector. It copies x, y and z and leaves w alone.
    VectorAligned &operator=(const Vector &v)
    {
        Init(v.x, v.y, v.z);
        return *this;
    }
    float w;
};

struct Ray_t
{
    VectorAligned m_Start;
    VectorAligned m_Delta;
    VectorAligned m_StartOffset;
    VectorAligned m_Extents;
    // True for a line without thickness, that is, with zero extents.
    bool m_IsRay;
    // False when start and end coincide, which makes the trace a test of a single point.
    bool m_IsSwept;

    // Sets up a thin line; the extents and start offset are zeroed because there is no box. From
    // (0, 0, 0) to (0, 0, -100) the delta is (0, 0, -100) and its squared length 10000, so
    // m_IsSwept is true. The two flags have no defaults, so call this before using the ray.
    void Init(const Vector &start, const Vector &end)
    {
        // Stored as a difference, not an end point, and computed first because m_IsSwept is
        // derived from it.
        m_Delta = end - start;
        m_IsSwept = m_Delta.LengthSqr() != 0;
        m_Extents.Init();
        m_IsRay = true;
        m_StartOffset.Init();
        m_Start = start;
    }
};

struct cplane_t
{
    Vector normal;
    float dist;
    unsigned char type;
    unsigned char signbits;
    unsigned char pad[2];
};

struct csurface_t
{
    const char *name;
    short surfaceProps;
    unsigned short flags;
};

class CBaseTrace
{
public:
    CBaseTrace() : fraction(1.0f), contents(0), dispFlags(0), allsolid(false), startsolid(false) {}

    Vector startpos;
    Vector endpos;
    cplane_t plane;
    // The part of the path covered before the hit: 0.25 on a 100-unit line means 25 units, and 1.0
    // means the end was reached.
    float fraction;
    int contents;
    unsigned short dispFlags;
    // The whole trace stayed inside solid matter, whereas startsolid only says that it began
    // there.
    bool allsolid;
    bool startsolid;
};

class CGameTrace : public CBaseTrace
{
public:
    CGameTrace() : fractionleftsolid(0), hitgroup(0), physicsbone(0), m_pEnt(0), hitbox(0) {}
    // The fraction alone is not enough: a trace that starts in solid and leaves it can still reach
    // its end with fraction 1.0, and startsolid catches that case.
    bool DidHit() const { return fraction < 1.0f || allsolid || startsolid; }

    float fractionleftsolid;
    csurface_t surface;
    int hitgroup;
    short physicsbone;
    // Starts as null, so test it before using the entity.
    CBaseEntity *m_pEnt;
    int hitbox;
};
typedef CGameTrace trace_t;

enum TraceType_t
{
    TRACE_EVERYTHING = 0,
    TRACE_WORLD_ONLY,
    TRACE_ENTITIES_ONLY,
    TRACE_EVERYTHING_FILTER_PROPS,
};

class ITraceFilter
{
public:
    // Return true to let the trace stop at this entity and false to pass through it, as for the
    // shooter's own body.
    virtual bool ShouldHitEntity(IHandleEntity *pEntity, int contentsMask) = 0;
    virtual TraceType_t GetTraceType() const = 0;
};

// Supplies only the trace type; ShouldHitEntity stays pure, so a derived filter must define it.
class CTraceFilter : public ITraceFilter
{
public:
    virtual TraceType_t GetTraceType() const { return TRACE_EVERYTHING; }
};

class IEngineTrace
{
public:
    virtual int GetPointContents(const Vector &vecAbsPosition, IHandleEntity **ppEntity = 0) = 0;
    virtual int GetPointContents_Collideable(ICollideable *pCollide, const Vector &vecAbsPosition) = 0;
    virtual void ClipRayToEntity(const Ray_t &ray, unsigned int fMask, IHandleEntity *pEnt, trace_t *pTrace) = 0;
    virtual void ClipRayToCollideable(const Ray_t &ray, unsigned int fMask, ICollideable *pCollide,
                                      trace_t *pTrace) = 0;
    // The engine writes the result to the caller's pTrace, and pTraceFilter only has to live for
    // the duration of the call.
    virtual void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace) = 0;
    // Gathers the leaves and entities along the ray once, so that TraceRayAgainstLeafAndEntityList
    // can reuse them for several traces. It must come first, and later rays must stay within the
    // gathered region.
    virtual void SetupLeafAndEntityListRay(const Ray_t &ray, CTraceListData &traceData) = 0;
    virtual void SetupLeafAndEntityListBox(const Vector &vecBoxMin, const Vector &vecBoxMax,
                                           CTraceListData &traceData) = 0;
    virtual void TraceRayAgainstLeafAndEntityList(const Ray_t &ray, CTraceListData &traceData, unsigned int fMask,
                                                  ITraceFilter *pTraceFilter, trace_t *pTrace) = 0;
    virtual void SweepCollideable(ICollideable *pCollide, const Vector &vecAbsStart, const Vector &vecAbsEnd,
                                  const QAngle &vecAngles, unsigned int fMask, ITraceFilter *pTraceFilter,
                                  trace_t *pTrace) = 0;
    // The two overloads occupy separate slots in the order they are declared, so they must not be
    // swapped or merged.
    virtual void EnumerateEntities(const Ray_t &ray, bool triggers, IEntityEnumerator *pEnumerator) = 0;
    virtual void EnumerateEntities(const Vector &vecAbsMins, const Vector &vecAbsMaxs,
                                   IEntityEnumerator *pEnumerator) = 0;
    virtual ICollideable *GetCollideable(IHandleEntity *pEntity) = 0;
    virtual int GetStatByIndex(int index, bool bClear) = 0;
    // The default mask has all 32 bits set, so brushes are not filtered by contents.
    virtual void GetBrushesInAABB(const Vector &vMins, const Vector &vMaxs, CUtlVector<int> *pOutput,
                                  int iContentsMask = 0xFFFFFFFF) = 0;
    virtual CPhysCollide *GetCollidableFromDisplacementsInAABB(const Vector &vMins, const Vector &vMaxs) = 0;
    // Takes a brush index such as GetBrushesInAABB puts out; use the outputs only if it returns
    // true.
    virtual bool GetBrushInfo(int iBrush, CUtlVector<Vector4D> *pPlanesOut, int *pContentsOut) = 0;
    virtual bool PointOutsideWorld(const Vector &ptTest) = 0;
    virtual int GetLeafContainingPoint(const Vector &ptTest) = 0;
};

#endif
