// What the server answers to connectionless datagrams of the Source query protocol, as a
// Counter-Strike: Source server does: A2S_INFO straight away, A2S_PLAYER and A2S_RULES after
// the challenge exchange, bytes after a query tolerated, every other type left unanswered.
// The server's network step (query_server.cpp) hands it each datagram it reads.
#ifndef SIMDS_QUERY_SERVER_H
#define SIMDS_QUERY_SERVER_H

#include <netinet/in.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "query_protocol.h"

class CSimQueryServer
{
public:
    // Where the answers' contents come from, read at the moment of each answer.
    struct Sources
    {
        std::function<simquery::ServerInfo()> info;
        std::function<std::vector<simquery::PlayerRow>()> players;
        std::function<simquery::Rules()> rules;
    };

    CSimQueryServer();

    // The answer to one connectionless datagram (the four 0xFF bytes included) from an
    // address; empty when the server stays silent. fate says what happened, for the records.
    std::string Answer(const std::string &datagram, const sockaddr_in &from, const Sources &sources,
                       std::string &fate) const;

    // The challenge a client at this address must send back.
    uint32_t ChallengeFor(const sockaddr_in &from) const;

private:
    uint32_t m_Secret;
};

#endif
