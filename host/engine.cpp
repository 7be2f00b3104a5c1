// The engine interfaces handed to plugins: IVEngineServer, the plugin helpers, voice,
// traces, network channels and the game-event manager.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

// ---- IVEngineServer ----------------------------------------------------------------

void CSimEngineServer::ChangeLevel(const char *s1, const char *s2)
{
    if (s1)
        m_Sim.RequestLevel(s1, true);
}

int CSimEngineServer::IsMapValid(const char *filename)
{
    return filename && m_Sim.MapExists(filename) ? 1 : 0;
}

int CSimEngineServer::GetEntityCount()
{
    // Counts the occupied slots of the whole table, not the highest index in use: entities at 0, 1
    // and 70 give 3.
    int n = 0;
    for (int i = 0; i < MAX_EDICTS; i++)
        if (m_Sim.m_Ents[i])
            n++;
    return n;
}

// Null and pointers outside m_Edicts give 0, which is also the index of the table's first entry,
// so a result of 0 does not prove that the edict was valid.
int CSimEngineServer::IndexOfEdict(const edict_t *pEdict)
{
    if (!pEdict)
        return 0;
    ptrdiff_t i = pEdict - m_Sim.m_Edicts;
    if (i < 0 || i >= MAX_EDICTS)
        return 0;
    return (int)i;
}

edict_t *CSimEngineServer::PEntityOfEntIndex(int iEntIndex)
{
    if (iEntIndex < 0 || iEntIndex >= MAX_EDICTS)
        return 0;
    edict_t *e = &m_Sim.m_Edicts[iEntIndex];
    // The engine answers for player slots even while they are free; other indexes only
    // while an entity uses them.
    if (iEntIndex <= m_Sim.m_MaxPlayers || !e->IsFree())
        return e;
    return 0;
}

int CSimEngineServer::GetPlayerUserId(const edict_t *e)
{
    SimClient *c = m_Sim.ClientOfEdict(e);
    return c ? c->userid : -1;
}

const char *CSimEngineServer::GetPlayerNetworkIDString(const edict_t *e)
{
    SimClient *c = m_Sim.ClientOfEdict(e);
    return c ? m_Sim.NetworkId(c) : 0;
}

INetChannelInfo *CSimEngineServer::GetPlayerNetInfo(int playerIndex)
{
    SimClient *c = m_Sim.ClientAt(playerIndex);
    if (!c || c->bot || c->hltv)
        return 0;
    // One channel object per slot is made on the first request and handed out again later. It is
    // bound to the m_Clients entry, not to one player, so the same pointer comes back after
    // another client takes the slot.
    static CSimNetChannel *s_Channels[65];
    if (!s_Channels[playerIndex])
        s_Channels[playerIndex] = new CSimNetChannel(m_Sim, &m_Sim.m_Clients[playerIndex]);
    return s_Channels[playerIndex];
}

const char *CSimNetChannel::GetAddress() const
{
    // Kept in m_Address so that the returned pointer outlives the call. The next GetAddress on
    // this channel rewrites the text.
    m_Address = m_Client->ip + ":27005";
    return m_Address.c_str();
}

float CSimNetChannel::GetTime() const
{
    return (float)m_Sim.m_Globals.realtime;
}

float CSimNetChannel::GetTimeConnected() const
{
    // Measured on curtime, while GetTime reports realtime, so the two must not be mixed. A
    // connectTime of 10 gives 15 seconds when curtime is 25.
    return m_Sim.m_Globals.curtime - m_Client->connectTime;
}

void CSimEngineServer::ServerCommand(const char *str)
{
    if (!str)
        return;
    m_Sim.AddCommandText(str, false);
}

void CSimEngineServer::ServerExecute()
{
    m_Sim.ExecuteBuffer();
}

