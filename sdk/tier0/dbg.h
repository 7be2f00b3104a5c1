// Console output of every module ("spew"). The host decides where text goes by installing
// an output function; until it does, text goes to stdout.
#ifndef TIER0_DBG_H
#define TIER0_DBG_H

#include <tier0/platform.h>

enum SpewType_t
{
    SPEW_MESSAGE = 0,
    SPEW_WARNING,
    SPEW_ASSERT,
    SPEW_ERROR,
    SPEW_LOG,
    SPEW_TYPE_COUNT
};

enum SpewRetval_t
{
    SPEW_DEBUGGER = 0,
    SPEW_CONTINUE,
    SPEW_ABORT
};

typedef SpewRetval_t (*SpewOutputFunc_t)(SpewType_t spewType, const char* pMsg);

// Longest text one call can print; longer text is cut.
#define MAX_SPEW_LENGTH 4096

// Passing NULL restores the stdout sink.
PLATFORM_INTERFACE void SpewOutputFunc(SpewOutputFunc_t func);
PLATFORM_INTERFACE SpewOutputFunc_t GetSpewOutputFunc();

// Spew groups gate the developer messages: DevMsg and DevWarning print only while the
// "developer" group is active at level 1 or more.
PLATFORM_INTERFACE void SpewActivate(const char* pGroupName, int level);
PLATFORM_INTERFACE bool IsSpewActive(const char* pGroupName, int level);

PLATFORM_INTERFACE void Msg(const char* pMsg, ...) __attribute__((format(printf, 1, 2)));
PLATFORM_INTERFACE void Warning(const char* pMsg, ...) __attribute__((format(printf, 1, 2)));

// The C names of the developer messages take the level first; the level-less forms are
// C++ overloads (mangled names), as the engine's tier0 exports them both.
PLATFORM_INTERFACE void DevMsg(int level, const char* pMsg, ...) __attribute__((format(printf, 2, 3)));
PLATFORM_INTERFACE void DevWarning(int level, const char* pMsg, ...) __attribute__((format(printf, 2, 3)));
PLATFORM_OVERLOAD void DevMsg(const char* pMsg, ...) __attribute__((format(printf, 1, 2)));
PLATFORM_OVERLOAD void DevWarning(const char* pMsg, ...) __attribute__((format(printf, 1, 2)));

// Release-build asserts: the expression is type-checked but never evaluated.
#define Assert(_exp) ((void)sizeof(!(_exp)))
#define AssertMsg(_exp, _msg) ((void)sizeof(!(_exp)))

#endif // TIER0_DBG_H
