// Ragdolls and the life state of killed players (see sim_deaths.h).
#include "sim_deaths.h"

#include <math.h>

#include "simds.h"

SimEntity *CSimDeaths::Ragdoll(CSimServer &sim, int slot) const
{
    const CBaseHandle &h = m_Ragdoll[slot];
    SimEntity *e = h.IsValid() ? sim.EntityAt(h.GetEntryIndex()) : nullptr;
    return e && e->m_Handle == h ? e : nullptr;
}

void CSimDeaths::RemoveRagdoll(CSimServer &sim, int slot)
{
    if (SimEntity *e = Ragdoll(sim, slot))
        sim.FreeEntity(e->m_Index);
    m_Ragdoll[slot].Term();
    if (SimEntity *player = sim.EntityAt(slot))
        player->m_Game.m_hRagdoll.Term();
}

void CSimDeaths::Killed(CSimServer &sim, SimClient &victim, const Vector &force)
{
    int slot = sim.IndexOfClient(&victim);
    m_Dying[slot] = true;
    RemoveRagdoll(sim, slot);
    SimEntity *player = sim.EntityAt(slot);
    if (!player)
        return;
    edict_t *e = sim.AllocEntity("cs_ragdoll");
    if (!e)
        return;
    int index = sim.m_Engine.IndexOfEdict(e);
    SimEntity *ragdoll = sim.EntityAt(index);
    ragdoll->m_Game.m_vecAbsOrigin = player->m_Game.m_vecAbsOrigin;
    ragdoll->m_Game.m_vecForce = force;
    player->m_Game.m_hRagdoll = ragdoll->m_Handle;
    m_Ragdoll[slot] = ragdoll->m_Handle;
}

void CSimDeaths::DeathHandled(CSimServer &sim, SimClient &victim)
{
    int slot = sim.IndexOfClient(&victim);
    SimEntity *player = sim.EntityAt(slot);
    SimEntity *ragdoll = Ragdoll(sim, slot);
    if (!player || !ragdoll || player->m_Game.m_hRagdoll != ragdoll->m_Handle)
        return;
    const Vector &f = ragdoll->m_Game.m_vecForce;
    sim.m_Records.Append("ragdoll " + victim.recName, StrFormat("force %.1f %.1f %.1f\n", f.x, f.y, f.z));
}

void CSimDeaths::Respawned(CSimServer &sim, SimClient &c)
{
    int slot = sim.IndexOfClient(&c);
    m_Dying[slot] = false;
    RemoveRagdoll(sim, slot);
}

Vector CSimDeaths::ShotForce(const SimClient *attacker)
{
    if (!attacker)
        return Vector(0, 0, 0);
    double pitch = attacker->angles.x * M_PI / 180.0, yaw = attacker->angles.y * M_PI / 180.0;
    // Positive pitch looks down, as the engine's view angles have it.
    return Vector((float)(SHOT_FORCE * cos(pitch) * cos(yaw)), (float)(SHOT_FORCE * cos(pitch) * sin(yaw)),
                  (float)(-SHOT_FORCE * sin(pitch)));
}
