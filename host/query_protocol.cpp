/*
 * Turns server state into query packets and turns received packets back into readable text. The
 * encoders append to one string through the Put helpers, after a shared five-byte header. Describe
 * checks that header and hands a Reader, placed just past the type byte, to the function for that
 * type. Fields carry no tags or lengths on the wire, so an encoder and its describing function
 * must keep the same field order. No state is kept between calls.
 */
#include "query_protocol.h"

#include <stdio.h>
#include <string.h>

namespace simquery
{

// The array has no terminating NUL, so its length has to be passed wherever it is copied or
// compared.
const char CONNECTIONLESS[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
const char INFO_QUERY_TEXT[] = "Source Engine Query";

namespace
{

// Little-endian writers and a bounded reader: answers come from the network and are read
// as data only.
void Put8(std::string &out, uint8_t v)
{
    out += (char)v;
}
void Put16(std::string &out, uint16_t v)
{
    Put8(out, (uint8_t)v);
    Put8(out, (uint8_t)(v >> 8));
}
void Put32(std::string &out, uint32_t v)
{
    Put16(out, (uint16_t)v);
    Put16(out, (uint16_t)(v >> 16));
}
void Put64(std::string &out, uint64_t v)
{
    Put32(out, (uint32_t)v);
    Put32(out, (uint32_t)(v >> 32));
}
void PutString(std::string &out, const std::string &s)
{
    out.append(s.c_str()); // a NUL inside would end the field on the wire anyway
    out += '\0';
}
std::string Header(char type)
{
    std::string out(CONNECTIONLESS, CONNECTIONLESS_LEN);
    out += type;
    return out;
}

// Walks a packet from a given offset. A failed read returns zero or an empty string and clears
// m_Ok for good, so callers can read a batch of fields and test Ok() once afterwards. It holds a
// reference, so the packet string must outlive it.
class Reader
{
public:
    Reader(const std::string &data, size_t at) : m_Data(data), m_At(at) {}
    bool Ok() const { return m_Ok; }
    size_t At() const { return m_At; }
    uint64_t Int(int bytes)
    {
        // A read past the end leaves the position where it was: with 10 bytes and m_At at 8,
        // Int(2) succeeds and Int(4) fails.
        if (m_At + (size_t)bytes > m_Data.size())
        {
            m_Ok = false;
            return 0;
        }
        // Lowest byte first: F0 00 gives 240. The cast to unsigned char keeps bytes from 0x80 up
        // from being sign-extended over the higher bits.
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++)
            v |= (uint64_t)(unsigned char)m_Data[m_At + (size_t)i] << (8 * i);
        m_At += (size_t)bytes;
        return v;
    }
    std::string String()
    {
        size_t end = m_Data.find('\0', m_At);
        if (!m_Ok || end == std::string::npos)
        {
            m_Ok = false;
            return std::string();
        }
        std::string s = m_Data.substr(m_At, end - m_At);
        m_At = end + 1;
        return s;
    }

private:
    const std::string &m_Data;
    size_t m_At;
    bool m_Ok = true;
};

// Bytes from 0x80 up pass unchanged, so UTF-8 names stay whole; the loop variable is unsigned so
// that they are not taken for control characters. A newline comes out as \x0a.
std::string Quoted(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c < 0x20 || c == 0x7F)
        {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        else
            out += (char)c;
    }
    return out + "\"";
}

std::string DescribeInfo(Reader &r)
{
    char line[256];
    unsigned protocol = (unsigned)r.Int(1);
    // Declarators are evaluated left to right, so these reads follow the wire order.
    std::string name = r.String(), map = r.String(), folder = r.String(), game = r.String();
    unsigned appId = (unsigned)r.Int(2);
    unsigned players = (unsigned)r.Int(1), maxPlayers = (unsigned)r.Int(1), bots = (unsigned)r.Int(1);
    char type = (char)r.Int(1), env = (char)r.Int(1);
    unsigned visibility = (unsigned)r.Int(1), vac = (unsigned)r.Int(1);
    std::string version = r.String();
    if (!r.Ok())
        return "info (truncated)\n";
    snprintf(line, sizeof line,
             " appid=%u players=%u maxplayers=%u bots=%u type=%c env=%c visibility=%u vac=%u version=", appId, players,
             maxPlayers, bots, type, env, visibility, vac);
    std::string out = "info protocol=" + std::to_string(protocol) + " name=" + Quoted(name) + " map=" + map +
                      " folder=" + folder + " game=" + Quoted(game) + line + version;
    // An answer that ends before the flag byte counts as complete without extras, hence no
    // truncated mark here.
    unsigned edf = (unsigned)r.Int(1);
    if (!r.Ok())
        return out + "\n";
    // The blocks follow the order of the fields, not of the bit values: 0xB0 means port, Steam ID,
    // then keywords.
    if (edf & EDF_PORT)
        out += " port=" + std::to_string(r.Int(2));
    if (edf & EDF_STEAMID)
        out += " steamid=" + std::to_string(r.Int(8));
    if (edf & EDF_SOURCETV)
    {
        // The port gets its own statement because the operands of + have no fixed evaluation
        // order, and the name must be read after it.
        unsigned tvPort = (unsigned)r.Int(2);
        out += " sourcetv=" + std::to_string(tvPort) + " " + Quoted(r.String());
    }
    if (edf & EDF_KEYWORDS)
        out += " keywords=" + Quoted(r.String());
    if (edf & 0x01)
        out += " gameid=" + std::to_string(r.Int(8));
    return out + (r.Ok() ? "\n" : " (truncated)\n");
}

std::string DescribePlayers(Reader &r)
{
    unsigned count = (unsigned)r.Int(1);
    std::string out = "players " + std::to_string(count) + "\n";
    for (unsigned i = 0; i < count && r.Ok(); i++)
    {
        r.Int(1); // index: not meaningful
        std::string name = r.String();
        int32_t score = (int32_t)(uint32_t)r.Int(4);
        uint32_t bits = (uint32_t)r.Int(4);
        float seconds;
        memcpy(&seconds, &bits, sizeof seconds);
        // Leaving before the append keeps a half-read player out of the text; the truncated mark
        // follows instead.
        if (!r.Ok())
            break;
        char rest[128]; // the widest float printed whole is 39 digits
        snprintf(rest, sizeof rest, " score=%d time=%.0f\n", score, (double)seconds);
        out += "  " + Quoted(name) + rest;
    }
    return out + (r.Ok() ? "" : "  (truncated)\n");
}

std::string DescribeRules(Reader &r)
{
    unsigned count = (unsigned)r.Int(2);
    std::string out = "rules " + std::to_string(count) + "\n";
    for (unsigned i = 0; i < count && r.Ok(); i++)
    {
        std::string name = r.String(), value = r.String();
        if (r.Ok())
            out += "  " + name + "=" + Quoted(value) + "\n";
    }
    return out + (r.Ok() ? "" : "  (truncated)\n");
}

} // namespace

