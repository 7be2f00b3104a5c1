/*
 * Implements console commands and variables that collect in a module-wide list and are handed to
 * the engine together. Command and variable constructors end in CreateBase, which links the
 * object; ConVar_Register then walks the list, and objects created later register at once until
 * ConVar_Unregister. The accessor pointer doubles as the mark that registration is in force.
 * CCommand splits a command line into the arguments that ConCommand::Dispatch passes to a
 * callback. Setting a ConVar goes to its parent, clamps the value, stores the numbers, then
 * replaces the text and runs the change callbacks.
 */
#include <tier1/convar.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <tier0/dbg.h>
#include <tier1/strtools.h>

// Must be set before ConVar_Register, which does nothing while it is NULL.
ICvar* g_pCVar = NULL;

namespace {

// Every ConCommandBase of this module, oldest first. Kept apart from the objects (whose
// members are the engine's) so that it survives registration and the objects can be
// registered again after ConVar_Unregister. Plain data: global objects of other files are
// constructed and destroyed around it in any order.
ConCommandBase** s_ppModuleList = NULL;
int s_nModuleList = 0;
int s_nModuleListMax = 0;
// Set between ConVar_Register and ConVar_Unregister.
IConCommandBaseAccessor* s_pAccessor = NULL;
// Stays -1 outside the span between ConVar_Register and ConVar_Unregister.
CVarDLLIdentifier_t s_nDLLIdentifier = -1;
int s_nCVarFlag = 0;

class CDefaultAccessor : public IConCommandBaseAccessor
{
public:
    bool RegisterConCommandBase(ConCommandBase* pVar) override
    {
        if (!g_pCVar)
            return false;
        g_pCVar->RegisterConCommand(pVar);
        // Success is read back from the object's own flag after the call.
        return pVar->IsRegistered();
    }
};

CDefaultAccessor s_DefaultAccessor;

// The caller owns the copy and must free it with delete[].
char* CopyString(const char* pText)
{
    size_t len = strlen(pText);
    char* pCopy = new char[len + 1];
    memcpy(pCopy, pText, len + 1);
    return pCopy;
}

// The unsigned compare keeps bytes above 127, such as UTF-8 text, from counting as blanks.
// Excluding the terminator makes loops that skip blanks stop at the end of the text.
bool IsBlank(char c)
{
    return (unsigned char)c <= ' ' && c != '\0';
}

int FindInModule(const ConCommandBase* pBase)
{
    for (int i = 0; i < s_nModuleList; ++i)
    {
        if (s_ppModuleList[i] == pBase)
            return i;
    }
    return -1;
}

void LinkIntoModule(ConCommandBase* pBase)
{
    // A second CreateBase on the same object must not list it twice, since UnlinkFromModule
    // removes only one entry.
    if (FindInModule(pBase) >= 0)
        return;
    if (s_nModuleList == s_nModuleListMax)
    {
        // Capacity goes 64, 128, 256 and so on. realloc may move the array, which is why users
        // address it by index.
        int nMax = s_nModuleListMax ? s_nModuleListMax * 2 : 64;
        ConCommandBase** ppList = (ConCommandBase**)realloc(s_ppModuleList, sizeof(ConCommandBase*) * nMax);
        if (!ppList)
            abort();
        s_ppModuleList = ppList;
        s_nModuleListMax = nMax;
    }
    s_ppModuleList[s_nModuleList++] = pBase;
}

void UnlinkFromModule(ConCommandBase* pBase)
{
    int i = FindInModule(pBase);
    if (i < 0)
        return;
    // Closes the gap and keeps creation order: removing index 2 of 5 moves two pointers down.
    memmove(&s_ppModuleList[i], &s_ppModuleList[i + 1], sizeof(ConCommandBase*) * (s_nModuleList - i - 1));
    // The last object to go frees the array, so no separate shutdown step is needed; a later
    // object simply starts a new one.
    if (--s_nModuleList == 0)
    {
        free(s_ppModuleList);
        s_ppModuleList = NULL;
        s_nModuleListMax = 0;
    }
}

} // namespace

//-----------------------------------------------------------------------------
// ConCommandBase

ConCommandBase::ConCommandBase()
    : m_pNext(NULL), m_bRegistered(false), m_pszName(NULL), m_pszHelpString(NULL), m_nFlags(0)
{
}

