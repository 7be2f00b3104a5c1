// The engine's and the game's own console variables and commands.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <iterator>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

namespace
{

// The variable objects keep these pointers instead of copying the texts, so a row should hold
// string literals or other text that lives as long as they do.
struct VarDef
{
    const char *name;
    const char *def;
    int flags;
    const char *help;
};

// Short names to keep the table readable. N has an effect in this file: OnAnyVariableChanged
// announces changes of variables that carry it.
const int R = FCVAR_REPLICATED;
const int N = FCVAR_NOTIFY;
const int G = FCVAR_GAMEDLL;

// Defaults and flags as a stock Counter-Strike: Source server has them.
const VarDef kVars[] = {
    {"hostname", "Counter-Strike: Source", 0, "Hostname for server."},
    {"sv_tags", "", N, "Server tags. Used to provide extra information to clients when they're browsing for servers."},
    {"sv_lan", "0", 0, "Server is a lan server ( no heartbeat, no authentication, no non-class C addresses )"},
    {"sv_cheats", "0", N | R, "Allow cheats on server"},
    {"sv_pure_kick_clients", "1", 0, "If set to 1, the server will kick clients with mismatching files."},
    {"sv_pausable", "0", N, "Is the server pausable."},
    {"sv_client_predict", "-1", R, "This can be used to force the value of cl_predict for connected clients"},
    {"sv_client_cmdrate_difference", "20", R,
     "cl_cmdrate is moved to within sv_client_cmdrate_difference of cl_updaterate"},
    {"sv_client_min_interp_ratio", "1", R,
     "This can be used to limit the value of cl_interp_ratio for connected clients"},
    {"sv_client_max_interp_ratio", "5", R,
     "This can be used to limit the value of cl_interp_ratio for connected clients"},
    {"sv_minrate", "5000", R, "Min bandwidth rate allowed on server, 0 == unlimited"},
    {"sv_maxrate", "0", R, "Max bandwidth rate allowed on server, 0 == unlimited"},
    {"sv_mincmdrate", "0", R, "This sets the minimum value for cl_cmdrate. 0 == unlimited."},
    {"sv_maxcmdrate", "66", R, "(If sv_mincmdrate is > 0), this sets the maximum value for cl_cmdrate."},
    {"sv_minupdaterate", "10", R, "Minimum updates per second that the server will allow"},
    {"sv_maxupdaterate", "66", R, "Maximum updates per second that the server will allow"},
    {"sv_maxusrcmdprocessticks", "24", G,
     "Maximum number of client-issued usrcmd ticks that can be replayed in packet loss conditions, 0 to allow no "
     "restrictions"},
    {"sv_clockcorrection_msecs", "60", 0,
     "The server tries to keep each player's m_nTickBase withing this many msecs of the server absolute tickcount"},
    {"tv_delay", "10", 0, "SourceTV broadcast delay in seconds"},
    {"tv_enable", "0", N, "Activates SourceTV on server."},
    {"tv_name", "SourceTV", 0, "SourceTV host name"},
    {"mp_startmoney", "800", N | R | G, "amount of money each player gets when they reset"},
    {"mp_restartgame", "0", G, "If non-zero, game will restart in the specified number of seconds"},
    {"sv_alltalk", "0", N | R | G, "Players can hear all other players, no team restrictions"},
    {"mp_friendlyfire", "0", N | R | G, "Allows team members to injure other members of their team"},
    {"mp_timelimit", "0", N | R | G, "game time per map in minutes"},
    {"mp_roundtime", "2.5", N | R | G, "How many minutes each round takes."},
    {"mp_freezetime", "6", N | R | G, "how many seconds to keep players frozen when the round starts"},
    {"mp_buytime", "1.5", R | G, "How many minutes after round start players can buy items for."},
    {"mp_forcecamera", "0", R | G, "Restricts spectator modes for dead players"},
    {"mp_teamlist", "hgrunt;scientist", N | G, "Set team list"},
    {"mp_allowNPCs", "1", N | G, "Allow NPCs"},
    {"coop", "0", N | G, "Cooperative play."},
    {"deathmatch", "1", N | G, "Running a deathmatch server."},
    {"host_framerate", "0", 0, "Set to lock per-frame time elapse."},
    {"sv_showimpacts", "0", R | G,
     "Shows client (red) and server (blue) bullet impact point (1=both, 2=client-only, 3=server-only)"},
    {"sv_gravity", "800", N | R | G, "World gravity."},
    {"sv_password", "", N | FCVAR_PROTECTED | FCVAR_DONTRECORD, "Server password for entry into multiplayer games"},
    {"rcon_password", "", FCVAR_PROTECTED | FCVAR_DONTRECORD, "remote console password."},
    {"mp_show_voice_icons", "1", R | G, "Toggles player voice icons"},
    {"phys_timescale", "1", R | FCVAR_CHEAT, "Scale time for physics"},
    {"sv_allow_wait_command", "1", R, "Allow or disallow the wait command on clients connected to this server."},
    {"sv_allow_color_correction", "1", R, "Allow or disallow clients to use color correction on this server."},
    {"sv_allow_voice_from_file", "1", R, "Allow or disallow clients from using voice_inputfromfile on this server."},
    {"sv_allowupload", "1", 0, "Allow clients to upload customizations files"},
    {"sv_allowminmodels", "1", R | G, "Allow or disallow the use of cl_minmodels on this server."},
    {"sv_disablefreezecam", "0", R | G, "Turn on/off freezecam on server"},
    {"sv_max_usercmd_future_ticks", "8", 0, "Prevents clients from running usercmds too far in the future."},
    {"sv_nonemesis", "0", R | G, "Disable nemesis and revenge."},
    {"sv_nomvp", "0", R | G, "Disable MVP awards."},
    {"sv_nowinpanel", "0", R | G, "Turn on/off win panel on server"},
    {"sv_timebetweenducks", "0", R | G, "Minimum time before recognizing consecutive duck key"},
    {"mp_ignore_round_win_conditions", "0", G, "Ignore conditions which would end the current round"},
    {"mp_fadetoblack", "0", N | R | G, "fade a player's screen to black when he dies"},
    {"mp_round_restart_delay", "5", G, "Number of seconds to delay before restarting a round after a win"},
    {"sv_competitive_minspec", "0", R | G,
     "Enable to force certain client convars to minimum/maximum values to help prevent competitive advantages."},
    {"sv_enableboost", "0", N | G, "Allow boost exploits"},
    {"sv_enablebunnyhopping", "0", N | R | G, "Allow bunny hopping"},
    {"sv_hudhint_sound", "1", R | G, "Play a sound when displaying hud hints"},
    {"sv_ladder_dampen", "0.2", R | G, "Amount to dampen perpendicular movement on a ladder"},
    {"sv_ladder_angle", "-0.707", R | G,
     "Cos of angle of incidence to ladder perpendicular for applying ladder_dampen"},
    {"sv_legacy_grenade_damage", "0", R | G,
     "Enable to replicate grenade damage behavior of the original Counter-Strike Source game."},
    {"sv_restrict_aspect_ratio_fov", "0", R | G, "Restricts the maximum FOV of wide aspect ratios"},
    {"ammo_hegrenade_max", "1", R | G, ""},
    {"ammo_smokegrenade_max", "1", R | G, ""},
    {"ammo_flashbang_max", "2", R | G, ""},
    {"ammo_50AE_max", "35", R | G, ""},
    {"ammo_762mm_max", "90", R | G, ""},
    {"ammo_556mm_max", "90", R | G, ""},
    {"ammo_556mm_box_max", "200", R | G, ""},
    {"ammo_338mag_max", "30", R | G, ""},
    {"ammo_9mm_max", "120", R | G, ""},
    {"ammo_buckshot_max", "32", R | G, ""},
    {"ammo_45acp_max", "100", R | G, ""},
    {"ammo_357sig_max", "52", R | G, ""},
    {"ammo_57mm_max", "100", R | G, ""},
};

// Owns the variables and commands created in this file, also those added while the server runs. It
// holds pointers because the console system links to the objects themselves: the vector may grow,
// but the objects must not move.
std::vector<std::unique_ptr<ConCommandBase>> g_Owned;

// Dereferences g_Sim without a test, so the command handlers may run only while the simulator
// exists. Code that can run without it tests g_Sim itself.
CSimServer &S()
{
    return *g_Sim;
}

// Finds a connected client by user ID or by network ID, with or without a leading '#'. "5" and
// "#5" both mean user ID 5, and other text must equal the network ID exactly. Names are not tried.
// Where several clients share an ID, as bots share "BOT", the lowest slot wins.
SimClient *ClientArg(const char *text)
{
    std::string t = text;
    if (!t.empty() && t[0] == '#')
        t = t.substr(1);
    if (t.empty())
        return 0;
    // Text made of digits alone is taken as a user ID and is never compared with network IDs.
    bool digits = t.find_first_not_of("0123456789") == std::string::npos;
    for (int i = 1; i <= S().m_MaxPlayers; i++)
    {
        SimClient *c = S().ClientAt(i);
        if (!c)
            continue;
        if (digits && c->userid == atoi(t.c_str()))
            return c;
        if (!digits && S().NetworkId(c) == t)
            return c;
    }
    return 0;
}

// The first blank-separated word of a raw argument text and the rest after it. The
// tokeniser splits Steam IDs at their colons, so ID arguments are taken from the raw text.
void SplitFirst(const char *raw, std::string &first, std::string &rest)
{
    // For STEAM_0:1:3 "bad aim" the first part is STEAM_0:1:3 and the rest is bad aim. Blank text
    // empties both results, which the callers take as a missing argument.
    std::string s = raw;
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
    {
        first.clear();
        rest.clear();
        return;
    }
    size_t e = s.find_first_of(" \t", b);
    // The word ends at the first blank even inside quotes, so a quoted first argument cannot
    // contain spaces.
    first = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (e == std::string::npos)
        rest.clear();
    else
    {
        size_t r = s.find_first_not_of(" \t", e);
        rest = r == std::string::npos ? std::string() : s.substr(r);
    }
    if (first.size() >= 2 && first.front() == '"' && first.back() == '"')
        first = first.substr(1, first.size() - 2);
    // The quotes go only when the closing one is the next quote after the opening one. "a b"
    // becomes a b, but "a" "b" stays as it is, since its outer quotes do not belong together.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"' && rest.find('"', 1) == rest.size() - 1)
        rest = rest.substr(1, rest.size() - 2);
}

// Everything after the ID is the message, so it needs no quotes: kickid 5 too much noise gives the
// reason "too much noise".
void Cmd_Kickid(const CCommand &args)
{
    std::string id, reason;
    SplitFirst(args.ArgS(), id, reason);
    if (id.empty())
    {
        ConPrint("Usage:  kickid < userid | uniqueid > { message }\n");
        return;
    }
    SimClient *c = ClientArg(id.c_str());
    if (!c)
    {
        ConPrintf("kickid:  couldn't find %s\n", id.c_str());
        return;
    }
    // The last argument marks the departure as a kick, which makes Disconnect write it to the
    // records.
    S().Disconnect(c, reason.empty() ? "Kicked by Console" : reason, true);
}

// Splits the raw text twice. For 30 STEAM_0:1:3 kick the first pass gives "30" and the rest, the
// second gives the ID and the tail "kick".
void Cmd_Banid(const CCommand &args)
{
    std::string minutes, rest, id, tail;
    SplitFirst(args.ArgS(), minutes, rest);
    SplitFirst(rest.c_str(), id, tail);
    if (id.empty())
    {
        ConPrint("Usage:  banid <minutes> <userid | uniqueid> { kick }\n");
        return;
    }
    // Zero, a negative number, or text that is not a number makes the ban permanent.
    double mins = atof(minutes.c_str());
    SimClient *c = ClientArg(id.c_str());
    // A connected client is banned by his network ID, whichever form was typed, since a user ID
    // means nothing after he leaves. An ID that matches nobody is kept as typed, so absent players
    // can be banned.
    std::string key = c ? std::string(S().NetworkId(c)) : id;
    // Turns away bots, clients not yet validated, and everyone on a LAN server: their IDs are
    // shared placeholders, and a ban on one would not single out a player.
    if (key.compare(0, 6, "STEAM_") != 0 || key == "STEAM_ID_PENDING" || key == "STEAM_ID_LAN")
    {
        ConPrintf("banid:  couldn't ban %s: not a valid uniqueid\n", key.c_str());
        return;
    }
    // A second ban of the same ID replaces the end time instead of adding an entry, so this
    // command keeps one entry for each ID.
    bool found = false;
    for (SimBan &b : S().m_IdBans)
        if (b.key == key)
        {
            // The end is an absolute time in seconds of realtime, with 0 for permanent. Thirty
            // minutes given at time 100 end at 1900.
            b.until = mins > 0 ? S().m_Globals.realtime + mins * 60 : 0;
            found = true;
        }
    if (!found)
        S().m_IdBans.push_back({key, mins > 0 ? S().m_Globals.realtime + mins * 60 : 0});
    if (mins > 0)
        ConPrintf("%s was banned for %.2f minutes by Console\n", key.c_str(), mins);
    else
        ConPrintf("%s was banned permanently by Console\n", key.c_str());
    // Without the word the player stays on the server. The ban is stored first, so it already
    // holds when the plugins hear of his leaving.
    if (c && tail.find("kick") == 0)
        S().Disconnect(c, "Kicked and banned", true);
}

void Cmd_Writeid(const CCommand &)
{
    S().WriteBanFile("cfg/banned_user.cfg", "banid", S().m_IdBans);
}

// Takes the tokenised arguments, where the command itself is number 0, so two arguments make a
// count of 3.
void Cmd_Addip(const CCommand &args)
{
    if (args.ArgC() < 3)
    {
        ConPrint("Usage:  addip <minutes> <ipaddress>\n");
        return;
    }
    double mins = atof(args.Arg(1));
    // The tokeniser may have cut the address into several arguments, at a colon for instance;
    // joining them without blanks restores it.
    std::string ip;
    for (int i = 2; i < args.ArgC(); i++)
        ip += args.Arg(i);
    for (SimBan &b : S().m_IpBans)
        if (b.key == ip)
        {
            // The same rule as for IDs: seconds of realtime, with 0 for a ban that does not end.
            b.until = mins > 0 ? S().m_Globals.realtime + mins * 60 : 0;
            return;
        }
    S().m_IpBans.push_back({ip, mins > 0 ? S().m_Globals.realtime + mins * 60 : 0});
    ConPrintf("addip:  %s added to the ban list\n", ip.c_str());
    // The engine drops a connected player whose address has just been banned.
    for (int i = 1; i <= S().m_MaxPlayers; i++)
    {
        // The loop goes on after a match, because several clients may share the address.
        // Disconnect frees a slot without shifting the others, so the index stays right.
        SimClient *c = S().ClientAt(i);
        if (c && !c->bot && !c->hltv && c->ip == ip)
            S().Disconnect(c, "Added to banned list", true);
    }
}

void Cmd_Writeip(const CCommand &)
{
    S().WriteBanFile("cfg/banned_ip.cfg", "addip", S().m_IpBans);
}

// Removes the first entry with that key and stops, which is enough because banid and addip do not
// add a key twice. The key is printed after the erase, so it must not be a reference into the list
// itself.
void RemoveBan(std::vector<SimBan> &list, const std::string &key, const char *what)
{
    for (size_t i = 0; i < list.size(); i++)
        if (list[i].key == key)
        {
            list.erase(list.begin() + (long)i);
            ConPrintf("%s:  %s was removed from the ban list\n", what, key.c_str());
            return;
        }
    ConPrintf("%s:  couldn't find %s\n", what, key.c_str());
}

// The ID must be given as it was stored; the numbers that listid prints are not accepted.
void Cmd_Removeid(const CCommand &args)
{
    std::string id, rest;
    SplitFirst(args.ArgS(), id, rest);
    RemoveBan(S().m_IdBans, id, "removeid");
}

// Joins the arguments in the same way as Cmd_Addip, so the same typed address gives the same key.
void Cmd_Removeip(const CCommand &args)
{
    std::string ip;
    for (int i = 1; i < args.ArgC(); i++)
        ip += args.Arg(i);
    RemoveBan(S().m_IpBans, ip, "removeip");
}

// Serves both ban lists; what is only the heading, and entries are numbered from 1.
void PrintBans(const std::vector<SimBan> &list, const char *what)
{
    if (list.empty())
    {
        ConPrintf("%s list: empty\n", what);
        return;
    }
    ConPrintf("%s list: %d entries\n", what, (int)list.size());
    // Time left is shown in minutes: an entry ending at 1900 prints "30.000 min" at time 100. The
    // temporary text lives until the whole print call is done, so its pointer is good there.
    for (size_t i = 0; i < list.size(); i++)
        ConPrintf("%d %s : %s\n", (int)i + 1, list[i].key.c_str(),
                  list[i].until == 0 ? "permanent"
                                     : StrFormat("%.3f min", (list[i].until - S().m_Globals.realtime) / 60).c_str());
}

void Cmd_Listid(const CCommand &)
{
    PrintBans(S().m_IdBans, "ID filter");
}
void Cmd_Listip(const CCommand &)
{
    PrintBans(S().m_IpBans, "IP filter");
}

// Differs from Cmd_Map only in the flag given to RequestLevel, which tells a continued game from a
// new one.
void Cmd_Changelevel(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("changelevel <levelname> : continue game on a new level\n");
        return;
    }
    S().RequestLevel(args.Arg(1), true);
}

