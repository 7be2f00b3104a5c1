/*
 * Answers query datagrams from the simulated server's live state and lets scenarios send such
 * datagrams to it. RunNetworkStep empties the socket, sorts each datagram, and passes
 * connectionless ones to CSimQueryServer::Answer, which calls back into QueryInfo, QueryPlayers or
 * QueryRules only when that content is needed. The scenario commands take the same path over
 * loopback: send, run the step, then, for sim_query, read the answer. OpenNetwork has to come
 * first, since it opens the socket and saves the VCR table that DescribeVCR compares against.
 */
#include "query_server.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "cvar_system.h"
#include "simds.h"
#include "tier0/icommandline.h"
#include "tier0/vcrmode.h"
#include "tier1/convar.h"

namespace
{
const char *const SIM_VERSION = "1.0.0.34";
const uint64_t SIM_STEAMID = 85568392920039424ull + 27015;
// The engine reads datagrams into a buffer of this size.
const int NET_MAX_MESSAGE = 4096;
// How long a scenario's own datagram may take through loopback before the server reads.
const int LOOPBACK_WAIT_MS = 1000;
// How long sim_query waits for an answer that may never come.
const int ANSWER_WAIT_MS = 100;

// The caller must have checked that four bytes exist at this offset.
uint32_t ReadLE32(const std::string &s, size_t at)
{
    return (uint32_t)(unsigned char)s[at] | (uint32_t)(unsigned char)s[at + 1] << 8 |
           (uint32_t)(unsigned char)s[at + 2] << 16 | (uint32_t)(unsigned char)s[at + 3] << 24;
}

// Requires a byte after the marker, so code that follows a true result may read the type byte.
bool IsConnectionless(const std::string &d)
{
    return d.size() > simquery::CONNECTIONLESS_LEN &&
           d.compare(0, simquery::CONNECTIONLESS_LEN, simquery::CONNECTIONLESS, simquery::CONNECTIONLESS_LEN) == 0;
}

// Printable types appear quoted, such as 'T'; a space, control byte or byte from 0x7F up appears
// as hex, such as 0x20.
std::string TypeText(char type)
{
    unsigned char c = (unsigned char)type;
    if (c >= 0x21 && c < 0x7F)
        return std::string("'") + type + "'";
    char hex[8];
    snprintf(hex, sizeof hex, "0x%02x", c);
    return hex;
}
} // namespace

// ---- the query server ---------------------------------------------------------------------

CSimQueryServer::CSimQueryServer()
{
    // A fresh secret per run, as a real server's challenges change with every start.
    m_Secret = (uint32_t)time(0) * 2654435761u ^ (uint32_t)getpid() * 40503u;
}

// The challenge is computed from the secret, address and port, so no list of clients is kept and
// the same client gets the same value throughout a run. The multiplications wrap at 32 bits, which
// is well defined for unsigned values.
uint32_t CSimQueryServer::ChallengeFor(const sockaddr_in &from) const
{
    uint32_t c = (m_Secret ^ ntohl(from.sin_addr.s_addr) * 2246822519u ^ ntohs(from.sin_port) * 3266489917u);
    // NO_CHALLENGE is what a client sends to ask for a challenge. Were it also a valid one, that
    // first request would be answered with data at once.
    return c == simquery::NO_CHALLENGE ? 0x5A5A5A5Au : c;
}