// The command is only recorded, not run. Formatting cuts it at 1023 characters; "say hi" is stored
// as "cmd: say hi" plus a newline, while text that already holds a newline anywhere gets none
// added.
void CSimEngineServer::ClientCommand(edict_t *pEdict, const char *szFmt, ...)
{
    SimClient *c = m_Sim.ClientOfEdict(pEdict);
    if (!c || !szFmt)
        return;
    char buf[1024];
    va_list ap;
    va_start(ap, szFmt);
    vsnprintf(buf, sizeof buf, szFmt, ap);
    va_end(ap);
    if (c->bot || c->hltv)
        return;
    m_Sim.m_Records.Append("clientcmd " + c->recName, std::string("cmd: ") + buf + (strchr(buf, '\n') ? "" : "\n"));
}

void CSimEngineServer::ClientPrintf(edict_t *pEdict, const char *szMsg)
{
    SimClient *c = m_Sim.ClientOfEdict(pEdict);
    if (!c || !szMsg || c->bot)
        return;
    m_Sim.m_Records.Append("pconsole " + c->recName, szMsg);
}

bf_write *CSimEngineServer::UserMessageBegin(IRecipientFilter *filter, int msg_type)
{
    // Messages cannot nest, because the number, the recipients and the buffer are single members
    // shared by all messages. A second begin is reported with both numbers before they are
    // overwritten.
    if (m_InMessage)
    {
        m_Sim.HostError(
            StrFormat("UserMessageBegin: new message %d started before the end of message %d", msg_type, m_MsgType));
    }
    m_InMessage = true;
    m_MsgType = msg_type;
    // The recipients are copied out now, so MessageEnd does not need the filter any more. A null
    // filter leaves the list empty.
    m_MsgRecipients.clear();
    if (filter)
        for (int i = 0; i < filter->GetRecipientCount(); i++)
            m_MsgRecipients.push_back(filter->GetRecipientIndex(i));
    // One byte above the engine's payload limit, so that an overflow is visible.
    m_MsgBuf.StartWriting(m_MsgData, 256);
    return &m_MsgBuf;
}

void CSimEngineServer::MessageEnd()
{
    if (!m_InMessage)
    {
        m_Sim.HostError("MessageEnd called with no message begun");
        return;
    }
    m_InMessage = false;
    // A partly used byte counts as a whole one: 2040 bits are 255 bytes and pass, while 2041 bits
    // count as 256 and are dropped. Writing past 256 bytes sets the overflow flag.
    if (m_MsgBuf.IsOverflowed() || m_MsgBuf.GetNumBytesWritten() > 255)
    {
        ConPrintf("simds: user message %d exceeds 255 bytes and was dropped\n", m_MsgType);
        m_Sim.m_Records.Append("usermsg", StrFormat("overflow %d\n", m_MsgType));
        return;
    }
    m_Sim.DeliverUserMessage(m_MsgType, m_MsgRecipients, m_MsgData, m_MsgBuf.GetNumBytesWritten());
}

// Only user info reaches the server; anything else would take a query.
const char *CSimEngineServer::GetClientConVarValue(int clientIndex, const char *name)
{
    // An unknown client, a null name and a variable that is not user info all give the empty
    // string, never null, so a caller cannot tell them from a variable set to nothing.
    SimClient *c = m_Sim.ClientAt(clientIndex);
    if (!c || !name || !c->IsUserInfo(name))
        return "";
    const std::string *value = c->Var(name);
    return value ? value->c_str() : "";
}

const char *CSimEngineServer::GetMapEntitiesString()
{
    return m_Sim.m_MapEntities.c_str();
}

void CSimEngineServer::FadeClientVolume(const edict_t *pEdict, float fadePercent, float fadeOutSeconds, float holdTime,
                                        float fadeInSeconds)
{
    SimClient *c = m_Sim.ClientOfEdict(pEdict);
    if (!c || c->bot)
        return;
    m_Sim.m_Records.Append("fade " + c->recName, StrFormat("volume %.0f%% out %.2f hold %.2f in %.2f\n", fadePercent,
                                                           fadeOutSeconds, holdTime, fadeInSeconds));
}

