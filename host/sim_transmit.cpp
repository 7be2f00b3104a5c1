/*
 * Decides in each frame which clients are due a snapshot, has the game mark the entities each one
 * is sent, and turns the marks into records for scenarios. SendSnapshots applies update rate and
 * choke, then Send passes the used edicts to CheckTransmit and reads the bit set back.
 * SimGameCheckTransmit is the game's side of that call and follows the child lists that
 * SimAttachEntity builds. Timing and choke state is kept per slot between frames, so ResetClient
 * has to clear it for a new client.
 */
#include "sim_transmit.h"

#include <stdlib.h>

#include <algorithm>

#include <vector>

#include "cvar_system.h"
#include "simds.h"

namespace
{

// An index can be used again by a later entity, so the full handle is compared; a stale one gives
// null.
SimEntity *EntityOfHandle(CSimServer &sim, const CBaseHandle &h)
{
    if (!h.IsValid())
        return 0;
    SimEntity *e = sim.EntityAt(h.GetEntryIndex());
    return e && e->m_Handle == h ? e : 0;
}

// SetTransmit: the entity's bit, then its move parent's, and so on up.
void SetTransmit(CCheckTransmitInfo *pInfo, const std::vector<int> &parent, int index)
{
    for (int depth = 0; index > 0 && depth < MAX_EDICTS; depth++)
    {
        // A bit already set means an earlier walk went up from here. For weapon 70 carried by
        // player 3, the walk marks 70 and 3, then stops at parent 0.
        if (pInfo->m_pTransmitEdict->IsBitSet(index))
            return;
        pInfo->m_pTransmitEdict->Set(index);
        index = parent[index];
    }
}

} // namespace

void SimGameCheckTransmit(CSimServer &sim, CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts)
{
    // Move parents, from the child lists (m_hMoveChild, then each child's m_hMovePeer). Kept
    // between snapshots so that the game's fill allocates nothing per client.
    static std::vector<int> parent(MAX_EDICTS, 0);
    // The vector outlives the call, so old links must go; 0 stands for no parent.
    std::fill(parent.begin(), parent.end(), 0);
    for (int i = 0; i < nEdicts; i++)
    {
        SimEntity *e = sim.EntityAt(pEdictIndices[i]);
        int guard = 0;
        // The guard ends the walk if the peer links form a loop. With children 71 and 70 on player
        // 3, both get parent 3.
        for (SimEntity *c = e ? EntityOfHandle(sim, e->m_Game.m_hMoveChild) : 0; c && guard < MAX_EDICTS;
             c = EntityOfHandle(sim, c->m_Game.m_hMovePeer), guard++)
            parent[c->m_Index] = e->m_Index;
    }
    for (int i = 0; i < nEdicts; i++)
    {
        int index = pEdictIndices[i];
        // SetTransmit stops at index 0 without marking it, so the world needs its own line.
        if (index == 0)
            pInfo->m_pTransmitEdict->Set(0); // the world is always sent
        else
            SetTransmit(pInfo, parent, index);
    }
}

int SimAttachEntity(CSimServer &sim, SimEntity *parent, const char *className)
{
    edict_t *ed = sim.AllocEntity(className);
    if (!ed || !parent)
        return -1;
    int index = sim.m_Engine.IndexOfEdict(ed);
    SimEntity *child = sim.EntityAt(index);
    // The old first child must be saved here before the next line replaces it, or the rest of the
    // list would be lost. Attaching 71 after 70 gives the order 71, 70.
    child->m_Game.m_hMovePeer = parent->m_Game.m_hMoveChild;
    parent->m_Game.m_hMoveChild = child->m_Handle;
    child->m_Game.m_vecAbsOrigin = parent->m_Game.m_vecAbsOrigin;
    return index;
}

namespace
{

// A client's rate variable held to the server's bounds (a maximum of 0 means none); never
// below one a second.
float ClampedRate(const CSimServer &sim, SimClient *c, const char *var, float missing, const char *minVar,
                  const char *maxVar)
{
    const std::string *v = c->Var(var);
    float rate = v ? (float)atof(v->c_str()) : missing;
    ConVar *lo = sim.m_Cvar->FindVar(minVar), *hi = sim.m_Cvar->FindVar(maxVar);
    // The maximum is applied before the minimum, so the minimum wins if the two conflict. A rate
    // of 100 under a maximum of 66 becomes 66.
    if (hi && hi->GetFloat() > 0 && rate > hi->GetFloat())
        rate = hi->GetFloat();
    if (lo && rate < lo->GetFloat())
        rate = lo->GetFloat();
    // The callers divide by this result, so it must stay above zero.
    return rate > 0 ? rate : 1.0f;
}

} // namespace

