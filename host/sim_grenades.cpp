/*
 * Turns a grenade's effect into a game event, after writing the victim's flash fields in the case
 * of a flashbang.
 */
#include "sim_grenades.h"

#include "simds.h"

void CSimGrenades::Smoke(const SimClient &thrower, const std::string &x, const std::string &y, const std::string &z)
{
    IGameEvent *ev = m_Sim.NewEvent("smokegrenade_detonate");
    if (!ev)
        return;
    ev->SetInt("userid", thrower.userid);
    ev->SetString("x", x.c_str());
    ev->SetString("y", y.c_str());
    ev->SetString("z", z.c_str());
    m_Sim.FireEvent(ev);
}

bool CSimGrenades::Blind(const SimClient &victim, float duration, float maxAlpha)
{
    SimEntity *e = m_Sim.EntityAt(m_Sim.IndexOfClient(&victim));
    if (!e)
        return false;
    // Written before player_blind is fired, so that a listener reads the new values and can still
    // change them.
    e->m_Game.m_flFlashDuration = duration;
    e->m_Game.m_flFlashMaxAlpha = maxAlpha;
    IGameEvent *ev = m_Sim.NewEvent("player_blind");
    if (ev)
    {
        ev->SetInt("userid", victim.userid);
        m_Sim.FireEvent(ev);
    }
    return true;
}
