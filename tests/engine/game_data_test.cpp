/*
 * Tests the lookup of field offsets and virtual function indexes used to reach into game objects.
 * Hand-built send tables and data maps imitate the game's own, and the searches run over them by
 * name. Game data text goes through a KeyValues tree into a QXVirtualIndexes, whose numbers then
 * pick the slot for calls on a fake entity. The loading and entity tests share the global
 * g_VirtualIndexes, so they reset it to its defaults before relying on it.
 */
#include <stddef.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "core/version.h"
#include "datamap.h"
#include "dt_send.h"
#include "edict.h"
#include "engine/game_data.h"
#include "server_class.h"
#include "tier1/KeyValues.h"

namespace
{
// Passing a table makes the property a nested table, which is what lets a search descend into it;
// without one it is a plain integer. The name may be null, to build the nameless properties a
// search must step over.
SendProp Prop(const char *name, int offset, SendTable *table = nullptr)
{
    SendProp p;
    p.m_pVarName = name;
    p.m_Offset = offset;
    p.m_pDataTable = table;
    p.m_Type = table ? DPT_DataTable : DPT_Int;
    return p;
}

// Two levels of nesting, a name that occurs both nested and later at the top, and a
// nameless property, as the game's own tables have them.
struct SendFixture
{
    // The tables hold pointers to sibling members, so a fixture has to be used where it was built:
    // a copy's tables would still point into the original object.
    SendProp innerProps[2] = {Prop("m_fFlags", 40), Prop("m_iHealth", 44)};
    SendTable inner{innerProps, 2, "DT_Local"};
    SendProp midProps[3] = {Prop(nullptr, 0), Prop("localdata", 1000, &inner), Prop("m_iTeamNum", 8)};
    SendTable mid{midProps, 3, "DT_BasePlayer"};
    SendProp topProps[4] = {Prop("baseclass", 0, &mid), Prop("m_iAccount", 12), Prop("m_iHealth", 99),
                            Prop("m_iZero", 0)};
    SendTable top{topProps, 4, "DT_CSPlayer"};
    SendProp otherProps[1] = {Prop("m_vecForce", 60)};
    SendTable other{otherProps, 1, "DT_CSRagdoll"};
    ServerClass classes[2];