float CSimTransmit::UpdateRate(SimClient *c) const
{
    return ClampedRate(m_Sim, c, "cl_updaterate", 20.0f, "sv_minupdaterate", "sv_maxupdaterate");
}

float CSimTransmit::DataRate(SimClient *c) const
{
    return ClampedRate(m_Sim, c, "rate", 0.0f, "sv_minrate", "sv_maxrate");
}

void CSimTransmit::SendSnapshots()
{
    double now = m_Sim.m_Globals.curtime;
    for (int slot = 1; slot <= m_Sim.m_MaxPlayers; slot++)
    {
        SimClient *c = m_Sim.ClientAt(slot);
        if (!c || c->bot || c->signingOn || !m_Sim.EntityAt(slot))
            continue;
        // Half a tick of slack: an update rate equal to the tick rate sends every frame.
        if (m_NextAt[slot] >= 0 && now + 0.5 * m_Sim.m_Globals.interval_per_tick < m_NextAt[slot])
            continue;
        if (m_SnapshotBytes > 0)
        {
            if (now < m_ClearAt[slot])
            {
                // Counts a delayed snapshot once, however many frames it waits. m_NextAt stays as
                // it is, so the client is tried again in the next frame.
                if (!m_Choking[slot])
                    m_Choked[slot]++;
                m_Choking[slot] = true;
                continue;
            }
            m_Choking[slot] = false;
            // With 1000 bytes at a rate of 20000, the channel is busy for 0.05 seconds.
            m_ClearAt[slot] = now + m_SnapshotBytes / (double)DataRate(c);
        }
        // Counted from now, so late snapshots are not made up in a burst. At 20 updates and ticks
        // of 0.015, the third frame is due: 0.045 plus half a tick passes 0.05.
        m_NextAt[slot] = now + 1.0 / UpdateRate(c);
        Send(c, slot);
    }
}

void CSimTransmit::Send(SimClient *c, int me)
{
    m_Sent[me]++;
    CBitVec<MAX_EDICTS> send, always;
    std::vector<unsigned short> &list = m_EdictList; // reused: no allocation per snapshot
    list.clear();
    for (int i = 0; i < MAX_EDICTS; i++)
        if (m_Sim.m_Ents[i])
            list.push_back((unsigned short)i);
    CCheckTransmitInfo info;
    info.m_pClientEnt = &m_Sim.m_Edicts[me];
    info.m_pTransmitEdict = &send;
    info.m_pTransmitAlways = &always;
    m_Sim.m_pGameEnts->CheckTransmit(&info, list.data(), (int)list.size());
    // Erasing both tests and ends the watch, so one Watch call yields one record.
    bool watched = m_Watched.erase(me) != 0;
    if (!watched && !m_Following.count(me))
        return;
    std::string players, hidden;
    for (int i = 1; i <= m_Sim.m_MaxPlayers; i++)
    {
        SimClient *o = m_Sim.ClientAt(i);
        if (!o || i == me)
            continue;
        (send.IsBitSet(i) ? players : hidden) += " " + o->recName;
        // Attached entities are listed only when hidden, with the carrier's name, as in
        // weapon_awp(Bob).
        for (int w : o->attached)
            if (m_Sim.m_Ents[w] && !send.IsBitSet(w))
                hidden += " " + m_Sim.m_Ents[w]->m_ClassName + "(" + o->recName + ")";
    }
    std::string text = "sees:" + players + " | hidden:" + hidden + "\n";
    if (watched)
        m_Sim.m_Records.Append("snapshot " + c->recName, text);
    // The time is added only after this comparison; inside the text it would make the lines differ
    // even when the view had not changed.
    if (m_Following.count(me) && text != m_Last[me])
    {
        m_Last[me] = text;
        m_Sim.m_Records.Append("snapshots " + c->recName, StrFormat("%.3f ", m_Sim.m_Globals.curtime) + text);
    }
}

void CSimServer::ScnAttach(SimArgs &a)
{
    if (!a.need(3))
        return;
    SimClient *c = a.client(1);
    SimEntity *e = c ? EntityAt(IndexOfClient(c)) : 0;
    if (!e)
        return;
    // The index is also kept in the client's attached list, where Send looks for hidden entities.
    int index = SimAttachEntity(*this, e, a.w[2].c_str());
    if (index < 0)
        ScenarioError("sim_attach: no free edict");
    else
        c->attached.push_back(index);
}

void CSimServer::ScnFollow(SimArgs &a)
{
    if (!a.need(2))
        return;
    // Following is turned on when the third word is missing or is anything but off.
    if (SimClient *c = a.client(1))
        m_Transmit.Follow(IndexOfClient(c), a.w.size() < 3 || a.w[2] != "off");
}
