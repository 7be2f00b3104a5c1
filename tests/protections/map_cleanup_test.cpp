// Cosmetic entities leave the map's entity lump before the game creates them.
#include "protection_support.h"

#include <stdlib.h>

#include "entity_filter_reference.h"
#include "protections/entity_filter.h"
#include "protections/map_cleanup.h"

namespace
{
std::string Block(const std::string &model)
{
    return "{\n\"classname\" \"prop_physics_multiplayer\"\n\"model\" \"" + model + "\"\n}\n";
}

class MapCleanupTest : public ProtectionTest
{
protected:
    void TearDown() override
    {
        cleanup.RemoveHook();
        g_QXPlugin.m_MapCleanup.RemoveHook();
        cvars.Run("qx_removals 0");
        ProtectionTest::TearDown();
    }
    // Sets the variable without the plugin's own object taking notice.
    void SetQuietly(const char *line)
    {
        g_QXPlugin.m_State.bActive = false;
        cvars.Run(line);
        g_QXPlugin.m_State.bActive = true;
    }
    // What the game reads, through the engine's (possibly hooked) table.
    std::string GameReads() { return Opaque<IVEngineServer>(g_pEngine)->GetMapEntitiesString(); }
    bool Removed(int mode, const char *map, const std::string &model)
    {
        cleanup.SetMap(map);
        cleanup.BuildLists(mode);
        return cleanup.ShouldRemove(model.c_str(), model.size());
    }