// Delegating first gives every field a value before CreateBase runs.
ConCommandBase::ConCommandBase(const char* pName, const char* pHelpString, int flags) : ConCommandBase()
{
    CreateBase(pName, pHelpString, flags);
}

ConCommandBase::~ConCommandBase()
{
    // Does nothing for objects made with FCVAR_UNREGISTERED, which were never linked.
    UnlinkFromModule(this);
    // Objects created and destroyed at run time must not stay in the engine's list.
    if (m_bRegistered && g_pCVar)
        g_pCVar->UnregisterConCommand(this);
}

// Name and help text are stored as pointers, not copied, so both strings must outlive the object.
// Null becomes "", which spares readers a null check.
void ConCommandBase::CreateBase(const char* pName, const char* pHelpString, int flags)
{
    m_bRegistered = false;
    m_pszName = pName ? pName : "";
    m_pszHelpString = pHelpString ? pHelpString : "";
    m_nFlags = flags;

    // Such an object is neither listed nor registered, now or by a later ConVar_Register.
    if (m_nFlags & FCVAR_UNREGISTERED)
        return;
    LinkIntoModule(this);

    // Created after the module registered its objects: register this one now.
    if (s_pAccessor)
    {
        AddFlags(s_nCVarFlag);
        Init();
    }
}

void ConCommandBase::Init()
{
    // Without an accessor this does nothing; the object waits in the list for ConVar_Register.
    if (s_pAccessor)
        s_pAccessor->RegisterConCommandBase(this);
}

bool ConCommandBase::IsCommand() const
{
    return true;
}

bool ConCommandBase::IsFlagSet(int flag) const
{
    return (m_nFlags & flag) != 0;
}

void ConCommandBase::AddFlags(int flags)
{
    m_nFlags |= flags;
}

const char* ConCommandBase::GetName() const
{
    return m_pszName;
}

const char* ConCommandBase::GetHelpText() const
{
    return m_pszHelpString;
}

bool ConCommandBase::IsRegistered() const
{
    return m_bRegistered;
}

CVarDLLIdentifier_t ConCommandBase::GetDLLIdentifier() const
{
    // One identifier serves the whole module, so ConVar_Unregister can drop all its objects with a
    // single call.
    return s_nDLLIdentifier;
}

// A second call without ConVar_Unregister in between is ignored, and so are its flags and
// accessor.
void ConVar_Register(int nCVarFlag, IConCommandBaseAccessor* pAccessor)
{
    if (!g_pCVar || s_pAccessor)
        return;

    // All three are set before the loop: Init does nothing without the accessor, and an object
    // reports the identifier through GetDLLIdentifier.
    s_nDLLIdentifier = g_pCVar->AllocateDLLIdentifier();
    s_nCVarFlag = nCVarFlag;
    s_pAccessor = pAccessor ? pAccessor : &s_DefaultAccessor;

    // Newest first, as the engine's list shows them. Init may create or destroy objects
    // (changing the list), so each one is looked up again by position.
    for (int i = s_nModuleList - 1; i >= 0; --i)
    {
        // Init may have removed several entries. If 5 shrink to 3 while i is 4, position 3 is
        // skipped and the walk goes on at 2.
        if (i >= s_nModuleList)
            continue;
        ConCommandBase* pCur = s_ppModuleList[i];
        // Skips objects that CreateBase already registered, for instance ones created by an Init
        // earlier in this loop.
        if (!pCur->IsRegistered())
        {
            pCur->AddFlags(nCVarFlag);
            pCur->Init();
        }
    }
}

void ConVar_Unregister()
{
    if (!g_pCVar || !s_pAccessor)
        return;
    // Needs the identifier, so it comes before the resets. The module list stays, which lets
    // ConVar_Register run again; flags added to the objects stay as well.
    g_pCVar->UnregisterConCommands(s_nDLLIdentifier);
    s_pAccessor = NULL;
    s_nDLLIdentifier = -1;
    s_nCVarFlag = 0;
}

//-----------------------------------------------------------------------------
// CCommand

CCommand::CCommand()
{
    Reset();
}