    SendFixture()
    {
        classes[0].m_pNetworkName = "CCSPlayer";
        classes[0].m_pTable = &top;
        classes[0].m_pNext = &classes[1];
        classes[1].m_pNetworkName = "CCSRagdoll";
        classes[1].m_pTable = &other;
    }
};

// An iOffset of 0 stands for "not found", the same value the search returns for an unknown class
// or property.
struct SendCase
{
    const char *pszClass;
    const char *pszProp;
    int iOffset;
};

class SendTableSearch : public ::testing::TestWithParam<SendCase>
{
};

// The path to m_fFlags runs through baseclass at 0 and localdata at 1000 to the property at 40.
// The expected answer is 40, not 1040, so a caller that needs the position within the whole object
// has to account for the enclosing tables itself.
TEST_P(SendTableSearch, finds_the_property_own_offset)
{
    SendFixture f;
    const SendCase &c = GetParam();
    EXPECT_EQ(FindSendPropOffset(f.classes, c.pszClass, c.pszProp), c.iOffset);
}

INSTANTIATE_TEST_SUITE_P(Cases, SendTableSearch,
                         ::testing::Values(
                             // Nested two deep: the property's own offset, not added to the tables above it.
                             SendCase{"CCSPlayer", "m_fFlags", 40},
                             // Depth first: the nested occurrence comes before the later top-level one.
                             SendCase{"CCSPlayer", "m_iHealth", 44}, SendCase{"CCSPlayer", "m_iAccount", 12},
                             // A table property matched by its own name.
                             SendCase{"CCSPlayer", "localdata", 1000},
                             // The second class in the chain; a property of another class is not found.
                             SendCase{"CCSRagdoll", "m_vecForce", 60}, SendCase{"CCSRagdoll", "m_iAccount", 0},
                             // Names are exact, classes must exist.
                             SendCase{"CCSPlayer", "m_iaccount", 0}, SendCase{"CCSPlayerX", "m_iAccount", 0},
                             SendCase{"CCSPlay", "m_iAccount", 0}));

TEST(SendTableSearch, first_match_wins_even_at_offset_zero)
{
    SendFixture f;
    // Asks for the property itself, because an offset of 0 could not be told apart from a failed
    // search. The pointer comparison proves that the match at offset 0 was returned.
    SendProp *pProp = FindSendProp(&f.top, "m_iZero");
    ASSERT_NE(pProp, nullptr);
    EXPECT_EQ(pProp, &f.topProps[3]);
}

// The description is zeroed first so that members not set here do not hold stack garbage when a
// search reads them. An embedded map changes the type as well as the td pointer, keeping the two
// consistent.
typedescription_t Field(const char *name, int offset, datamap_t *embedded = nullptr)
{
    typedescription_t t;
    memset(&t, 0, sizeof t);
    t.fieldType = embedded ? FIELD_EMBEDDED : FIELD_INTEGER;
    t.fieldName = name;
    t.fieldOffset[TD_OFFSET_NORMAL] = offset;
    t.td = embedded;
    return t;
}

// CCSPlayer -> CBasePlayer -> CBaseEntity, with an embedded map in CBasePlayer.
struct MapFixture
{
    // m_iZeroInside and m_vecAbsOrigin both occur twice with different offsets, so the number
    // returned shows which occurrence ended the search. The maps point at sibling arrays and at
    // each other, so this fixture must not be copied either.
    typedescription_t localFields[2] = {Field("m_iHideHUD", 8), Field("m_iZeroInside", 0)};
    datamap_t local{localFields, 2, "CPlayerLocalData", nullptr, false, false, 0};
    typedescription_t entityFields[3] = {Field(nullptr, 4), Field("m_vecAbsOrigin", 300), Field("m_hMoveChild", 320)};
    datamap_t entity{entityFields, 3, "CBaseEntity", nullptr, false, false, 0};
    typedescription_t basePlayerFields[3] = {Field("m_Local", 500, &local), Field("m_fLerpTime", 700),
                                             Field("m_iZeroInside", 720)};
    datamap_t basePlayer{basePlayerFields, 3, "CBasePlayer", &entity, false, false, 0};
    typedescription_t playerFields[2] = {Field("m_iAccount", 900), Field("m_vecAbsOrigin", 0)};
    datamap_t player{playerFields, 2, "CCSPlayer", &basePlayer, false, false, 0};
};

struct MapCase
{
    const char *pszName;
    int iOffset;
};

class DataMapSearch : public ::testing::TestWithParam<MapCase>
{
};

TEST_P(DataMapSearch, walks_base_and_embedded_maps)
{
    MapFixture f;
    EXPECT_EQ(FindDataMapOffset(&f.player, GetParam().pszName), GetParam().iOffset);
}

// For m_iZeroInside the search passes the player's fields, enters m_Local, gets 0 there and
// carries on to 720 in the same base map. For m_vecAbsOrigin the player's own field at 0 matches
// directly, so the 300 in CBaseEntity is not reached. Both zeros look alike to the caller, yet
// only the direct one stops the walk.
INSTANTIATE_TEST_SUITE_P(Cases, DataMapSearch,
                         ::testing::Values(MapCase{"m_iAccount", 900}, MapCase{"m_fLerpTime", 700},
                                           MapCase{"m_hMoveChild", 320},
                                           // Inside an embedded map: its own offset, as the game states it.
                                           MapCase{"m_iHideHUD", 8},
                                           // A zero inside an embedded map is not a result: the search goes on.
                                           MapCase{"m_iZeroInside", 720},
                                           // A direct match at offset 0 ends the search with 0.
                                           MapCase{"m_vecAbsOrigin", 0},
                                           // Nameless fields are stepped over; unknown names give 0.
                                           MapCase{"m_nothing", 0}));

TEST(DataMapSearch, null_map_finds_nothing)
{
    EXPECT_EQ(FindDataMapOffset(nullptr, "m_fLerpTime"), 0);
}

struct GameDataCase
{
    const char *pszText;
    const char *pszProblem; // null: accepted
    // The full set of indexes after the call, including those the text does not mention, so a
    // refused file that still changed something is noticed.
    QXVirtualIndexes expected;
};

// The order of the arguments is the order of the numbers in the cases: data map, combat character,
// eye position, weapon slot, use entity.
QXVirtualIndexes Indexes(int a, int b, int c, int d, int e)
{
    QXVirtualIndexes i;
    i.iGetDataDescMap = a;
    i.iMyCombatCharacterPointer = b;
    i.iEyePosition = c;
    i.iWeapon_GetSlot = d;
    i.iFindUseEntity = e;
    return i;
}

// Compared as whole strings, so a change to the wording or the final newline of a message has to
// be made here too.
const char *const WRONG_VERSION = "[Qorvex] Please remove the qxgamedata.txt file from the addons directory, it is for "
                                  "a different version of the plugin\n";
const char *const NO_PLUGIN_KEY = "[Qorvex] Failed to find the \"qorvex\" key in the qxgamedata file\n";

class GameDataFile : public ::testing::TestWithParam<GameDataCase>
{
};

TEST_P(GameDataFile, applies_or_refuses)
{
    const GameDataCase &c = GetParam();
    KeyValues *pRoot = new KeyValues("qxgamedata.txt");
    ASSERT_TRUE(pRoot->LoadFromBuffer("qxgamedata.txt", c.pszText));

    QXVirtualIndexes indexes;
    // The version is passed with its dot although the file must carry it without: "4.73" matches
    // "473" only.
    const char *pszProblem = ApplyGameData(pRoot, "4.73", indexes);
    // The tree is released before the message is compared, so the returned text must not point
    // into the tree. KeyValues objects are freed through deleteThis rather than a plain delete.
    pRoot->deleteThis();

    if (c.pszProblem)
        EXPECT_STREQ(pszProblem, c.pszProblem);
    else
        EXPECT_EQ(pszProblem, nullptr);
    EXPECT_EQ(indexes.iGetDataDescMap, c.expected.iGetDataDescMap);
    EXPECT_EQ(indexes.iMyCombatCharacterPointer, c.expected.iMyCombatCharacterPointer);
    EXPECT_EQ(indexes.iEyePosition, c.expected.iEyePosition);
    EXPECT_EQ(indexes.iWeapon_GetSlot, c.expected.iWeapon_GetSlot);
    EXPECT_EQ(indexes.iFindUseEntity, c.expected.iFindUseEntity);
}

// The built-in indexes are 12, 74, 134, 275 and 415, so the cases that refuse a file expect
// exactly these. In the case with duplicates, FindUseEntity is first 400 and then 0; the result is
// 0, which shows that 0 counts as a real index and not as a missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameDataFile,
    ::testing::Values(
        // Every key, any letter case in names, the root named in capitals.
        GameDataCase{"\"Qorvex\" { \"version\" \"473\" \"offsets\" { \"getdatadescmap\" { \"linux\" \"13\" } "
                     "\"MyCombatCharacterPointer\" { \"linux\" \"73\" } \"EyePosition\" { \"linux\" \"132\" } "
                     "\"Weapon_GetSlot\" { \"linux\" \"270\" } \"FindUseEntity\" { \"linux\" \"409\" } } }",
                     nullptr, Indexes(13, 73, 132, 270, 409)},
        // The dotted version is another plugin's file; nothing is taken from it.
        GameDataCase{"\"qorvex\" { \"version\" \"4.73\" \"offsets\" { \"EyePosition\" { \"linux\" \"1\" } } }",
                     WRONG_VERSION, Indexes(12, 74, 134, 275, 415)},
        GameDataCase{"\"qorvex\" { \"offsets\" { \"EyePosition\" { \"linux\" \"1\" } } }", WRONG_VERSION,
                     Indexes(12, 74, 134, 275, 415)},
        GameDataCase{"\"something\" { \"version\" \"473\" }", NO_PLUGIN_KEY, Indexes(12, 74, 134, 275, 415)},
        // -1 or no "linux" keeps the default; unknown names are ignored; a later duplicate wins.
        GameDataCase{"\"qorvex\" { \"version\" \"473\" \"offsets\" { \"EyePosition\" { \"linux\" \"-1\" } "
                     "\"Weapon_GetSlot\" { \"windows\" \"5\" } \"Unknown\" { \"linux\" \"3\" } "
                     "\"FindUseEntity\" { \"linux\" \"400\" } \"FindUseEntity\" { \"linux\" \"0\" } } }",
                     nullptr, Indexes(12, 74, 134, 275, 0)},
        // No offsets block: accepted silently, nothing changes.
        GameDataCase{"\"qorvex\" { \"version\" \"473\" }", nullptr, Indexes(12, 74, 134, 275, 415)}));

