// Console variables (ConVar) and commands (ConCommand) as a module declares them, and the
// argument list a command receives (CCommand).
//
// Objects are usually globals. Their constructors only add them to this module's own list;
// the engine sees none of them until ConVar_Register, which registers each one, and
// ConVar_Unregister takes them all back (a later ConVar_Register may register them again).
// An object constructed while the module is registered is registered at once.
#ifndef TIER1_CONVAR_H
#define TIER1_CONVAR_H

#include <icvar.h>
#include <stddef.h>
#include <tier1/characterset.h>
#include <tier1/iconvar.h>

class ConVar;
class CCommand;
class ConCommand;
class ConCommandBase;

// Decides how ConVar_Register hands each object to the engine.
class IConCommandBaseAccessor
{
public:
    // Registers the object with the engine; returns whether it is now registered.
    virtual bool RegisterConCommandBase(ConCommandBase* pVar) = 0;
};

// Takes a DLL identifier from g_pCVar, then for every object of this module that is not
// registered: adds nCVarFlag to its flags and calls its Init, which registers it through
// pAccessor (or g_pCVar->RegisterConCommand when pAccessor is NULL). Does nothing without
// g_pCVar or when the module is already registered.
void ConVar_Register(int nCVarFlag = 0, IConCommandBaseAccessor* pAccessor = NULL);
// Removes every object of this module from the engine (g_pCVar->UnregisterConCommands).
void ConVar_Unregister();

typedef void (*FnCommandCallbackVoid_t)();
typedef void (*FnCommandCallback_t)(const CCommand& command);

class CUtlString;
template <class T> class CUtlVector;

enum
{
    COMMAND_COMPLETION_MAXITEMS = 64,
    COMMAND_COMPLETION_ITEM_LENGTH = 64
};
typedef int (*FnCommandCompletionCallback)(const char* partial,
                                           char commands[COMMAND_COMPLETION_MAXITEMS][COMMAND_COMPLETION_ITEM_LENGTH]);

class ICommandCompletionCallback
{
public:
    virtual int CommandCompletionCallback(const char* pPartial, CUtlVector<CUtlString>& commands) = 0;
};

class ICommandCallback
{
public:
    virtual void CommandCallback(const CCommand& command) = 0;
};

// The engine reads these objects through its own declarations of them: the virtual tables
// and the members below are the engine's, in its order.
class ConCommandBase
{
    // The engine's registry links registered objects through m_pNext and marks them.
    friend class CSimCvar;
    friend void ConVar_Register(int nCVarFlag, IConCommandBaseAccessor* pAccessor);
    friend void ConVar_Unregister();

public:
    ConCommandBase();
    ConCommandBase(const char* pName, const char* pHelpString = 0, int flags = 0);
    virtual ~ConCommandBase();

    virtual bool IsCommand() const;
    virtual bool IsFlagSet(int flag) const;
    virtual void AddFlags(int flags);
    virtual const char* GetName() const;
    virtual const char* GetHelpText() const;
    virtual bool IsRegistered() const;
    // The identifier the engine gave this object's module at ConVar_Register.
    virtual CVarDLLIdentifier_t GetDLLIdentifier() const;

    void RemoveFlags(int flags) { m_nFlags &= ~flags; }
    int GetFlags() const { return m_nFlags; }

    // Next object in the engine's list (see ICvar::GetCommands).
    const ConCommandBase* GetNext() const { return m_pNext; }
    ConCommandBase* GetNext() { return m_pNext; }

protected:
    // The name and help text are not copied: they must outlive the object.
    virtual void CreateBase(const char* pName, const char* pHelpString = 0, int flags = 0);
    // Runs when the object is registered. The base version does the registering, so an
    // override that wants to be registered must end by calling ConCommandBase::Init.
    virtual void Init();