// Builds the joined text and the separate arguments side by side, leaving the same kind of state
// as Tokenize. A null entry becomes an empty argument.
CCommand::CCommand(int nArgC, const char** ppArgV)
{
    Reset();
    const characterset_t* pBreaks = DefaultBreakSet();
    int nText = 0;
    int nArgvUsed = 0;
    for (int i = 0; i < nArgC && i < COMMAND_MAX_ARGC; ++i)
    {
        const char* pArg = (ppArgV && ppArgV[i]) ? ppArgV[i] : "";
        int nLen = (int)strlen(pArg);

        // Quote what the tokeniser would otherwise split, so the text reads back the same.
        bool bQuote = nLen == 0;
        for (int j = 0; j < nLen && !bQuote; ++j)
            bQuote = (unsigned char)pArg[j] <= ' ' || IN_CHARACTERSET(*pBreaks, pArg[j]);

        // Counts the separating space, the text and the quotes: a second argument of a b needs 1 +
        // 3 + 2 = 6 characters.
        int nTextNeed = (i ? 1 : 0) + nLen + (bQuote ? 2 : 0);
        // The first argument that does not fit ends the loop, so later ones are dropped too, even
        // if shorter.
        if (nText + nTextNeed + 1 > COMMAND_MAX_LENGTH - 1)
            break;

        if (i)
            m_pArgSBuffer[nText++] = ' ';
        // Marks where the text after the command name begins: for "say hi" this is 4.
        if (i == 1)
            m_nArgv0Size = nText;
        if (bQuote)
            m_pArgSBuffer[nText++] = '"';
        memcpy(m_pArgSBuffer + nText, pArg, nLen);
        nText += nLen;
        if (bQuote)
            m_pArgSBuffer[nText++] = '"';
        m_pArgSBuffer[nText] = '\0';

        // The copy includes the terminator and leaves out any quotes, so arguments come back bare.
        memcpy(m_pArgvBuffer + nArgvUsed, pArg, nLen + 1);
        m_ppArgv[m_nArgc++] = m_pArgvBuffer + nArgvUsed;
        nArgvUsed += nLen + 1;
    }
    // With no second argument the offset points at the terminator, making the remaining text
    // empty.
    if (m_nArgc == 1)
        m_nArgv0Size = nText;
}

void CCommand::Reset()
{
    // Old argument pointers may stay behind, since Arg and FindArg look no further than m_nArgc.
    m_nArgc = 0;
    m_nArgv0Size = 0;
    m_pArgSBuffer[0] = '\0';
}

// Built on first use and shared by every caller, so a change made through the returned pointer
// would alter all later default parsing.
characterset_t* CCommand::DefaultBreakSet()
{
    static characterset_t s_BreakSet = [] {
        characterset_t set;
        CharacterSetBuild(&set, "{}()':");
        return set;
    }();
    return &s_BreakSet;
}

// Returns false only for null or overlong text, which leaves the command empty. Text with too many
// arguments still returns true with the first COMMAND_MAX_ARGC of them.
bool CCommand::Tokenize(const char* pCommand, characterset_t* pBreakSet)
{
    Reset();
    if (!pCommand)
        return false;
    if (!pBreakSet)
        pBreakSet = DefaultBreakSet();

    size_t nLen = strlen(pCommand);
    if (nLen >= COMMAND_MAX_LENGTH - 1)
    {
        Warning("CCommand::Tokenize: command of %u characters is longer than %d, ignored\n", (unsigned)nLen,
                COMMAND_MAX_LENGTH - 2);
        return false;
    }
    // Parsing runs over the object's own copy, so the caller's text may go away and m_nArgv0Size
    // can be taken as an offset into it.
    memcpy(m_pArgSBuffer, pCommand, nLen + 1);

    int nArgvUsed = 0;
    const char* p = m_pArgSBuffer;
    for (;;)
    {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        if (m_nArgc == COMMAND_MAX_ARGC)
        {
            Warning("CCommand::Tokenize: more than %d arguments, the rest dropped\n", COMMAND_MAX_ARGC);
            break;
        }

        const char* pStart;
        int nTokenLen;
        // Inside quotes, blanks and break characters are ordinary text, and "" gives an empty
        // argument. Without a closing quote the token runs to the end, and the check on *p keeps
        // the scan from stepping over the terminator.
        if (*p == '"')
        {
            pStart = ++p;
            while (*p && *p != '"')
                ++p;
            nTokenLen = (int)(p - pStart);
            if (*p)
                ++p;
        }
        else if (IN_CHARACTERSET(*pBreakSet, *p))
        {
            // A break character is a token of its own, so a{b} gives the four tokens a, {, b and
            // }.
            pStart = p++;
            nTokenLen = 1;
        }
        else
        {
            pStart = p;
            // A quote also ends a plain word: a"b c" gives a, then b c.
            while (*p && !IsBlank(*p) && *p != '"' && !IN_CHARACTERSET(*pBreakSet, *p))
                ++p;
            nTokenLen = (int)(p - pStart);
        }

        // Every token needs its own terminator, so the arguments can take more room than the text:
        // {{{ is 3 characters but needs 6 bytes.
        if (nArgvUsed + nTokenLen + 1 > (int)sizeof(m_pArgvBuffer))
            break;
        memcpy(m_pArgvBuffer + nArgvUsed, pStart, nTokenLen);
        m_pArgvBuffer[nArgvUsed + nTokenLen] = '\0';
        m_ppArgv[m_nArgc++] = m_pArgvBuffer + nArgvUsed;
        nArgvUsed += nTokenLen + 1;

        // Only the first token sets the offset, past the blanks that follow it: "say  hi" with two
        // spaces gives 5.
        if (m_nArgc == 1)
        {
            const char* pArgS = p;
            while (IsBlank(*pArgS))
                ++pArgS;
            m_nArgv0Size = (int)(pArgS - m_pArgSBuffer);
        }
    }
    return true;
}

