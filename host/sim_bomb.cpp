/*
 * Holds the planted bomb and the list of solid boxes, and works out what a player's use search
 * finds, what a ray hits and how a defuse advances. FindUseEntity chooses the bomb by distance and
 * view angle, and its answer is what Use expects as the found object. Use keeps its progress in
 * the client, as a handle to the bomb and an end time, so it has to be called command after
 * command. AddSolid fills the boxes that TraceRay walks; entities are tied to their boxes by
 * handle.
 */
#include "sim_bomb.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "simds.h"

namespace
{

const float DEG_TO_RAD = 3.14159265358979f / 180.0f;
// Both heights equal CSimGameMovement's view offsets (m_View, m_ViewDucked); change them together,
// or use search and movement disagree about the eye.
const float EYE_HEIGHT = 64.0f;
const float EYE_HEIGHT_DUCKED = 46.0f;
const int BUTTON_DUCK = 1 << 2;

Vector Forward(const QAngle &angles)
{
    // Positive pitch looks down, hence the negated z: pitch 90 gives (0, 0, -1). Roll plays no
    // part, and the result has length 1, which the cone test relies on.
    float pitch = angles.x * DEG_TO_RAD, yaw = angles.y * DEG_TO_RAD;
    return Vector(cosf(pitch) * cosf(yaw), cosf(pitch) * sinf(yaw), -sinf(pitch));
}

// Where along the ray (0..1) it enters the box grown by the ray's half-extents; false when it
// misses. A ray that starts inside enters at 0.
bool EnterFraction(const Ray_t &ray, const SimBox &b, float *enter)
{
    // t0 to t1 is the part of the ray inside the slabs checked so far. Along x, a start of 0,
    // delta 100, extent 16 and a box from 40 to 60 give lo 24 and hi 76, so 0.24 to 0.76.
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; a++)
    {
        float lo = b.mins[a] - ray.m_Extents[a], hi = b.maxs[a] + ray.m_Extents[a];
        float s = ray.m_Start[a], d = ray.m_Delta[a];
        // A ray parallel to this axis would divide by nearly zero; it can only miss the slab or
        // leave the interval as it is.
        if (fabsf(d) < 1e-9f)
        {
            if (s < lo || s > hi)
                return false;
            continue;
        }
        float ta = (lo - s) / d, tb = (hi - s) / d;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    *enter = t0;
    return true;
}

} // namespace

void CSimBombSite::FireUserEvent(const char *name, const SimClient *c)
{
    IGameEvent *ev = m_Sim.NewEvent(name);
    if (!ev)
        return;
    ev->SetInt("userid", c->userid);
    // No kit is modelled: m_DefuseTime is the same for whoever defuses.
    if (strcmp(name, "bomb_begindefuse") == 0)
        ev->SetInt("haskit", 0);
    m_Sim.FireEvent(ev);
}

Vector CSimBombSite::EyePosition(SimGameObject *self)
{
    SimClient *c = g_Sim->ClientAt(self->owner->m_Index);
    float h = (c && (c->buttons & BUTTON_DUCK)) ? EYE_HEIGHT_DUCKED : EYE_HEIGHT;
    return Vector(self->m_vecAbsOrigin.x, self->m_vecAbsOrigin.y, self->m_vecAbsOrigin.z + h);
}

// The bomb answers the use search from anywhere within reach and view: the game does not ask
// whether anything lies between.
SimGameObject *CSimBombSite::FindUseEntity(SimGameObject *self)
{
    SimClient *c = g_Sim->ClientAt(self->owner->m_Index);
    const CSimBombSite &site = g_Sim->m_BombSite;
    SimEntity *bomb = site.m_Bomb;
    if (!c || !c->alive || !bomb)
        return 0;
    Vector toBomb = bomb->m_Game.m_vecAbsOrigin - EyePosition(self);
    float dist = sqrtf(toBomb.LengthSqr());
    // Measured from the eye, not the feet: with the default 80, a standing player level with the
    // bomb reaches sqrt(80² - 64²) = 48 units across the floor.
    if (dist > site.m_UseRange)
        return 0;
    Vector view = Forward(c->angles);
    float dot = view.x * toBomb.x + view.y * toBomb.y + view.z * toBomb.z;
    // The quotient is the cosine of the angle off the view; 0.8 allows about 37 degrees. A bomb
    // exactly at the eye has no direction and is accepted.
    if (dist > 0.0f && dot / dist < site.m_UseCone)
        return 0;
    return &bomb->m_Game;
}

