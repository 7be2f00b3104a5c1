// The user-command step of the server frame: each living player's client sends commands at
// its command rate (sim_set cmdrate=N; one per tick by default); every command runs through
// IGameMovement::ProcessMovement with a CMoveData filled from what the client intends
// (buttons, view angles, velocity). A command that newly presses +use makes the game look
// for a usable entity through the player's FindUseEntity (a virtual function of the player,
// called through his table, where hooks on it are placed).
// The game's budget (sv_maxusrcmdprocessticks, default 24; 0 turns it off): each tick gives a
// human player one tick of credit, up to the budget, and each command spends one; a command
// that finds no credit left is dropped before it moves him. A client may so burst up to the
// budget after a stall but cannot run faster than the tick rate on average.
#ifndef SIMDS_SIM_USERCMD_H
#define SIMDS_SIM_USERCMD_H

class CSimUserCommands
{
public:
    enum
    {
        IN_DUCK = 1 << 2,
        IN_USE = 1 << 5
    };
    // Runs the commands due in this tick for every player.
    void RunAll();
    // Commands run since start, per slot (a scenario waiting for "the next command").
    long Ran(int slot) const { return m_Ran[slot]; }
    // Commands the budget dropped since start, per slot.
    long Discarded(int slot) const { return m_Discarded[slot]; }
    // A client entered the slot: he starts without credit.
    void ResetClient(int slot) { m_Credit[slot] = 0; }

private:
    long m_Ran[65] = {};
    long m_Discarded[65] = {};
    int m_Credit[65] = {};
};

#endif
