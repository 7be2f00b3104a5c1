// A second server plugin for the scenarios, shaped like a plugin manager whose scripts come
// and go: besides one command compiled in (cp_static), it makes console commands at run time
// and deletes and re-creates them on request, as such managers do when a script reloads.
//   cp_hello ARGS   (made at run time) prints "cp_hello ran (generation N): ARGS"
//   cp_reload       deletes every run-time command and makes it again (generation N+1)
//   cp_drop         deletes every run-time command
//   cp_static       prints "cp_static ran"
// Deleting a command unregisters it from the engine (the destructor does); Unload deletes
// what is left and takes the module's registrations back with ConVar_Unregister.
#include <string.h>

#include "eiface.h"
#include "engine/iserverplugin.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"
#include "tier1/tier1.h"

namespace
{

int g_Generation = 0;
ConCommand *g_pHello = nullptr;

void Hello(const CCommand &args)
{
    Msg("cp_hello ran (generation %d): %s\n", g_Generation, args.ArgS());
}

void MakeCommands()
{
    g_Generation++;
    g_pHello = new ConCommand("cp_hello", Hello, "prints its arguments");
}

void DeleteCommands()
{
    delete g_pHello;
    g_pHello = nullptr;
}

CON_COMMAND(cp_reload, "deletes and re-creates the run-time commands")
{
    // The new command is made before the old one goes, so it never takes the old one's
    // address (a manager's heap has moved on by the time a script reloads).
    ConCommand *pOld = g_pHello;
    MakeCommands();
    delete pOld;
    Msg("cp: commands re-created\n");
}

CON_COMMAND(cp_drop, "deletes the run-time commands")
{
    DeleteCommands();
    Msg("cp: commands deleted\n");
}

CON_COMMAND(cp_static, "prints that it ran")
{
    Msg("cp_static ran\n");
}

class CCommandPlugin : public IServerPluginCallbacks
{
public:
    bool Load(CreateInterfaceFn engine, CreateInterfaceFn) override
    {
        ConnectTier1Libraries(&engine, 1);
        if (!g_pCVar)
            return false;
        ConVar_Register(0);
        MakeCommands();
        return true;
    }
    void Unload() override
    {
        DeleteCommands();
        ConVar_Unregister();
        DisconnectTier1Libraries();
    }
    void Pause() override {}
    void UnPause() override {}
    const char *GetPluginDescription() override { return "simds command plugin"; }
    void LevelInit(char const *) override {}
    void ServerActivate(edict_t *, int, int) override {}
    void GameFrame(bool) override {}
    void LevelShutdown() override {}
    void ClientActive(edict_t *) override {}
    void ClientDisconnect(edict_t *) override {}
    void ClientPutInServer(edict_t *, char const *) override {}
    void SetCommandClient(int) override {}
    void ClientSettingsChanged(edict_t *) override {}
    PLUGIN_RESULT ClientConnect(bool *, edict_t *, const char *, const char *, char *, int) override
    {
        return PLUGIN_CONTINUE;
    }
    PLUGIN_RESULT ClientCommand(edict_t *, const CCommand &) override { return PLUGIN_CONTINUE; }
    PLUGIN_RESULT NetworkIDValidated(const char *, const char *) override { return PLUGIN_CONTINUE; }
    void OnQueryCvarValueFinished(QueryCvarCookie_t, edict_t *, EQueryCvarValueStatus, const char *,
                                  const char *) override
    {
    }
    void OnEdictAllocated(edict_t *) override {}
    void OnEdictFreed(const edict_t *) override {}
};

CCommandPlugin g_Plugin;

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