// One "linux" value for GetDataDescMap: an index in range replaces the built-in 12, "-1" keeps
// it quietly, anything else is named on the console and the built-in index stays.
struct IndexValueCase
{
    const char *pszValue;
    int expected;
    // Separates the two ways of ending up with 12: "-1" keeps it without a message, while "-5"
    // keeps it and must be reported.
    bool refused;
};

class GameDataIndexValue : public ::testing::TestWithParam<IndexValueCase>
{
};

TEST_P(GameDataIndexValue, only_a_number_within_the_table_is_taken)
{
    const IndexValueCase &c = GetParam();
    std::string text = std::string("\"qorvex\" { \"version\" \"473\" \"offsets\" { \"GetDataDescMap\" { \"linux\" \"") +
                       c.pszValue + "\" } } }";
    KeyValues *pRoot = new KeyValues("qxgamedata.txt");
    ASSERT_TRUE(pRoot->LoadFromBuffer("qxgamedata.txt", text.c_str()));
    ConsoleCapture console;

    QXVirtualIndexes indexes;
    // A refused index is not a problem with the file as a whole: the call still returns null, and
    // only the console line tells the user.
    EXPECT_EQ(ApplyGameData(pRoot, "4.73", indexes), nullptr);
    pRoot->deleteThis();

    EXPECT_EQ(indexes.iGetDataDescMap, c.expected) << c.pszValue;
    std::string line = std::string("[Qorvex] Ignoring \"GetDataDescMap\" \"") + c.pszValue +
                       "\" in qxgamedata.txt (not an index from 0 to 1023), keeping index 12\n";
    EXPECT_EQ(console.Count(line), c.refused ? 1 : 0) << console.Text();
}

