/*
 * Registry of console variables and commands, and the place where a parsed console line takes
 * effect. Registered objects are chained through their own next pointers, newest first, and
 * variables are also entered in a map by name; registering and unregistering must keep the two in
 * step. The registry does not own the objects and only links and unlinks them. A console line is
 * looked up in the chain and either runs a command, sets a variable or, with the name alone,
 * prints the variable's description. Global change callbacks are held in a separate fixed-size
 * array.
 */
#include "cvar_system.h"

#include <stdarg.h>
#include <string.h>
#include <tier0/dbg.h>
#include <tier0/icommandline.h>
#include <tier1/strtools.h>

namespace
{

// Ties one flag bit to the word printed for it. PrintDescription walks the table from top to
// bottom, so the table order is the output order.
struct FlagName_t
{
    int nFlag;
    const char *pszName;
};

// The names the console shows for flags, in the engine's order.
const FlagName_t s_FlagNames[] = {
    {FCVAR_GAMEDLL, "game"},
    {FCVAR_CLIENTDLL, "client"},
    {FCVAR_ARCHIVE, "archive"},
    {FCVAR_NOTIFY, "notify"},
    {FCVAR_SPONLY, "singleplayer"},
    {FCVAR_NOT_CONNECTED, "notconnected"},
    {FCVAR_CHEAT, "cheat"},
    {FCVAR_REPLICATED, "replicated"},
    {FCVAR_SERVER_CAN_EXECUTE, "server_can_execute"},
    {FCVAR_CLIENTCMD_CAN_EXECUTE, "clientcmd_can_execute"},
    {FCVAR_USERINFO, "user"},
    {FCVAR_PROTECTED, "prot"},
    {FCVAR_PRINTABLEONLY, "print"},
    {FCVAR_UNLOGGED, "log"},
    {FCVAR_DEMO, "demo"},
    {FCVAR_DONTRECORD, "norecord"},
    {FCVAR_HIDDEN, "hidden"},
    {FCVAR_DEVELOPMENTONLY, "developmentonly"},
};

} // namespace

CSimCvar::CSimCvar() : m_pConCommandList(NULL), m_nNextDLLIdentifier(0), m_nGlobalChangeCallbacks(0)
{
    memset(m_GlobalChangeCallbacks, 0, sizeof(m_GlobalChangeCallbacks));
}

CSimCvar::~CSimCvar()
{
    // Unlink always removes the current head, so the loop ends. The objects are not deleted; they
    // are left marked as unregistered.
    while (m_pConCommandList)
        Unlink(m_pConCommandList);
}

// Identifiers count up from 0 and are not handed out again. UnregisterConCommands later uses one
// to find everything that belongs to it.
CVarDLLIdentifier_t CSimCvar::AllocateDLLIdentifier()
{
    return m_nNextDLLIdentifier++;
}

void CSimCvar::RegisterConCommand(ConCommandBase *pCommandBase)
{
    // Linking an object a second time would overwrite its next pointer and could turn the list
    // into a ring.
    if (!pCommandBase || pCommandBase->m_bRegistered)
        return;
    const char *pszName = pCommandBase->GetName();
    if (!pszName || !*pszName)
    {
        Msg("Cannot register a console variable or command without a name\n");
        return;
    }

    // Commands may shadow commands; anything else would leave two values behind one name.
    ConCommandBase *pOther = FindCommandBase(pszName);
    // When two commands share a name, the newer one sits nearer the head and is found first. Once
    // it is unregistered, the older one is found again.
    if (pOther && !(pOther->IsCommand() && pCommandBase->IsCommand()))
    {
        Msg("\"%s\" is already registered as a %s; the new %s is ignored\n", pszName,
            pOther->IsCommand() ? "command" : "variable", pCommandBase->IsCommand() ? "command" : "variable");
        return;
    }

    pCommandBase->m_pNext = m_pConCommandList;
    m_pConCommandList = pCommandBase;
    pCommandBase->m_bRegistered = true;
    if (!pCommandBase->IsCommand())
        m_Vars[pszName] = static_cast<const ConVar *>(pCommandBase);
    // The optional hook runs last, when the new object can already be found by name.
    if (m_pfnRegistered)
        m_pfnRegistered(pCommandBase);
}