    ConCommandBase* m_pNext;
    bool m_bRegistered;
    const char* m_pszName;
    const char* m_pszHelpString;
    int m_nFlags;

private:
    ConCommandBase(const ConCommandBase&) = delete;
    ConCommandBase& operator=(const ConCommandBase&) = delete;
};

enum
{
    COMMAND_MAX_ARGC = 64,
    COMMAND_MAX_LENGTH = 512
};

// A console command line split into arguments the way the engine's console does it:
// whitespace separates arguments; a double-quoted run is one argument without its quotes
// (no escapes; it ends at the next quote or the end of the text); outside quotes each
// character of the break set ("{}()':" by default) is an argument of its own.
class CCommand
{
public:
    CCommand();
    // Copies the arguments; the command text is rebuilt from them.
    CCommand(int nArgC, const char** ppArgV);

    // False (and no arguments) when the text is NULL or has COMMAND_MAX_LENGTH - 1
    // characters or more. Arguments past COMMAND_MAX_ARGC are dropped.
    bool Tokenize(const char* pCommand, characterset_t* pBreakSet = NULL);
    void Reset();

    int ArgC() const { return m_nArgc; }
    const char** ArgV() const { return m_nArgc ? (const char**)m_ppArgv : NULL; }
    // The raw text after the first argument, from its first non-blank character.
    const char* ArgS() const { return m_nArgv0Size ? &m_pArgSBuffer[m_nArgv0Size] : ""; }
    // The whole command text.
    const char* GetCommandString() const { return m_nArgc ? m_pArgSBuffer : ""; }
    // "" when out of range.
    const char* Arg(int nIndex) const;
    const char* operator[](int nIndex) const { return Arg(nIndex); }

    // The argument after the first one (past argument 0) equal to pName ignoring case;
    // "" when pName is last, NULL when absent.
    const char* FindArg(const char* pName) const;
    int FindArgInt(const char* pName, int nDefaultVal) const;

    static int MaxCommandLength() { return COMMAND_MAX_LENGTH - 1; }
    static characterset_t* DefaultBreakSet();

private:
    int m_nArgc;
    int m_nArgv0Size;
    char m_pArgSBuffer[COMMAND_MAX_LENGTH];
    // Arguments that do not fit (break characters each take a terminator of their own) are
    // dropped.
    char m_pArgvBuffer[COMMAND_MAX_LENGTH];
    const char* m_ppArgv[COMMAND_MAX_ARGC];
};

class ConCommand : public ConCommandBase
{
public:
    typedef ConCommandBase BaseClass;

    ConCommand(const char* pName, FnCommandCallbackVoid_t callback, const char* pHelpString = 0, int flags = 0);
    ConCommand(const char* pName, FnCommandCallback_t callback, const char* pHelpString = 0, int flags = 0);
    ConCommand(const char* pName, ICommandCallback* pCallback, const char* pHelpString = 0, int flags = 0);
    ~ConCommand() override;

    bool IsCommand() const override;

    // No completion is offered: returns 0 and leaves the list alone.
    virtual int AutoCompleteSuggest(const char* partial, CUtlVector<CUtlString>& commands);
    virtual bool CanAutoComplete();
    // Runs the command. Virtual so that hooks and derived commands can intercept it.
    virtual void Dispatch(const CCommand& command);

private:
    union
    {
        FnCommandCallbackVoid_t m_fnCommandCallbackV1;
        FnCommandCallback_t m_fnCommandCallback;
        ICommandCallback* m_pCommandCallback;
    };
    union
    {
        FnCommandCompletionCallback m_fnCompletionCallback;
        ICommandCompletionCallback* m_pCommandCompletionCallback;
    };
    bool m_bHasCompletionCallback : 1;
    bool m_bUsingNewCommandCallback : 1;
    bool m_bUsingCommandCallbackInterface : 1;
};

class ConVar : public ConCommandBase, public IConVar
{
    friend class CSimCvar;

public:
    typedef ConCommandBase BaseClass;

