#ifndef SDK_IENGINETRACE_H
#define SDK_IENGINETRACE_H

#include "mathlib/vector.h"
#include "basehandle.h"

#define INTERFACEVERSION_ENGINETRACE_SERVER "EngineTraceServer003"

#define CONTENTS_EMPTY 0
#define CONTENTS_SOLID 0x1
#define CONTENTS_WINDOW 0x2
#define CONTENTS_GRATE 0x8
#define CONTENTS_MOVEABLE 0x4000
#define CONTENTS_MONSTER 0x2000000
#define CONTENTS_DEBRIS 0x4000000
#define CONTENTS_HITBOX 0x40000000
#define MASK_SOLID (CONTENTS_SOLID | CONTENTS_MOVEABLE | CONTENTS_WINDOW | CONTENTS_MONSTER | CONTENTS_GRATE)
#define MASK_SHOT (CONTENTS_SOLID | CONTENTS_MOVEABLE | CONTENTS_MONSTER | CONTENTS_WINDOW | CONTENTS_DEBRIS | CONTENTS_HITBOX)

class CBaseEntity;

struct Ray_t
{
    Vector m_Start;
    Vector m_Delta;
    Vector m_StartOffset;
    Vector m_Extents;
    bool m_IsRay;
    bool m_IsSwept;

    void Init(const Vector &start, const Vector &end)
    {
        m_Delta = end - start;
        m_IsSwept = m_Delta.LengthSqr() != 0;
        m_Extents.Init();
        m_IsRay = true;
        m_StartOffset.Init();
        m_Start = start;
    }
};

class CGameTrace
{
public:
    CGameTrace() : fraction(1.0f), contents(0), allsolid(false), startsolid(false), hitgroup(0), m_pEnt(0) {}
    bool DidHit() const { return fraction < 1.0f || allsolid || startsolid; }

    Vector startpos;
    Vector endpos;
    float fraction;
    int contents;
    bool allsolid;
    bool startsolid;
    int hitgroup;
    CBaseEntity *m_pEnt;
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
    virtual bool ShouldHitEntity(IHandleEntity *pEntity, int contentsMask) = 0;
    virtual TraceType_t GetTraceType() const = 0;
};

class CTraceFilter : public ITraceFilter
{
public:
    virtual TraceType_t GetTraceType() const { return TRACE_EVERYTHING; }
};

class IEngineTrace
{
public:
    virtual ~IEngineTrace() {}
    virtual int GetPointContents(const Vector &vecAbsPosition) = 0;
    virtual void TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace) = 0;
};

#endif
