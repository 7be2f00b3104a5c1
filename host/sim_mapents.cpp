/*
 * Makes the entity text of a synthetic map, reads such a text out of a map file, and turns either
 * into a list of entity records. NameSeed turns the map name into the start state of one Random,
 * which the block builders and the final shuffle draw from in turn, so an added or removed draw
 * changes what follows it. Spawn splits a text with NextToken and rebuilds m_Entities from it, and
 * Record prints that list.
 */
#include "sim_mapents.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

namespace
{
// ---- the generator -------------------------------------------------------------------

// Prop models by folder, names separated by spaces (".mdl" is added).
struct ModelFolder
{
    // Ends with a slash, because the generator joins folder, name and ".mdl" with nothing in
    // between.
    const char *folder;
    const char *names;
};
const ModelFolder s_PropModels[] = {
    {"models/props_junk/", "watermelon01 wood_pallet001a wood_crate001a wood_crate002a garbage_bag001a "
                           "cardboard_box001a cardboard_box003a PopCan01a TrashBin01a metal_paintcan001a "
                           "plasticbucket001a trafficcone001a"},
    {"models/props_c17/", "oildrum001 oildrum001_explosive FurnitureChair001a Furniturechair001a woodbarrel001 "
                          "BriefCase001a Furnituredrawer003a FurnitureTable001a metalPot001a metalPot002a "
                          "chair_stool01a fence01a"},
    {"models/props/cs_office/", "Fire_Extinguisher plant01 Cardboard_box01 Cardboard_box02 Cardboard_box03 coffee_mug "
                                "coffee_mug2 file_box file_cabinet1 file_cabinet1_group file_cabinet3 Paper_towels "
                                "phone radio trash_can Chair_office microwave computer_caseB computer_caseb "
                                "computer_keyboard computer_monitor computer_mouse offcorkboarda offinspd offpaintingd "
                                "offpaintinge offpaintingo offpaintingi Water_bottle sofa table_meeting"},
    {"models/props/de_dust/", "grainbasket01c du_crate_64x64 stoneblocks48 wagon"},
    {"models/props/de_inferno/", "cart_wheel chairantique claypot01 claypot02 claypot03 clock01 flower_barrel "
                                 "picture1 picture2 picture3 potted_plant1 potted_plant2 potted_plant3 tablecoffee "
                                 "tv_monitor01 wall_lamp2 wall_lamp3 wine_barrel bench_wood"},
    {"models/props/de_train/", "ladderaluminium LadderAluminium barrel Barrel lockers_long"},
    {"models/props/de_prodigy/", "Wood_Pallet_01 desk_console1 desk_console1a desk_console1b desk_console2 "
                                 "desk_console3 fanoff fan tire2"},
    {"models/props/cs_militia/", "paintbucket01"},
    {"models/props/de_nuke/", "crate_small"},
    {"models/props_vehicles/", "carparts_axel01a carparts_tire01a car002a"},
    {"models/props_interiors/", "Furniture_Lamp01a pot01a"},
    {"models/props_lab/", "reciever_cart clipboard monitor02"},
    {"models/props_wasteland/", "controlroom_chair001a controlroom_filecabinet002a prison_toilet01"},
};
// The generator makes one block per class for each model in this order, so the first model's
// blocks get ids 0, 1 and 2.
const char *const s_PropClasses[] = {"prop_physics_multiplayer", "prop_dynamic", "prop_physics_override"};

// Blocks without a model key, by class and number per map.
struct PlainClass
{
    const char *className;
    int count;
};
const PlainClass s_PlainClasses[] = {
    {"light", 700},
    {"light_spot", 120},
    {"info_player_terrorist", 16},
    {"info_player_counterterrorist", 16},
    {"ambient_generic", 60},
    {"env_soundscape", 40},
    {"info_target", 30},
    {"logic_relay", 10},
    {"path_track", 40},
    {"env_cubemap", 120},
    {"infodecal", 200},
    {"info_overlay", 200},
    {"move_rope", 60},
    {"keyframe_rope", 60},
};
// Brush entities: "model" "*N".
const PlainClass s_BrushClasses[] = {
    {"func_buyzone", 2},      {"func_bomb_target", 2}, {"func_breakable", 40},   {"func_brush", 40},
    {"func_illusionary", 30}, {"func_door", 6},        {"trigger_multiple", 10}, {"trigger_soundscape", 20},
};
const int s_Sprites = 40;

// A small generator of its own, so that the lump is the same on every machine and library.
struct Random
{
    uint32_t state;
    uint32_t Next()
    {
        // Arithmetic wraps modulo 2^32. The lowest bits of such a generator repeat after very few
        // steps, the very lowest just alternating, so eight are dropped before callers take small
        // remainders like % 2. Results therefore lie in 0..16777215.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Both ends are included and hi must not be below lo: Range(-200, 400) takes a remainder by
    // 601, giving 0..600, and shifts it to -200..400.
    int Range(int lo, int hi) { return lo + (int)(Next() % (uint32_t)(hi - lo + 1)); }
};

// Takes three draws. The ranges keep points inside the box that the worldspawn block declares,
// -3072..3072 across and -256..512 in height.
std::string Origin(Random &r)
{
    char text[64];
    snprintf(text, sizeof text, "%d %d %d", r.Range(-3000, 3000), r.Range(-3000, 3000), r.Range(-200, 400));
    return text;
}

// Nothing is escaped, so neither key nor value may contain a double quote: NextToken would end the
// text there.
std::string Pair(const char *key, const std::string &value)
{
    return std::string("\"") + key + "\" \"" + value + "\"\n";
}

// Uses six draws whichever branches are taken: three for the origin, then one each for the angle,
// the key order and the targetname. The id shows only in the targetname, which about one block in
// four gets.
std::string PropBlock(Random &r, const std::string &model, const char *className, int id)
{
    std::string origin = Pair("origin", Origin(r));
    std::string angles = Pair("angles", "0 " + std::to_string(r.Range(0, 359)) + " 0");
    std::string keyModel = Pair("model", model);
    std::string block = "{\n";
    // Hammer writes the keys in no fixed order; the model is not always near the top.
    if (r.Next() % 2)
        block += keyModel + origin + angles;
    else
        block += origin + angles + Pair("skin", "0") + keyModel;
    block += Pair("solid", "6") + Pair("fademindist", "-1") + Pair("fadescale", "1");
    if (strcmp(className, "prop_dynamic") != 0)
        block += Pair("physdamagescale", "0.1") + Pair("spawnflags", "256");
    if (r.Next() % 4 == 0)
        block += Pair("targetname", "prop_" + std::to_string(id));
    return block + Pair("classname", className) + "}\n";
}

// No branch may write a "model" key, since these blocks stand for entities without one. The
// five-character comparison catches both light and light_spot, and "rope" catches move_rope and
// keyframe_rope. Lights and the final fallback take a fourth draw after the origin; the other
// branches do not.
std::string PlainBlock(Random &r, const char *className, int id)
{
    std::string block = "{\n" + Pair("origin", Origin(r));
    if (strncmp(className, "light", 5) == 0)
        block += Pair("_light", "255 238 200 " + std::to_string(r.Range(50, 400))) + Pair("_lightHDR", "-1 -1 -1 1") +
                 Pair("_quadratic_attn", "1") + Pair("_linear_attn", "0") + Pair("style", "0");
    else if (strcmp(className, "infodecal") == 0 || strcmp(className, "info_overlay") == 0)
        block += Pair("texture", "decals/decal_crater001a") + Pair("material", "overlays/graffiti01");
    else if (strstr(className, "rope"))
        block += Pair("RopeMaterial", "cable/cable.vmt") + Pair("Slack", "25") + Pair("Width", "2") +
                 Pair("targetname", "rope_" + std::to_string(id));
    else if (strcmp(className, "ambient_generic") == 0)
        block +=
            Pair("message", "ambient/machines/city_ventpump_loop1.wav") + Pair("health", "10") + Pair("radius", "1250");
    else
        block += Pair("angles", "0 " + std::to_string(r.Range(0, 359)) + " 0");
    return block + Pair("classname", className) + "}\n";
}

// The "*N" value goes through the same "model" key as a prop's path, so Spawn records it as a
// model too.
std::string BrushBlock(Random &r, const char *className, int brushModel)
{
    std::string block = "{\n" + Pair("model", "*" + std::to_string(brushModel));
    if (strcmp(className, "func_breakable") == 0)
        block += Pair("health", "1") + Pair("material", "0") + Pair("OnBreak", "glass_relay,Trigger,,0,-1");
    else if (strcmp(className, "func_door") == 0)
        block += Pair("speed", "100") + Pair("wait", "4") + Pair("movedir", "0 90 0");
    if (r.Next() % 3 == 0)
        block += Pair("rendermode", "0") + Pair("renderamt", "255");
    return block + Pair("origin", Origin(r)) + Pair("classname", className) + "}\n";
}

// 32-bit FNV-1a. Reading the bytes as unsigned char gives names with bytes above 127 the same seed
// whether plain char is signed or not.
uint32_t NameSeed(const std::string &map)
{
    uint32_t h = 2166136261u;
    for (unsigned char ch : map)
        h = (h ^ ch) * 16777619u;
    return h;
}

// ---- the game's reading --------------------------------------------------------------

// The game's tokenizer: whitespace apart, a quoted text or a single brace, or a bare word.
bool NextToken(const std::string &text, size_t &pos, std::string &token)
{
    // The cast keeps bytes from 128 up as text; as negative chars they would count as whitespace.
    while (pos < text.size() && (unsigned char)text[pos] <= ' ')
        pos++;
    if (pos >= text.size())
        return false;
    if (text[pos] == '"')
    {
        // For "skin" at pos 0 the closing quote is at 5, so the token is the four characters from
        // 1 and pos becomes 6. An empty pair of quotes yields an empty token and still returns
        // true; a missing closing quote takes the rest of the text.
        size_t end = text.find('"', pos + 1);
        if (end == std::string::npos)
            end = text.size();
        token.assign(text, pos + 1, end - pos - 1);
        pos = end < text.size() ? end + 1 : end;
        return true;
    }
    if (text[pos] == '{' || text[pos] == '}')
    {
        token.assign(1, text[pos++]);
        return true;
    }
    // Quotes, braces and whitespace were handled above, so the word has at least one character and
    // pos always advances.
    size_t start = pos;
    while (pos < text.size() && (unsigned char)text[pos] > ' ' && text[pos] != '"' && text[pos] != '{' &&
           text[pos] != '}')
        pos++;
    token.assign(text, start, pos - start);
    return true;
}
} // namespace

std::string SimGenerateEntityLump(const std::string &map)
{
    Random r{NameSeed(map)};
    std::vector<std::string> blocks;
    int id = 0;
    for (const ModelFolder &f : s_PropModels)
    {
        const char *p = f.names;
        while (*p)
        {
            // The last name in a list has no space after it, so its length runs to the end of the
            // string.
            const char *end = strchr(p, ' ');
            size_t len = end ? (size_t)(end - p) : strlen(p);
            std::string model = std::string(f.folder) + std::string(p, len) + ".mdl";
            for (const char *className : s_PropClasses)
                blocks.push_back(PropBlock(r, model, className, id++));
            p += len;
            while (*p == ' ')
                p++;
        }
    }
    for (const PlainClass &c : s_PlainClasses)
        for (int i = 0; i < c.count; i++)
            blocks.push_back(PlainBlock(r, c.className, id++));
    // Starts at 1 because "*0" is the world's own model in a BSP; the count runs on across
    // classes, so no two blocks share a number.
    int brushModel = 1;
    for (const PlainClass &c : s_BrushClasses)
        for (int i = 0; i < c.count; i++)
            blocks.push_back(BrushBlock(r, c.className, brushModel++));
    for (int i = 0; i < s_Sprites; i++)
        blocks.push_back("{\n" + Pair("origin", Origin(r)) + Pair("model", "sprites/light_glow03.vmt") +
                         Pair("rendermode", "9") + Pair("scale", "0.25") + Pair("classname", "env_sprite") + "}\n");
    // Fisher-Yates shuffle: with i blocks left, the last one swaps with any of 0..i-1, itself
    // included, and is then fixed. It comes after all blocks are built, so their ids still follow
    // the build order.
    for (size_t i = blocks.size(); i > 1; i--)
        std::swap(blocks[i - 1], blocks[r.Next() % i]);

    // Added after the shuffle so that worldspawn stays the first block.
    std::string lump = "{\n" + Pair("world_mins", "-3072 -3072 -256") + Pair("world_maxs", "3072 3072 512") +
                       Pair("mapversion", "2384") + Pair("skyname", "sky_dust") +
                       Pair("detailmaterial", "detail/detailsprites") + Pair("classname", "worldspawn") + "}\n";
    for (const std::string &b : blocks)
        lump += b;
    return lump;
}

bool SimReadEntityLump(const std::string &path, std::string &text)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    // Identifier, version, then 64 lump entries of offset, length, version, four-CC.
    unsigned char header[8 + 16];
    // The 24 bytes are the identifier, the version and the entry of lump 0, so its offset is at
    // byte 8 and its length at byte 12.
    bool ok = fread(header, 1, sizeof header, f) == sizeof header && memcmp(header, "VBSP", 4) == 0;
    int32_t ofs = 0, len = 0;
    if (ok)
    {
        memcpy(&ofs, header + 8, 4);
        memcpy(&len, header + 12, 4);
        // Both fields are signed, so negative values are refused before the casts below; a length
        // of zero also counts as failure. Up to here text is untouched.
        ok = ofs >= 0 && len > 0 && fseek(f, ofs, SEEK_SET) == 0;
    }
    if (ok)
    {
        text.assign((size_t)len, '\0');
        ok = fread(&text[0], 1, (size_t)len, f) == (size_t)len;
        // Cuts at the first NUL; a lump without one is kept whole. After a short read text has
        // already been overwritten, so callers must go by the return value.
        size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
    }
    fclose(f);
    return ok;
}