// 1023 and 1024 sit on either side of the upper limit. The twenty-digit number does not fit a
// 64-bit integer, so it checks that overflow is refused rather than wrapped into range. "13abc"
// and " 13" would both yield 13 from a lenient parser such as strtol, so the whole text has to be
// checked.
INSTANTIATE_TEST_SUITE_P(Values, GameDataIndexValue,
                         ::testing::Values(IndexValueCase{"0", 0, false}, IndexValueCase{"1023", 1023, false},
                                           IndexValueCase{"1024", 12, true}, IndexValueCase{"100000", 12, true},
                                           IndexValueCase{"99999999999999999999", 12, true},
                                           IndexValueCase{"-1", 12, false}, IndexValueCase{"-5", 12, true},
                                           IndexValueCase{"abc", 12, true}, IndexValueCase{"13abc", 12, true},
                                           IndexValueCase{" 13", 12, true}, IndexValueCase{"", 12, true}));

// The file beside the module, read through the server's file system, whose own trees are of
// the engine's KeyValues: the plugin reads the bytes and builds its own tree, so an override
// takes effect and a damaged file is named without touching the engine's objects.
TEST(GameDataLoad, file_beside_the_module_is_read_through_the_file_system)
{
    ScratchModuleDir module;
    ConsoleCapture console;
    g_VirtualIndexes = QXVirtualIndexes();
    // The stream is a temporary, destroyed at the end of the statement; that flushes and closes
    // the file before LoadGameData opens it.
    std::ofstream(module.Path() + "qxgamedata.txt", std::ios::binary)
        << "\"Qorvex\"\n{\n\t\"version\"\t\"473\"\n\t\"offsets\"\n\t{\n"
           "\t\t\"Weapon_GetSlot\" { \"linux\" \"276\" }\n\t\t\"EyePosition\" { \"linux\" \"-1\" }\n\t}\n}\n";
    LoadGameData(module.Path().c_str());
    EXPECT_EQ(g_VirtualIndexes.iWeapon_GetSlot, 276);
    EXPECT_EQ(g_VirtualIndexes.iEyePosition, QXVirtualIndexes().iEyePosition);
    EXPECT_EQ(console.Text(), "");

    // Back to the defaults, since the first load left Weapon_GetSlot at 276 and the last check
    // could not otherwise show that the damaged file, which lacks its closing brace, changed
    // nothing.
    g_VirtualIndexes = QXVirtualIndexes();
    std::ofstream(module.Path() + "qxgamedata.txt", std::ios::binary) << "\"Qorvex\" { \"version\" \"473\" ";
    LoadGameData(module.Path().c_str());
    EXPECT_EQ(console.Count("[Qorvex] Failed to load game data key-values from file\n"), 1) << console.Text();
    EXPECT_EQ(g_VirtualIndexes.iWeapon_GetSlot, QXVirtualIndexes().iWeapon_GetSlot);
}