void CSimEngineServer::LogPrint(const char *msg)
{
    if (!msg || !m_Sim.m_Logging)
        return;
    // The engine stamps every line with the wall-clock date and time, as log readers expect.
    time_t now = time(nullptr);
    struct tm local;
    // This text remains if localtime_r fails. A stamp has 25 characters plus the terminator, so it
    // fits the 32 bytes; a longer format has to be checked against that size.
    char stamp[32] = "L 01/01/1970 - 00:00:00: ";
    if (localtime_r(&now, &local))
        strftime(stamp, sizeof(stamp), "L %m/%d/%Y - %H:%M:%S: ", &local);
    m_Sim.m_Records.Append("log", std::string(stamp) + msg);
}

void CSimEngineServer::GetGameDir(char *szGetGameDir, int maxlength)
{
    if (!szGetGameDir || maxlength <= 0)
        return;
    // Works on a copy, so m_GameDir keeps its slash. "/srv/game/" is returned as "/srv/game", and
    // a path too long for the caller's buffer is cut but still terminated.
    std::string d = m_Sim.m_GameDir;
    if (!d.empty() && d.back() == '/')
        d.pop_back();
    snprintf(szGetGameDir, (size_t)maxlength, "%s", d.c_str());
}

float CSimEngineServer::Time()
{
    return (float)m_Sim.m_Globals.realtime;
}

bool CSimEngineServer::IsPaused()
{
    return m_Sim.m_Paused;
}

// ---- plugin helpers ----------------------------------------------------------------

void CSimPluginHelpers::CreateMessage(edict_t *pEntity, DIALOG_TYPE type, KeyValues *data, void *plugin)
{
    SimClient *c = m_Sim.ClientOfEdict(pEntity);
    if (c && !c->bot)
        m_Sim.m_Records.Append("dialog " + c->recName, StrFormat("dialog %d\n", (int)type));
}

void CSimPluginHelpers::ClientCommand(edict_t *pEntity, const char *cmd)
{
    SimClient *c = m_Sim.ClientOfEdict(pEntity);
    if (!c || !cmd || c->bot || c->hltv)
        return;
    m_Sim.m_Records.Append("clientcmd " + c->recName, std::string("cmd: ") + cmd + (strchr(cmd, '\n') ? "" : "\n"));
}

// Returns the cookie at once; the answer reaches plugins later through AnswerQuery with the same
// cookie. The client's query mode decides: "fail" refuses with the invalid cookie, "never" gives a
// cookie that no callback follows, and other modes schedule an answer.
QueryCvarCookie_t CSimPluginHelpers::StartQueryCvarValue(edict_t *pEntity, const char *pName)
{
    SimClient *c = m_Sim.ClientOfEdict(pEntity);
    if (!c || !pName || c->bot || c->hltv)
        return InvalidQueryCvarCookie;
    std::string mode = c->QueryModeFor(pName);
    CRecords::QueryTotals &totals = m_Sim.m_Records.m_QueryTotals[c->recName];
    if (mode == "fail")
    {
        totals.refused++;
        m_Sim.m_Records.Append("query " + c->recName, StrFormat("%d %s\n", (int)InvalidQueryCvarCookie, pName));
        return InvalidQueryCvarCookie;
    }
    totals.asked++;
    int cookie = m_Sim.TakeQueryCookie();
    m_Sim.m_Records.Append("query " + c->recName, StrFormat("%d %s\n", cookie, pName));
    if (mode == "never")
        return cookie;
    // The user id and a copy of the name travel with the delayed answer instead of the two
    // pointers, because the client may have left and the caller's text may be gone by then.
    int userid = c->userid;
    std::string name = pName;
    // A replicated variable is answered with the client's copy as it stood when the question
    // left, so a server change while the answer travels shows as a stale value, as it would.
    bool held = false;
    std::string heldValue;
    ConVar *server = m_Sim.m_Cvar->FindVar(pName);
    if (!c->Var(name) && server && server->IsFlagSet(FCVAR_REPLICATED))
    {
        held = true;
        heldValue = server->GetString();
    }
    // The answer comes back after a round trip.
    CSimServer &sim = m_Sim;
    // A latency of 0.05 waits 0.1 seconds, and a latency of 0 still waits 0.001. The pointer to
    // heldValue refers to the lambda's own copy, so it is good only during the AnswerQuery call.
    sim.Schedule(std::max(2 * c->latency, 0.001f), [&sim, cookie, userid, name, held, heldValue]()
                 { sim.AnswerQuery(cookie, userid, name, held ? &heldValue : nullptr); });
    return cookie;
}