// By the pointer alone, as Unlink: it may run from the object's destructor. Unregistering is
// rare; the walk costs nothing that matters.
void CSimCvar::ForgetVar(const ConCommandBase *pBase)
{
    for (auto it = m_Vars.begin(); it != m_Vars.end(); ++it)
    {
        if (it->second == pBase)
        {
            // Erasing invalidates the iterator, so the walk must end here. For a command nothing
            // matches and the map stays as it is.
            m_Vars.erase(it);
            return;
        }
    }
}

void CSimCvar::Unlink(ConCommandBase *pBase)
{
    ForgetVar(pBase);
    // pp points at the link that leads to the object, so the list head and a link in the middle
    // are changed in the same way.
    for (ConCommandBase **pp = &m_pConCommandList; *pp; pp = &(*pp)->m_pNext)
    {
        if (*pp == pBase)
        {
            *pp = pBase->m_pNext;
            break;
        }
    }
    pBase->m_pNext = NULL;
    // With the mark cleared the object can be registered again, and another unregister call does
    // nothing.
    pBase->m_bRegistered = false;
}

// Only the pointer is used: this runs from the object's destructor.
void CSimCvar::UnregisterConCommand(ConCommandBase *pCommandBase)
{
    if (!pCommandBase || !pCommandBase->m_bRegistered)
        return;
    Unlink(pCommandBase);
}

void CSimCvar::UnregisterConCommands(CVarDLLIdentifier_t id)
{
    // After a removal pp stays where it is, because that link now leads to the next object; it
    // moves on only past objects that are kept. The identifier is read from each object, so all
    // listed objects must still be alive.
    ConCommandBase **pp = &m_pConCommandList;
    while (*pp)
    {
        ConCommandBase *pCur = *pp;
        if (pCur->GetDLLIdentifier() == id)
        {
            ForgetVar(pCur);
            *pp = pCur->m_pNext;
            pCur->m_pNext = NULL;
            pCur->m_bRegistered = false;
        }
        else
        {
            pp = &pCur->m_pNext;
        }
    }
}

const char *CSimCvar::GetCommandLineValue(const char *pVariableName)
{
    if (!pVariableName)
        return NULL;
    char szParm[256];
    // Looks for the launch option in its console form: for "maxplayers" the parameter is
    // "+maxplayers".
    V_snprintf(szParm, sizeof(szParm), "+%s", pVariableName);
    // The cast selects the string overload of ParmValue. NULL is the default, so it is also the
    // result when the option is absent.
    return CommandLine()->ParmValue(szParm, (const char *)NULL);
}

// Finds variables and commands alike, ignoring case. The walk starts at the newest object, which
// decides between commands of the same name.
const ConCommandBase *CSimCvar::FindCommandBase(const char *name) const
{
    if (!name)
        return NULL;
    for (const ConCommandBase *p = m_pConCommandList; p; p = p->m_pNext)
    {
        if (V_stricmp(p->GetName(), name) == 0)
            return p;
    }
    return NULL;
}

ConCommandBase *CSimCvar::FindCommandBase(const char *name)
{
    // The cast to const selects the const overload; without it this method would call itself
    // without end.
    return const_cast<ConCommandBase *>(static_cast<const CSimCvar *>(this)->FindCommandBase(name));
}

// Uses the map instead of walking the list, and a command's name gives NULL.
const ConVar *CSimCvar::FindVar(const char *var_name) const
{
    if (!var_name)
        return NULL;
    auto it = m_Vars.find(var_name);
    return it == m_Vars.end() ? NULL : it->second;
}

ConVar *CSimCvar::FindVar(const char *var_name)
{
    return const_cast<ConVar *>(static_cast<const CSimCvar *>(this)->FindVar(var_name));
}

const ConCommand *CSimCvar::FindCommand(const char *name) const
{
    if (!name)
        return NULL;
    for (const ConCommandBase *p = m_pConCommandList; p; p = p->m_pNext)
    {
        // The type is tested before the name, so a variable is passed over and the cast is valid.
        if (p->IsCommand() && V_stricmp(p->GetName(), name) == 0)
            return static_cast<const ConCommand *>(p);
    }
    return NULL;
}