void Cmd_Map(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("map <levelname> : start a new game on a new level\n");
        return;
    }
    S().RequestLevel(args.Arg(1), false);
}

void Cmd_Exec(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("exec <filename>: execute a script file\n");
        return;
    }
    S().ExecuteConfig(args.Arg(1), false);
}

// Prints the raw argument text, so quotes typed by the user appear in the output.
void Cmd_Echo(const CCommand &args)
{
    ConPrintf("%s\n", args.ArgS());
}

// Goes over the slots twice, because the number of players is printed above the rows. Bots and
// SourceTV are included in that number.
void Cmd_Status(const CCommand &)
{
    int count = 0;
    for (int i = 1; i <= S().m_MaxPlayers; i++)
        if (S().ClientAt(i))
            count++;
    ConVar *host = S().m_Cvar->FindVar("hostname");
    ConPrintf("hostname: %s\n", host ? host->GetString() : "");
    ConPrintf("version : 1.0.0.34/7 3 secure\n");
    ConPrintf("udp/ip  :  %s:%d\n", S().m_Ip.c_str(), S().m_Port);
    ConPrintf("map     :  %s at: 0 x, 0 y, 0 z\n", S().m_Map.empty() ? "(none)" : S().m_Map.c_str());
    ConPrintf("players :  %d (%d max)\n\n", count, S().m_MaxPlayers);
    ConPrintf("# userid name uniqueid connected ping loss state adr\n");
    for (int i = 1; i <= S().m_MaxPlayers; i++)
    {
        SimClient *c = S().ClientAt(i);
        if (!c)
            continue;
        // These have no address or connection figures to show, so their row is shorter than a
        // human's.
        if (c->bot || c->hltv)
        {
            ConPrintf("#%3d \"%s\" %s active\n", c->userid, c->name.c_str(), S().NetworkId(c));
            continue;
        }
        // Minutes are not turned into hours: 125 seconds print as 02:05 and 3700 as 61:40. Latency
        // is held in seconds, so 0.25 prints as 250.
        int secs = (int)(S().m_Globals.curtime - c->connectTime);
        ConPrintf("#%3d \"%s\" %s %02d:%02d %d 0 active %s:27005\n", c->userid, c->name.c_str(), S().NetworkId(c),
                  secs / 60, secs % 60, (int)(c->latency * 1000), c->ip.c_str());
    }
}

