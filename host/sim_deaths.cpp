// Ragdolls and the life state of killed players (see sim_deaths.h).
#include "sim_deaths.h"

#include <math.h>

#include "simds.h"

// Null also when the index now holds another entity, so that callers never free or read a
// stranger.
SimEntity *CSimDeaths::Ragdoll(int slot) const
{
    const CBaseHandle &h = m_Ragdoll[slot];
    SimEntity *e = h.IsValid() ? m_Sim.EntityAt(h.GetEntryIndex()) : nullptr;
    return e && e->m_Handle == h ? e : nullptr;
}

void CSimDeaths::RemoveRagdoll(int slot)
{
    if (SimEntity *e = Ragdoll(slot))
        m_Sim.FreeEntity(e->m_Index);
    // Both handles are cleared even when the entity is already gone.
    m_Ragdoll[slot].Term();
    if (SimEntity *player = m_Sim.EntityAt(slot))
        player->m_Game.m_hRagdoll.Term();
}

void CSimDeaths::Killed(SimClient &victim, const Vector &force)
{
    int slot = m_Sim.IndexOfClient(&victim);
    // Set before the steps that can fail: DeadFlag must be right even when no edict is free for a
    // ragdoll.
    m_Dying[slot] = true;
    RemoveRagdoll(slot);
    SimEntity *player = m_Sim.EntityAt(slot);
    if (!player)
        return;
    edict_t *e = m_Sim.AllocEntity("cs_ragdoll");
    if (!e)
        return;
    int index = m_Sim.m_Engine.IndexOfEdict(e);
    SimEntity *ragdoll = m_Sim.EntityAt(index);
    ragdoll->m_Game.m_vecAbsOrigin = player->m_Game.m_vecAbsOrigin;
    ragdoll->m_Game.m_vecForce = force;
    player->m_Game.m_hRagdoll = ragdoll->m_Handle;
    m_Ragdoll[slot] = ragdoll->m_Handle;
}

void CSimDeaths::DeathHandled(SimClient &victim)
{
    int slot = m_Sim.IndexOfClient(&victim);
    SimEntity *player = m_Sim.EntityAt(slot);
    SimEntity *ragdoll = Ragdoll(slot);
    // Nothing is recorded when a listener of player_death removed the ragdoll or linked the player
    // to another one.
    if (!player || !ragdoll || player->m_Game.m_hRagdoll != ragdoll->m_Handle)
        return;
    // Read back from the entity, not from the shot, so that a force changed by a listener is the
    // one recorded.
    const Vector &f = ragdoll->m_Game.m_vecForce;
    m_Sim.m_Records.Append("ragdoll " + victim.recName, StrFormat("force %.1f %.1f %.1f\n", f.x, f.y, f.z));
}

void CSimDeaths::Respawned(SimClient &c)
{
    int slot = m_Sim.IndexOfClient(&c);
    m_Dying[slot] = false;
    RemoveRagdoll(slot);
}

Vector CSimDeaths::ShotForce(const SimClient *attacker)
{
    if (!attacker)
        return Vector(0, 0, 0);
    // Pitch 0 and yaw 90 give about (0, 3000, 0); pitch 90 gives about (0, 0, -3000).
    double pitch = attacker->angles.x * M_PI / 180.0, yaw = attacker->angles.y * M_PI / 180.0;
    // Positive pitch looks down, as the engine's view angles have it.
    return Vector((float)(SHOT_FORCE * cos(pitch) * cos(yaw)), (float)(SHOT_FORCE * cos(pitch) * sin(yaw)),
                  (float)(-SHOT_FORCE * sin(pitch)));
}