// World brushes are hit unless the filter asks for entities only; an entity's box is hit
// unless the filter asks for the world only or its ShouldHitEntity (asked for the entities
// the ray reaches, as the engine's spatial search does) declines. Either needs contents in
// the mask.
void CSimBombSite::TraceRay(const Ray_t &ray, unsigned int mask, ITraceFilter *filter, trace_t *trace) const
{
    if (!trace)
        return;
    *trace = trace_t();
    trace->startpos = ray.m_Start;
    trace->endpos = ray.m_Start + ray.m_Delta;
    trace->fraction = 1.0f;
    TraceType_t type = filter ? filter->GetTraceType() : TRACE_EVERYTHING;
    for (const SimBox &b : m_Walls)
    {
        if (!(b.contents & (int)mask))
            continue;
        bool world = !b.entity.IsValid();
        if ((world && type == TRACE_ENTITIES_ONLY) || (!world && type == TRACE_WORLD_ONLY))
            continue;
        float enter;
        // Keeps the nearest hit. On a tie the box added first wins, and a box touched only at
        // fraction 1 is no hit.
        if (!EnterFraction(ray, b, &enter) || enter >= trace->fraction)
            continue;
        SimEntity *owner = m_Sim.EntityAt(world ? 0 : b.entity.GetEntryIndex());
        if (!world)
        {
            // An entity that is gone (or whose slot holds another) no longer stands there.
            if (!owner || owner->m_Handle != b.entity)
                continue;
            if (filter && !filter->ShouldHitEntity(owner, (int)mask))
                continue;
        }
        trace->fraction = enter;
        trace->contents = b.contents;
        trace->endpos = ray.m_Start + ray.m_Delta * enter;
        trace->startsolid = trace->allsolid = enter == 0.0f;
        trace->m_pEnt = owner ? owner->GetBaseEntity() : 0;
    }
}

bool CSimBombSite::AddSolid(const char *className, const Vector &corner1, const Vector &corner2, int contents)
{
    SimBox b;
    for (int a = 0; a < 3; a++)
    {
        b.mins[a] = std::min(corner1[a], corner2[a]);
        b.maxs[a] = std::max(corner1[a], corner2[a]);
    }
    b.contents = contents;
    if (className)
    {
        edict_t *e = m_Sim.AllocEntity(className);
        SimEntity *ent = e ? m_Sim.EntityAt(m_Sim.m_Engine.IndexOfEdict(e)) : 0;
        if (!ent)
            return false;
        // The origin is set once; TraceRay uses the stored box, so moving the entity later does
        // not move what rays hit.
        ent->m_Game.m_vecAbsOrigin = (b.mins + b.maxs) * 0.5f;
        b.entity = ent->m_Handle;
    }
    m_Walls.push_back(b);
    return true;
}

bool CSimBombSite::Plant(const Vector &at)
{
    edict_t *b = m_Sim.AllocEntity("planted_c4");
    if (!b)
        return false;
    // Set before bomb_planted is fired, so that a listener already finds the bomb through Bomb().
    m_Bomb = m_Sim.EntityAt(m_Sim.m_Engine.IndexOfEdict(b));
    m_Bomb->m_Game.m_vecAbsOrigin = at;
    IGameEvent *ev = m_Sim.NewEvent("bomb_planted");
    if (ev)
        m_Sim.FireEvent(ev);
    return true;
}

void CSimBombSite::RoundStarted()
{
    m_Bomb = nullptr;
    // Searches by class name because m_Bomb knows only the latest plant; an earlier planted_c4
    // would otherwise stay.
    for (int i = m_Sim.m_MaxPlayers + 1; i < MAX_EDICTS; i++)
        if (SimEntity *e = m_Sim.EntityAt(i))
            if (e->m_ClassName == "planted_c4")
                m_Sim.FreeEntity(i);
}

void CSimBombSite::Use(SimClient *c, SimGameObject *found, bool held)
{
    SimEntity *bomb = m_Bomb;
    bool defusing = c->defusing.IsValid() && bomb && bomb->m_Handle == c->defusing;
    if (!defusing)
        c->defusing.Term();
    if (held && bomb && found == &bomb->m_Game && c->team == 3)
    {
        if (!defusing)
        {
            c->defusing = bomb->m_Handle;
            // Planned at the first held command: begun at 100 with 10 seconds, the first command
            // at 110 or later completes it.
            c->defuseEnd = m_Sim.m_Globals.curtime + m_DefuseTime;
            FireUserEvent("bomb_begindefuse", c);
        }
        else if (m_Sim.m_Globals.curtime >= c->defuseEnd)
        {
            c->defusing.Term();
            FireUserEvent("bomb_defused", c);
            // Freed after the event, so that listeners of bomb_defused can still look at the bomb.
            m_Sim.FreeEntity(bomb->m_Index);
        }
        return;
    }
    if (defusing)
    {
        c->defusing.Term();
        FireUserEvent("bomb_abortdefuse", c);
    }
}
