#ifndef QX_CORE_INTERFACES_H
#define QX_CORE_INTERFACES_H

// Engine and game interfaces acquired by Load and held for the plugin's life. Process-wide:
// every subsystem reads them; only Load and the tests write them.

#include "tier1/interface.h"

class ICvar;
class IFileSystem;
class IVEngineServer;
class IServerGameDLL;
class IServerPluginHelpers;
class IPlayerInfoManager;
class IGameEventManager2;
class IGameMovement;
class IServerGameEnts;
class IEngineTrace;
class IVoiceServer;
class CGlobalVars;
class ConVar;

extern IFileSystem *g_pFileSystem;
extern IVEngineServer *g_pEngine;
extern IServerGameDLL *g_pGameDLL;
extern IServerPluginHelpers *g_pHelpers;
extern IPlayerInfoManager *g_pPlayerInfoManager;
extern IGameEventManager2 *g_pGameEvents;
extern IGameMovement *g_pGameMovement;
extern IServerGameEnts *g_pGameEnts;
extern IEngineTrace *g_pEngineTrace;
extern IVoiceServer *g_pVoiceServer;
extern CGlobalVars *gpGlobals;
// The cvar interface is tier1's g_pCVar.

// Asks the factory for "<format % version>" for every version from startVersion up to 98 and
// returns the first interface found. A newer version than the one we were built against is
// reported, since its layout may have changed.
void *FindInterface(const char *pszFormat, int iStartVersion, CreateInterfaceFn factory);

// Server variables looked up at load. All but tv_delay are required.
struct QXServerCvars
{
    ConVar *sv_client_predict;
    ConVar *sv_client_cmdrate_difference;
    ConVar *sv_client_min_interp_ratio;
    ConVar *sv_client_max_interp_ratio;
    ConVar *sv_lan;
    ConVar *sv_cheats;
    ConVar *sv_pure_kick_clients;
    ConVar *sv_pausable;
    ConVar *tv_delay;
    ConVar *mp_startmoney;
    ConVar *sv_minrate;
    ConVar *sv_maxrate;
    ConVar *sv_mincmdrate;
    ConVar *sv_maxcmdrate;
    ConVar *sv_minupdaterate;
    ConVar *sv_maxupdaterate;
    ConVar *sv_clockcorrection_msecs;

    // Looks every variable up in order; false when a required one is missing.
    bool FindAll();
};

extern QXServerCvars g_ServerCvars;

// Truncated 1/interval, computed in single precision: the x87 unit would otherwise keep the
// quotient in extended precision and turn 66 tick into 65.
int TickRateFromInterval(float flInterval);

#endif
