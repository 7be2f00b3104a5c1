// Clients of the simulated server: humans, bots and SourceTV; connecting, entering a level,
// their commands, settings and leaving.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "client_cvars.h"
#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

namespace
{
// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char holds for bytes above 127 where it is signed.
std::string Lower(const std::string &s)
{
    std::string out = s;
    for (char &ch : out)
        ch = (char)tolower((unsigned char)ch);
    return out;
}

// A human's client as installed: every variable of the stock client at its default.
void SetStockClientVars(SimClient *c)
{
    // Keys are stored in lower case because Var looks them up that way: r_DrawBeams is kept as
    // r_drawbeams.
    size_t n;
    const SimClientCvar *vars = SimClientCvars(&n);
    for (size_t i = 0; i < n; i++)
        c->cvars[Lower(vars[i].name)] = vars[i].value;
}

// The fallback serves a server on which the variable does not exist, as when its name is in
// m_RemovedCvars.
float ServerFloat(CSimCvar *cvars, const char *name, float fallback)
{
    ConVar *v = cvars->FindVar(name);
    return v ? v->GetFloat() : fallback;
}
} // namespace

// A name outside the stock table is remembered as a setinfo key, which is what later makes
// IsUserInfo answer true for it. The value is stored either way, replacing an earlier one.
void SimClient::SetVar(const std::string &var, const std::string &value)
{
    std::string key = Lower(var);
    if (!FindSimClientCvar(key.c_str()))
        setinfoKeys.insert(key);
    cvars[key] = value;
}

// Returns a pointer to the stored text itself, not a copy, or null when the client holds no such
// variable. Bots and SourceTV get no stock variables, so null is common for them.
const std::string *SimClient::Var(const std::string &var) const
{
    auto it = cvars.find(Lower(var));
    return it == cvars.end() ? nullptr : &it->second;
}

// For a stock name the table's flag decides, and the client must also hold the variable, so a bot
// without "rate" gets false. Other names count only if SetVar has recorded them.
bool SimClient::IsUserInfo(const std::string &var) const
{
    const SimClientCvar *stock = FindSimClientCvar(var.c_str());
    if (stock)
        return (stock->flags & SIM_CLIENT_USERINFO) != 0 && Var(var);
    return setinfoKeys.count(Lower(var)) != 0;
}

// Slots run from 1 to m_MaxPlayers; index 0 is no client. Since a free slot gives null, callers
// also use this after plugin callbacks and events to learn whether the client is still there.
SimClient *CSimServer::ClientAt(int index)
{
    if (index < 1 || index > m_MaxPlayers || !m_Clients[index].inUse)
        return 0;
    return &m_Clients[index];
}

// The slot is the edict's distance from the start of m_Edicts. The range is tested before the
// narrowing to int, so a large distance cannot wrap into a valid slot.
SimClient *CSimServer::ClientOfEdict(const edict_t *e)
{
    if (!e)
        return 0;
    ptrdiff_t i = e - m_Edicts;
    if (i < 1 || i > m_MaxPlayers)
        return 0;
    return ClientAt((int)i);
}

SimClient *CSimServer::ClientByUserId(int userid)
{
    for (int i = 1; i <= m_MaxPlayers; i++)
        if (ClientAt(i) && m_Clients[i].userid == userid)
            return &m_Clients[i];
    return 0;
}

// The record name is tried on all slots before any displayed name. If slot 1 displays "b" and slot
// 2 has the record name "b", the result is slot 2.
SimClient *CSimServer::FindClient(const std::string &name)
{
    for (int i = 1; i <= m_MaxPlayers; i++)
        if (ClientAt(i) && m_Clients[i].recName == name)
            return &m_Clients[i];
    for (int i = 1; i <= m_MaxPlayers; i++)
        if (ClientAt(i) && m_Clients[i].name == name)
            return &m_Clients[i];
    return 0;
}

