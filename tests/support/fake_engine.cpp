/*
 * Plays the engine's part in tests: player slots and edicts share one index, queries are answered
 * from those tables, and what the plugin sends is recorded for the test to read. Install points
 * the global interfaces at this object, and the Add methods then fill slots. Server commands are
 * recorded at once but reach onExecute only when ServerExecute runs.
 */
#include "fake_engine.h"

#include <gtest/gtest.h>

#include "core/interfaces.h"
#include "engine/server_command.h"

FakeEngine::FakeEngine()
{
    globals.maxClients = kSlots;
    globals.interval_per_tick = 1.0f / 66.0f;
    globals.mapname = MAKE_STRING("de_dust2");
}

void FakeEngine::Install()
{
    // The globals point into this object, so it has to stay alive until Uninstall clears them.
    g_pEngine = this;
    g_pPlayerInfoManager = this;
    gpGlobals = &globals;
    g_pVoiceServer = &voice;
    g_pGameEvents = &events;
    g_pGameEnts = &ents;
    g_pGameMovement = &movement;
}

void FakeEngine::Uninstall()
{
    g_pEngine = nullptr;
    g_pPlayerInfoManager = nullptr;
    gpGlobals = nullptr;
    g_pVoiceServer = nullptr;
    g_pGameEvents = nullptr;
    g_pGameEnts = nullptr;
    g_pGameMovement = nullptr;
}

edict_t *FakeGameEnts::BaseEntityToEdict(CBaseEntity *pEnt)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(pEnt);
    const unsigned char *first = m_Engine.Entity(0);
    if (!p || p < first || p >= first + FakeEngine::kEdicts * FakeEngine::kEntityBytes)
        return nullptr;
    // Entity blocks are kEntityBytes apart, so the division finds the right index even for a
    // pointer into the middle of a block.
    return m_Engine.PEntityOfEntIndex((int)((p - first) / FakeEngine::kEntityBytes));
}

CBaseEntity *FakeGameEnts::EdictToBaseEntity(edict_t *pEdict)
{
    int i = m_Engine.IndexOfEdict(pEdict);
    // The range is tested before IsFree, so pEdict is read only when its index lies in the table.
    // A free edict has no entity.
    if (i < 0 || i >= FakeEngine::kEdicts || pEdict->IsFree())
        return nullptr;
    return reinterpret_cast<CBaseEntity *>(m_Engine.Entity(i));
}

bool FakeVoiceServer::SetClientListening(int r, int s, bool b)
{
    // Counted before the range check, so refused calls are included.
    calls++;
    if (!InRange(r, s))
        return false;
    listen[r][s] = b;
    return true;
}

bool FakeGameEvents::FireEvent(IGameEvent *event, bool bDontBroadcast)
{
    if (!event)
        return false;
    fired.push_back({event->GetName(), bDontBroadcast});
    return true;
}

// Takes the lowest free slot, counting from 1 because edict 0 is the world. Returns null when all
// slots are taken.
edict_t *FakeEngine::Occupy(FakePlayer &&player)
{
    for (int i = 1; i <= kSlots; i++)
    {
        if (m_Players[i].used)
            continue;
        m_Players[i] = std::move(player);
        // Has to follow the move, which overwrites the whole record, including any text left by
        // the slot's previous player.
        m_Players[i].used = true;
        // Ids only go up, so a player who takes over a freed slot still gets a new one.
        m_Players[i].userId = m_NextUserId++;
        m_Players[i].cvars["name"] = m_Players[i].name;
        m_Edicts[i].ClearFree();
        return &m_Edicts[i];
    }
    return nullptr;
}

edict_t *FakeEngine::AddHuman(const std::string &name, const std::string &networkId, const std::string &ip)
{
    FakePlayer p;
    p.name = name;
    p.networkId = networkId;
    p.channel.address = ip + ":27005";
    return Occupy(std::move(p));
}

edict_t *FakeEngine::AddBot(const std::string &name)
{
    FakePlayer p;
    p.name = name;
    p.networkId = "BOT";
    p.fake = true;
    p.hasChannel = false;
    return Occupy(std::move(p));
}

edict_t *FakeEngine::AddSourceTV()
{
    FakePlayer p;
    p.name = "SourceTV";
    p.networkId = "BOT";
    // Differs from AddBot in setting hltv instead of fake; the network id is the same, so it
    // cannot tell the two apart.
    p.hltv = true;
    p.hasChannel = false;
    return Occupy(std::move(p));
}

void FakeEngine::Disconnect(edict_t *pEdict)
{
    int i = IndexOfEdict(pEdict);
    // The rest of the record stays until Occupy fills the slot again.
    m_Players[i].used = false;
    m_Edicts[i].SetFree();
}

int FakeEngine::GetPlayerUserId(const edict_t *e)
{
    int i = IndexOfEdict(e);
    return (i > 0 && i <= kSlots && m_Players[i].used) ? m_Players[i].userId : -1;
}