void Cmd_TvRecord(const CCommand &args)
{
    S().m_SourceTV.RecordCommand(args);
}

void Cmd_TvStopRecord(const CCommand &)
{
    S().m_SourceTV.StopRecordCommand();
}

// Toggles the pause, but only where sv_pausable is on. The variable defaults to 0, so a server
// that leaves it alone refuses, as does one without the variable.
void Cmd_Pause(const CCommand &)
{
    ConVar *p = S().m_Cvar->FindVar("sv_pausable");
    if (!p || !p->GetBool())
    {
        ConPrint("Pause not allowed on this server.\n");
        return;
    }
    S().m_Paused = !S().m_Paused;
    ConPrint(S().m_Paused ? "Server paused.\n" : "Server unpaused.\n");
}

// The engine's "log": plugins' and the game's LogPrint lines are written only while it is on.
void Cmd_Log(const CCommand &args)
{
    // The count includes the command's own name. Called without an argument, it shows the usage
    // and the present state and changes nothing.
    if (args.ArgC() != 2)
    {
        ConPrint("Usage:  log < on | off >\n");
        ConPrint(S().m_Logging ? "currently logging\n" : "not currently logging\n");
        return;
    }
    if (strcasecmp(args.Arg(1), "on") == 0)
    {
        S().m_Logging = true;
        ConPrint("Server logging enabled.\n");
    }
    else if (strcasecmp(args.Arg(1), "off") == 0)
    {
        // Switching off is reported only if logging was on, whereas "on" is confirmed each time.
        if (S().m_Logging)
            ConPrint("Server logging disabled.\n");
        S().m_Logging = false;
    }
    else
    {
        ConPrintf("log:  unknown parameter %s, 'on' and 'off' are valid\n", args.Arg(1));
    }
}