const char* CCommand::Arg(int nIndex) const
{
    // An index out of range gives "", so callers can read optional arguments without checking the
    // count.
    if (nIndex < 0 || nIndex >= m_nArgc)
        return "";
    return m_ppArgv[nIndex];
}

// Ignores case and starts at 1 to pass over the command name. NULL means the name is absent, while
// "" means it is the last argument and has no value.
const char* CCommand::FindArg(const char* pName) const
{
    if (!pName)
        return NULL;
    for (int i = 1; i < m_nArgc; ++i)
    {
        if (V_stricmp(m_ppArgv[i], pName) == 0)
            return (i + 1) < m_nArgc ? m_ppArgv[i + 1] : "";
    }
    return NULL;
}

int CCommand::FindArgInt(const char* pName, int nDefaultVal) const
{
    const char* pValue = FindArg(pName);
    // The default applies only when the name is absent; a name without a value goes through
    // atoi("") and gives 0.
    return pValue ? atoi(pValue) : nDefaultVal;
}

//-----------------------------------------------------------------------------
// ConCommand

ConCommand::ConCommand(const char* pName, FnCommandCallbackVoid_t callback, const char* pHelpString, int flags)
    : m_fnCommandCallbackV1(callback), m_fnCompletionCallback(NULL), m_bHasCompletionCallback(false),
      m_bUsingNewCommandCallback(false), m_bUsingCommandCallbackInterface(false)
{
    // Runs after the callback and the two selector flags are set, because it may register the
    // command at once. The other two constructors follow the same order.
    BaseClass::CreateBase(pName, pHelpString, flags);
}

ConCommand::ConCommand(const char* pName, FnCommandCallback_t callback, const char* pHelpString, int flags)
    : m_fnCommandCallback(callback), m_fnCompletionCallback(NULL), m_bHasCompletionCallback(false),
      m_bUsingNewCommandCallback(true), m_bUsingCommandCallbackInterface(false)
{
    BaseClass::CreateBase(pName, pHelpString, flags);
}

ConCommand::ConCommand(const char* pName, ICommandCallback* pCallback, const char* pHelpString, int flags)
    : m_pCommandCallback(pCallback), m_fnCompletionCallback(NULL), m_bHasCompletionCallback(false),
      m_bUsingNewCommandCallback(false), m_bUsingCommandCallbackInterface(true)
{
    BaseClass::CreateBase(pName, pHelpString, flags);
}

ConCommand::~ConCommand() {}

bool ConCommand::IsCommand() const
{
    return true;
}

int ConCommand::AutoCompleteSuggest(const char* partial, CUtlVector<CUtlString>& commands)
{
    return 0;
}

bool ConCommand::CanAutoComplete()
{
    return m_bHasCompletionCallback;
}

// The flags set by the constructor decide which callback member is read. A null callback makes the
// command do nothing, and the oldest form is called without the arguments.
void ConCommand::Dispatch(const CCommand& command)
{
    if (m_bUsingNewCommandCallback)
    {
        if (m_fnCommandCallback)
            m_fnCommandCallback(command);
    }
    else if (m_bUsingCommandCallbackInterface)
    {
        if (m_pCommandCallback)
            m_pCommandCallback->CommandCallback(command);
    }
    else if (m_fnCommandCallbackV1)
    {
        m_fnCommandCallbackV1();
    }
}

