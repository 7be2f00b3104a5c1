// A throwaway server plugin for testing simds itself: it prints every callback it receives
// with Msg (so scenarios read the call order from the console record) and does a few things
// on request, steered by its own command-line switches and client commands:
//   -tp_failload          Load returns false
//   -tp_refuse NAME       ClientConnect refuses NAME with "tp refuses NAME"
//   -tp_answers NNN,...   the callback interface versions CreateInterface answers (default 003)
//   client "tp_msg chat|center|menu|hint|console TEXT"  sends TEXT to that client
//   client "tp_block"     swallowed (PLUGIN_STOP)
//   server "tp_all chat|center|menu|hint TEXT"          sends TEXT to every client
//   server "tp_twice"     begins a second user message before ending the first
//   server "tp_oldhint TEXT"  a HintText with the leading byte 1 whatever the game's table says
//   server "tp_getinfo INDEX VAR"  prints GetClientConVarValue of that client slot
//   server "tp_query INDEX VAR"    starts a cvar query and prints the cookie; the answer is
//                                  printed when it arrives
//   -tp_edicts            the first OnEdictAllocated and OnEdictFreed are printed, once each
//   player_changename events are printed as they are fired
// User messages are sent under the numbers the game's GetUserMessageInfo gives their names,
// HintText in the layout of that table (string alone when it has KeyHintText).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "eiface.h"
#include "engine/iserverplugin.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "irecipientfilter.h"
#include "tier0/dbg.h"
#include "tier0/icommandline.h"
#include "tier1/bitbuf.h"
#include "tier1/convar.h"
#include "tier1/tier1.h"