// Prints its arguments and acts on no entity.
void Cmd_EntFire(const CCommand &args)
{
    ConPrintf("ent_fire: %s\n", args.ArgS());
}

// The entity takes whatever index AllocEntity gives it; when there is no entity to report, the
// message shows edict -1.
void Cmd_EntCreate(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("Usage: ent_create <entity name>\n");
        return;
    }
    edict_t *e = S().AllocEntity(args.Arg(1));
    ConPrintf("ent_create: created %s (edict %d)\n", args.Arg(1), e ? S().m_Engine.IndexOfEdict(e) : -1);
}

void Cmd_Use(const CCommand &args)
{
    ConPrintf("use: %s\n", args.ArgS());
}

// Without arguments lists the aliases in the order they were first defined; m_AliasOrder exists to
// keep that order beside the lookup by name.
void Cmd_Alias(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("Current alias commands:\n");
        for (const std::string &n : S().m_AliasOrder)
            ConPrintf("%s : %s\n", n.c_str(), S().m_Aliases[n].c_str());
        return;
    }
    // Stored in lower case, so names differing only in case are one alias.
    std::string name = args.Arg(1);
    for (char &ch : name)
        ch = (char)tolower((unsigned char)ch);
    // The words are joined again with single blanks, and the tokeniser has removed the quotes:
    // alias greet "say hi" and alias greet say hi both store "say hi". With no words after the
    // name the alias is stored with an empty text.
    std::string text;
    for (int i = 2; i < args.ArgC(); i++)
    {
        if (i > 2)
            text += ' ';
        text += args.Arg(i);
    }
    // A redefinition replaces the text but keeps the alias's place in the listing, which would
    // otherwise show it twice.
    if (!S().m_Aliases.count(name))
        S().m_AliasOrder.push_back(name);
    S().m_Aliases[name] = text;
}

