/*
 * Holds the built-in rule table and turns it into the list the checker asks from.
 * BuildDefaultRules walks the table in order, creates a rule for each row, fills in what its kind
 * needs and passes ownership to the list. Routine rows name their function by text, which
 * FindRuleRoutine resolves through a second small table. The build is all or nothing: a failure on
 * any row empties the list before false is returned.
 */
#include "players/default_rules.h"

#include "players/rule_enforcement.h"
#include "tier1/strtools.h"

// ---- the built-in table ----

namespace
{
struct RoutineName
{
    const char *pszName;
    QXCvarCheckFn pfnCheck;
};

// The names on the left are routine names, not always variable names: "dxlevel" judges mat_dxlevel
// and "litmap_zero" judges mat_fullbright in the table below.
const RoutineName s_Routines[] = {
    {"fps_max", CheckFpsMax},
    {"net_graph", CheckNetGraph},
    {"dxlevel", CheckDirectXLevel},
    {"litmap_zero", CheckLitMapZero},
};

// One row of the table. BuildDefaultRules applies the expected text and the routine whenever they
// are not null, whatever the kind, so fields a kind does not use must stay null.
struct DefaultRule
{
    QXRuleKind eKind;
    const char *pszName;
    const char *pszExpected; // value and cheat rules
    const char *pszRoutine;  // routine rules
    // Read only for QX_KIND_BOUNDED; the 0.0f in other rows is not a limit of zero.
    float flMax;             // the bounded rule has a maximum only
    // When false, a client that does not know the variable is let off; when true it is kicked, or
    // only logged if the rule's action says so.
    bool bRequired;
};

// Values are the stock client's. The configuration rules come first so that a player with a
// misconfigured client hears about it before any cheat question is asked. The README
// says why each variable is here.
const DefaultRule s_DefaultRules[] = {
    {QX_KIND_VALUE, "cl_predictweapons", "1", nullptr, 0.0f, false},
    {QX_KIND_ROUTINE, "fps_max", nullptr, "fps_max", 0.0f, true},
    {QX_KIND_ROUTINE, "net_graph", nullptr, "net_graph", 0.0f, true},
    {QX_KIND_ROUTINE, "mat_dxlevel", nullptr, "dxlevel", 0.0f, false},
    {QX_KIND_ROUTINE, "mat_fullbright", nullptr, "litmap_zero", 0.0f, true},
    {QX_KIND_VALUE, "cl_minmodels", "0", nullptr, 0.0f, true},
    {QX_KIND_BOUNDED, "mat_monitorgamma", nullptr, nullptr, 3.0f, true},
    {QX_KIND_VALUE, "cl_pitchspeed", "225", nullptr, 0.0f, true},
    {QX_KIND_VALUE, "cl_yawspeed", "210", nullptr, 0.0f, true},

    {QX_KIND_CHEAT, "mat_wireframe", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_fillrate", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_reversedepth", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_luxels", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_normals", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_leafvis", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_yuv", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_stub", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_proxy", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_measurefillrate", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawmodelstatsoverlay", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawrenderboxes", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawlights", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_visocclusion", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_modelwireframedecal", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_portalsopenall", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_novis", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_lockpvs", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_showenvcubemap", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_colorstaticprops", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "fog_override", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "vcollide_wireframe", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "cl_leveloverview", "0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "cl_particle_show_bbox", "0", nullptr, 0.0f, true},

    {QX_KIND_CHEAT, "r_drawothermodels", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawparticles", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawentities", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawstaticprops", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawbrushmodels", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawdecals", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawworld", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawskybox", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawopaqueworld", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_drawtranslucentworld", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_skybox", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "mat_drawwater", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "fog_enable", "1", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "r_DrawBeams", "1", nullptr, 0.0f, true},

    {QX_KIND_CHEAT, "cl_clock_correction_force_server_tick", "999", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "host_timescale", "1.0", nullptr, 0.0f, true},
    {QX_KIND_CHEAT, "host_framerate", "0.0f", nullptr, 0.0f, true},
};

} // namespace

bool BuildDefaultRules(QXCvarRuleList &list)
{
    // Clear deletes the old rules, so a caller must first drop anything that still points at them,
    // as the checker's Shutdown does with open questions.
    list.Clear();
    for (const DefaultRule &d : s_DefaultRules)
    {
        QXCvarRule *pRule = NewRule(d.eKind, d.pszName, d.bRequired);
        if (!pRule)
        {
            list.Clear();
            return false;
        }
        if (d.pszExpected && !pRule->SetExpected(d.pszExpected))
        {
            // The list does not own this rule yet, so Clear would not reach it and it has to be
            // deleted here.
            delete pRule;
            list.Clear();
            return false;
        }
        if (d.eKind == QX_KIND_BOUNDED)
        {
            pRule->m_bHasMax = true;
            pRule->m_flMax = d.flMax;
        }
        if (d.pszRoutine)
        {
            pRule->m_bHasCheck = true;
            // Each routine named in the table is listed in s_Routines, so the lookup finds a
            // function; a new routine row has to keep to that.
            pRule->m_pfnCheck = FindRuleRoutine(d.pszRoutine);
        }
        // Add takes the rule over even when it fails, so deleting it here as well would free it
        // twice.
        if (!list.Add(pRule))
        {
            list.Clear();
            return false;
        }
    }
    return true;
}

// Compares without case and gives null for an unknown name, which a caller must check when the
// name comes from outside the table.
QXCvarCheckFn FindRuleRoutine(const char *pszName)
{
    for (const RoutineName &r : s_Routines)
    {
        if (V_stricmp(r.pszName, pszName) == 0)
            return r.pfnCheck;
    }
    return nullptr;
}
