#include "sim_usercmd.h"

#include <math.h>
#include <string.h>

#include "cvar_system.h"
#include "simds.h"

namespace
{

// The game's PlayerUse: a fresh +use press asks the player's FindUseEntity, called through
// his virtual table so that a hook on that slot sees the call.
void PlayerUse(SimClient *c, SimEntity *e)
{
    typedef SimGameObject *(*FindUseFn)(SimGameObject *);
    FindUseFn fn = reinterpret_cast<FindUseFn>(e->m_Game.vtable[SIM_VT_FINDUSEENTITY]);
    SimGameObject *found = fn(&e->m_Game);
    g_Sim->m_Records.Append("use " + c->recName,
                            found && found->owner ? found->owner->m_ClassName + "\n" : std::string("nothing\n"));
}

} // namespace

void CSimUserCommands::RunAll()
{
    CSimServer &s = *g_Sim;
    ConVar *budgetVar = s.m_Cvar->FindVar("sv_maxusrcmdprocessticks");
    int budget = budgetVar ? budgetVar->GetInt() : 0;
    for (int i = 1; i <= s.m_MaxPlayers; i++)
    {
        SimClient *c = s.ClientAt(i);
        SimEntity *e = s.EntityAt(i);
        if (!c || !e || c->hltv || c->signingOn || !c->alive || c->team < 2)
            continue;
        double rate = c->cmdRate < 0 ? 1.0 / s.m_Globals.interval_per_tick : c->cmdRate;
        c->cmdCarry += rate * s.m_Globals.interval_per_tick;
        bool budgeted = budget > 0 && !c->bot;
        if (budgeted && m_Credit[i] < budget)
            m_Credit[i]++;
        while (c->cmdCarry >= 1.0 - 1e-9)
        {
            c->cmdCarry -= 1.0;
            if (budgeted)
            {
                if (m_Credit[i] <= 0)
                {
                    m_Discarded[i]++;
                    continue;
                }
                m_Credit[i]--;
            }
            int buttons = c->buttons;
            if (c->usePresses > 0)
            {
                // One command holds +use, the next lets it go, so each press is a fresh one.
                if (c->lastButtons & IN_USE)
                    buttons &= ~IN_USE;
                else
                {
                    buttons |= IN_USE;
                    c->usePresses--;
                }
            }
            CMoveData mv;
            memset((void *)&mv, 0, sizeof mv);
            mv.m_nPlayerHandle = e->m_Handle;
            mv.m_vecViewAngles = c->angles;
            mv.m_vecAbsViewAngles = c->angles;
            mv.m_nButtons = buttons;
            mv.m_nOldButtons = c->lastButtons;
            mv.m_vecVelocity = c->velocity;
            mv.m_vecAbsOrigin = e->m_Game.m_vecAbsOrigin;
            mv.m_flMaxSpeed = 250.0f;
            s.m_pMovement->ProcessMovement(reinterpret_cast<CBasePlayer *>(&e->m_Game), &mv);
            m_Ran[i]++;
            if (!s.ClientAt(i) || !s.EntityAt(i))
                break;
            // What the game now sees: a duck press taken out, a slowed move.
            if ((buttons & IN_DUCK) && !(c->lastButtons & IN_DUCK) && !(mv.m_nButtons & IN_DUCK))
                s.m_Records.Append("move " + c->recName, StrFormat("duck removed at %.3f\n", s.m_Globals.curtime));
            float ratio = c->velocity.x != 0 ? mv.m_vecVelocity.x / c->velocity.x : 1.0f;
            if (fabsf(ratio - c->lastRatio) > 1e-4f)
            {
                s.m_Records.Append("move " + c->recName, StrFormat("speed %.3f at %.3f\n", ratio, s.m_Globals.curtime));
                c->lastRatio = ratio;
            }
            if ((mv.m_nButtons & IN_USE) && !(c->lastButtons & IN_USE) && c->alive)
                PlayerUse(c, e);
            c->lastButtons = mv.m_nButtons;
        }
    }
}
