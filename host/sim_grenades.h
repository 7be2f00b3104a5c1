// What the game does when a grenade goes off near the players: a smoke grenade's detonation
// (smokegrenade_detonate where it burst) and a flashbang's blinding of one player (his
// m_flFlashDuration and m_flFlashMaxAlpha, then player_blind). Both are announced through the
// engine's event manager, so that hooks on it see them as they see the game's own events.
#ifndef SIMDS_SIM_GRENADES_H
#define SIMDS_SIM_GRENADES_H

#include <string>

class CSimServer;
struct SimClient;

class CSimGrenades
{
public:
    explicit CSimGrenades(CSimServer &sim) : m_Sim(sim) {}

    // The thrower's smoke grenade bursts at x, y, z (passed on as the event's texts).
    void Smoke(const SimClient &thrower, const std::string &x, const std::string &y, const std::string &z);
    // The player is blinded for that long, at most to that alpha. False when he has no entity.
    bool Blind(const SimClient &victim, float duration, float maxAlpha);

private:
    CSimServer &m_Sim;
};

#endif
