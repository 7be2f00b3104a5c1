#include "sim_usercmd.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "cvar_system.h"
#include "simds.h"

namespace
{

// The game's PlayerUse: a command that presses, holds or releases +use asks the player's
// FindUseEntity, called through his virtual table so that a hook on that slot sees the call,
// and uses what it found. What a fresh press found is the record.
void PlayerUse(CSimServer &sim, SimClient *c, SimEntity *e, int buttons, int oldButtons)
{
    typedef SimGameObject *(*FindUseFn)(SimGameObject *);
    FindUseFn fn = reinterpret_cast<FindUseFn>(e->m_Game.vtable[SIM_VT_FINDUSEENTITY]);
    SimGameObject *found = fn(&e->m_Game);
    bool held = (buttons & CSimUserCommands::IN_USE) != 0;
    if (held && !(oldButtons & CSimUserCommands::IN_USE))
        sim.m_Records.Append("use " + c->recName,
                             found && found->owner ? found->owner->m_ClassName + "\n" : std::string("nothing\n"));
    sim.m_BombSite.Use(c, found, held);
}

float Length(const Vector &v)
{
    return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

bool CSimUserCommands::ParseMoveType(const std::string &text, unsigned char &out)
{
    static const struct
    {
        const char *name;
        unsigned char value;
    } kNames[] = {{"none", MOVETYPE_NONE},
                  {"walk", MOVETYPE_WALK},
                  {"noclip", MOVETYPE_NOCLIP},
                  {"ladder", MOVETYPE_LADDER},
                  {"observer", MOVETYPE_OBSERVER}};
    for (const auto &n : kNames)
        if (text == n.name)
        {
            out = n.value;
            return true;
        }
    char *end = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || v < 0 || v > 255)
        return false;
    out = (unsigned char)v;
    return true;
}

void CSimUserCommands::HoldUse(SimClient *c, double seconds)
{
    c->useHeldUntil = m_Sim.m_Globals.curtime + seconds;
}

void CSimUserCommands::ResetClient(int slot)
{
    m_Credit[slot] = 0;
    m_Travelled[slot] = 0;
}

// The game's own movement: the player goes where the move data's velocity takes him in one
// command's time, whatever the hooks made of that velocity. Only a frozen player (no move
// type) stays put; the simulated world has no ground, walls or gravity to stop anyone.
void SimPlayerMove(const CSimServer &sim, SimGameObject *player, CMoveData *mv)
{
    if (!player || player->movetype == CSimUserCommands::MOVETYPE_NONE)
        return;
    float dt = sim.m_Globals.frametime;
    mv->m_vecAbsOrigin.x += mv->m_vecVelocity.x * dt;
    mv->m_vecAbsOrigin.y += mv->m_vecVelocity.y * dt;
    mv->m_vecAbsOrigin.z += mv->m_vecVelocity.z * dt;
}

void CSimUserCommands::RunAll()
{
    CSimServer &s = m_Sim;
    ConVar *budgetVar = s.m_Cvar->FindVar("sv_maxusrcmdprocessticks");
    int budget = budgetVar ? budgetVar->GetInt() : 0;
    for (int i = 1; i <= s.m_MaxPlayers; i++)
    {
        SimClient *c = s.ClientAt(i);
        SimEntity *e = s.EntityAt(i);
        if (!c || !e || c->hltv || c->signingOn)
            continue;
        // The dead and spectators move as observers until they spawn again.
        if (!c->alive || c->team < 2)
            e->m_Game.movetype = MOVETYPE_OBSERVER;
        double rate = c->cmdRate < 0 ? 1.0 / s.m_Globals.interval_per_tick : c->cmdRate;
        c->cmdCarry += rate * s.m_Globals.interval_per_tick;
        bool budgeted = budget > 0 && !c->bot;
        if (budgeted && m_Credit[i] < budget)
            m_Credit[i]++;
        while (c->cmdCarry >= 1.0 - 1e-9)
        {
            c->cmdCarry -= 1.0;
            m_Sent[i]++;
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
            if (s.m_Globals.curtime < c->useHeldUntil)
                buttons |= IN_USE;
            else if (c->usePresses > 0)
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
            Vector from = e->m_Game.m_vecAbsOrigin;
            s.m_pMovement->ProcessMovement(reinterpret_cast<CBasePlayer *>(&e->m_Game), &mv);
            m_Ran[i]++;
            if (!s.ClientAt(i) || !s.EntityAt(i))
                break;
            // FinishMove: the player is where the movement put him.
            e->m_Game.m_vecAbsOrigin = mv.m_vecAbsOrigin;
            m_Travelled[i] += Length(mv.m_vecAbsOrigin - from);
            // What the game now sees: a duck press taken out, a slowed move.
            if ((buttons & IN_DUCK) && !(c->lastButtons & IN_DUCK) && !(mv.m_nButtons & IN_DUCK))
                s.m_Records.Append("move " + c->recName, StrFormat("duck removed at %.3f\n", s.m_Globals.curtime));
            float wanted = Length(c->velocity);
            float ratio = wanted != 0 ? Length(mv.m_vecVelocity) / wanted : 1.0f;
            if (fabsf(ratio - c->lastRatio) > 1e-4f)
            {
                s.m_Records.Append("move " + c->recName, StrFormat("speed %.3f at %.3f\n", ratio, s.m_Globals.curtime));
                c->lastRatio = ratio;
            }
            if ((mv.m_nButtons | c->lastButtons) & IN_USE)
            {
                // An observer's +use changes his view target; nothing is searched for.
                if (c->alive && c->team >= 2)
                    PlayerUse(s, c, e, mv.m_nButtons, c->lastButtons);
                else if ((mv.m_nButtons & IN_USE) && !(c->lastButtons & IN_USE))
                    s.m_Records.Append("use " + c->recName, "nothing\n");
            }
            c->lastButtons = mv.m_nButtons;
        }
    }
}

void CSimServer::ScnTravel(SimArgs &a)
{
    // How far the game moves the player in that much server time, and how many of the
    // commands his client sent in it the engine let through.
    if (!a.need(3))
        return;
    SimClient *c = a.client(1);
    if (!c)
        return;
    int slot = IndexOfClient(c);
    double units = m_UserCmds.Travelled(slot);
    long sent = m_UserCmds.Sent(slot), ran = m_UserCmds.Ran(slot);
    double start = m_Globals.curtime;
    AdvanceSeconds(atof(a.w[2].c_str()));
    if (ClientAt(slot) != c)
    {
        m_Records.Append("travel " + c->recName, "left the server\n");
        return;
    }
    m_Records.Append("travel " + c->recName,
                     StrFormat("%.0f units in %.2f s, %ld commands sent, %ld run\n", m_UserCmds.Travelled(slot) - units,
                               m_Globals.curtime - start, m_UserCmds.Sent(slot) - sent, m_UserCmds.Ran(slot) - ran));
}