// The order of the tests matters: a bot is "BOT" even on a LAN server, and sv_lan hides the Steam
// ID of a validated human too. The last result points into the client's own string, so it must be
// copied if it has to outlive a change of the client.
const char *CSimServer::NetworkId(SimClient *c)
{
    if (c->bot || c->hltv)
        return "BOT";
    ConVar *lan = m_Cvar->FindVar("sv_lan");
    if (lan && lan->GetBool())
        return "STEAM_ID_LAN";
    if (!c->validated)
        return "STEAM_ID_PENDING";
    return c->steamId.c_str();
}

// The flag is set first, so that a plugin asking for the network ID inside NetworkIDValidated
// already gets the real one. The texts are copied so that the pointers given to the plugins stay
// good whatever a callback does to the client.
void CSimServer::ValidateClient(SimClient *c)
{
    c->validated = true;
    std::string name = c->name, id = c->steamId;
    ConPrintf("Client \"%s\" validated as %s\n", name.c_str(), id.c_str());
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->NetworkIDValidated(name.c_str(), id.c_str()); });
}

namespace
{

// When Steam validates a connecting human: after delay seconds (< 0: never), or while he is
// still connecting.
struct ConnectAuth
{
    double delay = 1.0;
    bool atConnect = false;
};

// The options of a connection that are not his client's variables.
struct ConnectOption
{
    const char *key;
    // Writes the value either into the client being built or into the validation settings, which
    // Connect turns into authAt and authAtConnect.
    void (*apply)(SimClient &c, ConnectAuth &auth, const std::string &value);
};

// Keys are compared exactly, case included. Connect stores an option with no row here as a client
// variable.
const ConnectOption kConnectOptions[] = {
    {"steamid", [](SimClient &c, ConnectAuth &, const std::string &v) { c.steamId = v; }},
    {"ip", [](SimClient &c, ConnectAuth &, const std::string &v) { c.ip = v; }},
    {"auth",
     [](SimClient &, ConnectAuth &auth, const std::string &v)
     {
         // "connect" gives atConnect with a delay of 0, "never" gives -1, and "2.5" gives two and
         // a half seconds.
         auth.atConnect = v == "connect";
         auth.delay = v == "never" ? -1.0 : auth.atConnect ? 0.0 : atof(v.c_str());
     }},
    {"queries", [](SimClient &c, ConnectAuth &, const std::string &v) { c.queryMode = v; }},
    {"latency", [](SimClient &c, ConnectAuth &, const std::string &v) { c.latency = (float)atof(v.c_str()); }},
};

} // namespace

