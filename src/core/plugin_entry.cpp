// The module's only exported symbol: the engine asks it for the plugin callback interface.

#include <string.h>

#include "core/plugin.h"

extern "C" __attribute__((visibility("default"))) void *CreateInterface(const char *pName, int *pReturnCode)
{
    if (pName && strcmp(pName, INTERFACEVERSION_ISERVERPLUGINCALLBACKS) == 0)
    {
        if (pReturnCode)
            *pReturnCode = IFACE_OK;
        return static_cast<IServerPluginCallbacks *>(&g_QXPlugin);
    }
    if (pReturnCode)
        *pReturnCode = IFACE_FAILED;
    return nullptr;
}
