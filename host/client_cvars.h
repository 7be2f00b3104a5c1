// The console variables of a stock Counter-Strike: Source client, as simds's simulated
// clients carry them: the name, the value a fresh install holds, and whether the client
// marks it a cheat or user info (mirrored to the server). Written from the game client, not
// from any plugin's rules, so that a plugin asking for a variable the client lacks is seen.
#ifndef SIMDS_CLIENT_CVARS_H
#define SIMDS_CLIENT_CVARS_H

#include <stddef.h>

enum SimClientCvarFlags
{
    SIM_CLIENT_CHEAT = 1 << 0,    // reset to its default on a server without sv_cheats
    SIM_CLIENT_USERINFO = 1 << 1, // sent to the server: GetClientConVarValue answers it
};

struct SimClientCvar
{
    const char *name;
    const char *value;
    int flags;
};

// The whole list, in no particular order.
const SimClientCvar *SimClientCvars(size_t *count);

// The variable of that name (compared without case, as the client's console does), or null.
const SimClientCvar *FindSimClientCvar(const char *name);

// The server's bounds on a client's update rate and interpolation ratio.
struct SimRateBounds
{
    float minUpdateRate, maxUpdateRate;   // sv_minupdaterate, sv_maxupdaterate
    float minInterpRatio, maxInterpRatio; // sv_client_min/max_interp_ratio; min -1: no bound
};

// The game's interpolation time (m_fLerpTime) for a client's user info texts: the update rate
// clamped to the server's bounds, the ratio clamped likewise (0 counts as 1), and the larger
// of cl_interp and ratio / rate; 0 when cl_interpolate is off. Texts are read with the
// engine's parsers, as the game reads them.
float SimLerpTime(const char *updateRate, const char *interp, const char *interpRatio, const char *interpolate,
                  const SimRateBounds &bounds);

#endif
