// The snapshot step of the server frame: after the game's frame, each client whose next update
// time has come gets a snapshot, and for it the game decides what is sent:
// IServerGameEnts::CheckTransmit with every used edict and a transmit bit set to fill. A
// client's update rate is his cl_updaterate held to [sv_minupdaterate, sv_maxupdaterate];
// never more than one snapshot per frame. Bots get none; SourceTV gets its own.
#ifndef SIMDS_SIM_TRANSMIT_H
#define SIMDS_SIM_TRANSMIT_H

#include <set>

struct SimClient;

class CSimTransmit
{
public:
    // The client's slot is new (or the level is): his first snapshot goes with the next frame.
    void ResetClient(int slot) { m_NextAt[slot] = -1; }
    // Snapshots for every client whose time has come.
    void SendSnapshots();
    // The next snapshot of this slot is written to its "snapshot NAME" record.
    void Watch(int slot) { m_Watched.insert(slot); }
    bool IsWatched(int slot) const { return m_Watched.count(slot) != 0; }
    long SentTo(int slot) const { return m_Sent[slot]; }
    // Updates per second for the client, as the engine clamps them.
    float UpdateRate(SimClient *c) const;

private:
    void Send(SimClient *c, int slot);

    double m_NextAt[65] = {};
    long m_Sent[65] = {};
    std::set<int> m_Watched;
};

#endif
