// The game's round rules that match plugins lean on: the countdown that mp_restartgame starts
// and the complete reset it ends in, the buy window of a round and buying a primary weapon.
#ifndef SIMDS_SIM_ROUNDS_H
#define SIMDS_SIM_ROUNDS_H

#include <string>

class CSimServer;
struct SimClient;

class CSimRounds
{
public:
    explicit CSimRounds(CSimServer &sim) : m_Sim(sim) {}

    // The longest countdown the game accepts, in seconds.
    static const int MAX_RESTART_DELAY = 60;

    // Level start or shutdown: no countdown runs.
    void Reset()
    {
        m_RestartAt = -1;
        m_BuyEndsAt = -1;
    }
    // The game's share of a frame, before freeze time is looked at: it takes a request from
    // mp_restartgame (a new request replaces a running countdown, as the game keeps one restart
    // time) and restarts the game when the countdown is over.
    void Frame();
    // The complete reset ending a countdown: every player's money back to mp_startmoney and his
    // primary weapon gone, then a new round.
    void RestartGame();
    // The client's "buy ITEM" as the game answers it; the outcome goes to channel "buy NAME".
    void Buy(SimClient *c, const std::string &item);

    double m_RestartAt = -1;        // server time the countdown ends; < 0: none running
    double m_BuyEndsAt = -1;        // server time the current round's buy window closes
    bool m_RestartEndsRound = true; // -restartnoroundend: no round_end before the restart

private:
    CSimServer &m_Sim;
};

#endif