// Builds the client in a local object, and takes the slot only after the level, capacity and ban
// checks have passed. Returns null when he is refused, or when he is gone again by the end of
// EnterLevel.
SimClient *CSimServer::Connect(const std::string &recName, const std::string &name,
                               const std::map<std::string, std::string> &opts, bool bot, bool tv)
{
    if (!m_LevelRunning)
    {
        ConPrintf("simds: %s cannot connect: no level is running\n", name.c_str());
        m_Records.Append("refused " + recName, "No level is running\n");
        return 0;
    }
    // The lowest free slot is taken; 0 can stand for "none" because slots start at 1.
    int slot = 0;
    for (int i = 1; i <= m_MaxPlayers; i++)
        if (!m_Clients[i].inUse)
        {
            slot = i;
            break;
        }
    if (!slot)
    {
        m_Records.Append("refused " + recName, "Server is full.\n");
        ConPrintf("%s connection refused: Server is full.\n", name.c_str());
        return 0;
    }
    // Counted before the ban check, so a banned client uses up a number too, while a refusal for a
    // missing level or a full server does not.
    m_ConnectionCounter++;
    SimClient fresh;
    fresh.recName = recName;
    fresh.name = name;
    fresh.bot = bot;
    fresh.hltv = tv;
    fresh.steamId = StrFormat("STEAM_0:1:%d", m_ConnectionCounter);
    // The last part stays within 1 to 250: a counter of 3 gives 4, 249 gives 250, and 250 starts
    // over at 1.
    fresh.ip = StrFormat("10.0.0.%d", m_ConnectionCounter % 250 + 1);
    ConnectAuth auth;
    // The defaults go in before the options, so that an option such as "rate" overrides the stock
    // value.
    if (!bot && !tv)
        SetStockClientVars(&fresh);
    for (auto &kv : opts)
    {
        const ConnectOption *row = nullptr;
        for (const ConnectOption &o : kConnectOptions)
            if (kv.first == o.key)
                row = &o;
        if (row)
            row->apply(fresh, auth, kv.second);
        else
            fresh.SetVar(kv.first, kv.second);
    }
    // Written after the options so that the variable agrees with the client's name. If they
    // differed, the first GameClientSettingsChanged would announce a rename.
    if (!bot && !tv)
        fresh.SetVar("name", fresh.name);
    // The check has to follow the options, because "steamid" and "ip" may have replaced the
    // generated identity.
    if (!bot && !tv && IsBanned(fresh.steamId, fresh.ip))
    {
        m_Records.Append("refused " + recName, "You have been banned from this server.\n");
        ConPrintf("%s connection refused: You have been banned from this server.\n", name.c_str());
        return 0;
    }
    SimClient &c = m_Clients[slot];
    // Copying the whole object clears what the slot's former holder left. inUse must be set before
    // EnterLevel, which finds the client through ClientAt.
    c = fresh;
    c.inUse = true;
    c.userid = m_NextUserId++;
    c.connectTime = m_Globals.curtime;
    // -1 means that no validation is scheduled: for bots, SourceTV and "never". At time 12 the
    // default delay of one second gives 13.
    c.authAt = bot || tv ? -1 : (auth.delay < 0 ? -1 : m_Globals.curtime + auth.delay);
    c.authAtConnect = auth.atConnect && !bot && !tv;
    c.validated = false;
    if (!EnterLevel(&c, true))
        return 0;
    return ClientAt(slot);
}