//-----------------------------------------------------------------------------
// ConVar

ConVar::ConVar(const char* pName, const char* pDefaultValue, int flags)
{
    // Every constructor passes through Create; a false bMin or bMax makes the number beside it
    // meaningless.
    Create(pName, pDefaultValue, flags, NULL, false, 0.0f, false, 0.0f, NULL);
}

ConVar::ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString)
{
    Create(pName, pDefaultValue, flags, pHelpString, false, 0.0f, false, 0.0f, NULL);
}

ConVar::ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString, bool bMin, float fMin,
               bool bMax, float fMax)
{
    Create(pName, pDefaultValue, flags, pHelpString, bMin, fMin, bMax, fMax, NULL);
}

ConVar::ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString,
               FnChangeCallback_t callback)
{
    Create(pName, pDefaultValue, flags, pHelpString, false, 0.0f, false, 0.0f, callback);
}

ConVar::ConVar(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString, bool bMin, float fMin,
               bool bMax, float fMax, FnChangeCallback_t callback)
{
    Create(pName, pDefaultValue, flags, pHelpString, bMin, fMin, bMax, fMax, callback);
}

ConVar::~ConVar()
{
    delete[] m_pszString;
    m_pszString = NULL;
}

void ConVar::Create(const char* pName, const char* pDefaultValue, int flags, const char* pHelpString, bool bMin,
                    float fMin, bool bMax, float fMax, FnChangeCallback_t callback)
{
    // A variable starts as its own parent. Getters and setters go through this pointer, so it has
    // to be valid before anything else uses the object.
    m_pParent = this;
    m_pszDefaultValue = pDefaultValue ? pDefaultValue : "";
    // Includes the terminator, so "100" gives 4.
    m_StringLength = (int)strlen(m_pszDefaultValue) + 1;
    m_pszString = CopyString(m_pszDefaultValue);
    m_fValue = (float)atof(m_pszString);
    m_nValue = V_FloatToInt(m_fValue);
    m_bHasMin = bMin;
    m_fMinVal = fMin;
    m_bHasMax = bMax;
    m_fMaxVal = fMax;
    m_fnChangeCallback = callback;
    m_bHasCompMin = false;
    m_fCompMinVal = 0.0f;
    m_bHasCompMax = false;
    m_fCompMaxVal = 0.0f;
    m_bCompetitiveRestrictions = false;

    // Last, because it may register the variable, which must then be complete.
    BaseClass::CreateBase(pName, pHelpString, flags);
}

void ConVar::Init()
{
    BaseClass::Init();
}

bool ConVar::IsFlagSet(int flag) const
{
    return (m_pParent->m_nFlags & flag) != 0;
}

const char* ConVar::GetHelpText() const
{
    return m_pParent->m_pszHelpString;
}

bool ConVar::IsRegistered() const
{
    return m_pParent->m_bRegistered;
}

const char* ConVar::GetName() const
{
    return m_pParent->m_pszName;
}

void ConVar::AddFlags(int flags)
{
    m_pParent->m_nFlags |= flags;
}

bool ConVar::IsCommand() const
{
    return false;
}

void ConVar::InstallChangeCallback(FnChangeCallback_t callback)
{
    m_pParent->m_fnChangeCallback = callback;
}

const char* ConVar::GetString() const
{
    // ChangeValue does not update the text of such variables, so a fixed marker is returned
    // instead of an outdated value.
    if (m_nFlags & FCVAR_NEVER_AS_STRING)
        return "FCVAR_NEVER_AS_STRING";
    return m_pParent->m_pszString ? m_pParent->m_pszString : "";
}

// minVal is filled in even when no bound is active, so only the return value tells whether it
// counts. GetMax works the same way.
bool ConVar::GetMin(float& minVal) const
{
    minVal = m_pParent->m_fMinVal;
    return m_pParent->m_bHasMin;
}

bool ConVar::GetMax(float& maxVal) const
{
    maxVal = m_pParent->m_fMaxVal;
    return m_pParent->m_bHasMax;
}

