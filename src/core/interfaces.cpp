/*
 * Holds the process-wide interface pointers and the helpers that look up or interpret what the
 * engine provides. FindInterface probes a factory for successive versions, QXServerCvars::FindAll
 * resolves console variables by name, and TickRateFromInterval turns a tick length into a whole
 * rate. The pointers start null, and FindAll can succeed only once g_pCVar is set.
 */
#include "core/interfaces.h"

#include "icvar.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"
#include "logs/log_file.h"

IFileSystem *g_pFileSystem = nullptr;
IVEngineServer *g_pEngine = nullptr;
IServerGameDLL *g_pGameDLL = nullptr;
IServerPluginHelpers *g_pHelpers = nullptr;
IPlayerInfoManager *g_pPlayerInfoManager = nullptr;
IGameEventManager2 *g_pGameEvents = nullptr;
IGameMovement *g_pGameMovement = nullptr;
IServerGameEnts *g_pGameEnts = nullptr;
IEngineTrace *g_pEngineTrace = nullptr;
IVoiceServer *g_pVoiceServer = nullptr;
CGlobalVars *gpGlobals = nullptr;

QXServerCvars g_ServerCvars;

void *FindInterface(const char *pszFormat, int iStartVersion, CreateInterfaceFn factory)
{
    if (!factory)
        return nullptr;

    char szName[128];
    // The lowest version the factory knows wins; a start above 98 finds nothing.
    for (int iVersion = iStartVersion; iVersion <= 98; iVersion++)
    {
        V_snprintf(szName, sizeof(szName), pszFormat, iVersion);
        void *pInterface = factory(szName, nullptr);
        if (!pInterface)
            continue;
        if (iVersion != iStartVersion)
            LogMessage(true, "[Qorvex] Found new interface \"%s\"\n\n", szName);
        return pInterface;
    }
    return nullptr;
}

bool QXServerCvars::FindAll()
{
    struct Lookup
    {
        const char *pszName;
        ConVar **ppVar;
        bool bRequired;
    };
    // sv_pausable is looked up on both sides of tv_delay, as the server has always done; the
    // second lookup finds the same variable.
    const Lookup lookups[] = {
        {"sv_client_predict", &sv_client_predict, true},
        {"sv_client_cmdrate_difference", &sv_client_cmdrate_difference, true},
        {"sv_client_min_interp_ratio", &sv_client_min_interp_ratio, true},
        {"sv_client_max_interp_ratio", &sv_client_max_interp_ratio, true},
        {"sv_lan", &sv_lan, true},
        {"sv_cheats", &sv_cheats, true},
        {"sv_pure_kick_clients", &sv_pure_kick_clients, true},
        {"sv_pausable", &sv_pausable, true},
        {"tv_delay", &tv_delay, false},
        {"sv_pausable", &sv_pausable, true},
        {"mp_startmoney", &mp_startmoney, true},
        {"sv_minrate", &sv_minrate, true},
        {"sv_maxrate", &sv_maxrate, true},
        {"sv_mincmdrate", &sv_mincmdrate, true},
        {"sv_maxcmdrate", &sv_maxcmdrate, true},
        {"sv_minupdaterate", &sv_minupdaterate, true},
        {"sv_maxupdaterate", &sv_maxupdaterate, true},
        {"sv_clockcorrection_msecs", &sv_clockcorrection_msecs, true},
    };

    // The loop goes on past a missing variable, so every pointer is overwritten, with null where
    // the lookup failed.
    bool bAll = true;
    for (const Lookup &l : lookups)
    {
        *l.ppVar = g_pCVar ? g_pCVar->FindVar(l.pszName) : nullptr;
        if (!*l.ppVar && l.bRequired)
            bAll = false;
    }
    return bAll;
}

int TickRateFromInterval(float flInterval)
{
    // Written as a negation so that NaN is rejected along with zero and negative intervals.
    if (!(flInterval > 0.0f))
        return 0;
    // Storing to a volatile float forces rounding to single precision before the cast truncates.
    // The float nearest 1/66 lies slightly above it, so its exact inverse is about 65.999998;
    // rounded to float that is 66, while truncating it directly would give 65.
    volatile float flRate = 1.0f / flInterval;
    return (int)flRate;
}