void CSimServer::AnswerQuery(int cookie, int userid, std::string cvar, const std::string *held)
{
    // For a client who left in the meantime no callback is made, and the totals count the query as
    // asked but not answered.
    SimClient *c = ClientByUserId(userid);
    if (!c)
        return;
    // The mode is read again here, so a change made while the query was under way applies to the
    // answer.
    std::string mode = c->QueryModeFor(cvar);
    EQueryCvarValueStatus status = eQueryCvarValueStatus_ValueIntact;
    std::string value, answerName = cvar;
    if (mode == "notfound")
        status = eQueryCvarValueStatus_CvarNotFound;
    else if (mode == "notacvar")
        status = eQueryCvarValueStatus_NotACvar;
    else if (mode == "protected")
        status = eQueryCvarValueStatus_CvarProtected;
    else
    {
        if (mode == "wrongname")
            answerName = cvar + "_";
        // The client's own setting wins, then the copy taken when the question left, then the
        // server's present value if it is replicated. The failing modes above skip this and report
        // an empty value.
        const std::string *own = c->Var(cvar);
        ConVar *server = m_Cvar->FindVar(cvar.c_str());
        if (own)
            value = *own;
        else if (held)
            value = *held;
        else if (server && server->IsFlagSet(FCVAR_REPLICATED))
            value = server->GetString(); // the client holds the server's replicated value
        else
            status = eQueryCvarValueStatus_CvarNotFound;
    }
    CRecords::QueryTotals &totals = m_Records.m_QueryTotals[c->recName];
    totals.answered++;
    if (status >= 0 && status < 4)
        totals.byStatus[status]++;
    m_Records.Append("query " + c->recName, StrFormat("%d answered %s \"%s\" status %d\n", cookie, answerName.c_str(),
                                                      value.c_str(), (int)status));
    // The totals and the record are written before plugins are called. The name and value pointers
    // belong to local strings, so a plugin must copy what it wants to keep.
    edict_t *e = EdictOfClient(c);
    m_PluginHost.ForEachPluginFrom(
        SIM_CALLBACKS_002, [&](IServerPluginCallbacks *p)
        { p->OnQueryCvarValueFinished(cookie, e, status, answerName.c_str(), value.c_str()); });
}

// ---- voice -------------------------------------------------------------------------

bool CSimVoiceServer::GetClientListening(int iReceiver, int iSender)
{
    // Indexes run from 1 to 64, and each direction is stored apart: m_Listen[3][5] says whether 3
    // hears 5 and nothing about 5 hearing 3.
    if (iReceiver < 1 || iReceiver > 64 || iSender < 1 || iSender > 64)
        return false;
    return m_Listen[iReceiver][iSender];
}

bool CSimVoiceServer::SetClientListening(int iReceiver, int iSender, bool bListen)
{
    if (iReceiver < 1 || iReceiver > 64 || iSender < 1 || iSender > 64)
        return false;
    m_Listen[iReceiver][iSender] = bListen;
    return true;
}

// ---- traces ------------------------------------------------------------------------

void CSimEngineTrace::TraceRay(const Ray_t &ray, unsigned int fMask, ITraceFilter *pTraceFilter, trace_t *pTrace)
{
    m_Sim.m_BombSite.TraceRay(ray, fMask, pTraceFilter, pTrace);
}

// ---- game events -------------------------------------------------------------------