    // A cleanup of the test's own, active, beside the plugin's (which keeps the callback).
    QXServerState state;
    QXMapCleanup cleanup{state};
};

struct RemovalCase
{
    int mode;
    const char *map;
    const char *model;
    bool removed;
};

TEST_F(MapCleanupTest, models_removed_follow_the_mode_and_the_map)
{
    const RemovalCase cases[] = {
        {2, "de_dust2", "models/props_c17/oildrum001.mdl", true},
        {2, "de_dust2", "models/props_c17/oildrum001_explosive.mdl", true},
        {2, "de_dust2", "models/props_junk/garbage128_composite001a.mdl", false},
        {2, "de_dust2", "models/props_vehicles/carparts_tire01a.mdl", false},
        {2, "de_dust2", "models/props/cs_office/Fire_Extinguisher.mdl", false},
        {1, "de_dust2", "models/props_junk/garbage128_composite001a.mdl", true},
        {1, "de_dust2", "models/props_junk/wood_pallet001a.mdl", false},
        {1, "de_dust2", "models/props_vehicles/carparts_tire01a.mdl", true},
        {1, "de_dust2", "models/props_c17/oildrum001.mdl", false},
        {1, "DE_DUST2", "models/props/de_dust/grainbasket01c.mdl", true},
        {3, "de_dust2", "models/props_junk/wood_pallet001a.mdl", true},
        {3, "de_dust2", "models/props_c17/oildrum001.mdl", true},
        {3, "de_dust2", "models/props/cs_office/Fire_Extinguisher.mdl", true},
        {3, "de_dust2", "models/props_vehicles/carparts_axel01a.mdl", true},
        // A map without a list loses junk and drums only.
        {3, "cs_office", "models/props_vehicles/carparts_tire01a.mdl", false},
        {1, "cs_office", "models/props_junk/watermelon01.mdl", true},
        // Each map's list is its own, and letter case of a model counts.
        {1, "de_train", "models/props/de_train/Barrel.mdl", true},
        {1, "de_train", "models/props/de_train/barrel.mdl", false},
        {1, "de_nuke", "models/props/de_train/barrel.mdl", true},
        {1, "de_season", "models/props/cs_office/computer_caseB.mdl", true},
        {1, "de_season", "models/props/cs_office/computer_caseb.mdl", true},
        {1, "de_inferno", "models/props_interiors/pot01a.mdl", true},
        {1, "de_losttemplepro", "models/props/de_prodigy/Wood_Pallet_01.mdl", true},
        {1, "de_cbble", "models/props_c17/woodbarrel001.mdl", true},
        {0, "de_cbble", "models/props_c17/woodbarrel001.mdl", false},
        // The junk folder counts anywhere in the value, after false starts too, but whole.
        {1, "cs_office", "custom/models/props_junk/crate.mdl", true},
        {1, "cs_office", "models/props_models/props_junk/", true},
        {1, "cs_office", "models/props_junk", false},
        {1, "cs_office", "models/props_Junk/watermelon01.mdl", false},
        // An exact entry matches only at its whole length.
        {2, "de_dust2", "models/props_c17/oildrum001.mdl2", false},
        {2, "de_dust2", "models/props_c17/oildrum001.md", false},
    };
    for (const RemovalCase &c : cases)
        EXPECT_EQ(Removed(c.mode, c.map, c.model), c.removed) << c.mode << " " << c.map << " " << c.model;
}

struct FilterCase
{
    const char *input;
    const char *output;
};

bool RemoveDrum(void *, const char *model, size_t len)
{
    return std::string(model, len) == "drum";
}

TEST_F(MapCleanupTest, the_filter_cuts_listed_blocks_with_the_text_before_them)
{
    const FilterCase cases[] = {
        {"{\"model\" \"drum\"}", ""},
        {"a{\"model\" \"crate\"} b {\"model\" \"drum\"} c", "a{\"model\" \"crate\"} c"},
        // Blocks without a model key stay, whatever else they hold.
        {"{\"classname\" \"drum\"}\n{\"targetname\" \"model\"}",
         "{\"classname\" \"drum\"}\n{\"targetname\" \"model\"}"},
        // A key in a later block does not belong to this one.
        {"{\"a\" \"b\"}{\"model\" \"drum\"}", "{\"a\" \"b\"}"},
        // A value whose closing quote lies past the block is no value.
        {"{\"model\" \"drum}\"", "{\"model\" \"drum}\""},
        {"x {\"model\" \"drum\"} {unclosed", " {unclosed"},
        {"text without blocks", "text without blocks"},
        {"{\"model\" \"crate\"} {", "{\"model\" \"crate\"}"},
        // Blocks longer than the vector scans' stride, keys and braces past their first stretch,
        // and keys that look like "model" at a glance.
        {"{\"origin\" \"-1024 512 64\" \"angles\" \"0 90 0\" \"mode1\" \"drum\" \"model\" \"drum\" "
         "\"targetname\" \"a name long enough to cross a stretch\"}\n{\"model\" \"crate\" \"classname\" "
         "\"prop_physics_multiplayer\"}",
         "\n{\"model\" \"crate\" \"classname\" \"prop_physics_multiplayer\"}"},
        {"{\"mxxxx\" \"a\" \"modal\" \"b\" \"origin\" \"1 2 3\" \"angles\" \"0 0 0\" \"skin\" \"0\"} "
         "{\"origin\" \"1 2 3\" \"angles\" \"0 0 0\" \"classname\" \"light\" \"model\" \"drum}",
         "{\"mxxxx\" \"a\" \"modal\" \"b\" \"origin\" \"1 2 3\" \"angles\" \"0 0 0\" \"skin\" \"0\"} "
         "{\"origin\" \"1 2 3\" \"angles\" \"0 0 0\" \"classname\" \"light\" \"model\" \"drum}"},
        // Braces inside quoted text are text: the block ends at its own "}", and the listed block
        // after it goes whole.
        {"{\"classname\" \"game_text\" \"message\" \"score}\"}\n{\"model\" \"drum\"}",
         "{\"classname\" \"game_text\" \"message\" \"score}\"}"},
        {"{\"message\" \"{\" \"model\" \"drum\"}\n{\"message\" \"}{\"}", "\n{\"message\" \"}{\"}"},
        {"\"{\" {\"model\" \"drum\"} \"}\" x", " \"}\" x"},
        // A quoted "{" between blocks opens none, and a lone "{" at the end is still dropped.
        {"{\"model\" \"crate\"} \"{\" {", "{\"model\" \"crate\"}"},
        // A quote that closes a text is no key's first quote.
        {"{\"a\" \"b\"model\" \"drum\"\"}", "{\"a\" \"b\"model\" \"drum\"\"}"},
        // An open quote hides every brace after it: the block never closes.
        {"{\"message\" \"drum} {\"model\" \"drum\"}", "{\"message\" \"drum} {\"model\" \"drum\"}"},
        // Quoted text that runs across the vector scans' stride, a brace on the far side.
        {"{\"message\" \"a message long enough to run from one stretch of the scan into the next } one\" "
         "\"model\" \"drum\"}{\"model\" \"crate\"}",
         "{\"model\" \"crate\"}"},
    };
    // Every walk the filter has, whichever this processor would pick.
    for (QXEntityScan scan : {QX_SCAN_BYTES, QX_SCAN_SSE2, QX_SCAN_AVX2, QX_SCAN_AVX512, QX_SCAN_BEST})
    {
        for (const FilterCase &c : cases)
        {
            char *out = QXFilterEntityTextWith(scan, c.input, RemoveDrum, nullptr);
            ASSERT_NE(out, nullptr) << c.input;
            EXPECT_STREQ(out, c.output) << scan << " " << c.input;
            free(out);
        }
        EXPECT_EQ(QXFilterEntityTextWith(scan, "", RemoveDrum, nullptr), nullptr);
        EXPECT_EQ(QXFilterEntityTextWith(scan, nullptr, RemoveDrum, nullptr), nullptr);
    }
}

// Lumps pieced together from braces, quotes, keys and runs of text of every length, so that each
// of them falls on every side of the vector scans' strides: every walk gives the reference's text.
TEST_F(MapCleanupTest, every_walk_reads_quotes_and_braces_as_the_reference_does)
{
    const char *const pieces[] = {"{",     "}",  "\"", "\"model\"", " \"drum\"", " \"crate\"", "\"message\" \"score}\"",
                                  "\"{\"", "\n", " ",  "m",         "x"};
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    auto remove = [](const char *model, size_t len) { return std::string(model, len) == "drum"; };
    for (int round = 0; round < 4000; round++)
    {
        std::string lump;
        for (int n = (int)(next() % 40); n > 0; n--)
        {
            if (next() % 6 == 0)
                lump += std::string(next() % 90, 'a');
            else
                lump += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
        }
        if (lump.empty())
            continue;
        std::string expected = qx_reference::FilterEntityText(lump, remove);
        for (QXEntityScan scan : {QX_SCAN_BYTES, QX_SCAN_SSE2, QX_SCAN_AVX2, QX_SCAN_AVX512})
        {
            char *out = QXFilterEntityTextWith(scan, lump.c_str(), RemoveDrum, nullptr);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(std::string(out), expected) << scan << " " << lump;
            free(out);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(MapCleanupTest, the_game_reads_the_filtered_lump_once_per_map)
{
    std::string crate = "{\n\"classname\" \"info_target\"\n}\n";
    std::string junk = Block("models/props_junk/watermelon01.mdl");
    std::string tire = Block("models/props_vehicles/carparts_tire01a.mdl");
    engine.mapEntities = crate + junk + tire;
    EXPECT_EQ(GameReads(), engine.mapEntities) << "nothing is hooked while qx_removals is 0";

    SetQuietly("qx_removals 1");
    cleanup.SetMap("de_dust2");
    ASSERT_TRUE(cleanup.RefreshHook());
    EXPECT_EQ(console.Count("[Qorvex] Map Entities Hook Enabled\n"), 1);
    EXPECT_EQ(GameReads(), crate);

    // Same map: the stored copy, whatever the engine holds now.
    engine.mapEntities = crate + junk + tire + junk;
    cleanup.SetMap("de_dust2");
    EXPECT_EQ(GameReads(), crate);

    // Another map builds its lists again: the tire stays on de_train.
    cleanup.SetMap("de_train");
    EXPECT_EQ(GameReads(), crate + tire);

    SetQuietly("qx_removals 0");
    ASSERT_TRUE(cleanup.RefreshHook());
    EXPECT_EQ(console.Count("[Qorvex] Map Entities Hook Disabled\n"), 1);
    EXPECT_EQ(GameReads(), engine.mapEntities);
    EXPECT_EQ(cleanup.FilteredText(), nullptr);
}

struct AnnounceCase
{
    const char *line;
    const char *chat;
};

TEST_F(MapCleanupTest, changing_qx_removals_announces_and_refreshes_while_active)
{
    edict_t *p = Enter("Viewer");
    const AnnounceCase cases[] = {
        {"qx_removals 1", "\x03Qorvex:\x04 Removals Enabled - Junk only (Applies next round)\n"},
        {"qx_removals 2", "\x03Qorvex:\x04 Removals Enabled - Oil Drums only (Applies next round)\n"},
        {"qx_removals 3", "\x03Qorvex:\x04 Removals Enabled - Junk and Oil Drums (Applies next round)\n"},
        {"qx_removals 0", "\x03Qorvex:\x04 Removals Disabled (Applies next round)\n"},
    };
    for (const AnnounceCase &c : cases)
    {
        engine.Player(p).chat.clear();
        cvars.Run(c.line);
        ASSERT_EQ(engine.Player(p).chat.size(), 1u) << c.line;
        EXPECT_EQ(engine.Player(p).chat[0], c.chat);
        EXPECT_EQ(g_QXPlugin.m_MapCleanup.IsHookInstalled(), c.line[12] != '0');
    }

    g_QXPlugin.m_State.bActive = false;
    engine.Player(p).chat.clear();
    cvars.Run("qx_removals 2");
    EXPECT_TRUE(engine.Player(p).chat.empty());
    EXPECT_FALSE(g_QXPlugin.m_MapCleanup.IsHookInstalled());
    g_QXPlugin.m_State.bActive = true;
}
} // namespace
