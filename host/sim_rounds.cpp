/*
 * Keeps the buy window and the restart countdown as server times that Frame derives from console
 * variables. Frame has to run while a freeze end is pending, because there m_BuyEndsAt gets the
 * value Buy later compares with the clock. Once the countdown is over, Frame calls RestartGame,
 * which resets the players and then starts the round. Buy reads team and life from the client, but
 * money from the entity in his slot.
 */
#include "sim_rounds.h"

#include <strings.h>

#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

namespace
{

// The primary weapons of the buy menu with their prices; team 0 sells to both sides.
struct PrimaryWeapon
{
    const char *item;
    int price;
    int team;
};

const PrimaryWeapon kPrimaries[] = {
    {"galil", 2000, 2}, {"ak47", 2500, 2}, {"sg552", 3500, 2}, {"g3sg1", 5000, 2},  {"mac10", 1400, 2},
    {"famas", 2250, 3}, {"m4a1", 3100, 3}, {"aug", 3500, 3},   {"sg550", 4200, 3},  {"tmp", 1250, 3},
    {"scout", 2750, 0}, {"awp", 4750, 0},  {"m3", 1700, 0},    {"xm1014", 3000, 0}, {"mp5navy", 1500, 0},
    {"ump45", 1700, 0}, {"p90", 2350, 0},  {"m249", 5750, 0},
};

// Letter case is ignored, and Buy names the weapon from the row returned, so AK47 still gives
// weapon_ak47. Null means the item is not in the table.
const PrimaryWeapon *FindPrimary(const std::string &item)
{
    for (const PrimaryWeapon &w : kPrimaries)
        if (!strcasecmp(w.item, item.c_str()))
            return &w;
    return 0;
}

// The game's centre and console lines go to every client that receives user messages.
void PrintToAll(CSimServer &sim, const std::string &text)
{
    for (int i = 1; i <= sim.m_MaxPlayers; i++)
    {
        SimClient *c = sim.ClientAt(i);
        if (!c || c->bot)
            continue;
        sim.m_Records.Append("center " + c->recName, text);
        sim.m_Records.Append("pconsole " + c->recName, text);
    }
}

int StartMoney(CSimServer &sim)
{
    ConVar *cv = sim.m_Cvar->FindVar("mp_startmoney");
    return cv ? cv->GetInt() : 800;
}

} // namespace

void CSimRounds::Frame()
{
    CSimServer &sim = m_Sim;
    double now = sim.m_Globals.curtime;
    // The buy window is counted from the end of freeze time.
    if (sim.FreezeEndAt() >= 0)
    {
        ConVar *bt = sim.m_Cvar->FindVar("mp_buytime");
        // Worked out anew each frame while a freeze end is pending; afterwards the last value
        // stands. A freeze ending at 100 with 1.5 minutes closes the window at 190.
        m_BuyEndsAt = sim.FreezeEndAt() + (bt ? bt->GetFloat() : 1.5f) * 60.0;
    }
    ConVar *cv = sim.m_Cvar->FindVar("mp_restartgame");
    int delay = cv ? cv->GetInt() : 0;
    if (delay > 0)
    {
        if (delay > MAX_RESTART_DELAY)
            delay = MAX_RESTART_DELAY;
        PrintToAll(sim, StrFormat("Game will restart in %d %s\n", delay, delay == 1 ? "SECOND" : "SECONDS"));
        // A request of 90 is cut to 60, so taken at 100 it ends at 160. If the variable kept its
        // value, the next frame would move this time on again and the countdown would never end.
        m_RestartAt = now + delay;
        // The game clears the request once it has taken it.
        cv->SetValue("0");
    }
    if (m_RestartAt >= 0 && now + 1e-6 >= m_RestartAt)
    {
        // Cleared before the call, so the countdown fires once and the new round starts with none
        // running.
        m_RestartAt = -1;
        RestartGame();
    }
}

void CSimRounds::RestartGame()
{
    CSimServer &sim = m_Sim;
    int money = StartMoney(sim);
    for (int i = 1; i <= sim.m_MaxPlayers; i++)
    {
        SimClient *c = sim.ClientAt(i);
        if (!c || c->hltv)
            continue;
        if (SimEntity *e = sim.EntityAt(i))
            e->m_Game.m_iAccount = money;
        c->hasPrimary = false;
    }
    sim.StartRound(m_RestartEndsRound);
}

void CSimRounds::Buy(SimClient *c, const std::string &item)
{
    CSimServer &sim = m_Sim;
    const std::string channel = "buy " + c->recName;
    const PrimaryWeapon *w = FindPrimary(item);
    SimEntity *player = sim.EntityAt(sim.IndexOfClient(c));
    if (!w)
    {
        sim.m_Records.Append(channel, "refused " + item + ": not a primary weapon\n");
        return;
    }
    if (!player || !c->alive || c->team < 2)
    {
        sim.m_Records.Append(channel, "refused " + item + ": not playing\n");
        return;
    }
    if (w->team != 0 && w->team != c->team)
    {
        sim.m_Records.Append(channel, "refused " + item + ": not sold to this team\n");
        return;
    }
    // While a freeze end is pending, buying is open whatever the deadline says.
    if (sim.FreezeEndAt() < 0 && sim.m_Globals.curtime > m_BuyEndsAt)
    {
        sim.m_Records.Append("center " + c->recName, "#Cant_buy\n");
        sim.m_Records.Append(channel, "refused " + item + ": buy time over\n");
        return;
    }
    if (player->m_Game.m_iAccount < w->price)
    {
        sim.m_Records.Append("center " + c->recName, "#Cstrike_TitlesTXT_Not_Enough_Money\n");
        sim.m_Records.Append(channel, "refused " + item + ": not enough money\n");
        return;
    }
    // The refusals have all returned by now: 3000 less 2500 for an ak47 leaves 500.
    player->m_Game.m_iAccount -= w->price;
    // The weapon he carries becomes the one bought; the old primary is dropped.
    std::string cls = std::string("weapon_") + w->item;
    // The first attached entity stands for the primary; if there is one it is renamed in place and
    // keeps its index.
    if (c->attached.empty())
    {
        if (edict_t *e = sim.AllocEntity(cls.c_str()))
            c->attached.assign(1, sim.m_Engine.IndexOfEdict(e));
    }
    else if (SimEntity *we = sim.EntityAt(c->attached.front()))
        we->m_ClassName = cls;
    c->hasPrimary = true;
    sim.m_Records.Append(channel,
                         StrFormat("bought %s for %d, %d left\n", w->item, w->price, player->m_Game.m_iAccount));
}
