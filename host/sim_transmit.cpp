#include "sim_transmit.h"

#include <stdlib.h>

#include "cvar_system.h"
#include "simds.h"

namespace
{

// A client's rate variable held to the server's bounds (a maximum of 0 means none); never
// below one a second.
float ClampedRate(SimClient *c, const char *var, float missing, const char *minVar, const char *maxVar)
{
    const std::string *v = c->Var(var);
    float rate = v ? (float)atof(v->c_str()) : missing;
    ConVar *lo = g_Sim->m_Cvar->FindVar(minVar), *hi = g_Sim->m_Cvar->FindVar(maxVar);
    if (hi && hi->GetFloat() > 0 && rate > hi->GetFloat())
        rate = hi->GetFloat();
    if (lo && rate < lo->GetFloat())
        rate = lo->GetFloat();
    return rate > 0 ? rate : 1.0f;
}

} // namespace

float CSimTransmit::UpdateRate(SimClient *c) const
{
    return ClampedRate(c, "cl_updaterate", 20.0f, "sv_minupdaterate", "sv_maxupdaterate");
}

float CSimTransmit::DataRate(SimClient *c) const
{
    return ClampedRate(c, "rate", 0.0f, "sv_minrate", "sv_maxrate");
}

void CSimTransmit::SendSnapshots()
{
    double now = g_Sim->m_Globals.curtime;
    for (int slot = 1; slot <= g_Sim->m_MaxPlayers; slot++)
    {
        SimClient *c = g_Sim->ClientAt(slot);
        if (!c || c->bot || c->signingOn || !g_Sim->EntityAt(slot))
            continue;
        // Half a tick of slack: an update rate equal to the tick rate sends every frame.
        if (m_NextAt[slot] >= 0 && now + 0.5 * g_Sim->m_Globals.interval_per_tick < m_NextAt[slot])
            continue;
        if (m_SnapshotBytes > 0)
        {
            if (now < m_ClearAt[slot])
            {
                if (!m_Choking[slot])
                    m_Choked[slot]++;
                m_Choking[slot] = true;
                continue;
            }
            m_Choking[slot] = false;
            m_ClearAt[slot] = now + m_SnapshotBytes / (double)DataRate(c);
        }
        m_NextAt[slot] = now + 1.0 / UpdateRate(c);
        Send(c, slot);
    }
}

void CSimTransmit::Send(SimClient *c, int me)
{
    m_Sent[me]++;
    CBitVec<MAX_EDICTS> send, always;
    std::vector<unsigned short> list;
    for (int i = 0; i < MAX_EDICTS; i++)
        if (g_Sim->m_Ents[i])
            list.push_back((unsigned short)i);
    CCheckTransmitInfo info;
    info.m_pClientEnt = &g_Sim->m_Edicts[me];
    info.m_pTransmitEdict = &send;
    info.m_pTransmitAlways = &always;
    g_Sim->m_pGameEnts->CheckTransmit(&info, list.data(), (int)list.size());
    if (!m_Watched.erase(me))
        return;
    std::string players, hidden;
    for (int i = 1; i <= g_Sim->m_MaxPlayers; i++)
    {
        SimClient *o = g_Sim->ClientAt(i);
        if (!o || i == me)
            continue;
        (send.IsBitSet(i) ? players : hidden) += " " + o->recName;
        for (int w : o->attached)
            if (g_Sim->m_Ents[w] && !send.IsBitSet(w))
                hidden += " " + g_Sim->m_Ents[w]->m_ClassName + "(" + o->recName + ")";
    }
    g_Sim->m_Records.Append("snapshot " + c->recName, "sees:" + players + " | hidden:" + hidden + "\n");
}
