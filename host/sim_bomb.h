// The planted bomb and the solid world around it. The game's use search (a player's
// FindUseEntity) finds the bomb when it lies within use range and inside the view cone,
// whatever lies between, as Counter-Strike: Source does; the engine's TraceRay hits world
// brushes (sim_wall) and solid entities of any class (sim_solid), honouring the contents mask
// and the trace filter; a counter-terrorist who keeps +use on the bomb defuses it.
#ifndef SIMDS_SIM_BOMB_H
#define SIMDS_SIM_BOMB_H

#include "basehandle.h"
#include "engine/IEngineTrace.h"
#include "mathlib/vector.h"

#include <vector>

struct SimClient;
struct SimEntity;
struct SimGameObject;

// An axis-aligned solid box: a world brush, or the collision box of an entity.
struct SimBox
{
    Vector mins, maxs;
    int contents = CONTENTS_SOLID;
    CBaseHandle entity; // invalid: part of the world
};

class CSimServer;

class CSimBombSite
{
public:
    explicit CSimBombSite(CSimServer &sim) : m_Sim(sim) {}

    // The use search's reach. CS:S keeps these in its own code (not in the SDK), so they are
    // options of sim_bomb; the SDK's use radius and radius-pass cone are the defaults.
    float m_UseRange = 80.0f;
    float m_UseCone = 0.8f; // cosine of the largest angle between view and bomb
    float m_DefuseTime = 10.0f;

    // The game's CBasePlayer::FindUseEntity and EyePosition, the slots of the player's table.
    // The game calls them with nothing but the player object, so they find the world through
    // the process's one server.
    static SimGameObject *FindUseEntity(SimGameObject *player);
    static Vector EyePosition(SimGameObject *player);
    // IEngineTrace::TraceRay over the boxes.
    void TraceRay(const Ray_t &ray, unsigned int mask, ITraceFilter *filter, trace_t *trace) const;

    // A solid box: part of the world when className is null, else a new entity of that class
    // (its origin the box's centre). False when no edict is free.
    bool AddSolid(const char *className, const Vector &corner1, const Vector &corner2, int contents);

    // A bomb planted there: a planted_c4 entity, then bomb_planted. False when no edict is free.
    bool Plant(const Vector &at);
    // The bomb planted in this round, or null.
    SimEntity *Bomb() const { return m_Bomb; }
    // A new round removes every planted bomb; a level shutdown forgets it with its entities.
    void RoundStarted();
    void LevelShutdown() { m_Bomb = nullptr; }
    // The entity is being freed: a bomb that goes is no longer planted.
    void EntityFreed(const SimEntity *ent)
    {
        if (m_Bomb == ent)
            m_Bomb = nullptr;
    }

    // The game's use of what his FindUseEntity found, once per command that presses, holds or
    // releases +use: holding it on the bomb starts and then completes the defuse
    // (bomb_begindefuse, bomb_defused; bomb_abortdefuse when he lets go or loses it).
    void Use(SimClient *c, SimGameObject *found, bool held);

private:
    void FireUserEvent(const char *name, const SimClient *c);

    CSimServer &m_Sim;
    SimEntity *m_Bomb = nullptr;
    std::vector<SimBox> m_Walls;
};

#endif