static const char *const kKnownEvents[] = {
    "server_spawn",      "server_shutdown",    "server_cvar",        "server_message",
    "server_addban",     "server_removeban",   "player_connect",     "player_info",
    "player_disconnect", "player_activate",    "player_say",         "player_team",
    "player_spawn",      "player_death",       "player_hurt",        "player_chat",
    "player_changename", "player_blind",       "player_footstep",    "player_jump",
    "round_start",       "round_end",          "round_freeze_end",   "round_poststart",
    "round_prestart",    "bomb_planted",       "bomb_defused",       "bomb_exploded",
    "bomb_begindefuse",  "bomb_abortdefuse",   "bomb_pickup",        "bomb_dropped",
    "bomb_beginplant",   "flashbang_detonate", "hegrenade_detonate", "smokegrenade_detonate",
    "weapon_fire",       "item_pickup",        "game_newmap",        "game_start",
    "game_end",          "hostage_rescued",    "vip_escaped",        "teamplay_round_start",
};

// A null key asks about the whole event. A missing key counts as empty, but one holding "0" does
// not, since the test is on the length of the text.
bool CSimGameEvent::IsEmpty(const char *keyName)
{
    if (!keyName)
        return m_Fields.empty();
    for (auto &f : m_Fields)
        if (f.first == keyName)
            return f.second.empty();
    return true;
}

// Shared lookup of the getters: exact and case-sensitive, with null for a null or missing key. The
// pointer leads into m_Fields, so adding a field may invalidate it.
static const std::string *FindField(const CSimGameEvent *ev, const char *key)
{
    if (!key)
        return 0;
    for (auto &f : ev->m_Fields)
        if (f.first == key)
            return &f.second;
    return 0;
}

bool CSimGameEvent::GetBool(const char *keyName, bool defaultValue) const
{
    // Values are stored as text and parsed on reading: "2" is true, "0" and "yes" are false. The
    // default serves only when the key is missing; a field holding an empty string reads as false.
    const std::string *v = FindField(this, keyName);
    return v ? atoi(v->c_str()) != 0 : defaultValue;
}

int CSimGameEvent::GetInt(const char *keyName, int defaultValue) const
{
    const std::string *v = FindField(this, keyName);
    return v ? atoi(v->c_str()) : defaultValue;
}

float CSimGameEvent::GetFloat(const char *keyName, float defaultValue) const
{
    const std::string *v = FindField(this, keyName);
    return v ? (float)atof(v->c_str()) : defaultValue;
}

const char *CSimGameEvent::GetString(const char *keyName, const char *defaultValue) const
{
    const std::string *v = FindField(this, keyName);
    return v ? v->c_str() : defaultValue;
}

void CSimGameEvent::SetInt(const char *keyName, int value)
{
    SetString(keyName, StrFormat("%d", value).c_str());
}

void CSimGameEvent::SetFloat(const char *keyName, float value)
{
    // %g keeps six significant digits, so 1234.5678 is stored, and later read back, as 1234.57.
    SetString(keyName, StrFormat("%g", value).c_str());
}

void CSimGameEvent::SetString(const char *keyName, const char *value)
{
    if (!keyName)
        return;
    // An existing field is overwritten in place, so keys stay unique and Describe prints them in
    // the order they were first set.
    for (auto &f : m_Fields)
        if (f.first == keyName)
        {
            f.second = value ? value : "";
            return;
        }
    m_Fields.emplace_back(keyName, value ? value : "");
}

std::string CSimGameEvent::Describe() const
{
    std::string s = m_Name;
    for (auto &f : m_Fields)
        s += " " + f.first + "=" + f.second;
    return s + "\n";
}

bool CSimGameEvents::AddListener(IGameEventListener2 *listener, const char *name, bool bServerSide)
{
    if (!listener || !name)
        return false;
    // Registering the same pair twice succeeds without a second entry, so the listener is not
    // called twice for one event.
    if (FindListener(listener, name))
        return true;
    m_Listeners.emplace_back(listener, name);
    return true;
}

bool CSimGameEvents::FindListener(IGameEventListener2 *listener, const char *name)
{
    for (auto &l : m_Listeners)
        if (l.first == listener && l.second == name)
            return true;
    return false;
}