// The engine's connection sequence for one client on the current level: the plugins may
// refuse him; then he is put into the server and becomes active.
bool CSimServer::EnterLevel(SimClient *c, bool firstTime)
{
    // The player entity takes the same index as the slot, which is what lets ClientOfEdict get
    // back from an edict to its client.
    int slot = IndexOfClient(c);
    edict_t *e = AllocEntity("player", slot);
    std::string name = c->name, addr = c->ip + ":27005";
    if (c->bot || c->hltv)
        addr = "none";
    // A plugin can refuse by clearing allow or by returning PLUGIN_STOP; either ends the loop, so
    // later plugins are not asked.
    bool allow = true;
    char reject[255] = "";
    for (size_t i = 0; i < m_Plugins.size() && allow; i++)
    {
        SimPlugin &p = m_Plugins[i];
        if (p.paused)
            continue;
        m_CallbackDepth++;
        PLUGIN_RESULT r = p.callbacks->ClientConnect(&allow, e, name.c_str(), addr.c_str(), reject, sizeof reject);
        m_CallbackDepth--;
        if (r == PLUGIN_STOP)
            allow = false;
    }
    if (!allow)
    {
        // A plugin may have filled the buffer to its end, so the last byte is forced to zero
        // before the text is read as a string.
        reject[sizeof reject - 1] = 0;
        m_Records.Append("refused " + c->recName, std::string(reject) + "\n");
        ConPrintf("%s connection refused: %s\n", name.c_str(), reject);
        // A client refused on a later level was announced by player_connect when he first came, so
        // his leaving is announced as well. On a first connection nobody has heard of him yet.
        if (!firstTime)
        {
            IGameEvent *ev = NewEvent("player_disconnect");
            if (ev)
            {
                ev->SetInt("userid", c->userid);
                ev->SetString("reason", reject);
                ev->SetString("name", c->name.c_str());
                ev->SetString("networkid", NetworkId(c));
                FireEvent(ev);
            }
        }
        FreeEntity(slot);
        c->inUse = false;
        return false;
    }
    // Weapons carried; the player entity's own fields start from the game's defaults.
    if (!c->hltv)
    {
        edict_t *w = AllocEntity("weapon_ak47");
        if (w)
        {
            int wi = m_Engine.IndexOfEdict(w);
            // The list is replaced, not extended, so indexes from the previous level are dropped.
            // Disconnect frees the entities listed here.
            c->attached.assign(1, wi);
            // The player's move child is the weapon, and the weapon's cleared peer ends the chain,
            // so walking the children finds just this one.
            m_Ents[slot]->m_Game.m_hMoveChild = m_Ents[wi]->m_Handle;
            m_Ents[wi]->m_Game.m_hMovePeer.Term();
        }
    }
    m_Ents[slot]->m_Game.m_iTeamNum = c->team;
    // Steam may answer while the client is still loading, before he is put in the server.
    if (firstTime && c->authAtConnect && !c->validated)
    {
        // The plugins are called in here and may drop the client, hence the test that follows.
        ValidateClient(c);
        if (!ClientAt(slot))
            return false;
    }
    // The game's player starts from the settings the client brought; its voice manager asks
    // the newcomer for his state.
    UpdateLerpTime(c);
    // These parts are told by slot number, which an earlier client may have used, so it is done
    // before the plugins see the newcomer in ClientPutInServer.
    m_VoiceGame.ClientConnected(slot);
    m_Transmit.ResetClient(slot);
    m_UserCmds.ResetClient(slot);
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->ClientPutInServer(e, name.c_str()); });
    if (firstTime)
    {
        ConPrintf("Client \"%s\" connected (%s).\n", name.c_str(), addr.c_str());
        IGameEvent *ev = NewEvent("player_connect");
        if (ev)
        {
            ev->SetString("name", name.c_str());
            // The event counts clients from 0 and the slots count from 1, so slot 1 is sent as 0.
            ev->SetInt("index", slot - 1);
            ev->SetInt("userid", c->userid);
            ev->SetString("networkid", NetworkId(c));
            ev->SetString("address", addr.c_str());
            ev->SetInt("bot", c->bot ? 1 : 0);
            FireEvent(ev);
        }
    }
    // Covers both ClientPutInServer and the listeners of player_connect; the client may be gone
    // after either.
    if (!ClientAt(slot))
        return false;
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->ClientActive(e); });
    if (!ClientAt(slot))
        return false;
    if (m_SettingsOnActive && !c->bot && !c->hltv)
    {
        ForEachPlugin([&](IServerPluginCallbacks *p) { p->ClientSettingsChanged(e); });
        if (!ClientAt(slot))
            return false;
        GameClientSettingsChanged(c);
    }
    // Teams below 2 do not spawn. A client keeps his team over a level change, so a player comes
    // back to life here without joining again.
    if (c->team >= 2)
        Spawn(c);
    return true;
}