TEST(GameDataVersion, dots_removed_lower_cased_and_bounded)
{
    // Ten bytes hold nine characters and the terminator: "123456789" just fits and "1234567890"
    // must fail instead of being cut short.
    char sz[10];
    ASSERT_TRUE(QXVersionDigits("4.73", sz, sizeof(sz)));
    EXPECT_STREQ(sz, "473");
    ASSERT_TRUE(QXVersionDigits("4.7.3B", sz, sizeof(sz)));
    EXPECT_STREQ(sz, "473b");
    EXPECT_TRUE(QXVersionDigits("123456789", sz, sizeof(sz)));
    EXPECT_FALSE(QXVersionDigits("1234567890", sz, sizeof(sz)));
}

// A game object whose virtual table the test controls.
struct FakeEntity
{
    // Has to stay first, because a virtual call reads the table pointer from the start of the
    // object. The padding after it also keeps lerp and account well away from offset 0, which the
    // searches use for "not found".
    void **vtable;
    int pad[63];
    float lerp;
    int account;
};

// What the fake map function returns, and how often it was called. Tests change the pointer
// between calls to imitate entities with different maps; SetUp clears both.
datamap_t *s_pNextMap = nullptr;
int s_iMapCalls = 0;

// A plain function can fill a virtual slot here because the platform's C++ ABI passes the object
// pointer as an ordinary first argument. The parameter list must therefore begin with the entity.
datamap_t *FakeGetDataDescMap(CBaseEntity *)
{
    s_iMapCalls++;
    return s_pNextMap;
}

Vector FakeEyePosition(CBaseEntity *)
{
    return Vector(1.0f, 2.0f, 64.0f);
}

CBaseEntity *FakeWeaponGetSlot(CBaseEntity *pEntity, int iSlot)
{
    return iSlot == 3 ? pEntity : nullptr;
}

class EntityAccess : public ::testing::Test
{
protected:
    // Unused slots are null, so a call through a wrong index crashes instead of passing unnoticed.
    // The three filled slots, 12, 134 and 275, are the built-in indexes, which is why
    // g_VirtualIndexes is reset here as well.
    void SetUp() override
    {
        for (void *&slot : table)
            slot = nullptr;
        table[12] = reinterpret_cast<void *>(&FakeGetDataDescMap);
        table[134] = reinterpret_cast<void *>(&FakeEyePosition);
        table[275] = reinterpret_cast<void *>(&FakeWeaponGetSlot);
        memset(&entity, 0, sizeof entity);
        entity.vtable = table;
        entity.lerp = 0.05f;
        s_iMapCalls = 0;
        s_pNextMap = nullptr;
        g_VirtualIndexes = QXVirtualIndexes();
    }
    // A test may have moved an index, and the global outlives the fixture, so later tests would
    // otherwise call through the wrong slot.
    void TearDown() override { g_VirtualIndexes = QXVirtualIndexes(); }

    CBaseEntity *Entity() { return reinterpret_cast<CBaseEntity *>(&entity); }

    // Large enough for the highest built-in index, 415.
    void *table[512];
    FakeEntity entity;
};

