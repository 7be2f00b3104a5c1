// The network step of the server frame: every datagram waiting for the server is read, once
// per tick, before anything else runs. Datagrams come from the scenario (sim_packet) through a
// queue; they are read through the engine's g_pVCR->Hook_recvfrom, the entry the network
// protection replaces, so a replaced entry sees every datagram the engine reads.
#ifndef SIMDS_SIM_NETWORK_H
#define SIMDS_SIM_NETWORK_H

#include <deque>
#include <string>

class CRecords;

class CSimNetwork
{
public:
    // A datagram that arrives before the next frame's network step.
    void Queue(const std::string &data) { m_Waiting.push_back(data); }
    bool HasWaiting() const { return !m_Waiting.empty(); }

    // Reads every waiting datagram (channel "net": what each read returned).
    void ReceiveDatagrams(CRecords &records);

private:
    std::deque<std::string> m_Waiting;
};

#endif
