/*
 * Takes listed cosmetic models out of a map by giving the game a filtered copy of the engine's
 * entity text. SetMap stores the map name and qx_removals sets the mode; a change of either raises
 * m_bRebuild, and the work waits until the game next reads the text. The hook handler then has
 * BuildLists turn mode and map into exact names and substrings, and Filter passes each model to
 * ShouldRemove. The copy stays in m_pszFiltered and answers later reads until a rebuild or the
 * hook's removal. SetMap must run before that read, since the lists depend on the stored name.
 */
#include "protections/map_cleanup.h"

#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "engine/messaging.h"
#include "protections/entity_filter.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
// The instance qx_removals' callback reaches: the first one built, the plugin's. Instances a
// test builds beside it never take the callback over.
QXMapCleanup *s_pOwner = nullptr;

// Compared as whole names, in modes 2 and 3 on every map.
const char *const s_OilDrums[] = {"models/props_c17/oildrum001.mdl", "models/props_c17/oildrum001_explosive.mdl"};
// Goes in mode 3 only, since mode 2 leaves BuildLists before it is added.
const char s_Extinguisher[] = "models/props/cs_office/Fire_Extinguisher.mdl";
// Searched for as a substring, so this one entry covers whatever lies under the folder. Used in
// modes 1 and 3.
const char s_Junk[] = "models/props_junk/";
// Junk that stays unless oil drums go too.
const char s_JunkPallet[] = "models/props_junk/wood_pallet001a.mdl";

// The per-map lists hold full paths that are compared byte for byte, so the case of each letter
// has to match the map's entity text. They apply in modes 1 and 3.
const char *const s_Cbble[] = {"models/props_c17/FurnitureChair001a.mdl", "models/props_c17/woodbarrel001.mdl"};
const char *const s_Dust2[] = {"models/props_vehicles/carparts_axel01a.mdl",
                               "models/props_vehicles/carparts_tire01a.mdl", "models/props/de_dust/grainbasket01c.mdl"};
const char *const s_Inferno[] = {
    "models/props/cs_office/plant01.mdl",        "models/props/de_dust/grainbasket01c.mdl",
    "models/props/de_inferno/cart_wheel.mdl",    "models/props/de_inferno/chairantique.mdl",
    "models/props/de_inferno/claypot01.mdl",     "models/props/de_inferno/claypot02.mdl",
    "models/props/de_inferno/claypot03.mdl",     "models/props/de_inferno/clock01.mdl",
    "models/props/de_inferno/flower_barrel.mdl", "models/props/de_inferno/picture1.mdl",
    "models/props/de_inferno/picture2.mdl",      "models/props/de_inferno/picture3.mdl",
    "models/props/de_inferno/potted_plant1.mdl", "models/props/de_inferno/potted_plant2.mdl",
    "models/props/de_inferno/potted_plant3.mdl", "models/props/de_inferno/tablecoffee.mdl",
    "models/props/de_inferno/tv_monitor01.mdl",  "models/props/de_inferno/wall_lamp2.mdl",
    "models/props/de_inferno/wall_lamp3.mdl",    "models/props/de_inferno/wine_barrel.mdl",
    "models/props/de_train/ladderaluminium.mdl", "models/props_c17/BriefCase001a.mdl",
    "models/props_c17/Furniturechair001a.mdl",   "models/props_c17/Furnituredrawer003a.mdl",
    "models/props_c17/FurnitureTable001a.mdl",   "models/props_c17/metalPot001a.mdl",
    "models/props_c17/metalPot002a.mdl",         "models/props_interiors/Furniture_Lamp01a.mdl",
    "models/props_interiors/pot01a.mdl"};
const char *const s_LostTemple[] = {"models/props/de_prodigy/Wood_Pallet_01.mdl"};
const char *const s_Nuke[] = {
    "models/props/cs_office/Cardboard_box01.mdl", "models/props/cs_office/Cardboard_box02.mdl",
    "models/props/cs_office/coffee_mug.mdl",      "models/props/cs_office/coffee_mug2.mdl",
    "models/props/cs_office/file_box.mdl",        "models/props/cs_office/file_cabinet3.mdl",
    "models/props/cs_office/Paper_towels.mdl",    "models/props/cs_office/phone.mdl",
    "models/props/cs_office/radio.mdl",           "models/props/cs_office/trash_can.mdl",
    "models/props/de_prodigy/desk_console1.mdl",  "models/props/de_prodigy/desk_console1a.mdl",
    "models/props/de_prodigy/desk_console1b.mdl", "models/props/de_prodigy/desk_console2.mdl",
    "models/props/de_prodigy/desk_console3.mdl",  "models/props/de_prodigy/fanoff.mdl",
    "models/props/de_train/barrel.mdl",           "models/props_c17/chair_stool01a.mdl",
    "models/props_lab/reciever_cart.mdl"};
