/*
 * Splits the program's command line into tokens and answers look-ups by name or position. Creating
 * or editing the line builds a token list and passes it to SetParms, which replaces the token
 * pool, the pointer array and the joined text together. Token 0 is the program name and is never
 * searched, so index 0 also means not found. A parameter's value is the token after it, unless
 * that one starts with - or +.
 */
#define TIER0_DLL_EXPORT
#include <tier0/dbg.h>
#include <tier0/icommandline.h>

#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A negative number such as -5 counts as a switch too, so it is not taken as the value of the
// parameter before it.
bool IsSwitch(const char* psz)
{
    return psz[0] == '-' || psz[0] == '+';
}

bool NeedsQuotes(const char* psz)
{
    // Unquoted, an empty token would vanish when the joined text is split again.
    if (!*psz)
        return true;
    for (; *psz; ++psz)
    {
        if (IsSpace(*psz))
            return true;
    }
    return false;
}

// Splits text at whitespace; a double-quoted run is one token without its quotes. Tokens are
// stored in pool; the count stored in ppOut is returned.
int SplitText(const char* pText, char* pPool, int nPoolSize, const char** ppOut, int nMaxOut)
{
    int nCount = 0;
    int nUsed = 0;
    const char* p = pText ? pText : "";
    while (nCount < nMaxOut)
    {
        while (*p && IsSpace(*p))
            ++p;
        if (!*p)
            break;

        const char* pStart;
        const char* pEnd;
        // A quote counts only at the start of a token: "a b" c gives a b and c, while x"a b" is
        // cut at the space.
        if (*p == '"')
        {
            pStart = ++p;
            while (*p && *p != '"')
                ++p;
            pEnd = p;
            if (*p)
                ++p;
        }
        else
        {
            pStart = p;
            while (*p && !IsSpace(*p))
                ++p;
            pEnd = p;
        }

        int nLen = (int)(pEnd - pStart);
        // The 1 is for the terminator. With a pool of 8, abc takes 4 and defg would need 5 more,
        // so it is dropped whole along with what follows.
        if (nUsed + nLen + 1 > nPoolSize)
        {
            Warning("Command line longer than %d characters; the rest is dropped\n", nPoolSize - 1);
            break;
        }
        memcpy(pPool + nUsed, pStart, nLen);
        pPool[nUsed + nLen] = '\0';
        ppOut[nCount++] = pPool + nUsed;
        nUsed += nLen + 1;
    }
    return nCount;
}

class CCommandLine : public ICommandLine
{
public:
    void CreateCmdLine(const char* commandline) override
    {
        char pool[MAX_COMMAND_LINE_LENGTH];
        const char* parms[MAX_COMMAND_LINE_PARMS];
        int count = SplitText(commandline, pool, sizeof(pool), parms, MAX_COMMAND_LINE_PARMS);
        SetParms(count, parms);
    }

    void CreateCmdLine(int argc, char** argv) override
    {
        const char* parms[MAX_COMMAND_LINE_PARMS];
        int count = 0;
        // Null arguments become empty tokens, so later ones keep their index.
        for (int i = 0; i < argc && count < MAX_COMMAND_LINE_PARMS; ++i)
            parms[count++] = (argv && argv[i]) ? argv[i] : "";
        SetParms(count, parms);
    }

    const char* GetCmdLine() const override { return m_szCmdLine; }

    const char* CheckParm(const char* psz, const char** ppszValue) const override
    {
        // Cleared first, so the ParmValue overloads can pass an uninitialised pointer and still
        // read null when nothing is found.
        if (ppszValue)
            *ppszValue = NULL;
        int i = FindParm(psz);
        if (!i)
            return NULL;
        if (ppszValue && i + 1 < m_nParmCount && !IsSwitch(m_ppParms[i + 1]))
            *ppszValue = m_ppParms[i + 1];
        return m_ppParms[i];
    }

    // Drops each match and the non-switch tokens after it: removing -w from game -w 640 -h 480 -W
    // 800 leaves game -h 480. Token 0 is kept unexamined.
    void RemoveParm(const char* parm) override
    {
        if (!parm || !*parm || m_nParmCount == 0)
            return;
        const char* kept[MAX_COMMAND_LINE_PARMS];
        int count = 0;
        kept[count++] = m_ppParms[0];
        int i = 1;
        while (i < m_nParmCount)
        {
            if (strcasecmp(m_ppParms[i], parm) == 0)
            {
                ++i;
                while (i < m_nParmCount && !IsSwitch(m_ppParms[i]))
                    ++i;
                continue;
            }
            kept[count++] = m_ppParms[i++];
        }
        if (count != m_nParmCount)
            SetParms(count, kept);
    }

    void AppendParm(const char* pszParm, const char* pszValues) override
    {
        if (!pszParm || !*pszParm)
            return;
        RemoveParm(pszParm);

        const char* parms[MAX_COMMAND_LINE_PARMS];
        int count = 0;
        // Parameter 0 is never searched, so an empty line first gets an empty program name.
        if (m_nParmCount == 0)
            parms[count++] = "";
        for (int i = 0; i < m_nParmCount; ++i)
            parms[count++] = m_ppParms[i];
        // With the table full the parameter is left out, and SplitText then gets a limit of 0 and
        // adds no values.
        if (count < MAX_COMMAND_LINE_PARMS)
            parms[count++] = pszParm;

        char pool[MAX_COMMAND_LINE_LENGTH];
        count += SplitText(pszValues, pool, sizeof(pool), parms + count, MAX_COMMAND_LINE_PARMS - count);
        SetParms(count, parms);
    }