// The console's counterpart of a client's chat: one enclosing pair of quotes is dropped, and the
// line goes to the console, to the players and to the listeners of player_say.
void Cmd_Say(const CCommand &args)
{
    std::string text = args.ArgS();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    ConPrintf("Console: %s\n", text.c_str());
    S().ChatToAll("Console: " + text + "\n", 0);
    IGameEvent *ev = S().NewEvent("player_say");
    if (ev)
    {
        // No client has sent this, so the user ID is 0, which listeners must not look up as a
        // player.
        ev->SetInt("userid", 0);
        ev->SetString("text", text.c_str());
        S().FireEvent(ev);
    }
}

// Sets a flag and returns, so the command that is running finishes normally before the server
// stops.
void Cmd_Quit(const CCommand &)
{
    S().m_Quit = true;
}

void Cmd_SvPure(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrintf("Current sv_pure value is %d.\n", CommandLinePureLevel());
        return;
    }
    ConPrintf("sv_pure value will be changed to %s on the next map.\n", args.Arg(1));
}

void Cmd_Plugin_Load(const CCommand &args)
{
    if (args.ArgC() < 2)
    {
        ConPrint("plugin_load <filename> : loads a plugin\n");
        return;
    }
    S().LoadPlugin(args.Arg(1));
}