// computer_caseB.mdl and computer_caseb.mdl are both needed: the compare is case-sensitive, so one
// spelling does not cover the other.
const char *const s_Season[] = {"models/props_lab/clipboard.mdl",
                                "models/props_wasteland/controlroom_chair001a.mdl",
                                "models/props_wasteland/controlroom_filecabinet002a.mdl",
                                "models/props/de_prodigy/Wood_Pallet_01.mdl",
                                "models/props/de_prodigy/fan.mdl",
                                "models/props/de_prodigy/tire2.mdl",
                                "models/props/cs_militia/paintbucket01.mdl",
                                "models/props/cs_office/computer_caseB.mdl",
                                "models/props/cs_office/file_cabinet1_group.mdl",
                                "models/props/cs_office/file_cabinet1.mdl",
                                "models/props/cs_office/file_box.mdl",
                                "models/props/cs_office/Chair_office.mdl",
                                "models/props/cs_office/coffee_mug.mdl",
                                "models/props/cs_office/coffee_mug2.mdl",
                                "models/props/cs_office/trash_can.mdl",
                                "models/props/cs_office/microwave.mdl",
                                "models/props/cs_office/phone.mdl",
                                "models/props/cs_office/computer_caseb.mdl",
                                "models/props/cs_office/computer_keyboard.mdl",
                                "models/props/cs_office/computer_monitor.mdl",
                                "models/props/cs_office/computer_mouse.mdl"};
const char *const s_Train[] = {"models/props/cs_office/Cardboard_box01.mdl",
                               "models/props/cs_office/Cardboard_box02.mdl",
                               "models/props/cs_office/Cardboard_box03.mdl",
                               "models/props/cs_office/Chair_office.mdl",
                               "models/props/cs_office/coffee_mug.mdl",
                               "models/props/cs_office/file_box.mdl",
                               "models/props/cs_office/file_cabinet1_group.mdl",
                               "models/props/cs_office/microwave.mdl",
                               "models/props/cs_office/offcorkboarda.mdl",
                               "models/props/cs_office/offinspd.mdl",
                               "models/props/cs_office/offpaintingd.mdl",
                               "models/props/cs_office/offpaintinge.mdl",
                               "models/props/cs_office/offpaintingo.mdl",
                               "models/props/cs_office/offpaintingi.mdl",
                               "models/props/cs_office/Paper_towels.mdl",
                               "models/props/cs_office/radio.mdl",
                               "models/props/cs_office/trash_can.mdl",
                               "models/props/cs_office/Water_bottle.mdl",
                               "models/props/de_prodigy/Wood_Pallet_01.mdl",
                               "models/props/de_train/Barrel.mdl",
                               "models/props/de_train/LadderAluminium.mdl",
                               "models/props_lab/monitor02.mdl",
                               "models/props_wasteland/controlroom_chair001a.mdl",
                               "models/props_wasteland/prison_toilet01.mdl"};

// Ties a map name to its list. It only points at the static arrays above and owns nothing.
struct QXMapModels
{
    const char *pszMap;
    const char *const *ppModels;
    int iCount;
};

// The count comes from sizeof, so the list argument must be the array itself; with a pointer the
// division would give a wrong count.
#define QX_MAP_MODELS(map, list)                                                                                       \
    {                                                                                                                  \
        map, list, (int)(sizeof(list) / sizeof(list[0]))                                                               \
    }
// A map without a row here still loses the common entries of the mode, just no models of its own.
const QXMapModels s_MapModels[] = {
    QX_MAP_MODELS("de_cbble", s_Cbble),     QX_MAP_MODELS("de_dust2", s_Dust2),
    QX_MAP_MODELS("de_inferno", s_Inferno), QX_MAP_MODELS("de_losttemplepro", s_LostTemple),
    QX_MAP_MODELS("de_nuke", s_Nuke),       QX_MAP_MODELS("de_season", s_Season),
    QX_MAP_MODELS("de_train", s_Train),
};
#undef QX_MAP_MODELS

// The value comes with its length and is not read past it, so it may be a slice of a longer text
// without a terminator.
bool EqualsText(const char *pszEntry, const char *pszValue, size_t uLen)
{
    return strlen(pszEntry) == uLen && memcmp(pszEntry, pszValue, uLen) == 0;
}