// The plugins and the events come first, while the client's name, ID and entity still exist; the
// entities are freed after that. Null or a client already gone is ignored, so a repeated call does
// nothing.
void CSimServer::Disconnect(SimClient *c, const std::string &reason, bool kicked)
{
    if (!c || !c->inUse)
        return;
    int slot = IndexOfClient(c);
    edict_t *e = EdictOfClient(c);
    if (kicked)
        m_Records.Append("kicked " + c->recName, reason + "\n");
    m_SourceTV.ClientLeft(*c);
    m_Deaths.LeftLife(slot);
    ConPrintf("Dropped %s from server (%s)\n", c->name.c_str(), reason.c_str());
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->ClientDisconnect(e); });
    // If a callback has already dropped him, that inner call has done all the rest, and going on
    // would announce him twice.
    if (!c->inUse)
        return;
    IGameEvent *ev = NewEvent("player_disconnect");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        ev->SetString("reason", reason.c_str());
        ev->SetString("name", c->name.c_str());
        ev->SetString("networkid", NetworkId(c));
        FireEvent(ev);
    }
    // The game's part: a player who leaves a team leaves it with the disconnect mark.
    if (c->team != 0 && ClientAt(slot))
    {
        IGameEvent *t = NewEvent("player_team");
        if (t)
        {
            t->SetInt("userid", c->userid);
            t->SetInt("team", 0);
            t->SetInt("oldteam", c->team);
            t->SetBool("disconnect", true);
            t->SetBool("autoteam", false);
            t->SetBool("silent", false);
            t->SetString("name", c->name.c_str());
            FireEvent(t);
        }
    }
    for (int w : c->attached)
        FreeEntity(w);
    c->attached.clear();
    FreeEntity(slot);
    // Both directions are cleared, whom he hears and who hears him, so that the next client in the
    // slot inherits neither.
    for (int i = 1; i <= 64; i++)
    {
        m_Voice.m_Listen[slot][i] = false;
        m_Voice.m_Listen[i][slot] = false;
    }
    // Cleared last, because ClientAt must still find him while the events above are handled.
    c->inUse = false;
}

// A change of team ends the current life, even when the new team equals the old. A living player
// going from 2 to 3 causes player_team, then player_death by "world", then player_spawn; going to
// 1 leaves out the spawn.
void CSimServer::SetTeam(SimClient *c, int team)
{
    int old = c->team;
    c->team = team;
    if (SimEntity *e = EntityAt(IndexOfClient(c)))
        e->m_Game.m_iTeamNum = team;
    // Remembered before it is cleared: listeners of player_team already see him dead, yet the
    // death event below must know that he was alive.
    bool wasAlive = c->alive;
    c->alive = false;
    m_Deaths.LeftLife(IndexOfClient(c));
    IGameEvent *ev = NewEvent("player_team");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        ev->SetInt("team", team);
        ev->SetInt("oldteam", old);
        ev->SetBool("disconnect", false);
        ev->SetBool("autoteam", false);
        ev->SetBool("silent", false);
        ev->SetString("name", c->name.c_str());
        FireEvent(ev);
    }
    if (wasAlive && old >= 2 && ClientAt(IndexOfClient(c)))
    {
        IGameEvent *d = NewEvent("player_death");
        if (d)
        {
            d->SetInt("userid", c->userid);
            d->SetInt("attacker", 0);
            d->SetString("weapon", "world");
            d->SetBool("headshot", false);
            FireEvent(d);
        }
    }
    if (team >= 2 && ClientAt(IndexOfClient(c)))
        Spawn(c);
}

// Does not look at the team or at whether he already lives; the callers decide that. The last
// buttons are cleared so that keys held in the former life do not carry over.
void CSimServer::Spawn(SimClient *c)
{
    m_Deaths.Respawned(*c);
    c->alive = true;
    c->lastButtons = 0;
    c->lastRatio = 1.0f;
    if (SimEntity *e = EntityAt(IndexOfClient(c)))
        e->m_Game.movetype = 2;
    IGameEvent *ev = NewEvent("player_spawn");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        FireEvent(ev);
    }
}

// A dead player is ignored, so one life gives one death. Without an attacker the event carries
// user ID 0, and without a force the one from ShotForce is used.
void CSimServer::Kill(SimClient *c, SimClient *attacker, bool headshot, const Vector *force)
{
    if (!c->alive)
        return;
    c->alive = false;
    // His primary weapon falls to the ground; he comes back without it.
    c->hasPrimary = false;
    int slot = IndexOfClient(c);
    m_Deaths.Killed(*c, force ? *force : CSimDeaths::ShotForce(attacker));
    IGameEvent *ev = NewEvent("player_death");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        ev->SetInt("attacker", attacker ? attacker->userid : 0);
        ev->SetString("weapon", "ak47");
        ev->SetBool("headshot", headshot);
        FireEvent(ev);
    }
    // A listener of player_death may have dropped the client, so the death is finished only if he
    // still holds the slot.
    if (ClientAt(slot) == c)
        m_Deaths.DeathHandled(*c);
}