void CSimGameEvents::RemoveListener(IGameEventListener2 *listener)
{
    m_Listeners.erase(std::remove_if(m_Listeners.begin(), m_Listeners.end(),
                                     [&](const std::pair<IGameEventListener2 *, std::string> &l)
                                     { return l.first == listener; }),
                      m_Listeners.end());
}

// Returns null for a name that is not in kKnownEvents, compared with case. The caller owns the new
// event until FireEvent or FireEventClientSide takes it or FreeEvent releases it.
IGameEvent *CSimGameEvents::CreateEvent(const char *name, bool bForce)
{
    if (!name || !*name)
        return 0;
    bool known = false;
    for (const char *k : kKnownEvents)
        if (strcmp(k, name) == 0)
            known = true;
    if (!known)
        return 0;
    return new CSimGameEvent(name);
}

// Takes ownership: the event is deleted at the end and must not be used after the call. Listeners
// run before the broadcast and get the event itself, so a field they change shows in the broadcast
// records but not in "events".
bool CSimGameEvents::FireEvent(IGameEvent *event, bool bDontBroadcast)
{
    if (!event)
        return false;
    CSimGameEvent *ev = static_cast<CSimGameEvent *>(event);
    m_Sim.m_Records.Append("events", ev->Describe());
    // Listeners may remove themselves (or others) while the event is delivered.
    std::vector<std::pair<IGameEventListener2 *, std::string>> snapshot = m_Listeners;
    for (auto &l : snapshot)
    {
        // The second test looks in the live list, so a listener removed earlier in this delivery
        // is not called. One added during delivery is not in the snapshot and hears only later
        // events.
        if (l.second != ev->m_Name || !FindListener(l.first, l.second.c_str()))
            continue;
        m_Sim.m_Records.Append("heard", ev->m_Name + "\n");
        m_Sim.m_CallbackDepth++;
        l.first->FireGameEvent(ev);
        m_Sim.m_CallbackDepth--;
    }
    if (!bDontBroadcast)
    {
        // Sent on to every human client; each records what reached him, and the chat and
        // connect lines his client prints from them.
        m_Sim.m_Records.Append("broadcast", ev->Describe());
        for (int i = 1; i <= m_Sim.m_MaxPlayers; i++)
        {
            SimClient *c = m_Sim.ClientAt(i);
            if (!c || c->bot)
                continue;
            m_Sim.m_Records.Append("broadcast " + c->recName, ev->Describe());
            if (ev->m_Name == "player_connect")
                m_Sim.m_Records.Append("eventchat " + c->recName,
                                       std::string(ev->GetString("name")) + " has joined the game\n");
            else if (ev->m_Name == "player_say" || ev->m_Name == "player_chat")
            {
                // The speaker's name is found through his user id; when no client has that id, the
                // line begins with "?".
                SimClient *from = m_Sim.ClientByUserId(ev->GetInt("userid"));
                m_Sim.m_Records.Append("eventchat " + c->recName, std::string(from ? from->name.c_str() : "?") + ": " +
                                                                      ev->GetString("text") + "\n");
            }
        }
    }
    delete ev;
    return true;
}

// Records the broadcast without calling the server's listeners, and deletes the event as FireEvent
// does.
bool CSimGameEvents::FireEventClientSide(IGameEvent *event)
{
    if (!event)
        return false;
    m_Sim.m_Records.Append("broadcast", static_cast<CSimGameEvent *>(event)->Describe());
    delete static_cast<CSimGameEvent *>(event);
    return true;
}

// The copy has its own name and fields and belongs to the caller. A listener that wants to keep an
// event needs one, because FireEvent deletes the original.
IGameEvent *CSimGameEvents::DuplicateEvent(IGameEvent *event)
{
    if (!event)
        return 0;
    CSimGameEvent *copy = new CSimGameEvent(*static_cast<CSimGameEvent *>(event));
    return copy;
}

// For events that were not fired, since firing already deletes them. Null is accepted, as delete
// ignores it.
void CSimGameEvents::FreeEvent(IGameEvent *event)
{
    delete static_cast<CSimGameEvent *>(event);
}
