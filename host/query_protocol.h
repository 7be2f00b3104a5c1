// The Source server query protocol on the wire, both ways: the answers a Counter-Strike: Source
// server gives (A2S_INFO 'I', A2S_PLAYER 'D', A2S_RULES 'E', challenge 'A'), the requests a
// client sends, and a readable description of any answer. Shared by simds's query server, its
// sim_query command and the qxquery program; it knows nothing of sockets or the simulator.
#ifndef SIMDS_QUERY_PROTOCOL_H
#define SIMDS_QUERY_PROTOCOL_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

namespace simquery
{

// Every simple packet, request or answer, begins with these four bytes.
extern const char CONNECTIONLESS[4];
const size_t CONNECTIONLESS_LEN = 4;
const uint32_t NO_CHALLENGE = 0xFFFFFFFFu;

const char A2S_INFO = 'T';
const char A2S_PLAYER = 'U';
const char A2S_RULES = 'V';
const char S2C_CHALLENGE = 'A';
const char S2A_INFO = 'I';
const char S2A_PLAYER = 'D';
const char S2A_RULES = 'E';
// The text an A2S_INFO request carries, NUL included.
extern const char INFO_QUERY_TEXT[];
const size_t INFO_QUERY_TEXT_LEN = 20;

// Extra-data flag bits of the info answer, in the order their fields follow.
const uint8_t EDF_PORT = 0x80;
const uint8_t EDF_STEAMID = 0x10;
const uint8_t EDF_SOURCETV = 0x40;
const uint8_t EDF_KEYWORDS = 0x20;

struct ServerInfo
{
    uint8_t protocol = 17;
    std::string name, map, folder = "cstrike", game = "Counter-Strike: Source";
    uint16_t appId = 240;
    uint8_t players = 0, maxPlayers = 0, bots = 0;
    char serverType = 'd', environment = 'l';
    uint8_t visibility = 0, vac = 1;
    std::string version;
    uint16_t port = 0;
    uint64_t steamId = 0;
    bool sourceTv = false;
    uint16_t sourceTvPort = 0;
    std::string sourceTvName;
    std::string keywords; // sent only when not empty
};

struct PlayerRow
{
    std::string name;
    int32_t score = 0;
    float seconds = 0;
};

typedef std::vector<std::pair<std::string, std::string>> Rules;

std::string EncodeInfo(const ServerInfo &info);
std::string EncodeChallenge(uint32_t challenge);
std::string EncodePlayers(const std::vector<PlayerRow> &players);
std::string EncodeRules(const Rules &rules);

std::string InfoRequest();
std::string PlayerRequest(uint32_t challenge);
std::string RulesRequest(uint32_t challenge);
// The request of kind "info", "players" or "rules"; an info request carries a challenge only
// when it is not NO_CHALLENGE (the server asked for one).
std::string Request(const std::string &kind, uint32_t challenge);

// The challenge an 'A' answer carries.
bool ReadChallenge(const std::string &answer, uint32_t &challenge);

// Lines a person can read: "challenge", "info protocol=17 name=\"...\" ...", "players N" and
// one indented line per player, "rules N" and one per rule; a truncated answer says where.
std::string Describe(const std::string &answer);

} // namespace simquery

#endif