// A console command line typed by a client: his console cuts it into commands, each sent to
// the server whole. Commands the game registered with the engine run as the client's
// commands; anything else goes to the plugins, then to the game. Chat is sent as one command
// whatever it holds.
void CSimServer::ClientCommandLine(SimClient *c, const std::string &line, bool split)
{
    int slot = IndexOfClient(c);
    std::vector<std::string> cmds = split ? simtext::SplitCommands(line) : std::vector<std::string>{line};
    for (const std::string &cmd : cmds)
    {
        // An earlier command of the same line may have got him dropped; the remaining ones are
        // then discarded.
        if (!ClientAt(slot))
            return;
        CCommand args;
        if (!args.Tokenize(cmd.c_str()) || args.ArgC() == 0)
            continue;
        edict_t *e = EdictOfClient(c);
        // A command the game registered runs as the client's command; the engine dispatches
        // the newest registration of the name (a module's replacement of a game command
        // included), with the command client set first.
        ConCommand *engineCmd = m_Cvar->FindCommand(args.Arg(0));
        // The newest registration need not carry the game's flag itself, so all registrations of
        // the name are searched for one that does. "use" has the flag and runs here; "status" has
        // not, and goes on to the plugins.
        bool gameCommand = false;
        for (const ConCommandBase *b = m_Cvar->GetCommands(); b; b = b->GetNext())
            if (b->IsCommand() && b->IsFlagSet(FCVAR_GAMEDLL) && !strcasecmp(b->GetName(), args.Arg(0)))
                gameCommand = true;
        if (engineCmd && gameCommand)
        {
            // The refusal goes to the client's own console record, not to the server's console,
            // and the plugins do not see the command.
            if (engineCmd->IsFlagSet(FCVAR_CHEAT))
            {
                ConVar *cheats = m_Cvar->FindVar("sv_cheats");
                if (!cheats || !cheats->GetBool())
                {
                    m_Records.Append("pconsole " + c->recName,
                                     StrFormat("Can't use cheat command %s in multiplayer, unless the server has "
                                               "sv_cheats set to 1.\n",
                                               args.Arg(0)));
                    continue;
                }
            }
            ForEachPlugin([&](IServerPluginCallbacks *p) { p->SetCommandClient(slot - 1); });
            m_CallbackDepth++;
            engineCmd->Dispatch(args);
            m_CallbackDepth--;
            continue;
        }
        // Plugins are asked in list order, and the first PLUGIN_STOP keeps the command from later
        // plugins and from the game.
        bool stopped = false;
        for (size_t i = 0; i < m_Plugins.size() && !stopped; i++)
        {
            SimPlugin &p = m_Plugins[i];
            if (p.paused)
                continue;
            m_CallbackDepth++;
            p.callbacks->SetCommandClient(slot - 1);
            if (p.callbacks->ClientCommand(e, args) == PLUGIN_STOP)
                stopped = true;
            m_CallbackDepth--;
        }
        if (stopped || !ClientAt(slot))
            continue;
        // The game's own client commands.
        const char *n = args.Arg(0);
        if (!strcasecmp(n, "say") || !strcasecmp(n, "say_team"))
        {
            std::string text = args.ArgS();
            // One enclosing pair of quotes is removed, so say "hi" gives hi. The length test keeps
            // a lone quote from counting as both ends of a pair.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            ClientSay(c, text, !strcasecmp(n, "say_team"));
        }
        else if (!strcasecmp(n, "jointeam") && args.ArgC() > 1)
            SetTeam(c, atoi(args.Arg(1)));
        else if (!strcasecmp(n, "kill"))
            Kill(c, 0, false);
        else if (!strcasecmp(n, "buy") && args.ArgC() > 1)
            m_Rounds.Buy(c, args.Arg(1));
        else if (m_VoiceGame.ClientCommand(slot, args))
        {
        }
        else
            m_Records.Append("gamecmd " + c->recName, cmd + "\n");
    }
}

