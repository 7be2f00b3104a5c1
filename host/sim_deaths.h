// What the game does when a player dies, beyond the death notice: it throws a ragdoll
// (CCSRagdoll) whose networked m_vecForce comes from the killing shot and links it to the
// player through m_hRagdoll, before player_death is fired, so that listeners of the event
// can still change the force clients will receive. It also holds the killed player's life
// state: Counter-Strike: Source keeps a killed player "dying" (IPlayerInfo::IsDead false)
// while he watches his death as an observer, until he respawns or changes team. That is
// not established for the shipping game, so the other reading (dead at once) is an option.
#ifndef SIMDS_SIM_DEATHS_H
#define SIMDS_SIM_DEATHS_H

#include "basehandle.h"
#include "mathlib/vector.h"

class CSimServer;
struct SimClient;

class CSimDeaths
{
public:
    explicit CSimDeaths(CSimServer &sim) : m_Sim(sim) {}
    enum
    {
        MAX_SLOTS = 65
    };

    // Before player_death: the previous ragdoll of the victim goes, a new one takes the
    // force of the shot, and the victim's m_hRagdoll names it.
    void Killed(SimClient &victim, const Vector &force);
    // After player_death was handled: channel "ragdoll NAME" gets the force the ragdoll is
    // networked with.
    void DeathHandled(SimClient &victim);
    // A respawn or a team change ends the death; a respawn also removes the ragdoll.
    void Respawned(SimClient &c);
    void LeftLife(int slot) { m_Dying[slot] = false; }

    // What IPlayerInfo::IsDead answers for a player who is not alive.
    bool DeadFlag(int slot) const { return !(m_DyingKept && m_Dying[slot]); }
    // sim_lifestate: true keeps killed players "dying" (the default).
    void SetDyingKept(bool kept) { m_DyingKept = kept; }

    // The force of a shot fired along the attacker's view: SHOT_FORCE along it; none for
    // a death without an attacker.
    static Vector ShotForce(const SimClient *attacker);
    static constexpr float SHOT_FORCE = 3000.0f;

private:
    CSimServer &m_Sim;

    struct SimEntity *Ragdoll(int slot) const;
    void RemoveRagdoll(int slot);

    // Each slot's ragdoll by handle: a level change frees entities behind our back, and a
    // handle never names the entity that later takes the same index.
    CBaseHandle m_Ragdoll[MAX_SLOTS];
    bool m_Dying[MAX_SLOTS] = {};
    bool m_DyingKept = true;
};

#endif
