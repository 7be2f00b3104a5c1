// A throwaway server plugin for testing simds itself: it prints every callback it receives
// with Msg (so scenarios read the call order from the console record) and does a few things
// on request, steered by its own command-line switches and client commands:
//   -tp_failload          Load returns false
//   -tp_refuse NAME       ClientConnect refuses NAME with "tp refuses NAME"
//   client "tp_msg chat|center|menu|hint|console TEXT"  sends TEXT to that client
//   client "tp_block"     swallowed (PLUGIN_STOP)
//   server "tp_all chat|center|menu|hint TEXT"          sends TEXT to every client
//   server "tp_twice"     begins a second user message before ending the first
//   server "tp_getinfo INDEX VAR"  prints GetClientConVarValue of that client slot
//   server "tp_query INDEX VAR"    starts a cvar query and prints the cookie; the answer is
//                                  printed when it arrives
//   player_changename events are printed as they are fired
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
    int type = !strcmp(kind, "chat") ? 3 : !strcmp(kind, "center") ? 5 : !strcmp(kind, "menu") ? 10 : 22;
    bf_write *b = g_Engine->UserMessageBegin(&filter, type);
    if (type == 3)
    {
        b->WriteByte(0);
        b->WriteString(text);
        b->WriteByte(0);
    }
    else if (type == 5)
    {
        b->WriteByte(4);
        b->WriteString(text);
    }
    else if (type == 10)
    {
        b->WriteShort(-1);
        b->WriteChar(5);
        b->WriteByte(0);
        b->WriteString(text);
    }
    else
    {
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

CON_COMMAND(tp_twice, "begins a second user message before ending the first")
{
    CFilter f;
    f.AddAll();
    g_Engine->UserMessageBegin(&f, 3);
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
        Msg("tp: ClientSettingsChanged %s (player %s)\n", g_Engine->GetClientConVarValue(g_Engine->IndexOfEdict(e), "name"),
            Name(e));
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
    void OnQueryCvarValueFinished(QueryCvarCookie_t cookie, edict_t *, EQueryCvarValueStatus status,
                                  const char *name, const char *value) override
    {
        Msg("tp: answer %d %s \"%s\" status %d\n", (int)cookie, name, value, (int)status);
    }
    void OnEdictAllocated(edict_t *) override {}
    void OnEdictFreed(const edict_t *) override {}

private:
    const char *Name(edict_t *e)
    {
        IPlayerInfo *info = g_Players ? g_Players->GetPlayerInfo(e) : 0;
        return info ? info->GetName() : "?";
    }
    int m_CommandClient = 0;
};

CTestPlugin g_Plugin;

} // namespace

extern "C" __attribute__((visibility("default"))) void *CreateInterface(const char *name, int *rc)
{
    if (name && !strcmp(name, INTERFACEVERSION_ISERVERPLUGINCALLBACKS))
    {
        if (rc)
            *rc = IFACE_OK;
        return static_cast<IServerPluginCallbacks *>(&g_Plugin);
    }
    if (rc)
        *rc = IFACE_FAILED;
    return 0;
}