// Reads and checks the index for the three commands that act on one plugin. It prints the usage or
// the error itself, so a caller just returns on false; index is written only on success. The
// number is the position in m_Plugins, as plugin_print shows it.
bool PluginIndex(const CCommand &args, const char *usage, size_t &index)
{
    if (args.ArgC() < 2)
    {
        ConPrint(usage);
        return false;
    }
    int i = atoi(args.Arg(1));
    // The sign is tested before the cast, since a negative number would turn into a huge unsigned
    // one.
    if (i < 0 || (size_t)i >= S().m_Plugins.size())
    {
        ConPrintf("Unable to find plugin %d\n", i);
        return false;
    }
    index = (size_t)i;
    return true;
}

void Cmd_Plugin_Unload(const CCommand &args)
{
    size_t i;
    if (!PluginIndex(args, "plugin_unload <index> : unloads a plugin\n", i))
        return;
    S().UnloadPlugin(i);
}

// Pausing twice is refused, so the plugin gets one Pause call for each change of state.
void Cmd_Plugin_Pause(const CCommand &args)
{
    size_t i;
    if (!PluginIndex(args, "plugin_pause <index> : pauses a loaded plugin\n", i))
        return;
    SimPlugin &p = S().m_Plugins[i];
    if (p.paused)
    {
        ConPrintf("Plugin %d is already paused\n", (int)i);
        return;
    }
    S().m_CallbackDepth++;
    p.callbacks->Pause();
    S().m_CallbackDepth--;
    // Set after the callback, so during Pause the plugin still counts as running.
    p.paused = true;
    ConPrintf("Pausing plugin %d\n", (int)i);
}

void Cmd_Plugin_Unpause(const CCommand &args)
{
    size_t i;
    if (!PluginIndex(args, "plugin_unpause <index> : unpauses a disabled plugin\n", i))
        return;
    SimPlugin &p = S().m_Plugins[i];
    if (!p.paused)
    {
        ConPrintf("Plugin %d is not paused\n", (int)i);
        return;
    }
    // Cleared before the callback, the reverse of pausing: whatever UnPause sets off already finds
    // the plugin active.
    p.paused = false;
    S().m_CallbackDepth++;
    p.callbacks->UnPause();
    S().m_CallbackDepth--;
    ConPrintf("Unpausing plugin %d\n", (int)i);
}

void Cmd_Plugin_Print(const CCommand &)
{
    ConPrint("Loaded plugins:\n---------------------\n");
    for (size_t i = 0; i < S().m_Plugins.size(); i++)
    {
        SimPlugin &p = S().m_Plugins[i];
        S().m_CallbackDepth++;
        // Paused plugins are asked too, so that they stay in the list with their mark. A null
        // description prints as empty text.
        const char *desc = p.callbacks->GetPluginDescription();
        S().m_CallbackDepth--;
        ConPrintf("%d:\t\"%s\"%s\n", (int)i, desc ? desc : "", p.paused ? " (paused)" : "");
    }
    ConPrint("---------------------\n");
}

// With an argument, lists just the names that begin with it, ignoring case; the total at the end
// counts the printed entries, not the whole registry.
void Cmd_Cvarlist(const CCommand &args)
{
    int n = 0;
    // An empty prefix compares zero characters, which matches each name, so no separate case is
    // needed for the full list.
    const char *prefix = args.ArgC() > 1 ? args.Arg(1) : "";
    for (ConCommandBase *b = S().m_Cvar->GetCommands(); b; b = b->GetNext())
    {
        if (strncasecmp(b->GetName(), prefix, strlen(prefix)) != 0)
            continue;
        n++;
        // An entry that is not a command is a ConVar, which is what makes the cast below valid.
        if (b->IsCommand())
            ConPrintf("%-40s : cmd : %s\n", b->GetName(), b->GetHelpText() ? b->GetHelpText() : "");
        else
            ConPrintf("%-40s : %s : %s\n", b->GetName(), static_cast<ConVar *>(b)->GetString(),
                      b->GetHelpText() ? b->GetHelpText() : "");
    }
    ConPrintf("--------------\n%d total convars/concommands\n", n);
}