// Only where the entry's first byte stands is the rest compared.
bool ContainsText(const char *pszValue, size_t uLen, const char *pszEntry)
{
    size_t uEntry = strlen(pszEntry);
    // An empty entry counts as contained; returning here also keeps uEntry - 1 below from wrapping
    // around.
    if (uEntry == 0)
        return true;
    const char *p = pszValue;
    const char *pLast = pszValue + uLen;
    while ((size_t)(pLast - p) >= uEntry)
    {
        // Only start positions that leave room for the whole entry are searched: with 10 bytes
        // left and an entry of 4 that is 10 - 4 + 1 = 7. The compare below therefore never reads
        // past the value's end.
        p = (const char *)memchr(p, pszEntry[0], (size_t)(pLast - p) - uEntry + 1);
        if (!p)
            return false;
        if (memcmp(p + 1, pszEntry + 1, uEntry - 1) == 0)
            return true;
        p++;
    }
    return false;
}

// Bridges the filter's plain function pointer to the object: pContext is the this pointer that
// Filter passes along.
bool RemoveModel(void *pContext, const char *pszModel, size_t uLen)
{
    return static_cast<const QXMapCleanup *>(pContext)->ShouldRemove(pszModel, uLen);
}
} // namespace

// The bounds hold the value within 0 to 3. BuildLists handles 2 and 3 by number and treats any
// other nonzero mode as junk only, so a new mode needs a branch there.
ConVar qx_removals(
    "qx_removals", "0", 0,
    "Cleans up maps by removing cosmetic entities (0=Disabled/1=Junk only/2=Remove Oil Drums only/3=Junk "
    "and Oil Drums)",
    true, 0.0f, true, 3.0f, QXForwardChange<QXMapCleanup, s_pOwner, &QXMapCleanup::OnRemovalsChanged>);

// m_bRebuild starts true so that the first read builds the lists instead of relying on the empty
// ones.
QXMapCleanup::QXMapCleanup(const QXServerState &state)
    : m_State(state), m_Switch(state, "Removals"),
      m_Hook("[Qorvex] Map Entities Hook Enabled\n", "[Qorvex] Map Entities Hook Disabled\n"), m_pHooked(nullptr),
      m_bRebuild(true), m_pszFiltered(nullptr), m_iMode(0), m_iSubstrings(0), m_iExact(0), m_Claim(s_pOwner, this)
{
    // An empty stored name makes the first SetMap call take effect whatever name it brings.
    m_szMap[0] = '\0';
}

// The copy belongs to this object; free also accepts the null left when no copy was made.
QXMapCleanup::~QXMapCleanup()
{
    free(m_pszFiltered);
}

void QXMapCleanup::OnRemovalsChanged(IConVar *pVar, const char *pszOldValue)
{
    if (!m_Switch.Passes(pVar, pszOldValue))
        return;
    // This installs or removes the hook when the value moves between 0 and nonzero. A move such as
    // 1 to 3 leaves the hook in place, which is why RequestRebuild is still called at the end.
    RefreshHook();
    switch (qx_removals.GetInt())
    {
    // No rebuild is requested for 0: taking the hook out already drops the copy and the lists and
    // raises the flag.
    case 0:
        ChatToAll("\x03Qorvex:\x04 Removals Disabled (Applies next round)\n");
        return;
    case 1:
        ChatToAll("\x03Qorvex:\x04 Removals Enabled - Junk only (Applies next round)\n");
        break;
    case 2:
        ChatToAll("\x03Qorvex:\x04 Removals Enabled - Oil Drums only (Applies next round)\n");
        break;
    default:
        ChatToAll("\x03Qorvex:\x04 Removals Enabled - Junk and Oil Drums (Applies next round)\n");
        break;
    }
    RequestRebuild();
}

// The final true makes this a post-hook, so the engine's own text is available to the handler as
// the original result.
void QXMapCleanup::SetHooked(bool bAdd)
{
    QX_SET_MEMBER_HOOK(bAdd, m_pHooked, g_pEngine, IVEngineServer, GetMapEntitiesString,
                       &QXMapCleanup::OnGetMapEntitiesString, true);
}

// The pointer is set to null after the free because Filter and the destructor free it again. The
// map name survives, so switching removals back on during a map still finds the right list.
void QXMapCleanup::ClearAll()
{
    free(m_pszFiltered);
    m_pszFiltered = nullptr;
    m_iSubstrings = 0;
    m_iExact = 0;
}

bool QXMapCleanup::RefreshHook()
{
    bool bWanted = m_State.bActive && qx_removals.GetInt() != 0;
    // The flag is raised on removal as well as on installation: ClearAll emptied the lists, and
    // they must not be used again without a new BuildLists.
    return m_Hook.Refresh(bWanted,
                          [this](bool bAdd)
                          {
                              SetHooked(bAdd);
                              if (!bAdd)
                                  ClearAll();
                              m_bRebuild = true;
                          });
}

