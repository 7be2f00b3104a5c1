// The server's registry of console variables and commands: the ICvar that the server program
// hands to every module as "VEngineCvar004", and the console's way into it (Dispatch).
//
// Registered objects form one list linked through ConCommandBase::m_pNext, newest at the
// head, so lookups find the most recent registration of a name first. A second variable of
// a name already registered is refused; a second command of a command's name is accepted and
// shadows the first until it is unregistered (modules replace engine commands that way).
#ifndef HOST_CVAR_SYSTEM_H
#define HOST_CVAR_SYSTEM_H

#include <ctype.h>
#include <icvar.h>
#include <tier1/convar.h>
#include <tier1/strtools.h>

#include <unordered_map>

#include "null_interfaces.h"

class CSimCvar final : public CNullCvar
{
public:
    CSimCvar();
    // Takes back every object still registered, so none of them keeps a link into it.
    ~CSimCvar();

    CVarDLLIdentifier_t AllocateDLLIdentifier() override;

    void RegisterConCommand(ConCommandBase *pCommandBase) override;
    void UnregisterConCommand(ConCommandBase *pCommandBase) override;
    void UnregisterConCommands(CVarDLLIdentifier_t id) override;

    const char *GetCommandLineValue(const char *pVariableName) override;

    ConCommandBase *FindCommandBase(const char *name) override;
    const ConCommandBase *FindCommandBase(const char *name) const override;
    ConVar *FindVar(const char *var_name) override;
    const ConVar *FindVar(const char *var_name) const override;
    ConCommand *FindCommand(const char *name) override;
    const ConCommand *FindCommand(const char *name) const override;

    ConCommandBase *GetCommands() override;
    const ConCommandBase *GetCommands() const override;

    void InstallGlobalChangeCallback(FnChangeCallback_t callback) override;
    void RemoveGlobalChangeCallback(FnChangeCallback_t callback) override;
    void CallGlobalChangeCallbacks(ConVar *var, const char *pOldString, float flOldValue) override;

    __attribute__((format(printf, 2, 3))) void ConsolePrintf(const char *pFormat, ...) const override;
    __attribute__((format(printf, 2, 3))) void ConsoleDPrintf(const char *pFormat, ...) const override;

    void RevertFlaggedConVars(int nFlag) override;

    // Runs one console line already split into arguments: a command is dispatched, a
    // variable is set or shown (SetFromConsole). False when args[0] names nothing registered.
    bool Dispatch(const CCommand &args);
    // "name value..." sets the variable to the rest of the line (one pair of surrounding
    // quotes removed); "name" alone prints its value, default, bounds, flags and help.
    void SetFromConsole(ConVar *var, const CCommand &args);
    // The console's description of a variable or command, as "name" alone prints it.
    void PrintDescription(const ConCommandBase *pBase) const;

    enum
    {
        MAX_GLOBAL_CHANGE_CALLBACKS = 32
    };

    // Told of every object registered from now on (simds copies plugins' tables this way).
    void (*m_pfnRegistered)(const ConCommandBase *pCommandBase) = nullptr;

private:
    CSimCvar(const CSimCvar &) = delete;
    CSimCvar &operator=(const CSimCvar &) = delete;

    void Unlink(ConCommandBase *pBase);
    void ForgetVar(const ConCommandBase *pBase);

    // Names compared as the list compares them, without case.
    struct NameHash
    {
        size_t operator()(const char *s) const
        {
            size_t h = (size_t)14695981039346656037ull;
            for (; *s; ++s)
                h = (h ^ (unsigned char)tolower((unsigned char)*s)) * (size_t)1099511628211ull;
            return h;
        }
    };
    struct NameEqual
    {
        bool operator()(const char *a, const char *b) const { return V_stricmp(a, b) == 0; }
    };

    ConCommandBase *m_pConCommandList;
    // The variables of the list by name (a name holds one variable at most): the plugin and the
    // simulated game look variables up every frame, which a walk of a few hundred names made a
    // large share of the frame's cost. Keyed by the variable's own name.
    std::unordered_map<const char *, const ConVar *, NameHash, NameEqual> m_Vars;
    CVarDLLIdentifier_t m_nNextDLLIdentifier;
    FnChangeCallback_t m_GlobalChangeCallbacks[MAX_GLOBAL_CHANGE_CALLBACKS];
    int m_nGlobalChangeCallbacks;
};

#endif // HOST_CVAR_SYSTEM_H