    const char* ParmValue(const char* psz, const char* pDefaultVal) const override
    {
        const char* pValue;
        CheckParm(psz, &pValue);
        return pValue ? pValue : pDefaultVal;
    }

    int ParmValue(const char* psz, int nDefaultVal) const override
    {
        const char* pValue;
        CheckParm(psz, &pValue);
        // A value that is not a number gives 0 here, not nDefaultVal, which is for a missing
        // value.
        return pValue ? atoi(pValue) : nDefaultVal;
    }

    float ParmValue(const char* psz, float flDefaultVal) const override
    {
        const char* pValue;
        CheckParm(psz, &pValue);
        return pValue ? (float)atof(pValue) : flDefaultVal;
    }

    int ParmCount() const override { return m_nParmCount; }

    int FindParm(const char* psz) const override
    {
        if (!psz)
            return 0;
        for (int i = 1; i < m_nParmCount; ++i)
        {
            if (strcasecmp(m_ppParms[i], psz) == 0)
                return i;
        }
        return 0;
    }

    const char* GetParm(int nIndex) const override
    {
        if (nIndex < 0 || nIndex >= m_nParmCount)
            return "";
        return m_ppParms[nIndex];
    }

    void SetParm(int nIndex, const char* pNewParm) override
    {
        if (nIndex < 1 || nIndex >= m_nParmCount || !pNewParm)
            return;
        // Tokens are packed back to back, so a longer one cannot be written in place and the list
        // is rebuilt. The new text stays one token even if it has spaces.
        const char* parms[MAX_COMMAND_LINE_PARMS];
        for (int i = 0; i < m_nParmCount; ++i)
            parms[i] = (i == nIndex) ? pNewParm : m_ppParms[i];
        SetParms(m_nParmCount, parms);
    }

    const char* ParmValueByIndex(int nIndex, const char* pDefaultVal) const override
    {
        // An index of 0, as FindParm returns for no match, yields the default.
        if (nIndex < 1 || nIndex + 1 >= m_nParmCount || IsSwitch(m_ppParms[nIndex + 1]))
            return pDefaultVal;
        return m_ppParms[nIndex + 1];
    }

    bool HasParm(const char* psz) const override { return FindParm(psz) != 0; }

    // Only the first ParmCount entries are current; SetParms leaves older pointers beyond them.
    const char** GetParms() const override { return const_cast<const char**>(m_ppParms); }

    void CreateCmdLine(const char* commandline, bool) override { CreateCmdLine(commandline); }

    void CreateCmdLine(int argc, char** argv, bool) override { CreateCmdLine(argc, argv); }

private:
    // Copies the tokens into the fixed storage and rebuilds the joined text. The tokens may
    // point into the current storage, so everything is built aside first.
    void SetParms(int count, const char* const* parms)
    {
        char pool[MAX_COMMAND_LINE_LENGTH];
        char line[MAX_COMMAND_LINE_LENGTH];
        int offsets[MAX_COMMAND_LINE_PARMS];
        int nUsed = 0;
        int nLine = 0;
        int n = 0;
        line[0] = '\0';

        for (int i = 0; i < count && n < MAX_COMMAND_LINE_PARMS; ++i)
        {
            const char* pParm = parms[i];
            int nLen = (int)strlen(pParm);
            bool bQuote = NeedsQuotes(pParm);
            // A space before all but the first token, plus two quotes if needed: a b as the second
            // token takes 1 + 3 + 2 = 6.
            int nLineNeed = (n ? 1 : 0) + nLen + (bQuote ? 2 : 0);
            if (nUsed + nLen + 1 > (int)sizeof(pool) || nLine + nLineNeed + 1 > (int)sizeof(line))
            {
                Warning("Command line longer than %d characters; the rest is dropped\n", MAX_COMMAND_LINE_LENGTH - 1);
                break;
            }
            memcpy(pool + nUsed, pParm, nLen + 1);
            // Offsets are kept rather than pointers, because this pool is gone on return and the
            // tokens end up in m_Pool.
            offsets[n++] = nUsed;
            nUsed += nLen + 1;

            // An empty first token is written as two quotes, so nLine is nonzero from the second
            // token on, in step with the test on n above.
            if (nLine)
                line[nLine++] = ' ';
            if (bQuote)
                line[nLine++] = '"';
            memcpy(line + nLine, pParm, nLen);
            nLine += nLen;
            if (bQuote)
                line[nLine++] = '"';
            line[nLine] = '\0';
        }

        memcpy(m_Pool, pool, nUsed);
        memcpy(m_szCmdLine, line, nLine + 1);
        for (int i = 0; i < n; ++i)
            m_ppParms[i] = m_Pool + offsets[i];
        m_nParmCount = n;
    }

    char m_szCmdLine[MAX_COMMAND_LINE_LENGTH] = {};
    // Token text, each with its terminator. Token pointers from GetParm or CheckParm lead here, so
    // the next SetParms can change what they show.
    char m_Pool[MAX_COMMAND_LINE_LENGTH] = {};
    const char* m_ppParms[MAX_COMMAND_LINE_PARMS] = {};
    int m_nParmCount = 0;
};

} // namespace

ICommandLine* CommandLine_Tier0()
{
    // Built on the first call, so static constructors elsewhere can already use it.
    static CCommandLine s_CommandLine;
    return &s_CommandLine;
}