// The two failed lookups each ask for the map, making 2 calls; the first success makes it 3. The
// last lookup leaves the count at 3, so the offset is remembered after a success but a failure is
// not.
TEST_F(EntityAccess, lazy_offset_is_retried_until_found_then_kept)
{
    typedescription_t without[1] = {Field("m_iOther", 4)};
    datamap_t mapWithout{without, 1, "CBaseEntity", nullptr, false, false, 0};
    typedescription_t with[1] = {Field("m_fLerpTime", (int)offsetof(FakeEntity, lerp))};
    datamap_t mapWith{with, 1, "CBasePlayer", nullptr, false, false, 0};

    QXOffsets offsets;
    s_pNextMap = &mapWithout;
    EXPECT_EQ(offsets.LerpTime(Entity()), nullptr);
    EXPECT_EQ(offsets.LerpTime(Entity()), nullptr);
    EXPECT_EQ(s_iMapCalls, 2);

    s_pNextMap = &mapWith;
    float *pLerp = offsets.LerpTime(Entity());
    ASSERT_NE(pLerp, nullptr);
    EXPECT_FLOAT_EQ(*pLerp, 0.05f);

    // Found once: the map is not asked again, even if it would now answer differently.
    s_pNextMap = &mapWithout;
    EXPECT_EQ(offsets.LerpTime(Entity()), pLerp);
    EXPECT_EQ(s_iMapCalls, 3);
}

TEST_F(EntityAccess, virtual_calls_use_configured_slots)
{
    Vector eye = EyePosition(Entity());
    EXPECT_FLOAT_EQ(eye.z, 64.0f);
    EXPECT_FLOAT_EQ(eye.y, 2.0f);
    EXPECT_EQ(Weapon_GetSlot(Entity(), 3), Entity());
    // The fake returns the entity for slot 3 only, so this null shows that the slot number is
    // really passed on.
    EXPECT_EQ(Weapon_GetSlot(Entity(), 0), nullptr);

    // A game update moves the map function: the file's index is what gets called.
    table[12] = nullptr;
    table[20] = reinterpret_cast<void *>(&FakeGetDataDescMap);
    g_VirtualIndexes.iGetDataDescMap = 20;
    typedescription_t fields[1] = {Field("m_iAccount", (int)offsetof(FakeEntity, account))};
    datamap_t map{fields, 1, "CCSPlayer", nullptr, false, false, 0};
    s_pNextMap = &map;
    EXPECT_EQ(GetDataDescMap(Entity()), &map);
}

TEST_F(EntityAccess, accessors_without_entity_or_offset)
{
    // A fresh QXOffsets has no account offset, so even a valid entity gives null until the field
    // is set. The null checks after that run with the offset known, so they cannot pass merely
    // because it is missing. No map call is expected: a null entity has to be rejected before its
    // table is read.
    QXOffsets offsets;
    EXPECT_EQ(offsets.Account(Entity()), nullptr); // offset not found at load
    offsets.m_iAccount = (int)offsetof(FakeEntity, account);
    entity.account = 16000;
    EXPECT_EQ(*offsets.Account(Entity()), 16000);
    EXPECT_EQ(offsets.GetAccount(nullptr), -1);
    EXPECT_EQ(offsets.Account(nullptr), nullptr);
    EXPECT_EQ(offsets.LerpTime(nullptr), nullptr);
    EXPECT_EQ(s_iMapCalls, 0);

    edict_t edict; // no game object behind it
    EXPECT_EQ(EntityOfEdict(&edict), nullptr);
    EXPECT_EQ(offsets.GetAccount(&edict), -1);
}

// Every required property, each one taken away in turn.
const char *const s_Required[][2] = {
    {"CCSPlayer", "m_iAccount"}, {"CCSPlayer", "m_flFlashDuration"}, {"CCSPlayer", "m_flFlashMaxAlpha"},
    {"CCSPlayer", "m_hRagdoll"}, {"CCSRagdoll", "m_vecForce"},       {"CBaseEntity", "m_angRotation"},
    {"CBaseEntity", "movetype"}, {"CBasePlayer", "m_fFlags"},
};