    ConVar(const char* pName, const char* pDefaultValue, int flags = 0);
    ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString);
    ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString, bool bMin, float fMin,
           bool bMax, float fMax);
    ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString,
           FnChangeCallback_t callback);
    ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString, bool bMin, float fMin,
           bool bMax, float fMax, FnChangeCallback_t callback);
    ~ConVar() override;

    // A variable linked to another module's of the same name (m_pParent) answers for it.
    bool IsFlagSet(int flag) const override;
    const char* GetHelpText() const override;
    bool IsRegistered() const override;
    const char* GetName() const override;
    void AddFlags(int flags) override;
    bool IsCommand() const override;

    void InstallChangeCallback(FnChangeCallback_t callback);
    FnChangeCallback_t GetChangeCallback() const { return m_pParent->m_fnChangeCallback; }

    float GetFloat() const { return m_pParent->m_fValue; }
    int GetInt() const { return m_pParent->m_nValue; }
    bool GetBool() const { return !!GetInt(); }
    // "FCVAR_NEVER_AS_STRING" for a variable with that flag.
    const char* GetString() const;

    // Every setter clamps the number into the bounds (the text then becomes the clamped
    // number), keeps text, float and int in step, and, when the text changed, calls the
    // variable's change callback and then g_pCVar's global ones. A variable with
    // FCVAR_NEVER_AS_STRING shows no text, so its changes call no callback.
    void SetValue(const char* value) override;
    void SetValue(float value) override;
    void SetValue(int value) override;

    void Revert();
    // The default is not copied: it must outlive the variable.
    const char* GetDefault() const { return m_pParent->m_pszDefaultValue; }
    bool GetMin(float& minVal) const;
    bool GetMax(float& maxVal) const;

protected:
    void Init() override;

    virtual void InternalSetValue(const char* value);
    virtual void InternalSetFloatValue(float fNewValue);
    virtual void InternalSetIntValue(int nValue);
    virtual bool ClampValue(float& value);
    // Stores the new text and calls the callbacks with the old text and number.
    virtual void ChangeStringValue(const char* tempVal, float flOldValue);

    virtual void Create(const char* pName, const char* pDefaultValue, int flags = 0, const char* pHelpString = 0,
                        bool bMin = false, float fMin = 0.0f, bool bMax = false, float fMax = 0.0f,
                        FnChangeCallback_t callback = 0);
    // The number setter today's engine calls on a module's variable; bForce skips the
    // shortcut that leaves an equal number alone.
    virtual void InternalSetFloatValue2(float fNewValue, bool bForce);

private:
    void ChangeValue(const char* pText, float flValue, int nValue);

    ConVar* m_pParent;
    const char* m_pszDefaultValue;
    // Owned; NUL-terminated; m_StringLength bytes allocated.
    char* m_pszString;
    int m_StringLength;
    float m_fValue;
    int m_nValue;
    bool m_bHasMin;
    float m_fMinVal;
    bool m_bHasMax;
    float m_fMaxVal;
    FnChangeCallback_t m_fnChangeCallback;
    // Bounds today's engine applies in competitive mode. The plugin's variables have none; the
    // fields are here because the engine reads every variable with this layout.
    bool m_bHasCompMin;
    float m_fCompMinVal;
    bool m_bHasCompMax;
    float m_fCompMaxVal;
    bool m_bCompetitiveRestrictions;
};

// Declares a console command and its callback: CON_COMMAND(qx_lo3, "help") { ... args ... }
#define CON_COMMAND(name, description)                                                                                 \
    static void name(const CCommand& args);                                                                            \
    static ConCommand name##_command(#name, name, description);                                                        \
    static void name(const CCommand& args)

#define CON_COMMAND_F(name, description, flags)                                                                        \
    static void name(const CCommand& args);                                                                            \
    static ConCommand name##_command(#name, name, description, flags);                                                 \
    static void name(const CCommand& args)

#endif // TIER1_CONVAR_H
