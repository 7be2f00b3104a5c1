/*
 * Points g_pCVar at the first registry a factory returns, skipping NULL factories; disconnecting
 * only clears the pointer.
 */
#include <tier1/tier1.h>

void ConnectTier1Libraries(CreateInterfaceFn* pFactoryList, int nFactoryCount)
{
    if (!pFactoryList)
        return;
    for (int i = 0; i < nFactoryCount && !g_pCVar; ++i)
    {
        if (pFactoryList[i])
            g_pCVar = static_cast<ICvar*>(pFactoryList[i](CVAR_INTERFACE_VERSION, NULL));
    }
}

void DisconnectTier1Libraries()
{
    g_pCVar = NULL;
}