// Expects a datagram that passed IsConnectionless, because the type byte is read unchecked.
// Changes no member state and sends nothing; the caller sends the returned bytes.
std::string CSimQueryServer::Answer(const std::string &d, const sockaddr_in &from, const Sources &sources,
                                    std::string &fate) const
{
    const size_t body = simquery::CONNECTIONLESS_LEN + 1;
    char type = d[simquery::CONNECTIONLESS_LEN];
    fate = "ignored";
    // A datagram of just five bytes is fine here: compare accepts a start equal to the size, finds
    // an empty tail unequal to the text, and the request is ignored.
    if (type == simquery::A2S_INFO)
    {
        // Bytes after the text (padding, a challenge) are accepted.
        if (d.compare(body, simquery::INFO_QUERY_TEXT_LEN, simquery::INFO_QUERY_TEXT, simquery::INFO_QUERY_TEXT_LEN) !=
            0)
            return std::string();
        fate = "answered 'I'";
        return simquery::EncodeInfo(sources.info());
    }
    if (type == simquery::A2S_PLAYER || type == simquery::A2S_RULES)
    {
        // Header plus challenge is nine bytes; a shorter request gets no answer, not even a
        // challenge.
        if (d.size() < body + 4)
            return std::string();
        uint32_t expected = ChallengeFor(from);
        // Any wrong value, NO_CHALLENGE included, is answered with the expected one, so a client
        // can recover by repeating its request.
        if (ReadLE32(d, body) != expected)
        {
            fate = "answered 'A'";
            return simquery::EncodeChallenge(expected);
        }
        if (type == simquery::A2S_PLAYER)
        {
            fate = "answered 'D'";
            return simquery::EncodePlayers(sources.players());
        }
        fate = "answered 'E'";
        return simquery::EncodeRules(sources.rules());
    }
    return std::string();
}

// ---- the server's network step -------------------------------------------------------------

bool CSimServer::OpenNetwork()
{
    // Before any plugin loads: what every module must leave behind when it goes.
    memcpy(&m_VCRAtStart, g_pVCR, sizeof m_VCRAtStart);
    std::string error;
    if (!m_Socket.Open(m_PortGiven ? m_Port : 0, error))
    {
        ConPrintf("simds: cannot open %s\n", error.c_str());
        return false;
    }
    // "-port 0" asks for a free port and announces it; without -port the socket takes a free
    // port too (so servers can run side by side) while server_spawn keeps the announced one.
    if (m_PortGiven)
        m_Port = m_Socket.Port();
    // Prints the socket's own port, the one that datagrams must be sent to; without -port it can
    // differ from m_Port.
    ConPrintf("simds: UDP 127.0.0.1:%d\n", m_Socket.Port());
    return true;
}

// Treats the table as a row of entries the size of a function pointer and reports those that
// differ from the copy saved in OpenNetwork. A replaced receive hook alone gives "changed:
// Hook_recvfrom"; others are listed by index.
std::string CSimServer::DescribeVCR() const
{
    // Compared as bytes, entry by entry: restoring must give back the very same pointers.
    const size_t entries = sizeof(VCR_t) / sizeof(void (*)());
    const unsigned char *now = reinterpret_cast<const unsigned char *>(g_pVCR);
    const unsigned char *start = reinterpret_cast<const unsigned char *>(&m_VCRAtStart);
    // Byte offset divided by entry size gives the index: with 8-byte pointers, an offset of 40
    // would be entry 5.
    const size_t recvfrom = offsetof(VCR_t, Hook_recvfrom) / sizeof(void (*)());
    std::string changed;
    for (size_t i = 0; i < entries; i++)
    {
        size_t at = i * sizeof(void (*)());
        if (memcmp(now + at, start + at, sizeof(void (*)())) != 0)
            changed += i == recvfrom ? std::string(" Hook_recvfrom") : " entry " + std::to_string(i);
    }
    return changed.empty() ? "pristine\n" : "changed:" + changed + "\n";
}