// The engine's "path": every search path with its ID, in search order.
void Cmd_Path(const CCommand &)
{
    ConPrintf("---------------\nPaths:\n");
    for (const CSimFileSystem::SearchPath &p : S().m_FileSystem.m_Paths)
        ConPrintf("\"%s\" \"%s\"\n", p.path.c_str(), p.id.c_str());
    ConPrintf("---------------\n");
}

struct CmdDef
{
    const char *name;
    // A plain function pointer, so a handler cannot carry state of its own and reaches the server
    // through S().
    FnCommandCallback_t fn;
    const char *help;
    int flags;
};

// The flags also decide what a client may run. ClientCommandLine runs a command itself only if its
// name is registered with FCVAR_GAMEDLL, so a client typing "quit" or "banid" does not reach these
// handlers. The two with FCVAR_CHEAT additionally need sv_cheats.
const CmdDef kCmds[] = {
    {"kickid", Cmd_Kickid, "Kick a player by userid or uniqueid, with a message.", 0},
    {"banid", Cmd_Banid, "Add a user ID to the ban list.", 0},
    {"writeid", Cmd_Writeid, "Writes a list of permanently-banned user IDs to banned_user.cfg.", 0},
    {"removeid", Cmd_Removeid, "Remove a user ID from the ban list.", 0},
    {"listid", Cmd_Listid, "Lists banned users.", 0},
    {"addip", Cmd_Addip, "Add an IP address to the ban list.", 0},
    {"writeip", Cmd_Writeip, "Save the ban list to banned_ip.cfg.", 0},
    {"removeip", Cmd_Removeip, "Remove an IP address from the ban list.", 0},
    {"listip", Cmd_Listip, "List IP addresses on the ban list.", 0},
    {"changelevel", Cmd_Changelevel, "Change server to the specified map", 0},
    {"map", Cmd_Map, "Start playing on specified map.", 0},
    {"exec", Cmd_Exec, "Execute script file.", 0},
    {"echo", Cmd_Echo, "Echo text to console.", 0},
    {"status", Cmd_Status, "Display map and connection status.", 0},
    {"tv_record", Cmd_TvRecord, "Starts SourceTV demo recording.", 0},
    {"tv_stoprecord", Cmd_TvStopRecord, "Stops SourceTV demo recording.", 0},
    {"pause", Cmd_Pause, "Toggle the server pause state.", 0},
    {"log", Cmd_Log, "Enables logging to file, console, and udp < on | off >.", 0},
    {"ent_fire", Cmd_EntFire, "Usage:\n   ent_fire <target> [action] [value] [delay]", FCVAR_GAMEDLL | FCVAR_CHEAT},
    {"ent_create", Cmd_EntCreate, "Creates an entity of the given type where the player is looking.",
     FCVAR_GAMEDLL | FCVAR_CHEAT},
    {"use", Cmd_Use, "Use a particular weapon", FCVAR_GAMEDLL},
    {"alias", Cmd_Alias, "Alias a command.", 0},
    {"say", Cmd_Say, "Display player message", 0},
    {"quit", Cmd_Quit, "Exit the engine.", 0},
    {"exit", Cmd_Quit, "Exit the engine.", 0},
    {"sv_pure", Cmd_SvPure, "Show user data.", 0},
    {"plugin_load", Cmd_Plugin_Load, "plugin_load <filename> : loads a plugin", 0},
    {"plugin_unload", Cmd_Plugin_Unload, "plugin_unload <index> : unloads a plugin", 0},
    {"plugin_pause", Cmd_Plugin_Pause, "plugin_pause <index> : pauses a loaded plugin", 0},
    {"plugin_unpause", Cmd_Plugin_Unpause, "plugin_unpause <index> : unpauses a disabled plugin", 0},
    {"plugin_print", Cmd_Plugin_Print, "Prints details about loaded plugins", 0},
    {"cvarlist", Cmd_Cvarlist, "Show the list of convars/concommands.", 0},
    {"path", Cmd_Path, "Show the engine filesystem path.", 0},
};

// Announces notify variables to the console and fires the game's "server_cvar" event, as
// the engine does for every change of such a variable.
void OnAnyVariableChanged(IConVar *var, const char *oldValue, float)
{
    // A variable can change while no simulator exists, so the pointer is tested before use.
    if (!g_Sim || !var->IsFlagSet(FCVAR_NOTIFY))
        return;
    // The interface passed in gives no access to the current text, so the variable is looked up
    // again by name.
    ConVar *cv = g_Sim->m_Cvar->FindVar(var->GetName());
    // Setting a variable to the text it already has is not a change. A null old value counts as
    // empty text.
    if (!cv || strcmp(cv->GetString(), oldValue ? oldValue : "") == 0)
        return;
    // Protected values must not reach the console or the event. sv_password carries both flags and
    // would otherwise be printed in the clear.
    if (cv->IsFlagSet(FCVAR_PROTECTED))
        return;
    ConPrintf("Server cvar \"%s\" changed to %s\n", cv->GetName(), cv->GetString());
    // The console line above appears at any time, but the event is fired only while a level is
    // running.
    if (!g_Sim->m_LevelRunning)
        return;
    IGameEvent *ev = g_Sim->NewEvent("server_cvar");
    if (ev)
    {
        ev->SetString("cvarname", cv->GetName());
        ev->SetString("cvarvalue", cv->GetString());
        g_Sim->FireEvent(ev);
    }
}

} // namespace