std::string EncodeInfo(const ServerInfo &info)
{
    std::string out = Header(S2A_INFO);
    Put8(out, info.protocol);
    PutString(out, info.name);
    PutString(out, info.map);
    PutString(out, info.folder);
    PutString(out, info.game);
    Put16(out, info.appId);
    Put8(out, info.players);
    Put8(out, info.maxPlayers);
    Put8(out, info.bots);
    Put8(out, (uint8_t)info.serverType);
    Put8(out, (uint8_t)info.environment);
    Put8(out, info.visibility);
    Put8(out, info.vac);
    PutString(out, info.version);
    // Port and Steam ID are always sent, giving 0x90; SourceTV makes it 0xD0, keywords 0xB0, both
    // 0xF0. The two conditions must match those guarding the fields below, or a reader would take
    // one field for another.
    uint8_t edf = EDF_PORT | EDF_STEAMID;
    if (info.sourceTv)
        edf |= EDF_SOURCETV;
    if (!info.keywords.empty())
        edf |= EDF_KEYWORDS;
    Put8(out, edf);
    Put16(out, info.port);
    Put64(out, info.steamId);
    if (info.sourceTv)
    {
        Put16(out, info.sourceTvPort);
        PutString(out, info.sourceTvName);
    }
    if (!info.keywords.empty())
        PutString(out, info.keywords);
    return out;
}