// Returns true only when it replaced the value; one exactly on a bound passes unchanged. The
// setters use this to decide whether to write new text.
bool ConVar::ClampValue(float& value)
{
    // NaN compares false with both bounds; without this it would pass any range check.
    if (value != value && (m_bHasMin || m_bHasMax))
    {
        value = m_bHasMin ? m_fMinVal : m_fMaxVal;
        return true;
    }
    if (m_bHasMin && value < m_fMinVal)
    {
        value = m_fMinVal;
        return true;
    }
    if (m_bHasMax && value > m_fMaxVal)
    {
        value = m_fMaxVal;
        return true;
    }
    return false;
}

void ConVar::SetValue(const char* value)
{
    m_pParent->InternalSetValue(value);
}

void ConVar::SetValue(float value)
{
    m_pParent->InternalSetFloatValue(value);
}

void ConVar::SetValue(int value)
{
    m_pParent->InternalSetIntValue(value);
}

void ConVar::InternalSetValue(const char* value)
{
    if (!value)
        value = "";
    float flValue = (float)atof(value);
    char szClamped[64];
    // Text in range is kept as typed, so "1.50" stays "1.50". With a maximum of 10, "25" becomes
    // "10.000000". Text that is not a number counts as 0.
    if (ClampValue(flValue))
    {
        V_snprintf(szClamped, sizeof(szClamped), "%f", flValue);
        value = szClamped;
    }
    ChangeValue(value, flValue, V_FloatToInt(flValue));
}

void ConVar::InternalSetFloatValue(float value)
{
    InternalSetFloatValue2(value, false);
}

void ConVar::InternalSetFloatValue2(float value, bool bForce)
{
    ClampValue(value);
    // Setting the same number again ends here, so no callback runs. bForce gets past this test,
    // but ChangeStringValue still ignores identical text.
    if (value == m_fValue && !bForce)
        return;
    char szValue[64];
    V_snprintf(szValue, sizeof(szValue), "%f", value);
    ChangeValue(szValue, value, V_FloatToInt(value));
}

void ConVar::InternalSetIntValue(int value)
{
    float flValue = (float)value;
    char szValue[64];
    if (ClampValue(flValue))
    {
        value = V_FloatToInt(flValue);
        V_snprintf(szValue, sizeof(szValue), "%f", flValue);
    }
    else
    {
        // A whole number in range is written without decimals: 5 gives "5", whereas the float
        // setter would give "5.000000".
        V_snprintf(szValue, sizeof(szValue), "%d", value);
    }
    // Both forms are compared because float cannot hold every int: 16777216 and 16777217 become
    // the same float but are different settings.
    if (flValue == m_fValue && value == m_nValue)
        return;
    ChangeValue(szValue, flValue, value);
}

void ConVar::Revert()
{
    // Goes through the normal setter, so clamping and change callbacks apply to a revert as well.
    SetValue(m_pParent->m_pszDefaultValue);
}

void ConVar::ChangeValue(const char* pText, float flValue, int nValue)
{
    // Saved first, as the callbacks receive the old number. The new numbers are stored before they
    // run, so a callback that reads the variable sees the new value.
    float flOldValue = m_fValue;
    m_fValue = flValue;
    m_nValue = nValue;

    // Returning here also means that no change callback runs for these variables.
    if (m_nFlags & FCVAR_NEVER_AS_STRING)
        return;
    ChangeStringValue(pText, flOldValue);
}

void ConVar::ChangeStringValue(const char* tempVal, float flOldValue)
{
    // The text decides whether there was a change: going from "1" to "1.0" still runs the
    // callbacks, although the number is the same.
    if (m_pszString && strcmp(m_pszString, tempVal) == 0)
        return;

    // The old text is handed to the callbacks, which may set this variable again.
    char* pszOldValue = m_pszString;
    m_StringLength = (int)strlen(tempVal) + 1;
    m_pszString = CopyString(tempVal);

    const char* pszOld = pszOldValue ? pszOldValue : "";
    // The variable's own callback runs before the global ones.
    if (m_fnChangeCallback)
        m_fnChangeCallback(this, pszOld, flOldValue);
    if (g_pCVar)
        g_pCVar->CallGlobalChangeCallbacks(this, pszOld, flOldValue);

    // Freed only once all callbacks are done with it. A nested set frees the text installed above,
    // not this one, so nothing is freed twice.
    delete[] pszOldValue;
}
