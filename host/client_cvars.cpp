/*
 * Holds the fixed table of variables a simulated client starts with, and computes the
 * interpolation time the game derives from four of them. The table is constant: one function hands
 * out the whole array so that a new client can be filled from it, another finds a single row by
 * name, which also tells stock variables from others. The interpolation function works on the
 * texts and server bounds it is given and reads neither the table nor any global, so its caller
 * must fetch the client's current values first.
 */
#include "client_cvars.h"

#include <math.h>
#include <strings.h>

#include "tier1/strtools.h"

namespace
{

const int C = SIM_CLIENT_CHEAT;
const int U = SIM_CLIENT_USERINFO;

// Names must stay unique when case is ignored: FindSimClientCvar returns the first match, while
// SetStockClientVars in clients.cpp would let the last one win. A name absent here is treated by
// SimClient::SetVar as one the client added himself.
const SimClientCvar kClientCvars[] = {
    // User info: the engine mirrors these to the server.
    {"name", "unnamed", U},
    {"rate", "25000", U},
    {"cl_cmdrate", "66", U},
    {"cl_updaterate", "66", U},
    {"cl_interp", "0.1", U},
    {"cl_interp_ratio", "2", U},
    // Development-only, but a client without it would get no interpolation at all.
    {"cl_interpolate", "1", U},
    {"cl_interp_npcs", "0", U},
    {"cl_lagcompensation", "1", U},
    {"cl_predict", "1", U | C},
    {"cl_predictweapons", "1", U},
    {"net_maxroutable", "1260", U},
    {"cl_team", "default", U},
    {"cl_class", "default", U},
    {"cl_spec_mode", "1", U},
    {"cl_showhelp", "1", U},
    {"cl_autohelp", "1", U},
    {"cl_autowepswitch", "1", U},
    {"cl_flipviewmodels", "0", U},
    {"closecaption", "0", U},
    {"english", "1", U},
    {"fov_desired", "75", U},

    // Settings a player may change.
    {"fps_max", "300", 0},
    {"net_graph", "0", 0},
    {"mat_dxlevel", "90", 0},
    {"mat_monitorgamma", "2.2", 0},
    {"mat_hdr_level", "2", 0},
    {"mat_picmip", "0", 0},
    {"mat_bumpmap", "1", 0},
    {"mat_specular", "1", 0},
    {"cl_minmodels", "0", 0},
    {"cl_showfps", "0", 0},
    {"cl_timeout", "30", 0},
    {"cl_downloadfilter", "all", 0},
    {"cl_pitchspeed", "225", 0},
    {"cl_yawspeed", "210", 0},
    {"voice_enable", "1", 0},
    {"r_3dsky", "1", 0},
    {"r_shadows", "1", 0},
    {"r_eyes", "1", 0},
    {"r_aspectratio", "0", 0},
    {"gl_clear", "0", 0},
    {"developer", "0", 0},
    {"zoom_sensitivity_ratio", "1.0", 0},
    {"mp_decals", "200", 0},
    {"host_framerate", "0", 0},

    // Cheats: the client puts them back to these values unless the server runs sv_cheats.
    {"mat_wireframe", "0", C},
    {"mat_fullbright", "0", C},
    {"mat_drawwater", "1", C},
    {"mat_showlowresimage", "0", C},
    {"mat_proxy", "0", C},
    {"mat_fillrate", "0", C},
    {"mat_reversedepth", "0", C},
    {"mat_luxels", "0", C},
    {"mat_normals", "0", C},
    {"mat_leafvis", "0", C},
    {"mat_yuv", "0", C},
    {"mat_stub", "0", C},
    {"mat_measurefillrate", "0", C},
    {"r_drawothermodels", "1", C},
    {"r_drawparticles", "1", C},
    {"r_drawentities", "1", C},
    {"r_drawdetailprops", "1", C},
    {"r_drawstaticprops", "1", C},
    {"r_drawbrushmodels", "1", C},
    {"r_drawdecals", "1", C},
    {"r_drawworld", "1", C},
    {"r_drawskybox", "1", C},
    {"r_drawopaqueworld", "1", C},
    {"r_drawtranslucentworld", "1", C},
    {"r_drawmodelstatsoverlay", "0", C},
    {"r_drawrenderboxes", "0", C},
    {"r_drawlights", "0", C},
    {"r_DrawBeams", "1", C},
    {"r_drawflecks", "1", C},
    {"r_skybox", "1", C},
    {"r_visocclusion", "0", C},
    {"r_modelwireframedecal", "0", C},
    {"r_lightaverage", "1", C},
    {"r_partition_level", "-1", C},
    {"r_portalsopenall", "0", C},
    {"r_novis", "0", C},
    {"r_lockpvs", "0", C},
    {"r_showenvcubemap", "0", C},
    {"r_colorstaticprops", "0", C},
    {"r_avglight", "1", C},
    {"r_dispwalkable", "0", C},
    {"r_nohw", "0", C},
    {"r_nosw", "0", C},
    {"r_flashlightdrawfrustum", "0", C},
    {"r_farz", "-1", C},
    {"fog_enable", "1", C},
    {"fog_override", "0", C},
    {"fog_enable_water_fog", "1", C},
    {"snd_show", "0", C},
    {"snd_visualize", "0", C},
    {"cl_leveloverview", "0", C},
    {"cl_drawshadowtexture", "0", C},
    {"cl_phys_timescale", "1", C},
    {"cl_particle_show_bbox", "0", C},
    {"cl_showevents", "0", C},
    {"cl_bob", "0.01", C},
    {"cl_pitchup", "89", C},
    {"cl_pitchdown", "89", C},
    {"viewmodel_fov", "54", C},
    {"vcollide_wireframe", "0", C},
    {"host_timescale", "1.0", C},
    {"cl_clock_correction_force_server_tick", "999", C},
};

} // namespace

