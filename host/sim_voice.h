// The game's voice manager: every 0.3 s of frame time it tells the engine, through
// IVoiceServer::SetClientListening, for every listener slot with a player and every slot
// 1..maxplayers (itself and empty slots included), whether the listener hears that slot.
// The game's rule: with sv_alltalk everybody hears everybody; otherwise a living talker is
// heard by his team, a dead one (or a spectator) only by the dead of his team. A listener
// hears nobody until his client said "VModEnable 1", and never a slot he muted with "vban".
// Clients tell their state when the game asks (RequestState): "VModEnable <0|1>" and "vban".
#ifndef SIMDS_SIM_VOICE_H
#define SIMDS_SIM_VOICE_H

class CCommand;
class CSimServer;

class CSimVoiceGame
{
public:
    explicit CSimVoiceGame(CSimServer &sim) : m_Sim(sim) {}
    enum
    {
        MAX_SLOTS = 65
    };
    static constexpr float UPDATE_INTERVAL = 0.3f;

    // Clears every slot's state; a new server starts with voice off everywhere.
    void Reset();
    // A client took the slot: it is asked for its state at the next update. What the slot's
    // previous occupant said (VModEnable, mutes) stays until the new one answers.
    void ClientConnected(int slot) { m_AskState[slot] = true; }
    // The game's share of a client command: "vban" and "VModEnable". True when it was one.
    bool ClientCommand(int slot, const CCommand &args);
    // One frame of game time; runs the update when the period is over. True when it ran.
    bool Frame(float frametime);
    // Whether the game's rule (sv_alltalk, teams, life) lets the listener hear the talker.
    bool RulesAllow(int listener, int talker) const;

    bool m_ModEnabled[MAX_SLOTS] = {};
    unsigned int m_Bans[MAX_SLOTS][3] = {};
    bool m_AskState[MAX_SLOTS] = {};
    float m_Accumulated = 0;
    long m_Updates = 0; // updates run since start

private:
    void Update();

    CSimServer &m_Sim;
};

#endif