const char *FakeEngine::GetPlayerNetworkIDString(const edict_t *e)
{
    int i = IndexOfEdict(e);
    return (i > 0 && i <= kSlots && m_Players[i].used) ? m_Players[i].networkId.c_str() : nullptr;
}

INetChannelInfo *FakeEngine::GetPlayerNetInfo(int i)
{
    if (i <= 0 || i > kSlots || !m_Players[i].used || !m_Players[i].hasChannel)
        return nullptr;
    return &m_Players[i].channel;
}

void FakeEngine::ServerCommand(const char *str)
{
    // Every command the plugin issues must be one the alias guard keeps: a test that makes it issue
    // a new one fails until the command is listed. Commands split at ';' and newlines outside quotes.
    bool bAtName = true, bQuoted = false;
    std::string name;
    for (const char *p = str;; p++)
    {
        bool bEnd = !*p || (!bQuoted && (*p == ';' || *p == '\n'));
        // Runs before the end-of-text break, so a last command without arguments is checked too.
        // For alias a "b;c"; exec x the names checked are alias and exec, as the quoted semicolon
        // does not split.
        if (bAtName && (bEnd || *p == ' ' || *p == '\t') && !name.empty())
        {
            if (!QXIsIssuedCommandName(name.c_str()))
                ADD_FAILURE() << "the plugin issued \"" << name << "\", which the alias guard does not keep: " << str;
            bAtName = false;
        }
        if (!*p)
            break;
        if (bEnd)
        {
            bAtName = true;
            name.clear();
        }
        else if (*p == '"')
            bQuoted = !bQuoted;
        else if (bAtName && *p != ' ' && *p != '\t')
            name += *p;
    }
    commands.push_back(str);
    m_Pending.push_back(str);
}

void FakeEngine::ServerExecute()
{
    std::vector<std::string> pending;
    // Emptying the queue first means that commands issued from within onExecute wait for the next
    // call and do not disturb this loop.
    pending.swap(m_Pending);
    for (const std::string &line : pending)
    {
        if (onExecute)
            onExecute(line);
    }
}

void FakeEngine::ClientPrintf(edict_t *pEdict, const char *szMsg)
{
    int i = IndexOfEdict(pEdict);
    if (i > 0 && i <= kSlots)
        m_Players[i].console.push_back(szMsg);
}

bf_write *FakeEngine::UserMessageBegin(IRecipientFilter *filter, int msg_type)
{
    // The filter is kept by pointer until MessageEnd, and there is one buffer, so messages cannot
    // be nested.
    m_pFilter = filter;
    m_MsgType = msg_type;
    m_MsgBuf.StartWriting(m_MsgData, sizeof(m_MsgData));
    return &m_MsgBuf;
}

void FakeEngine::MessageEnd()
{
    sent.push_back({m_MsgType, std::string((const char *)m_MsgData, (size_t)m_MsgBuf.GetNumBytesWritten())});
    bf_read rd(m_MsgData, m_MsgBuf.GetNumBytesWritten());
    // Stays empty for message types that the switch does not decode; longer texts are cut to fit.
    char text[256] = "";
    switch (m_MsgType)
    {
    case 3:
        rd.ReadByte();
        rd.ReadString(text, sizeof(text));
        break;
    case 5:
    case 22:
        rd.ReadByte();
        rd.ReadString(text, sizeof(text));
        break;
    case 10:
        // The menu text comes after a short, a char and a byte, which have to be read in this
        // order to reach it.
        rd.ReadShort();
        rd.ReadChar();
        rd.ReadByte();
        rd.ReadString(text, sizeof(text));
        break;
    }
    for (int r = 0; r < m_pFilter->GetRecipientCount(); r++)
    {
        int i = m_pFilter->GetRecipientIndex(r);
        if (i <= 0 || i > kSlots || !m_Players[i].used)
            continue;
        FakePlayer &p = m_Players[i];
        // Types other than 3, 5 and 10 go to the hint record, including 22.
        std::vector<std::string> *record = m_MsgType == 3    ? &p.chat
                                           : m_MsgType == 5  ? &p.center
                                           : m_MsgType == 10 ? &p.menu
                                                             : &p.hint;
        record->push_back(text);
    }
    m_pFilter = nullptr;
}

const char *FakeEngine::GetClientConVarValue(int clientIndex, const char *name)
{
    if (clientIndex <= 0 || clientIndex > kSlots || !m_Players[clientIndex].used)
        return nullptr;
    auto it = m_Players[clientIndex].cvars.find(name);
    // An unused slot gives null, while a variable the client does not have gives an empty string.
    return it == m_Players[clientIndex].cvars.end() ? "" : it->second.c_str();
}

IPlayerInfo *FakeEngine::GetPlayerInfo(edict_t *pEdict)
{
    int i = IndexOfEdict(pEdict);
    if (i <= 0 || i > kSlots || !m_Players[i].used)
        return nullptr;
    return &m_Players[i];
}