// Unlike RefreshHook this leaves m_bRebuild alone; a later installation through RefreshHook raises
// it anyway.
void QXMapCleanup::RemoveHook()
{
    m_Hook.RemoveSilently(
        [this](bool bAdd)
        {
            SetHooked(bAdd);
            ClearAll();
        });
}

void QXMapCleanup::SetMap(const char *pszMap)
{
    // Null is treated as an empty name, so the compare and the copy below always get a string.
    if (!pszMap)
        pszMap = "";
    // A reload of the same map keeps the finished copy. While the stored name is empty this test
    // is skipped and a rebuild is requested each time.
    if (m_szMap[0] && strcmp(m_szMap, pszMap) == 0)
        return;
    V_strncpy(m_szMap, pszMap, sizeof(m_szMap));
    m_bRebuild = true;
}

// Turns a mode into the two lists. On de_dust2, mode 1 gives 3 exact names and the junk substring,
// mode 2 gives the 2 oil drums alone, and mode 3 gives 2 + 1 + 3 = 6 exact names and the
// substring.
void QXMapCleanup::BuildLists(int iMode)
{
    m_iSubstrings = 0;
    m_iExact = 0;
    m_iMode = iMode;
    // Leaves m_bRebuild as it is, so a request that is pending stays pending until a nonzero mode
    // builds real lists.
    if (iMode == 0)
        return;
    m_bRebuild = false;
    if (iMode == 2 || iMode == 3)
    {
        for (const char *pszModel : s_OilDrums)
            AddExact(pszModel);
        // Without a substring and the map's own models, mode 2 touches nothing but the drums.
        if (iMode == 2)
            return;
        AddExact(s_Extinguisher);
    }
    m_Substrings[m_iSubstrings++] = s_Junk;
    for (const QXMapModels &map : s_MapModels)
    {
        // Map names are compared without regard to case, unlike the model paths.
        if (V_stricmp(map.pszMap, m_szMap) != 0)
            continue;
        // The largest map list plus the three common entries stays inside the array.
        for (int i = 0; i < map.iCount && m_iExact < QX_CLEANUP_MAX_MODELS; i++)
            AddExact(map.ppModels[i]);
        break;
    }
}

// Keeps the pointer, not the text, so callers must pass strings that outlive the lists, as the
// literals above do. There is no bounds check here; the loop over a map's models has one. The
// longest list, de_inferno's, has 29 names, which with the 3 common ones makes 32 of 48.
void QXMapCleanup::AddExact(const char *pszModel)
{
    m_ExactLen[m_iExact] = strlen(pszModel);
    m_Exact[m_iExact++] = pszModel;
}

bool QXMapCleanup::ShouldRemove(const char *pszModel, size_t uLen) const
{
    // The lengths, known from the list's building, rule out nearly every entry without a compare.
    for (int i = 0; i < m_iExact; i++)
    {
        if (m_ExactLen[i] == uLen && memcmp(m_Exact[i], pszModel, uLen) == 0)
            return true;
    }
    // Must come before the substring loop, because the pallet's path lies in the junk folder and
    // would match there. In mode 3 the exception is off and the pallet goes with the rest.
    if (m_iMode != 3 && EqualsText(s_JunkPallet, pszModel, uLen))
        return false;
    for (int i = 0; i < m_iSubstrings; i++)
    {
        if (ContainsText(pszModel, uLen, m_Substrings[i]))
            return true;
    }
    return false;
}

// The old copy is freed before the new one is made, so pszText must not be the stored copy itself.
// On failure the pointer is null and the next read tries again. The new text is later released
// with free and has to be allocated to match.
bool QXMapCleanup::Filter(const char *pszText)
{
    free(m_pszFiltered);
    m_pszFiltered = QXFilterEntityText(pszText, RemoveModel, this);
    return m_pszFiltered != nullptr;
}

// Answers from the stored copy when it is current, otherwise builds a new one. The pointer given
// to the game stays owned by this object and is valid until the next Filter or ClearAll.
const char *QXMapCleanup::OnGetMapEntitiesString()
{
    if (!m_Hook.IsInstalled())
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    if (m_bRebuild)
        BuildLists(qx_removals.GetInt());
    else if (m_pszFiltered)
        RETURN_META_VALUE(MRES_SUPERCEDE, m_pszFiltered);
    // The filter starts from the engine's own text, so entities dropped under an earlier mode or
    // list come back if they are no longer listed.
    const char *pszEngine = META_RESULT_ORIG_RET(const char *);
    if (pszEngine && Filter(pszEngine))
        RETURN_META_VALUE(MRES_SUPERCEDE, m_pszFiltered);
    // With no engine text or no copy, the game receives the engine's result unchanged.
    RETURN_META_VALUE(MRES_IGNORED, nullptr);
}
