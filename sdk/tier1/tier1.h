// Connects this module's copy of tier1 to the engine: finds the console variable registry
// (g_pCVar) among the factories the module was given.
#ifndef TIER1_TIER1_H
#define TIER1_TIER1_H

#include <icvar.h>
#include <tier1/convar.h>
#include <tier1/interface.h>

// Asks each factory in turn for CVAR_INTERFACE_VERSION until one answers; an already
// connected g_pCVar is kept.
void ConnectTier1Libraries(CreateInterfaceFn* pFactoryList, int nFactoryCount);
void DisconnectTier1Libraries();

#endif // TIER1_TIER1_H
