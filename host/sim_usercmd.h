// The user-command step of the server frame: each living player's client sends commands at
// its command rate (sim_set cmdrate=N; one per tick by default); every command runs through
// IGameMovement::ProcessMovement with a CMoveData filled from what the client intends
// (buttons, view angles, velocity). A command that presses, holds or releases +use makes the
// game look for a usable entity through the player's FindUseEntity (a virtual function of the
// player, called through his table, where hooks on it are placed) and use it.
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

private:
    long m_Ran[65] = {};
};

#endif