ConCommand *CSimCvar::FindCommand(const char *name)
{
    return const_cast<ConCommand *>(static_cast<const CSimCvar *>(this)->FindCommand(name));
}

ConCommandBase *CSimCvar::GetCommands()
{
    return m_pConCommandList;
}

const ConCommandBase *CSimCvar::GetCommands() const
{
    return m_pConCommandList;
}

void CSimCvar::InstallGlobalChangeCallback(FnChangeCallback_t callback)
{
    if (!callback)
        return;
    // Installing the same callback again changes nothing, so it runs once per change.
    for (int i = 0; i < m_nGlobalChangeCallbacks; ++i)
    {
        if (m_GlobalChangeCallbacks[i] == callback)
            return;
    }
    if (m_nGlobalChangeCallbacks == MAX_GLOBAL_CHANGE_CALLBACKS)
    {
        Warning("Too many global console variable change callbacks (%d)\n", MAX_GLOBAL_CHANGE_CALLBACKS);
        return;
    }
    m_GlobalChangeCallbacks[m_nGlobalChangeCallbacks++] = callback;
}

void CSimCvar::RemoveGlobalChangeCallback(FnChangeCallback_t callback)
{
    for (int i = 0; i < m_nGlobalChangeCallbacks; ++i)
    {
        if (m_GlobalChangeCallbacks[i] == callback)
        {
            // Closes the gap and keeps the calling order. Removing index 0 of 3 moves 3 - 0 - 1 =
            // 2 entries; removing the last one moves none.
            memmove(&m_GlobalChangeCallbacks[i], &m_GlobalChangeCallbacks[i + 1],
                    (m_nGlobalChangeCallbacks - i - 1) * sizeof(m_GlobalChangeCallbacks[0]));
            --m_nGlobalChangeCallbacks;
            return;
        }
    }
}

void CSimCvar::CallGlobalChangeCallbacks(ConVar *var, const char *pOldString, float flOldValue)
{
    // A callback may install or remove callbacks; the ones present when the change happened
    // all run.
    FnChangeCallback_t callbacks[MAX_GLOBAL_CHANGE_CALLBACKS];
    // Count and entries are both taken before the first call. A callback removed by an earlier one
    // in this round is therefore still called once.
    int nCount = m_nGlobalChangeCallbacks;
    memcpy(callbacks, m_GlobalChangeCallbacks, nCount * sizeof(callbacks[0]));
    for (int i = 0; i < nCount; ++i)
        callbacks[i](var, pOldString, flOldValue);
}

void CSimCvar::ConsolePrintf(const char *pFormat, ...) const
{
    char szText[MAX_SPEW_LENGTH];
    va_list args;
    va_start(args, pFormat);
    V_vsnprintf(szText, sizeof(szText), pFormat, args);
    va_end(args);
    // The finished text is passed as an argument, not as the format, so a percent sign in it is
    // printed as it is.
    Msg("%s", szText);
}

void CSimCvar::ConsoleDPrintf(const char *pFormat, ...) const
{
    char szText[MAX_SPEW_LENGTH];
    va_list args;
    va_start(args, pFormat);
    V_vsnprintf(szText, sizeof(szText), pFormat, args);
    va_end(args);
    DevMsg("%s", szText);
}

void CSimCvar::RevertFlaggedConVars(int nFlag)
{
    for (ConCommandBase *p = m_pConCommandList; p; p = p->m_pNext)
    {
        // Commands have no value to revert, and the type test also makes the cast to ConVar valid.
        if (!p->IsCommand() && p->IsFlagSet(nFlag))
            static_cast<ConVar *>(p)->Revert();
    }
}