namespace
{

IVEngineServer *g_Engine = 0;
IServerPluginHelpers *g_Helpers = 0;
IGameEventManager2 *g_Events = 0;
IPlayerInfoManager *g_Players = 0;
CGlobalVars *g_Globals = 0;

// Message numbers by name, read at load.
int g_SayText = -1, g_TextMsg = -1, g_ShowMenu = -1, g_HintText = -1;
bool g_HintLeadingByte = true;

void ReadUserMessages(IServerGameDLL *game)
{
    char name[64];
    int size = 0;
    bool keyHint = false;
    for (int i = 0; game && game->GetUserMessageInfo(i, name, sizeof name, size); i++)
    {
        int *slot = !strcmp(name, "SayText")    ? &g_SayText
                    : !strcmp(name, "TextMsg")  ? &g_TextMsg
                    : !strcmp(name, "ShowMenu") ? &g_ShowMenu
                    : !strcmp(name, "HintText") ? &g_HintText
                                                : 0;
        if (slot)
            *slot = i;
        keyHint = keyHint || !strcmp(name, "KeyHintText");
    }
    g_HintLeadingByte = !keyHint;
    Msg("tp: user messages SayText %d TextMsg %d ShowMenu %d HintText %d%s\n", g_SayText, g_TextMsg, g_ShowMenu,
        g_HintText, g_HintLeadingByte ? " with a leading byte" : "");
}

class CFilter : public IRecipientFilter
{
public:
    bool IsReliable() const override { return true; }
    bool IsInitMessage() const override { return false; }
    int GetRecipientCount() const override { return m_Count; }
    int GetRecipientIndex(int slot) const override { return slot >= 0 && slot < m_Count ? m_Index[slot] : -1; }
    void Add(int index)
    {
        if (m_Count < 64)
            m_Index[m_Count++] = index;
    }
    void AddAll()
    {
        for (int i = 1; g_Globals && i <= g_Globals->maxClients; i++)
            Add(i);
    }

private:
    int m_Index[64] = {};
    int m_Count = 0;
};

void Send(CFilter &filter, const char *kind, const char *text)
{
    if (!strcmp(kind, "console"))
    {
        for (int i = 0; i < filter.GetRecipientCount(); i++)
            g_Engine->ClientPrintf(g_Engine->PEntityOfEntIndex(filter.GetRecipientIndex(i)), text);
        return;
    }
    int type = !strcmp(kind, "chat")     ? g_SayText
               : !strcmp(kind, "center") ? g_TextMsg
               : !strcmp(kind, "menu")   ? g_ShowMenu
                                         : g_HintText;
    bf_write *b = g_Engine->UserMessageBegin(&filter, type);
    if (type == g_SayText)
    {
        b->WriteByte(0);
        b->WriteString(text);
        b->WriteByte(0);
    }
    else if (type == g_TextMsg)
    {
        b->WriteByte(4);
        b->WriteString(text);
    }
    else if (type == g_ShowMenu)
    {
        b->WriteShort(-1);
        b->WriteChar(5);
        b->WriteByte(0);
        b->WriteString(text);
    }
    else
    {
        if (g_HintLeadingByte || !strcmp(kind, "oldhint"))
            b->WriteByte(1);
        b->WriteString(text);
    }
    g_Engine->MessageEnd();
}

CON_COMMAND(tp_all, "tp_all <kind> <text>: send a message to every client")
{
    CFilter f;
    f.AddAll();
    Send(f, args.Arg(1), args.Arg(2));
}

CON_COMMAND(tp_oldhint, "tp_oldhint <text>: a hint with a leading byte 1 to every client")
{
    CFilter f;
    f.AddAll();
    Send(f, "oldhint", args.Arg(1));
}

CON_COMMAND(tp_twice, "begins a second user message before ending the first")
{
    CFilter f;
    f.AddAll();
    g_Engine->UserMessageBegin(&f, g_SayText);
    Send(f, "chat", "second");
}

CON_COMMAND(tp_getinfo, "tp_getinfo <index> <var>: a client's user info as the engine answers it")
{
    Msg("tp: getinfo %s \"%s\"\n", args.Arg(2), g_Engine->GetClientConVarValue(atoi(args.Arg(1)), args.Arg(2)));
}

CON_COMMAND(tp_query, "tp_query <index> <var>: asks a client for a variable")
{
    QueryCvarCookie_t cookie =
        g_Helpers->StartQueryCvarValue(g_Engine->PEntityOfEntIndex(atoi(args.Arg(1))), args.Arg(2));
    Msg("tp: query %s cookie %d\n", args.Arg(2), (int)cookie);
}

class CEventPrinter : public IGameEventListener2
{
public:
    void FireGameEvent(IGameEvent *event) override
    {
        Msg("tp: event %s %s -> %s\n", event->GetName(), event->GetString("oldname"), event->GetString("newname"));
    }
};

CEventPrinter g_EventPrinter;

class CTestPlugin : public IServerPluginCallbacks
{
public:
    bool Load(CreateInterfaceFn engine, CreateInterfaceFn game) override
    {
        Msg("tp: Load\n");
        if (CommandLine()->FindParm("-tp_failload"))
        {
            Msg("tp: Load refused\n");
            return false;
        }
        ConnectTier1Libraries(&engine, 1);
        g_Engine = (IVEngineServer *)engine(INTERFACEVERSION_VENGINESERVER, 0);
        g_Helpers = (IServerPluginHelpers *)engine(INTERFACEVERSION_ISERVERPLUGINHELPERS, 0);
        g_Events = (IGameEventManager2 *)engine(INTERFACEVERSION_GAMEEVENTSMANAGER2, 0);
        g_Players = (IPlayerInfoManager *)game(INTERFACEVERSION_PLAYERINFOMANAGER, 0);
        g_Globals = g_Players ? g_Players->GetGlobalVars() : 0;
        if (!g_Engine || !g_Globals || !g_Helpers || !g_Events)
            return false;
        ReadUserMessages((IServerGameDLL *)game(INTERFACEVERSION_SERVERGAMEDLL, 0));
        g_Events->AddListener(&g_EventPrinter, "player_changename", true);
        ConVar_Register(0);
        return true;
    }
    void Unload() override
    {
        Msg("tp: Unload\n");
        if (g_Events)
            g_Events->RemoveListener(&g_EventPrinter);
        ConVar_Unregister();
        DisconnectTier1Libraries();
    }
    void Pause() override { Msg("tp: Pause\n"); }
    void UnPause() override { Msg("tp: UnPause\n"); }
    const char *GetPluginDescription() override { return "simds test plugin"; }
    void LevelInit(char const *map) override { Msg("tp: LevelInit %s\n", map); }
    void ServerActivate(edict_t *, int edictCount, int clientMax) override
    {
        Msg("tp: ServerActivate %d\n", clientMax);
    }
    void GameFrame(bool) override {}
    void LevelShutdown() override { Msg("tp: LevelShutdown\n"); }
    void ClientActive(edict_t *e) override { Msg("tp: ClientActive %s\n", Name(e)); }
    void ClientDisconnect(edict_t *e) override { Msg("tp: ClientDisconnect %s\n", Name(e)); }
    void ClientPutInServer(edict_t *e, char const *name) override
    {
        Msg("tp: ClientPutInServer %s %s\n", name, g_Engine->GetPlayerNetworkIDString(e));
    }
    void SetCommandClient(int index) override { m_CommandClient = index; }
    void ClientSettingsChanged(edict_t *e) override
    {
        // The name the client sent, and the name the game still holds for him.
        Msg("tp: ClientSettingsChanged %s (player %s)\n",
            g_Engine->GetClientConVarValue(g_Engine->IndexOfEdict(e), "name"), Name(e));
    }
    PLUGIN_RESULT ClientConnect(bool *allow, edict_t *e, const char *name, const char *address, char *reject,
                                int maxlen) override
    {
        Msg("tp: ClientConnect %s %s\n", name, address);
        const char *refuse = CommandLine()->ParmValue("-tp_refuse", "");
        if (*refuse && !strcmp(refuse, name))
        {
            *allow = false;
            snprintf(reject, (size_t)maxlen, "tp refuses %s", name);
            return PLUGIN_STOP;
        }
        return PLUGIN_CONTINUE;
    }
    PLUGIN_RESULT ClientCommand(edict_t *e, const CCommand &args) override
    {
        Msg("tp: ClientCommand %s (client %d) %s\n", Name(e), m_CommandClient, args.GetCommandString());
        if (!strcmp(args.Arg(0), "tp_block"))
            return PLUGIN_STOP;
        if (!strcmp(args.Arg(0), "tp_msg"))
        {
            CFilter f;
            f.Add(g_Engine->IndexOfEdict(e));
            Send(f, args.Arg(1), args.Arg(2));
            return PLUGIN_STOP;
        }
        return PLUGIN_CONTINUE;
    }
    PLUGIN_RESULT NetworkIDValidated(const char *name, const char *id) override
    {
        Msg("tp: NetworkIDValidated %s %s\n", name, id);
        return PLUGIN_CONTINUE;
    }
    void OnQueryCvarValueFinished(QueryCvarCookie_t cookie, edict_t *, EQueryCvarValueStatus status, const char *name,
                                  const char *value) override
    {
        Msg("tp: answer %d %s \"%s\" status %d\n", (int)cookie, name, value, (int)status);
    }
    void OnEdictAllocated(edict_t *) override
    {
        if (!m_EdictAllocatedSeen && CommandLine()->FindParm("-tp_edicts"))
            Msg("tp: OnEdictAllocated\n");
        m_EdictAllocatedSeen = true;
    }
    void OnEdictFreed(const edict_t *) override
    {
        if (!m_EdictFreedSeen && CommandLine()->FindParm("-tp_edicts"))
            Msg("tp: OnEdictFreed\n");
        m_EdictFreedSeen = true;
    }

private:
    const char *Name(edict_t *e)
    {
        IPlayerInfo *info = g_Players ? g_Players->GetPlayerInfo(e) : 0;
        return info ? info->GetName() : "?";
    }
    int m_CommandClient = 0;
    bool m_EdictAllocatedSeen = false;
    bool m_EdictFreedSeen = false;
};

CTestPlugin g_Plugin;

// Whether the -tp_answers list (default "003") holds the version name's number.
bool Answers(const char *name)
{
    static const char prefix[] = "ISERVERPLUGINCALLBACKS";
    if (!name || strncmp(name, prefix, sizeof prefix - 1) != 0 || strlen(name) != sizeof prefix - 1 + 3)
        return false;
    const char *number = name + sizeof prefix - 1;
    const char *list = CommandLine()->ParmValue("-tp_answers", "003");
    for (const char *p = list; *p;)
    {
        if (!strncmp(p, number, 3) && (p[3] == ',' || p[3] == 0))
            return true;
        const char *comma = strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    return false;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void *CreateInterface(const char *name, int *rc)
{
    if (Answers(name))
    {
        if (rc)
            *rc = IFACE_OK;
        return static_cast<IServerPluginCallbacks *>(&g_Plugin);
    }
    if (rc)
        *rc = IFACE_FAILED;
    return 0;
}