std::string CSimMapEntities::Spawn(const std::string &text)
{
    // Cleared before anything is parsed, so even a text that fails at its first token leaves none
    // of the previous entities. An empty text gives no entities and no error.
    m_Entities.clear();
    size_t pos = 0;
    std::string token, key;
    while (NextToken(text, pos, token))
    {
        if (token != "{")
            return "MapEntity_ParseAllEntities: found " + token + " when expecting {";
        // Filled locally and stored only once its closing brace is read, so a broken block adds
        // nothing.
        Entity ent{std::string(), std::string(), false};
        for (;;)
        {
            if (!NextToken(text, pos, key))
                return "MapEntity_ParseAllEntities: EOF without closing brace";
            if (key == "}")
                break;
            // A text that ends right after a key gets this same message.
            if (!NextToken(text, pos, token) || token == "}")
                return "MapEntity_ParseAllEntities: closing brace without data";
            // The first non-empty classname wins, while for "model" below the last one does.
            if (key == "classname" && ent.className.empty())
                ent.className = token;
            else if (key == "model")
            {
                ent.model = token;
                // Kept apart from the text so that a block with an empty model value still counts
                // as having one.
                ent.hasModel = true;
            }
        }
        m_Entities.push_back(ent);
    }
    return std::string();
}

std::string CSimMapEntities::Record() const
{
    std::string out;
    // The conditional picks the whole line. A generated map starts with "worldspawn (no model)".
    for (const Entity &e : m_Entities)
        out += e.hasModel ? e.className + " \"" + e.model + "\"\n" : e.className + " (no model)\n";
    return out;
}