simquery::ServerInfo CSimServer::QueryInfo()
{
    simquery::ServerInfo info;
    ConVar *host = m_Cvar->FindVar("hostname");
    ConVar *password = m_Cvar->FindVar("sv_password");
    ConVar *tags = m_Cvar->FindVar("sv_tags");
    ConVar *tvName = m_Cvar->FindVar("tv_name");
    info.name = host ? host->GetString() : "";
    info.map = m_Map;
    info.game = m_GameDesc;
    info.maxPlayers = (uint8_t)m_MaxPlayers;
    // Slots count from 1 and may be empty. A SourceTV client only sets the flag, while a bot
    // counts in both totals: three humans, two bots and SourceTV give players=5 and bots=2.
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        if (c && c->hltv)
            info.sourceTv = true;
        else if (c)
        {
            info.players++;
            info.bots += c->bot ? 1 : 0;
        }
    }
    info.serverType = m_Listen ? 'l' : 'd';
    info.visibility = password && password->GetString()[0] ? 1 : 0;
    info.vac = CommandLine()->FindParm("-insecure") ? 0 : 1;
    info.version = SIM_VERSION;
    info.port = (uint16_t)m_Socket.Port();
    info.steamId = SIM_STEAMID;
    // With m_Port at 27015 this is 27020. EncodeInfo leaves out this port and the name below
    // unless sourceTv is set.
    info.sourceTvPort = (uint16_t)(m_Port + 5);
    info.sourceTvName = tvName ? tvName->GetString() : "SourceTV";
    info.keywords = tags ? tags->GetString() : "";
    return info;
}

// Skips empty slots and SourceTV just as QueryInfo does, so the number of rows agrees with its
// player count. The score is not filled in and stays 0.
std::vector<simquery::PlayerRow> CSimServer::QueryPlayers()
{
    std::vector<simquery::PlayerRow> rows;
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *c = ClientAt(i);
        if (!c || c->hltv)
            continue;
        simquery::PlayerRow row;
        row.name = c->name;
        row.seconds = m_Globals.curtime - c->connectTime;
        rows.push_back(row);
    }
    return rows;
}

simquery::Rules CSimServer::QueryRules()
{
    simquery::Rules rules;
    for (const ConCommandBase *b = m_Cvar->GetCommands(); b; b = b->GetNext())
    {
        // Commands share this list with variables, so they must be skipped before the cast to
        // ConVar below.
        if (b->IsCommand() || !b->IsFlagSet(FCVAR_NOTIFY))
            continue;
        const ConVar *v = static_cast<const ConVar *>(b);
        // A protected variable says only whether it is set.
        std::string value = v->GetString();
        // A protected variable holding "abc" is listed as 1, an empty one as 0.
        if (v->IsFlagSet(FCVAR_PROTECTED))
            value = value.empty() ? "0" : "1";
        rules.emplace_back(v->GetName(), value);
    }
    return rules;
}

// Returns how many datagrams were read, empty ones included. lastResult gets the result of the
// final receive, or -1 when the socket is not open. The loop ends only on a negative result, so a
// receive must not block once the queue is empty.
int CSimServer::RunNetworkStep(int &lastResult)
{
    lastResult = -1;
    if (!m_Socket.IsOpen())
        return 0;
    // The callbacks capture this and are used only within this step, so each answer shows the
    // state at the time its datagram is handled.
    CSimQueryServer::Sources sources;
    sources.info = [this] { return QueryInfo(); };
    sources.players = [this] { return QueryPlayers(); };
    sources.rules = [this] { return QueryRules(); };
    int read = 0;
    char buf[NET_MAX_MESSAGE];
    for (;;)
    {
        sockaddr_in from;
        memset(&from, 0, sizeof from);
        int fromlen = (int)sizeof from;
        int n;
        // The direct call goes around the VCR table, so a function placed in Hook_recvfrom does
        // not see the traffic; the other branch goes through whatever the table holds now.
        if (m_NetBypassVCR)
        {
            socklen_t len = (socklen_t)fromlen;
            n = (int)recvfrom(m_Socket.Fd(), buf, sizeof buf, 0, (sockaddr *)&from, &len);
        }
        else
        {
            n = g_pVCR->Hook_recvfrom(m_Socket.Fd(), buf, (int)sizeof buf, 0, (sockaddr *)&from, &fromlen);
        }
        lastResult = n;
        if (n < 0)
            return read;
        read++;
        m_Records.Append("net", n > 0 ? StrFormat("received %d bytes\n", n) : StrFormat("nothing received (%d)\n", n));
        std::string d(buf, (size_t)n);
        // Zero is a valid UDP datagram without content, not the end of the data, so reading goes
        // on.
        if (n == 0)
        {
            m_Records.Append("datagrams", "empty: ignored\n");
            continue;
        }
        // Four 0xFF bytes alone also end up here, since no type follows, and are recorded as
        // "game". A datagram starting FE FF FF FF is recorded as "split".
        if (!IsConnectionless(d))
        {
            // Split packets and client traffic belong to the connection layer.
            bool split = n >= 4 && ReadLE32(d, 0) == 0xFFFFFFFEu;
            m_Records.Append("datagrams", StrFormat("%s, %d bytes: to the game\n", split ? "split" : "game", n));
            continue;
        }
        std::string fate;
        std::string answer = m_QueryServer.Answer(d, from, sources, fate);
        if (!answer.empty())
            m_Socket.SendTo(answer, from);
        // A plain info request is recorded as "connectionless 'T', 25 bytes: answered 'I'".
        m_Records.Append("datagrams", StrFormat("connectionless %s, %d bytes: %s\n",
                                                TypeText(d[simquery::CONNECTIONLESS_LEN]).c_str(), n, fate.c_str()));
    }
}

