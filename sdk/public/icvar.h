// The engine's registry of console variables and commands ("VEngineCvar004"). Each module
// registers its own ConVar/ConCommand objects here (ConVar_Register) and finds the others'
// by name. The server program implements it; modules only call it.
#ifndef ICVAR_H
#define ICVAR_H

#include <appframework/IAppSystem.h>
#include <tier1/iconvar.h>

class ConCommandBase;
class Color;
class IConsoleDisplayFunc;
class ICvarQuery;
class ConCommand;
class ConVar;
class ICVarIteratorInternal;

// Tells apart the modules that registered objects, so one module can be removed whole.
typedef int CVarDLLIdentifier_t;

#define CVAR_INTERFACE_VERSION "VEngineCvar004"

class ICvar : public IAppSystem
{
public:
    virtual CVarDLLIdentifier_t AllocateDLLIdentifier() = 0;

    virtual void RegisterConCommand(ConCommandBase *pCommandBase) = 0;
    virtual void UnregisterConCommand(ConCommandBase *pCommandBase) = 0;
    virtual void UnregisterConCommands(CVarDLLIdentifier_t id) = 0;

    // The value given on the command line as "+name value", or NULL.
    virtual const char *GetCommandLineValue(const char *pVariableName) = 0;

    // Lookups ignore case; the most recently registered object of a name comes first.
    virtual ConCommandBase *FindCommandBase(const char *name) = 0;
    virtual const ConCommandBase *FindCommandBase(const char *name) const = 0;
    virtual ConVar *FindVar(const char *var_name) = 0;
    virtual const ConVar *FindVar(const char *var_name) const = 0;
    virtual ConCommand *FindCommand(const char *name) = 0;
    virtual const ConCommand *FindCommand(const char *name) const = 0;

    // Head of the list of everything registered; walk it with ConCommandBase::GetNext.
    virtual ConCommandBase *GetCommands() = 0;
    virtual const ConCommandBase *GetCommands() const = 0;

    // Callbacks run, in install order, after any variable's value changed.
    virtual void InstallGlobalChangeCallback(FnChangeCallback_t callback) = 0;
    virtual void RemoveGlobalChangeCallback(FnChangeCallback_t callback) = 0;
    virtual void CallGlobalChangeCallbacks(ConVar *var, const char *pOldString, float flOldValue) = 0;

    virtual void InstallConsoleDisplayFunc(IConsoleDisplayFunc *pDisplayFunc) = 0;
    virtual void RemoveConsoleDisplayFunc(IConsoleDisplayFunc *pDisplayFunc) = 0;
    __attribute__((format(printf, 3, 4))) virtual void ConsoleColorPrintf(const Color &clr, const char *pFormat,
                                                                          ...) const = 0;
    __attribute__((format(printf, 2, 3))) virtual void ConsolePrintf(const char *pFormat, ...) const = 0;
    __attribute__((format(printf, 2, 3))) virtual void ConsoleDPrintf(const char *pFormat, ...) const = 0;

    // Puts every variable that has any of the given flags back to its default.
    virtual void RevertFlaggedConVars(int nFlag) = 0;

    // Lets the engine ask another module whether a variable may be linked to one of its own.
    virtual void InstallCVarQuery(ICvarQuery *pQuery) = 0;

    // Values set from another thread than the renderer's are queued; a server has no renderer.
    virtual bool IsMaterialThreadSetAllowed() const = 0;
    virtual void QueueMaterialThreadSetValue(ConVar *pConVar, const char *pValue) = 0;
    virtual void QueueMaterialThreadSetValue(ConVar *pConVar, int nValue) = 0;
    virtual void QueueMaterialThreadSetValue(ConVar *pConVar, float flValue) = 0;
    virtual bool HasQueuedMaterialThreadConVarSets() const = 0;
    virtual int ProcessQueuedMaterialThreadConVarSets() = 0;
    virtual ICVarIteratorInternal *FactoryInternalIterator() = 0;
};

// This module's connection to the registry (set by ConnectTier1Libraries). tier1 is linked
// into each module, so each module has its own.
extern ICvar *g_pCVar;

#endif // ICVAR_H