// Each required property lives in one table, with its own offset, so a mix-up between fields shows
// as a wrong number. The flags sit in a nested table and are found through CBasePlayer, while
// rotation and movetype are looked up on CBaseEntity.
struct GameClasses
{
    SendProp entityProps[2] = {Prop("m_angRotation", 16), Prop("movetype", 28)};
    SendTable entity{entityProps, 2, "DT_BaseEntity"};
    SendProp localProps[1] = {Prop("m_fFlags", 32)};
    SendTable local{localProps, 1, "DT_Local"};
    SendProp basePlayerProps[2] = {Prop("baseclass", 0, &entity), Prop("localdata", 0, &local)};
    SendTable basePlayer{basePlayerProps, 2, "DT_BasePlayer"};
    SendProp playerProps[5] = {Prop("baseclass", 0, &basePlayer), Prop("m_iAccount", 36), Prop("m_flFlashDuration", 40),
                               Prop("m_flFlashMaxAlpha", 44), Prop("m_hRagdoll", 48)};
    SendTable player{playerProps, 5, "DT_CSPlayer"};
    SendProp ragdollProps[1] = {Prop("m_vecForce", 52)};
    SendTable ragdoll{ragdollProps, 1, "DT_CSRagdoll"};
    ServerClass classes[4];

    GameClasses()
    {
        const char *names[4] = {"CBaseEntity", "CBasePlayer", "CCSPlayer", "CCSRagdoll"};
        SendTable *tables[4] = {&entity, &basePlayer, &player, &ragdoll};
        for (int i = 0; i < 4; i++)
        {
            classes[i].m_pNetworkName = names[i];
            classes[i].m_pTable = tables[i];
            classes[i].m_pNext = i < 3 ? &classes[i + 1] : nullptr;
        }
    }

    void Rename(const char *pszProp)
    {
        // basePlayer is left out because its properties are only links to other tables. Properties
        // are changed in place, so the new name is seen through each table that nests them. strcmp
        // needs a name, so a nameless property must not be added to these tables.
        for (SendTable *t : {&entity, &local, &player, &ragdoll})
            for (int i = 0; i < t->m_nProps; i++)
                if (strcmp(t->m_pProps[i].m_pVarName, pszProp) == 0)
                    t->m_pProps[i].m_pVarName = "renamed";
    }
};

TEST(RequiredOffsets, all_present_fills_every_field)
{
    GameClasses game;
    QXOffsets offsets;
    ASSERT_TRUE(offsets.RetrieveFrom(game.classes));
    EXPECT_EQ(offsets.m_iAccount, 36);
    EXPECT_EQ(offsets.m_iFlashDuration, 40);
    EXPECT_EQ(offsets.m_iFlashMaxAlpha, 44);
    EXPECT_EQ(offsets.m_iRagdollHandle, 48);
    EXPECT_EQ(offsets.m_iRagdollForce, 52);
    EXPECT_EQ(offsets.m_iRotation, 16);
    EXPECT_EQ(offsets.m_iMoveType, 28);
    EXPECT_EQ(offsets.m_iFlags, 32);
}

// The parameter is a row number in s_Required.
class RequiredOffsetMissing : public ::testing::TestWithParam<int>
{
};

TEST_P(RequiredOffsetMissing, refuses_the_load)
{
    GameClasses game;
    game.Rename(s_Required[GetParam()][1]);
    QXOffsets offsets;
    EXPECT_FALSE(offsets.RetrieveFrom(game.classes)) << s_Required[GetParam()][1];
}

// Range excludes its end, and the end comes from the array's size, so a row added to s_Required is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P(EachProperty, RequiredOffsetMissing,
                         ::testing::Range(0, (int)(sizeof(s_Required) / sizeof(s_Required[0]))));

TEST(RequiredOffsets, missing_class_refuses_the_load)
{
    GameClasses game;
    // Index 2 is CCSPlayer, whose link leads to the ragdoll class. The ragdoll table itself stays
    // intact, so the failure comes from the class search alone.
    game.classes[2].m_pNext = nullptr; // CCSRagdoll no longer in the chain
    QXOffsets offsets;
    EXPECT_FALSE(offsets.RetrieveFrom(game.classes));
    EXPECT_FALSE(offsets.RetrieveFrom(nullptr));
}
} // namespace