void CSimServer::RunNetworkStep()
{
    int last;
    RunNetworkStep(last);
}

// ---- scenario commands -------------------------------------------------------------------

bool CSimServer::SendOwnDatagram(const CSimUdpSocket &from, const std::string &bytes)
{
    if (!from.SendToPort(bytes, m_Socket.Port()))
    {
        ScenarioError(std::string("send failed: ") + strerror(errno));
        return false;
    }
    // Without this wait the network step that follows could find the socket still empty. A timeout
    // is not an error here; the step then reports what it read.
    m_Socket.WaitReadable(LOOPBACK_WAIT_MS);
    return true;
}

// Sends one datagram and runs the step without reading any answer.
void CSimServer::SimPacket(const std::string &bytes)
{
    CSimUdpSocket client;
    std::string error;
    if (!client.Open(0, error))
    {
        ScenarioError(error);
        return;
    }
    if (!SendOwnDatagram(client, bytes))
        return;
    int last;
    // An empty datagram counts as read, so this record appears only when no datagram was read at
    // all.
    if (RunNetworkStep(last) == 0)
        m_Records.Append("net", StrFormat("nothing received (%d)\n", last));
}

void CSimServer::SimQuery(const std::vector<std::string> &words, const std::string &bytes)
{
    const std::string kind = words.size() > 1 ? words[1] : "";
    CSimUdpSocket client;
    std::string error;
    // The check matters because simquery::Request would turn an unknown word into an info request.
    if (kind != "info" && kind != "players" && kind != "rules" && kind != "raw")
    {
        ScenarioError("usage: sim_query info|players|rules|raw \"bytes\"");
        return;
    }
    // One socket serves both exchanges: the challenge depends on the sender's port, so a new
    // socket for the second request could be refused with another challenge.
    if (!client.Open(0, error))
    {
        ScenarioError(error);
        return;
    }
    // One exchange: the request, the server's network step, then whatever came back.
    auto exchange = [&](const std::string &request, std::string &answer)
    {
        answer.clear();
        if (!SendOwnDatagram(client, request))
            return false;
        // The server runs inside this same call, so its step must come between sending and
        // waiting; otherwise nothing would have answered yet.
        RunNetworkStep();
        if (!client.WaitReadable(ANSWER_WAIT_MS) || !client.Receive(answer))
        {
            m_Records.Append("queryanswers", "no answer\n");
            return false;
        }
        m_Records.Append("queryanswers", simquery::Describe(answer));
        return true;
    };
    std::string answer;
    // Raw bytes get a single exchange, even if a challenge comes back.
    if (kind == "raw")
    {
        exchange(bytes, answer);
        return;
    }
    uint32_t challenge;
    // An info request is normally finished here, as 'I' is not a challenge. For players, 'A' comes
    // first and the second exchange brings 'D', leaving two records.
    if (!exchange(simquery::Request(kind, simquery::NO_CHALLENGE), answer) ||
        !simquery::ReadChallenge(answer, challenge))
        return;
    // As a client does: the same request again, carrying the challenge.
    exchange(simquery::Request(kind, challenge), answer);
}