// The count is written without a test, so the pointer must not be null. The array lives as long as
// the program and is not the caller's to free.
const SimClientCvar *SimClientCvars(size_t *count)
{
    *count = sizeof kClientCvars / sizeof kClientCvars[0];
    return kClientCvars;
}

const SimClientCvar *FindSimClientCvar(const char *name)
{
    if (!name)
        return nullptr;
    for (const SimClientCvar &v : kClientCvars)
        if (strcasecmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

float SimLerpTime(const char *updateRate, const char *interp, const char *interpRatio, const char *interpolate,
                  const SimRateBounds &bounds)
{
    // The rate is handled in whole numbers, so a fractional server bound loses its fraction here.
    int rate = V_atoi(updateRate);
    int lo = (int)bounds.minUpdateRate, hi = (int)bounds.maxUpdateRate;
    // With bounds 10 and 66, a client's "100" becomes 66 and his "5" becomes 10.
    rate = rate < lo ? lo : (rate > hi ? hi : rate);
    if (V_atoi(interpolate) == 0)
        return 0.0f;
    float ratio = V_atof(interpRatio);
    // Replacing 0 before the clamp lets the server's minimum still raise the result: with a
    // minimum of 2, a ratio of 0 becomes 1 and then 2.
    if (ratio == 0.0f)
        ratio = 1.0f;
    // A minimum of -1 switches off the whole clamp, the maximum included.
    if (bounds.minInterpRatio != -1.0f)
        ratio = ratio < bounds.minInterpRatio ? bounds.minInterpRatio
                                              : (ratio > bounds.maxInterpRatio ? bounds.maxInterpRatio : ratio);
    // A rate of 0 (possible only with sv_minupdaterate 0) gives the game's infinite lerp.
    float byRatio = rate != 0 ? ratio / (float)rate : INFINITY;
    // With the stock values (rate 66, ratio 2, interp 0.1) the ratio gives 2 / 66, about 0.03, so
    // 0.1 is returned. With an interp of 0 the result would be the 0.03.
    float own = V_atof(interp);
    return own > byRatio ? own : byRatio;
}