// Team chat reaches players with the same team number. Bots receive no text, but a SourceTV client
// that is not marked as a bot does.
void CSimServer::ClientSay(SimClient *c, const std::string &text, bool team)
{
    std::string line = (team ? "(Team) " : "") + c->name + ": " + text + "\n";
    // Printed through "%s" so that percent signs typed by a player are not read as a format.
    ConPrintf("%s", line.c_str());
    for (int i = 1; i <= m_MaxPlayers; i++)
    {
        SimClient *o = ClientAt(i);
        if (o && !o->bot && (!team || o->team == c->team))
        {
            m_Records.Append("chat " + o->recName, line);
            m_SourceTV.Received(*o, "chat", line);
        }
    }
    IGameEvent *ev = NewEvent("player_say");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        ev->SetString("text", text.c_str());
        // The second argument means "do not broadcast", hence the negation.
        m_pEvents->FireEvent(ev, !m_SayBroadcast);
    }
}

// The engine tells the plugins of a settings change first, then the game.
void CSimServer::SetClientVar(SimClient *c, const std::string &var, const std::string &value)
{
    // Stored before the plugins are told, so that a plugin reading the variable inside the
    // callback gets the new value.
    c->SetVar(var, value);
    int slot = IndexOfClient(c);
    edict_t *e = EdictOfClient(c);
    ForEachPlugin([&](IServerPluginCallbacks *p) { p->ClientSettingsChanged(e); });
    if (ClientAt(slot))
        GameClientSettingsChanged(c);
}

void CSimServer::GameClientSettingsChanged(SimClient *c)
{
    if (!EntityAt(IndexOfClient(c)) || c->bot || c->hltv)
        return;
    // Done before the name test below, which returns early for changes that leave the name alone.
    UpdateLerpTime(c);
    // Counter-Strike's rules: a different name is taken and announced; no chat line here.
    const std::string *name = c->Var("name");
    if (!name || c->name.empty() || *name == c->name)
        return;
    std::string old = c->name;
    // Taken before the event is fired, so a listener that asks for the name already gets the new
    // one; the old one survives in the copy.
    c->name = *name;
    IGameEvent *ev = NewEvent("player_changename");
    if (ev)
    {
        ev->SetInt("userid", c->userid);
        ev->SetString("oldname", old.c_str());
        ev->SetString("newname", c->name.c_str());
        FireEvent(ev);
    }
}

// The game reads the user info through the engine interface, as the real game does.
void CSimServer::UpdateLerpTime(SimClient *c)
{
    int slot = IndexOfClient(c);
    SimEntity *ent = EntityAt(slot);
    if (!ent || c->bot || c->hltv)
        return;
    SimRateBounds bounds;
    // The fallbacks equal the stock defaults in commands.cpp, so a server without these variables
    // yields the same time as an untouched one.
    bounds.minUpdateRate = ServerFloat(m_Cvar, "sv_minupdaterate", 10);
    bounds.maxUpdateRate = ServerFloat(m_Cvar, "sv_maxupdaterate", 66);
    bounds.minInterpRatio = ServerFloat(m_Cvar, "sv_client_min_interp_ratio", 1);
    bounds.maxInterpRatio = ServerFloat(m_Cvar, "sv_client_max_interp_ratio", 5);
    ent->m_Game.m_fLerpTime = SimLerpTime(m_pEngine->GetClientConVarValue(slot, "cl_updaterate"),
                                          m_pEngine->GetClientConVarValue(slot, "cl_interp"),
                                          m_pEngine->GetClientConVarValue(slot, "cl_interp_ratio"),
                                          m_pEngine->GetClientConVarValue(slot, "cl_interpolate"), bounds);
}
