/*
 * Formats printf-style text and hands it to one replaceable sink, which is stdout until another is
 * installed. Msg and Warning go straight to SpewV; the developer variants pass through DevSpewV
 * first, which consults the group table filled by SpewActivate. That table starts empty, so
 * developer text stays silent until the "developer" group is activated.
 */
#define TIER0_DLL_EXPORT
#include <tier0/dbg.h>

#include <atomic>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

SpewRetval_t DefaultSpewFunc(SpewType_t type, const char* pMsg)
{
    fputs(pMsg, stdout);
    // A server's stdout is often a pipe or a log file; flushing keeps lines in order with
    // what other processes write and keeps them when the process dies.
    fflush(stdout);
    return SPEW_CONTINUE;
}

// Text may come from a worker thread while the host swaps the sink.
std::atomic<SpewOutputFunc_t> s_SpewFunc{DefaultSpewFunc};

struct SpewGroup_t
{
    char m_szName[32];
    int m_nLevel;
};

enum
{
    MAX_SPEW_GROUPS = 16
};
SpewGroup_t s_SpewGroups[MAX_SPEW_GROUPS];
int s_nSpewGroups = 0;

void SpewV(SpewType_t type, const char* pFmt, va_list args)
{
    char buf[MAX_SPEW_LENGTH];
    int len = vsnprintf(buf, sizeof(buf), pFmt, args);
    // The buffer's contents can't be relied on after a formatting error, so the sink gets an empty
    // string instead.
    if (len < 0)
        buf[0] = '\0';

    SpewOutputFunc_t func = s_SpewFunc.load();
    // The sink has already received the text when its verdict ends the process; the other return
    // values let the caller go on.
    if (func(type, buf) == SPEW_ABORT)
        abort();
}

// Developer text prints only while the "developer" group is active at the given level.
void DevSpewV(SpewType_t type, int level, const char* pFmt, va_list args)
{
    if (IsSpewActive("developer", level))
        SpewV(type, pFmt, args);
}

} // namespace

void SpewOutputFunc(SpewOutputFunc_t func)
{
    // NULL is replaced here so that SpewV can call whatever it loads without a check.
    s_SpewFunc.store(func ? func : DefaultSpewFunc);
}

SpewOutputFunc_t GetSpewOutputFunc()
{
    return s_SpewFunc.load();
}

void SpewActivate(const char* pGroupName, int level)
{
    if (!pGroupName || !*pGroupName)
        return;
    for (int i = 0; i < s_nSpewGroups; ++i)
    {
        if (strcasecmp(s_SpewGroups[i].m_szName, pGroupName) == 0)
        {
            s_SpewGroups[i].m_nLevel = level;
            return;
        }
    }
    // With all 16 slots taken a new group is ignored, while groups already in the table can still
    // change level above.
    if (s_nSpewGroups == MAX_SPEW_GROUPS)
        return;
    SpewGroup_t& group = s_SpewGroups[s_nSpewGroups++];
    snprintf(group.m_szName, sizeof(group.m_szName), "%s", pGroupName);
    group.m_nLevel = level;
}

// A group at level 2 passes requests for levels 1 and 2 but not 3. A group that was never
// activated is inactive at every level, even 0 or below.
bool IsSpewActive(const char* pGroupName, int level)
{
    if (!pGroupName)
        return false;
    for (int i = 0; i < s_nSpewGroups; ++i)
    {
        if (strcasecmp(s_SpewGroups[i].m_szName, pGroupName) == 0)
            return s_SpewGroups[i].m_nLevel >= level;
    }
    return false;
}

void Msg(const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    SpewV(SPEW_MESSAGE, pMsg, args);
    va_end(args);
}

void Warning(const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    SpewV(SPEW_WARNING, pMsg, args);
    va_end(args);
}

void DevMsg(int level, const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    DevSpewV(SPEW_MESSAGE, level, pMsg, args);
    va_end(args);
}

void DevWarning(int level, const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    DevSpewV(SPEW_WARNING, level, pMsg, args);
    va_end(args);
}

void DevMsg(const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    DevSpewV(SPEW_MESSAGE, 1, pMsg, args);
    va_end(args);
}

void DevWarning(const char* pMsg, ...)
{
    va_list args;
    va_start(args, pMsg);
    DevSpewV(SPEW_WARNING, 1, pMsg, args);
    va_end(args);
}