std::string EncodeChallenge(uint32_t challenge)
{
    std::string out = Header(S2C_CHALLENGE);
    Put32(out, challenge);
    return out;
}

std::string EncodePlayers(const std::vector<PlayerRow> &players)
{
    std::string out = Header(S2A_PLAYER);
    Put8(out, (uint8_t)players.size());
    for (const PlayerRow &p : players)
    {
        Put8(out, 0);
        PutString(out, p.name);
        Put32(out, (uint32_t)p.score);
        // The float travels as its raw 32 bits; DescribePlayers copies them back the same way.
        uint32_t bits;
        memcpy(&bits, &p.seconds, sizeof bits);
        Put32(out, bits);
    }
    return out;
}

std::string EncodeRules(const Rules &rules)
{
    std::string out = Header(S2A_RULES);
    Put16(out, (uint16_t)rules.size());
    for (const auto &rule : rules)
    {
        PutString(out, rule.first);
        PutString(out, rule.second);
    }
    return out;
}

// 25 bytes: the five-byte header and the text with its NUL.
std::string InfoRequest()
{
    return Header(A2S_INFO) + std::string(INFO_QUERY_TEXT, INFO_QUERY_TEXT_LEN);
}

// Nine bytes. Passing NO_CHALLENGE makes this the opening request that asks for a challenge.
std::string PlayerRequest(uint32_t challenge)
{
    std::string out = Header(A2S_PLAYER);
    Put32(out, challenge);
    return out;
}

std::string RulesRequest(uint32_t challenge)
{
    std::string out = Header(A2S_RULES);
    Put32(out, challenge);
    return out;
}

// A kind other than "players" or "rules" becomes an info request, so callers must check the word
// themselves.
std::string Request(const std::string &kind, uint32_t challenge)
{
    if (kind == "players")
        return PlayerRequest(challenge);
    if (kind == "rules")
        return RulesRequest(challenge);
    std::string out = InfoRequest();
    if (challenge != NO_CHALLENGE)
        Put32(out, challenge);
    return out;
}

bool ReadChallenge(const std::string &answer, uint32_t &challenge)
{
    // Four marker bytes, the type and a four-byte challenge make nine; longer answers pass and the
    // rest is ignored. On false, challenge is left untouched.
    if (answer.size() < CONNECTIONLESS_LEN + 5 || answer.compare(0, CONNECTIONLESS_LEN, CONNECTIONLESS, 4) != 0 ||
        answer[CONNECTIONLESS_LEN] != S2C_CHALLENGE)
        return false;
    Reader r(answer, CONNECTIONLESS_LEN + 1);
    challenge = (uint32_t)r.Int(4);
    return r.Ok();
}

std::string Describe(const std::string &answer)
{
    // The size must exceed four so that the type byte read below exists.
    if (answer.size() <= CONNECTIONLESS_LEN || answer.compare(0, CONNECTIONLESS_LEN, CONNECTIONLESS, 4) != 0)
        return "answer of " + std::to_string(answer.size()) + " bytes, not a simple packet\n";
    Reader r(answer, CONNECTIONLESS_LEN + 1);
    switch (answer[CONNECTIONLESS_LEN])
    {
    case S2C_CHALLENGE:
        return "challenge\n";
    case S2A_INFO:
        return DescribeInfo(r);
    case S2A_PLAYER:
        return DescribePlayers(r);
    case S2A_RULES:
        return DescribeRules(r);
    default:
        return "answer '" + std::string(1, answer[CONNECTIONLESS_LEN]) + "' of " + std::to_string(answer.size()) +
               " bytes\n";
    }
}

} // namespace simquery
