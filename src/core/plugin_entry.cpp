// The module's only exported symbol: the engine asks it for the plugin callback interface.

#include <string.h>

#include "core/plugin.h"

namespace
{
// Engines of the older line ask for 002, today's for 003. The two agree on every slot up to
// OnQueryCvarValueFinished; 003 only adds the edict callbacks at the end, which an engine that
// asked for 002 never calls, so one object serves both. 001 ends before
// OnQueryCvarValueFinished: a plugin loaded under it would never hear a client variable's
// answer, so it is refused and the engine moves on (or reports the plugin as not loaded).
const char *const kCallbackVersions[] = {
    "ISERVERPLUGINCALLBACKS003",
    "ISERVERPLUGINCALLBACKS002",
};
} // namespace

extern "C" __attribute__((visibility("default"))) void *CreateInterface(const char *pName, int *pReturnCode)
{
    if (pName)
    {
        for (const char *pszVersion : kCallbackVersions)
        {
            if (strcmp(pName, pszVersion) == 0)
            {
                if (pReturnCode)
                    *pReturnCode = IFACE_OK;
                return static_cast<IServerPluginCallbacks *>(&g_QXPlugin);
            }
        }
    }
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}
