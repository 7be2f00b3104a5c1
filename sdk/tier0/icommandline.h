// The process command line, shared by the server program and every module through tier0.
// Parameter 0 is the program name. Names are matched ignoring case. A parameter's value is
// the token after it, unless that token is itself a switch (starts with '-' or '+').
#ifndef TIER0_ICOMMANDLINE_H
#define TIER0_ICOMMANDLINE_H

#include <tier0/platform.h>

class ICommandLine
{
public:
    virtual void CreateCmdLine(const char* commandline) = 0;
    virtual void CreateCmdLine(int argc, char** argv) = 0;
    // Tokens joined by single spaces; tokens holding whitespace are quoted.
    virtual const char* GetCmdLine() const = 0;

    // Returns the stored parameter when present, else NULL. *ppszValue gets its value, or
    // NULL when it has none.
    virtual const char* CheckParm(const char* psz, const char** ppszValue = 0) const = 0;
    // Removes every occurrence of the parameter together with the values that follow it.
    virtual void RemoveParm(const char* parm) = 0;
    // Puts the parameter (and its values, a space-separated text) at the end, replacing
    // any earlier occurrence.
    virtual void AppendParm(const char* pszParm, const char* pszValues) = 0;

    virtual const char* ParmValue(const char* psz, const char* pDefaultVal = 0) const = 0;
    virtual int ParmValue(const char* psz, int nDefaultVal) const = 0;
    virtual float ParmValue(const char* psz, float flDefaultVal) const = 0;

    virtual int ParmCount() const = 0;
    // Index of the first occurrence (1 or more), 0 when absent.
    virtual int FindParm(const char* psz) const = 0;
    // "" when out of range.
    virtual const char* GetParm(int nIndex) const = 0;
    // Replaces parameter nIndex (1 or more); ignored when out of range.
    virtual void SetParm(int nIndex, const char* pNewParm) = 0;
    // The value after parameter nIndex, or pDefaultVal when there is none.
    virtual const char* ParmValueByIndex(int nIndex, const char* pDefaultVal = 0) const = 0;
    virtual bool HasParm(const char* psz) const = 0;
    // The stored parameters, ParmCount() of them.
    virtual const char** GetParms() const = 0;
    // As the two CreateCmdLine above; today's engine adds whether the text may be reloaded from
    // a file, which this command line never does.
    virtual void CreateCmdLine(const char* commandline, bool bAllowReload) = 0;
    virtual void CreateCmdLine(int argc, char** argv, bool bAllowReload) = 0;
};

enum
{
    MAX_COMMAND_LINE_LENGTH = 4096,
    MAX_COMMAND_LINE_PARMS = 256
};

PLATFORM_INTERFACE ICommandLine* CommandLine_Tier0();

inline ICommandLine* CommandLine()
{
    return CommandLine_Tier0();
}

#endif // TIER0_ICOMMANDLINE_H