// True means that the name was known, not that the command succeeded or the value changed. An
// empty line or an unknown name gives false, so the caller can deal with it.
bool CSimCvar::Dispatch(const CCommand &args)
{
    if (args.ArgC() < 1)
        return false;
    ConCommandBase *pBase = FindCommandBase(args[0]);
    if (!pBase)
        return false;
    if (pBase->IsCommand())
        static_cast<ConCommand *>(pBase)->Dispatch(args);
    else
        SetFromConsole(static_cast<ConVar *>(pBase), args);
    return true;
}

void CSimCvar::SetFromConsole(ConVar *var, const CCommand &args)
{
    if (!var)
        return;
    if (args.ArgC() < 2)
    {
        PrintDescription(var);
        return;
    }

    // The rest of the line is the value, so "sv_tags a b" and "mp_timelimit 1:30" keep
    // their spaces and break characters.
    char szValue[COMMAND_MAX_LENGTH];
    const char *pArgS = args.ArgS();
    if (*pArgS == '"')
    {
        // The value ends at the next quote and anything behind it is dropped; without a closing
        // quote it runs to the end. For sv_tags "a b" c the length is 3 and the value is a b.
        const char *pEnd = strchr(pArgS + 1, '"');
        int nLen = pEnd ? (int)(pEnd - pArgS - 1) : (int)strlen(pArgS + 1);
        // The size given to V_strncpy includes the terminator, hence nLen + 1, capped at the
        // buffer size.
        V_strncpy(szValue, pArgS + 1, nLen + 1 < (int)sizeof(szValue) ? nLen + 1 : (int)sizeof(szValue));
    }
    else
    {
        V_strncpy(szValue, pArgS, sizeof(szValue));
        int nLen = (int)strlen(szValue);
        // Trailing blanks and control characters are cut from an unquoted value only; quotes
        // preserve them. The unsigned comparison keeps UTF-8 bytes, which would be negative as
        // signed chars, from being trimmed.
        while (nLen > 0 && (unsigned char)szValue[nLen - 1] <= ' ')
            szValue[--nLen] = '\0';
    }
    var->SetValue(szValue);
}

// Prints up to three lines: name with value and bounds, the flags that are set, and the help text.
// A command has only its name on the first line.
void CSimCvar::PrintDescription(const ConCommandBase *pBase) const
{
    if (!pBase)
        return;

    char szLine[1024];
    int nLen = 0;
    if (pBase->IsCommand())
    {
        nLen = V_snprintf(szLine, sizeof(szLine), "\"%s\"", pBase->GetName());
    }
    else
    {
        const ConVar *var = static_cast<const ConVar *>(pBase);
        char szValue[64];
        const char *pszValue = var->GetString();
        // A variable with this flag is shown through its number instead of its string.
        if (var->IsFlagSet(FCVAR_NEVER_AS_STRING))
        {
            V_snprintf(szValue, sizeof(szValue), "%g", var->GetFloat());
            pszValue = szValue;
        }
        nLen = V_snprintf(szLine, sizeof(szLine), "\"%s\" = \"%s\" ( def. \"%s\" )", var->GetName(), pszValue,
                          var->GetDefault());
        float flBound;
        // GetMin and GetMax return false when there is no bound, and flBound is then not read.
        // nLen is the offset at which the next piece is appended.
        if (var->GetMin(flBound))
            nLen += V_snprintf(szLine + nLen, sizeof(szLine) - nLen, " min. %f", flBound);
        if (var->GetMax(flBound))
            nLen += V_snprintf(szLine + nLen, sizeof(szLine) - nLen, " max. %f", flBound);
    }
    Msg("%s\n", szLine);

    // The buffer is reused for the flags, and a length still at 0 afterwards means that no listed
    // flag is set and no line is printed.
    nLen = 0;
    szLine[0] = '\0';
    for (const FlagName_t &flag : s_FlagNames)
    {
        // Each name brings its own leading blank, so notify and replicated together give " notify
        // replicated".
        if (pBase->IsFlagSet(flag.nFlag))
            nLen += V_snprintf(szLine + nLen, sizeof(szLine) - nLen, " %s", flag.pszName);
    }
    if (nLen)
        Msg("%s\n", szLine);

    const char *pszHelp = pBase->GetHelpText();
    if (pszHelp && *pszHelp)
        Msg(" - %s\n", pszHelp);
}
