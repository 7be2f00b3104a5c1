// The snapshot step of the server frame: after the game's frame, each client whose next update
// time has come gets a snapshot, and for it the game decides what is sent:
// IServerGameEnts::CheckTransmit with every used edict and a transmit bit set to fill. A
// client's update rate is his cl_updaterate held to [sv_minupdaterate, sv_maxupdaterate];
// never more than one snapshot per frame. Bots get none; SourceTV gets its own. What a client
// is sent is read from the bit set after CheckTransmit returns, so after every hook on it.
// Choke (-snapshotbytes N; off by default, as the size of a snapshot is simds's guess): each
// snapshot keeps the client's channel busy for N bytes at his rate (his "rate" held to
// [sv_minrate, sv_maxrate], 0 meaning no bound); a snapshot that comes due while the channel
// is still busy waits for the first frame after it is clear.
#ifndef SIMDS_SIM_TRANSMIT_H
#define SIMDS_SIM_TRANSMIT_H

#include <set>
#include <string>
#include <vector>

class CSimServer;
struct SimClient;
struct SimEntity;
class CCheckTransmitInfo;

// The game's CheckTransmit. The simulated world is one open room, every entity in everybody's
// PVS, so the game sends every listed entity; like the game it reaches what it sends
// through the entity's own SetTransmit, which drags along the move parent of an attached
// entity (weapons, the bomb and hats follow their carrier).
void SimGameCheckTransmit(CSimServer &sim, CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts);

// Attaches a new entity of that class to the player as the game's LinkChild does: it becomes
// the first of his move children, the former first its move peer. Returns its index, or -1.
int SimAttachEntity(CSimServer &sim, SimEntity *parent, const char *className);

class CSimTransmit
{
public:
    explicit CSimTransmit(CSimServer &sim) : m_Sim(sim) {}
    // The client's slot is new (or the level is): his first snapshot goes with the next frame.
    void ResetClient(int slot)
    {
        m_NextAt[slot] = -1;
        m_Following.erase(slot);
        m_Last[slot].clear();
        m_ClearAt[slot] = 0;
        m_Choking[slot] = false;
    }
    // Snapshots for every client whose time has come.
    void SendSnapshots();
    // The next snapshot of this slot is written to its "snapshot NAME" record.
    void Watch(int slot) { m_Watched.insert(slot); }
    bool IsWatched(int slot) const { return m_Watched.count(slot) != 0; }
    // From now on every snapshot of this slot that differs from the one before it is written,
    // with its server time, to the "snapshots NAME" record.
    void Follow(int slot, bool on)
    {
        if (on)
            m_Following.insert(slot);
        else
            m_Following.erase(slot);
        m_Last[slot].clear();
    }
    long SentTo(int slot) const { return m_Sent[slot]; }
    // Snapshots that had to wait for the channel, since start.
    long Choked(int slot) const { return m_Choked[slot]; }
    // Bytes each snapshot is charged against the client's rate; 0: no choke.
    int m_SnapshotBytes = 0;
    // Updates per second for the client, as the engine clamps them.
    float UpdateRate(SimClient *c) const;
    // Bytes per second for the client, as the engine clamps them.
    float DataRate(SimClient *c) const;

private:
    void Send(SimClient *c, int slot);

    CSimServer &m_Sim;
    double m_NextAt[65] = {};
    double m_ClearAt[65] = {};
    bool m_Choking[65] = {};
    long m_Sent[65] = {};
    long m_Choked[65] = {};
    std::set<int> m_Watched;
    std::set<int> m_Following;
    std::string m_Last[65];
    std::vector<unsigned short> m_EdictList; // the used edicts handed to CheckTransmit
};

#endif
