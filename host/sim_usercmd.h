// The user-command step of the server frame: each player's client (bots included, SourceTV
// not) sends commands at its command rate (sim_set cmdrate=N; one per tick by default); the
// game runs every command it accepts through IGameMovement::ProcessMovement with a CMoveData
// filled from what the client intends (buttons, view angles, velocity) and the player's
// position, then moves the player by the velocity the move data holds afterwards. Living
// players walk (or climb, or fly with noclip); the dead and spectators run their commands as
// observers. A command that presses, holds or releases +use makes the game look for a usable entity
// through the player's FindUseEntity (a virtual function of the player, called through his
// table, where hooks on it are placed) and use it; holding +use on the planted bomb defuses it.
//
// The engine's budget (sv_maxusrcmdprocessticks, as the 2013 SDK has it): every tick gives a
// human one tick of credit, up to that many ticks; every command spends one; a command
// arriving without credit is dropped before it reaches the movement code. 0 lifts the limit,
// as on servers that predate it.
#ifndef SIMDS_SIM_USERCMD_H
#define SIMDS_SIM_USERCMD_H

#include <string>

#include "sim_world.h"

class CSimServer;
struct SimClient;
struct SimGameObject;
class CMoveData;

// The game's movement of one command (IGameMovement::ProcessMovement past its hooks).
void SimPlayerMove(const CSimServer &sim, SimGameObject *player, CMoveData *mv);

class CSimUserCommands
{
public:
    explicit CSimUserCommands(CSimServer &sim) : m_Sim(sim) {}
    enum
    {
        IN_DUCK = 1 << 2,
        IN_USE = 1 << 5
    };
    enum
    {
        MOVETYPE_NONE = 0,
        MOVETYPE_WALK = 2,
        MOVETYPE_NOCLIP = 8,
        MOVETYPE_LADDER = 9,
        MOVETYPE_OBSERVER = 10
    };
    // Runs the commands due in this tick for every player.
    void RunAll();
    // His client presses +use in its next command that can press it (one holding +use from an
    // earlier press lets go first). True while a press has not been sent yet.
    void PressUse(SimClient *c) { c->usePresses++; }
    bool UsePressPending(const SimClient *c) const { return c->usePresses > 0; }
    void CancelUsePresses(SimClient *c) { c->usePresses = 0; }
    // His commands hold +use for that many seconds of server time; the first after lets go.
    void HoldUse(SimClient *c, double seconds);
    void ReleaseUse(SimClient *c) { c->useHeldUntil = -1; }
    // The slot has a new client (or the level is new): no credit, nothing travelled.
    void ResetClient(int slot);
    // Commands run since start, per slot (a scenario waiting for "the next command").
    long Ran(int slot) const { return m_Ran[slot]; }
    // Commands his client sent since start, accepted or not.
    long Sent(int slot) const { return m_Sent[slot]; }
    // Units the game moved the player since his slot was reset.
    double Travelled(int slot) const { return m_Travelled[slot]; }
    // "walk", "ladder", "noclip", "observer", "none" or a number.
    static bool ParseMoveType(const std::string &text, unsigned char &out);
    // Commands the budget dropped since start, per slot.
    long Discarded(int slot) const { return m_Discarded[slot]; }

private:
    CSimServer &m_Sim;
    long m_Ran[65] = {};
    long m_Sent[65] = {};
    long m_Discarded[65] = {};
    int m_Credit[65] = {};
    double m_Travelled[65] = {};
};

#endif
