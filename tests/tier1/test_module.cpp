/*
 * Plays a plugin inside a host process: it registers its own console variables and commands and
 * reports events as text through a callback given at load. Loading stores the callback first, then
 * connects tier1, then registers, because the replacement command searches the host's registry and
 * reports while it is being initialised. Unloading undoes these steps in reverse order.
 */
#include "test_module.h"

#include <string.h>
#include <tier1/convar.h>
#include <tier1/strtools.h>
#include <tier1/tier1.h>

namespace
{

TestModuleTraceFn s_Trace = NULL;

void Trace(const char *pszFormat, const char *pszArg)
{
    if (!s_Trace)
        return;
    char szEvent[256];
    V_snprintf(szEvent, sizeof(szEvent), pszFormat, pszArg);
    s_Trace(szEvent);
}

void OnModuleVarChanged(IConVar *var, const char *pOldValue, float flOldValue)
{
    Trace("module var changed from %s", pOldValue);
}

ConVar s_ModuleVar("qx_module_var", "5", 0, "A variable of the module", true, 0.0f, true, 10.0f, OnModuleVarChanged);

// Same name as a host variable: the registry must refuse it.
ConVar s_ClashingVar("qx_host_var", "module", 0, "Clashes with the host");

void ModuleCommand(const CCommand &args)
{
    Trace("module_cmd %s", args.ArgS());
}

ConCommand s_ModuleCommand("qx_module_cmd", ModuleCommand, "A command of the module");

// Replaces the host's command of the same name, as the plugin does with engine commands.
class CReplacementCommand : public ConCommand
{
public:
    CReplacementCommand(const char *pszName) : ConCommand(pszName, (FnCommandCallbackVoid_t)NULL, "replacement") {}

    void Init() override
    {
        // Reset on each Init, so a later load does not keep a pointer found during an earlier one.
        m_pOriginal = NULL;
        for (ConCommandBase *p = g_pCVar->GetCommands(); p; p = p->GetNext())
        {
            if (p != this && p->IsCommand() && strcmp(p->GetName(), GetName()) == 0)
            {
                m_pOriginal = static_cast<ConCommand *>(p);
                break;
            }
        }
        Trace("replacement init, original %s", m_pOriginal ? m_pOriginal->GetHelpText() : "missing");
        // The base Init does the registration, so the search above runs while the host's command
        // still stands under this name.
        ConCommandBase::Init();
    }

    void Dispatch(const CCommand &command) override
    {
        Trace("replacement %s", command.ArgS());
        // Without a host command of this name the call is traced and goes no further.
        if (m_pOriginal)
            m_pOriginal->Dispatch(command);
    }

private:
    ConCommand *m_pOriginal = NULL;
};

CReplacementCommand s_Replacement("qx_ent_fire");

} // namespace

void TestModule_Load(CreateInterfaceFn factory, TestModuleTraceFn trace)
{
    s_Trace = trace;
    ConnectTier1Libraries(&factory, 1);
    ConVar_Register(0);
}

void TestModule_Unload()
{
    ConVar_Unregister();
    DisconnectTier1Libraries();
    // Cleared last, so anything that happens during unregistering can still be reported;
    // afterwards Trace returns at once.
    s_Trace = NULL;
}

const char *TestModule_GetVarString()
{
    return s_ModuleVar.GetString();
}