// Answers 1 when no simulator exists, so it can be asked at any time.
int CommandLinePureLevel()
{
    return g_Sim ? g_Sim->m_PureLevel : 1;
}

// Creates the objects first, then registers them together, and installs the change callback last,
// so that setting up the defaults announces nothing.
void CSimServer::RegisterEngineVariablesAndCommands()
{
    for (const VarDef &v : kVars)
    {
        // Leaving a name out simulates a server that lacks it. Code that looks a variable up must
        // therefore expect null, as ServerFloat in clients.cpp does.
        if (m_RemovedCvars.count(v.name))
            continue;
        // Without SourceTV just the delay is left out; tv_enable and tv_name are still created.
        if (m_NoTv && strcmp(v.name, "tv_delay") == 0)
            continue;
        ConVar *cv = new ConVar(v.name, v.def, v.flags, v.help);
        g_Owned.emplace_back(cv);
    }
    // A listen server runs a client in the same process, so a client variable is present there as
    // well.
    if (m_Listen)
        g_Owned.emplace_back(new ConVar("sensitivity", "3", FCVAR_ARCHIVE | FCVAR_CLIENTDLL, "Mouse sensitivity."));
    for (const CmdDef &c : kCmds)
    {
        if (m_RemovedCvars.count(c.name))
            continue;
        g_Owned.emplace_back(new ConCommand(c.name, c.fn, c.help, c.flags));
    }
    ConVar_Register(0);
    m_Cvar->InstallGlobalChangeCallback(OnAnyVariableChanged);
}

namespace
{
// Bans nobody: it notes the complete command text, name included, so that what a plugin sent can
// be examined in the records.
void RecordSourceBansCommand(const CCommand &args)
{
    S().m_Records.Append("sourcebans", std::string(args.GetCommandString()) + "\n");
}
} // namespace

// The version variable doubles as the mark that this has been done, so a second call adds nothing.
// Called after ConVar_Register, the new objects register themselves as they are constructed.
void CSimServer::EnableSourceBans()
{
    if (m_Cvar->FindVar("sb_version"))
        return;
    g_Owned.emplace_back(new ConVar("sb_version", "1.4.11", FCVAR_NOTIFY, "SourceBans version"));
    g_Owned.emplace_back(new ConCommand("sm_addban", RecordSourceBansCommand, "sm_addban <time> <steamid> [reason]"));
    g_Owned.emplace_back(new ConCommand("sm_banip", RecordSourceBansCommand, "sm_banip <ip> <time> [reason]"));
}

namespace
{
// Exists only to be a base class: a string held as a member would be constructed after the bases,
// too late for the ConCommand constructor that needs its text.
struct LateCommandName
{
    std::string text;
};

// A client command the game adds while the server runs; it owns the name the engine keeps a
// pointer to, so the name holder comes first among its bases.
class CLateGameCommand : private LateCommandName, public ConCommand
{
public:
    // Bases are constructed in the order of the class declaration, so the text exists before
    // ConCommand takes its pointer. They are destroyed in reverse, so the name also outlives the
    // command. Swapping the two bases would break both.
    explicit CLateGameCommand(const std::string &name)
        : LateCommandName{name},
          ConCommand(LateCommandName::text.c_str(), Run, "A client command the game added late.", FCVAR_GAMEDLL)
    {
    }
    // Static because the command callback is a plain function pointer; the name comes from the
    // arguments instead of the object.
    static void Run(const CCommand &args) { ConPrintf("%s: %s\n", args.Arg(0), args.ArgS()); }
};
} // namespace

// Does not test whether the name is already taken. The game flag lets ClientCommandLine run the
// command for a client who types it.
void CSimServer::RegisterLateGameCommand(const std::string &name)
{
    g_Owned.emplace_back(new CLateGameCommand(name));
}

// The callback goes first, so that nothing is announced during the teardown. The objects are
// unregistered before they are destroyed; clearing the vector first would leave the console
// system's list pointing at freed memory.
void CSimServer::ReleaseEngineVariablesAndCommands()
{
    m_Cvar->RemoveGlobalChangeCallback(OnAnyVariableChanged);
    ConVar_Unregister();
    g_Owned.clear();
}
