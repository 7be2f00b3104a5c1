// The game server library as the plugin sees it: server classes with their send tables,
// entity objects with a virtual table and data maps, player information, movement, the
// transmit check and the game's description and tick interval.
#include <math.h>
#include <stdio.h>
#include <stddef.h>
#include <string.h>

#include "simds.h"
#include "tier0/vcrmode.h"
#include "tier1/convar.h"

namespace
{

// ---- send tables and server classes (offsets are absolute within SimGameObject) -------

SendProp MakeProp(const char *name, SendPropType type, int offset, SendTable *table = 0)
{
    SendProp p;
    p.m_pVarName = name;
    p.m_Type = type;
    p.m_Offset = offset;
    p.m_pDataTable = table;
    return p;
}

// Tables, properties and classes refer to one another by address, so they are static and must not
// move. Each array's size has to match the count BuildClasses passes for it.
SendProp g_BaseEntityProps[4];
SendTable g_BaseEntityTable;
SendProp g_LocalPlayerProps[1];
SendTable g_LocalPlayerTable;
SendProp g_BasePlayerProps[2];
SendTable g_BasePlayerTable;
SendProp g_CSPlayerProps[5];
SendTable g_CSPlayerTable;
SendProp g_RagdollProps[2];
SendTable g_RagdollTable;
SendProp g_C4Props[1];
SendTable g_C4Table;
ServerClass g_Classes[6];

void BuildClasses()
{
    g_BaseEntityProps[0] = MakeProp("m_vecOrigin", DPT_Vector, offsetof(SimGameObject, m_vecAbsOrigin));
    g_BaseEntityProps[1] = MakeProp("m_angRotation", DPT_Vector, offsetof(SimGameObject, m_angRotation));
    g_BaseEntityProps[2] = MakeProp("movetype", DPT_Int, offsetof(SimGameObject, movetype));
    g_BaseEntityProps[3] = MakeProp("m_iTeamNum", DPT_Int, offsetof(SimGameObject, m_iTeamNum));
    g_BaseEntityTable = SendTable(g_BaseEntityProps, 4, "DT_BaseEntity");

    // m_fFlags sits in a nested table so that the plugin's depth-first search is exercised.
    g_LocalPlayerProps[0] = MakeProp("m_fFlags", DPT_Int, offsetof(SimGameObject, m_fFlags));
    g_LocalPlayerTable = SendTable(g_LocalPlayerProps, 1, "DT_LocalPlayerExclusive");
    // Nested tables sit at offset 0 because the leaf offsets already count from the start of
    // SimGameObject. A search that adds up the offsets on its way down still ends at the right
    // field.
    g_BasePlayerProps[0] = MakeProp("baseclass", DPT_DataTable, 0, &g_BaseEntityTable);
    g_BasePlayerProps[1] = MakeProp("localdata", DPT_DataTable, 0, &g_LocalPlayerTable);
    g_BasePlayerTable = SendTable(g_BasePlayerProps, 2, "DT_BasePlayer");

    g_CSPlayerProps[0] = MakeProp("baseclass", DPT_DataTable, 0, &g_BasePlayerTable);
    g_CSPlayerProps[1] = MakeProp("m_iAccount", DPT_Int, offsetof(SimGameObject, m_iAccount));
    g_CSPlayerProps[2] = MakeProp("m_flFlashDuration", DPT_Float, offsetof(SimGameObject, m_flFlashDuration));
    g_CSPlayerProps[3] = MakeProp("m_flFlashMaxAlpha", DPT_Float, offsetof(SimGameObject, m_flFlashMaxAlpha));
    g_CSPlayerProps[4] = MakeProp("m_hRagdoll", DPT_Int, offsetof(SimGameObject, m_hRagdoll));
    g_CSPlayerTable = SendTable(g_CSPlayerProps, 5, "DT_CSPlayer");

    g_RagdollProps[0] = MakeProp("m_vecOrigin", DPT_Vector, offsetof(SimGameObject, m_vecAbsOrigin));
    g_RagdollProps[1] = MakeProp("m_vecForce", DPT_Vector, offsetof(SimGameObject, m_vecForce));
    g_RagdollTable = SendTable(g_RagdollProps, 2, "DT_CSRagdoll");

    g_C4Props[0] = MakeProp("baseclass", DPT_DataTable, 0, &g_BaseEntityTable);
    g_C4Table = SendTable(g_C4Props, 1, "DT_PlantedC4");

    const char *names[6] = {"CWorld", "CBaseEntity", "CBasePlayer", "CCSPlayer", "CCSRagdoll", "CPlantedC4"};
    // CWorld and CBaseEntity use the very same table, and the player and C4 tables reach it
    // through "baseclass". A change to g_BaseEntityTable therefore shows in all of these classes;
    // the ragdoll's table stands alone.
    SendTable *tables[6] = {&g_BaseEntityTable, &g_BaseEntityTable, &g_BasePlayerTable,
                            &g_CSPlayerTable,   &g_RagdollTable,    &g_C4Table};
    for (int i = 0; i < 6; i++)
    {
        g_Classes[i].m_pNetworkName = names[i];
        g_Classes[i].m_pTable = tables[i];
        g_Classes[i].m_ClassID = i;
        // Array order is also chain order. The last class ends the chain with null, and the first
        // must stay CWorld, because SimRemoveProp never unlinks the head.
        g_Classes[i].m_pNext = i < 5 ? &g_Classes[i + 1] : 0;
    }
}

// ---- data maps ---------------------------------------------------------------------

typedescription_t MakeField(fieldtype_t type, const char *name, int offset)
{
    typedescription_t t;
    // Clearing the whole description leaves td null, so a plain field never seems to have a map of
    // its own. MakeEmbedded sets td afterwards.
    memset(&t, 0, sizeof t);
    t.fieldType = type;
    t.fieldName = name;
    t.fieldOffset[TD_OFFSET_NORMAL] = offset;
    t.fieldSize = 1;
    return t;
}

// Shaped as the game presents them: a player's map (CCSPlayer) chains through CBasePlayer and
// CBaseCombatCharacter to CBaseEntity, and some fields are embedded objects with maps of
// their own whose offsets count from the embedded object, not from the entity.
typedescription_t g_CollisionFields[2];
datamap_t g_CollisionMap;
typedescription_t g_EntityFields[7];
datamap_t g_EntityMap;
typedescription_t g_CombatFields[1];
datamap_t g_CombatMap;
typedescription_t g_PlayerLocalFields[2];
datamap_t g_PlayerLocalMap;
typedescription_t g_BasePlayerFields[3];
datamap_t g_BasePlayerMap;
typedescription_t g_PlayerFields[1];
datamap_t g_PlayerMap;

typedescription_t MakeEmbedded(const char *name, int offset, datamap_t *map)
{
    typedescription_t t = MakeField(FIELD_EMBEDDED, name, offset);
    t.td = map;
    return t;
}

// The count must match the array, since a search trusts it. A null base ends the chain of maps.
void SetMap(datamap_t &map, typedescription_t *fields, int count, const char *className, datamap_t *base)
{
    map.dataDesc = fields;
    map.dataNumFields = count;
    map.dataClassName = className;
    map.baseMap = base;
}

void BuildDataMaps()
{
    // These count from the start of the embedded object. A Vector is three floats, 12 bytes, so
    // the mins from 4 end where the maxs begin at 16.
    g_CollisionFields[0] = MakeField(FIELD_VECTOR, "m_vecMins", 4);
    g_CollisionFields[1] = MakeField(FIELD_VECTOR, "m_vecMaxs", 16);
    SetMap(g_CollisionMap, g_CollisionFields, 2, "CCollisionProperty", 0);

    // A nameless field first: the plugin's search must step over it.
    g_EntityFields[0] = MakeField(FIELD_VOID, 0, 0);
    // The embedded object is laid over the entity from m_iTeamNum on. m_vecMins is therefore found
    // at that field's offset plus 4, and a search that forgot to add the outer offset would land
    // at 4 instead.
    g_EntityFields[1] = MakeEmbedded("m_Collision", offsetof(SimGameObject, m_iTeamNum), &g_CollisionMap);
    g_EntityFields[2] = MakeField(FIELD_POSITION_VECTOR, "m_vecAbsOrigin", offsetof(SimGameObject, m_vecAbsOrigin));
    g_EntityFields[3] = MakeField(FIELD_EHANDLE, "m_hMoveChild", offsetof(SimGameObject, m_hMoveChild));
    g_EntityFields[4] = MakeField(FIELD_EHANDLE, "m_hMovePeer", offsetof(SimGameObject, m_hMovePeer));
    g_EntityFields[5] = MakeField(FIELD_VECTOR, "m_angRotation", offsetof(SimGameObject, m_angRotation));
    g_EntityFields[6] = MakeField(FIELD_INTEGER, "m_iTeamNum", offsetof(SimGameObject, m_iTeamNum));
    SetMap(g_EntityMap, g_EntityFields, 7, "CBaseEntity", 0);

    g_CombatFields[0] = MakeField(FIELD_TIME, "m_flNextAttack", 0);
    SetMap(g_CombatMap, g_CombatFields, 1, "CBaseCombatCharacter", &g_EntityMap);

    g_PlayerLocalFields[0] = MakeField(FIELD_INTEGER, "m_iHideHUD", 8);
    g_PlayerLocalFields[1] = MakeField(FIELD_VECTOR, "m_vecPunchAngle", 12);
    SetMap(g_PlayerLocalMap, g_PlayerLocalFields, 2, "CPlayerLocalData", 0);

    // m_Local is laid over the object from m_vecForce on, so m_iHideHUD comes out at that offset
    // plus 8 and m_vecPunchAngle at plus 12.
    g_BasePlayerFields[0] = MakeEmbedded("m_Local", offsetof(SimGameObject, m_vecForce), &g_PlayerLocalMap);
    g_BasePlayerFields[1] = MakeField(FIELD_INTEGER, "m_fFlags", offsetof(SimGameObject, m_fFlags));
    g_BasePlayerFields[2] = MakeField(FIELD_FLOAT, "m_fLerpTime", offsetof(SimGameObject, m_fLerpTime));
    SetMap(g_BasePlayerMap, g_BasePlayerFields, 3, "CBasePlayer", &g_CombatMap);

    g_PlayerFields[0] = MakeField(FIELD_INTEGER, "m_iAccount", offsetof(SimGameObject, m_iAccount));
    // From here a search runs CCSPlayer, CBasePlayer, CBaseCombatCharacter, CBaseEntity.
    // m_iTeamNum, for example, is found only in the fourth map.
    SetMap(g_PlayerMap, g_PlayerFields, 1, "CCSPlayer", &g_BasePlayerMap);
}

// ---- the virtual table of game objects --------------------------------------------
// Slot numbers are those of the game's entity class that the plugin's game data names.

enum
{
    // Both the array's length and the count given to the guard in SimCaptureGameVtable. It must
    // stay above the highest slot assigned in BuildVTable.
    VT_SIZE = 512,
    VT_GETDATADESCMAP = 12,
    VT_MYCOMBATCHARACTER = 74,
    VT_EYEPOSITION = 134,
    VT_WEAPON_GETSLOT = 275,
    VT_FINDUSEENTITY = SIM_VT_FINDUSEENTITY
};

// Stands in the slots that have no function of their own, so that calling one returns null instead
// of jumping through an empty pointer.
void *NullSlot(SimGameObject *)
{
    return 0;
}

// Called through the table with the object as first argument. It depends on the owner that
// SimInitGameObject sets. Anything but "player" gets the plain entity map, ragdolls and the
// planted C4 included.
datamap_t *GetDataDescMap(SimGameObject *self)
{
    return self->owner->m_ClassName == "player" ? &g_PlayerMap : &g_EntityMap;
}

// Returns the object itself for a player and null for other entities, so the result also answers
// whether the entity is a character.
SimGameObject *MyCombatCharacterPointer(SimGameObject *self)
{
    return self->owner->m_ClassName == "player" ? self : 0;
}

SimGameObject *Weapon_GetSlot(SimGameObject *self, int slot)
{
    // The owner's entity index doubles as the client index. Only slot 0 of a living client with a
    // primary weapon can give a result.
    SimClient *c = g_Sim->ClientAt(self->owner->m_Index);
    if (!c || !c->alive || slot != 0 || !c->hasPrimary)
        return 0;
    // Takes the first attached index that still has an entity; indexes whose entity is gone are
    // passed over.
    for (int idx : c->attached)
    {
        SimEntity *w = g_Sim->EntityAt(idx);
        if (w)
            return &w->m_Game;
    }
    return 0;
}

void *g_VTable[VT_SIZE];

void BuildVTable()
{
    // The default goes into the whole table first, and the real functions then replace single
    // slots. In the other order they would be overwritten.
    for (int i = 0; i < VT_SIZE; i++)
        g_VTable[i] = reinterpret_cast<void *>(&NullSlot);
    g_VTable[VT_GETDATADESCMAP] = reinterpret_cast<void *>(&GetDataDescMap);
    g_VTable[VT_MYCOMBATCHARACTER] = reinterpret_cast<void *>(&MyCombatCharacterPointer);
    g_VTable[VT_EYEPOSITION] = reinterpret_cast<void *>(&CSimBombSite::EyePosition);
    g_VTable[VT_WEAPON_GETSLOT] = reinterpret_cast<void *>(&Weapon_GetSlot);
    g_VTable[VT_FINDUSEENTITY] = reinterpret_cast<void *>(&CSimBombSite::FindUseEntity);
}

} // namespace

void SimCaptureGameVtable(CSimVtableGuard &guard)
{
    guard.CaptureTable("CCSPlayer", g_VTable, VT_SIZE);
    // g_pVCR points at a structure that is captured as if it were an array of pointers, so its
    // slot count is its size divided by the size of a pointer.
    guard.CaptureTable("g_pVCR", reinterpret_cast<void *const *>(g_pVCR), sizeof(VCR_t) / sizeof(void *));
}

namespace
{

// Fills the tables during static initialization, before main. g_Init must stay below the tables:
// objects in one source file are constructed in order of definition, and a table constructed later
// could wipe what was built here. Static constructors in other source files can't count on the
// tables being ready.
struct Init
{
    Init()
    {
        BuildClasses();
        BuildDataMaps();
        BuildVTable();
    }
} g_Init;

} // namespace

// Takes "CLASS" to unlink a class, or "CLASS.PROP" to drop one property, and returns false when
// nothing matched. "CCSPlayer.m_iTeamNum" goes through DT_CSPlayer and DT_BasePlayer to
// DT_BaseEntity and removes the property there, so CWorld and CPlantedC4 lose it too. The data
// maps are not touched.
bool SimRemoveProp(const std::string &what)
{
    size_t dot = what.find('.');
    // Without a dot, find gives npos and substr returns the whole text as the class name.
    std::string cls = what.substr(0, dot);
    ServerClass *prev = 0;
    ServerClass *found = 0;
    // prev trails one step behind, so that the found class can be unlinked from the one before it.
    for (ServerClass *c = &g_Classes[0]; c; prev = c, c = c->m_pNext)
        if (cls == c->m_pNetworkName)
        {
            found = c;
            break;
        }
    if (!found)
        return false;
    if (dot == std::string::npos)
    {
        // The chain starts with g_Classes[0], which is CWorld; only later classes are removed.
        if (!prev)
            return false;
        prev->m_pNext = found->m_pNext;
        return true;
    }
    std::string prop = what.substr(dot + 1);
    // Depth first, as the game's own tables are walked; the property leaves the table that
    // holds it, and with it every class that shares that table.
    std::function<bool(SendTable *)> remove = [&](SendTable *t)
    {
        // The test of t ends the recursion at properties that hold no nested table.
        for (int i = 0; t && i < t->m_nProps; i++)
        {
            if (t->m_pProps[i].m_pVarName && prop == t->m_pProps[i].m_pVarName)
            {
                // The later properties move down one place and keep their order. The array itself
                // doesn't shrink; only the count hides its last slot.
                for (int j = i + 1; j < t->m_nProps; j++)
                    t->m_pProps[j - 1] = t->m_pProps[j];
                t->m_nProps--;
                return true;
            }
            if (remove(t->m_pProps[i].m_pDataTable))
                return true;
        }
        return false;
    };
    return remove(found->m_pTable);
}

ServerClass *SimServerClasses()
{
    return &g_Classes[0];
}

datamap_t *SimPlayerDataMap()
{
    return &g_PlayerMap;
}

datamap_t *SimEntityDataMap()
{
    return &g_EntityMap;
}

// Must run before the object is used through its table, because the slot functions read owner.
// Fields not named here keep the values they had.
void SimInitGameObject(SimEntity *ent, bool player)
{
    ent->m_Game.vtable = g_VTable;
    ent->m_Game.owner = ent;
    ent->m_Game.movetype = player ? 2 : 0;
    ent->m_Game.m_fLerpTime = 0.1f;
    ent->m_Game.m_iAccount = player ? 800 : 0;
}

// Names without a class of their own count as CBaseEntity. The search walks the live chain, so
// after SimRemoveProp("CPlantedC4") a planted_c4 gets null here.
ServerClass *SimEntity::GetServerClass()
{
    const char *want = m_ClassName == "player"       ? "CCSPlayer"
                       : m_ClassName == "cs_ragdoll" ? "CCSRagdoll"
                       : m_ClassName == "planted_c4" ? "CPlantedC4"
                       : m_ClassName == "worldspawn" ? "CWorld"
                                                     : "CBaseEntity";
    for (ServerClass *c = SimServerClasses(); c; c = c->m_pNext)
        if (strcmp(c->m_pNetworkName, want) == 0)
            return c;
    return 0;
}

// ---- IServerGameDLL ----------------------------------------------------------------

ServerClass *CSimGameDLL::GetAllServerClasses()
{
    return SimServerClasses();
}

float CSimGameDLL::GetTickInterval() const
{
    // The length of one tick in seconds: a rate of 100 gives 0.01. The rate must not be zero.
    return 1.0f / (float)m_Sim.m_TickRate;
}

const char *CSimGameDLL::GetGameDescription()
{
    return m_Sim.m_GameDesc.c_str();
}

bool CSimGameDLL::GetUserMessageInfo(int msg_type, char *name, int maxnamelength, int &size)
{
    const SimUserMessageType *type = m_Sim.m_UserMessages.At(msg_type);
    if (!type)
        return false;
    // A caller that wants only the size may pass a null name. A longer name is cut to fit, and for
    // an unknown type neither output is written.
    if (name && maxnamelength > 0)
        snprintf(name, (size_t)maxnamelength, "%s", type->name);
    size = type->size;
    return true;
}

// ---- IPlayerInfo -------------------------------------------------------------------

const char *CSimPlayerInfo::GetName()
{
    // The object keeps only an index and looks the client up on each call. A pointer held past a
    // disconnect still works and gives neutral answers such as "", -1 or 0, but it describes the
    // new client once the index is taken again.
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c ? c->name.c_str() : "";
}

int CSimPlayerInfo::GetUserID()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c ? c->userid : -1;
}

const char *CSimPlayerInfo::GetNetworkIDString()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c ? m_Sim->NetworkId(c) : "";
}

int CSimPlayerInfo::GetTeamIndex()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c ? c->team : 0;
}

void CSimPlayerInfo::ChangeTeam(int team)
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    if (c)
        m_Sim->SetTeam(c, team);
}

bool CSimPlayerInfo::IsConnected()
{
    return m_Sim->ClientAt(m_Index) != 0;
}

bool CSimPlayerInfo::IsHLTV()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c && c->hltv;
}

bool CSimPlayerInfo::IsFakeClient()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    // An HLTV client counts as fake even when it is not marked as a bot.
    return c && (c->bot || c->hltv);
}

bool CSimPlayerInfo::IsDead()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    // An absent client counts as dead. For a present one, not being alive is not enough: the death
    // flag must be set too. A client that is not alive and has no flag is an observer but not
    // dead.
    return !c || (!c->alive && m_Sim->m_Deaths.DeadFlag(m_Index));
}

bool CSimPlayerInfo::IsObserver()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return !c || c->team == 1 || !c->alive;
}

const Vector CSimPlayerInfo::GetAbsOrigin()
{
    SimEntity *e = m_Sim->EntityAt(m_Index);
    // The position comes from the entity, while GetAbsAngles takes the view from the client
    // record.
    return e ? e->m_Game.m_vecAbsOrigin : Vector();
}

const QAngle CSimPlayerInfo::GetAbsAngles()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    return c ? c->angles : QAngle();
}

int CSimPlayerInfo::GetHealth()
{
    SimClient *c = m_Sim->ClientAt(m_Index);
    // Health has two values only, 100 for a living client and 0 otherwise.
    return c && c->alive ? 100 : 0;
}

CSimPlayerInfoManager::CSimPlayerInfoManager(CSimServer &sim) : m_Sim(sim)
{
    // Slots 0 to 64 are filled so that a client index can be used directly. Slot 0 is never handed
    // out, because GetPlayerInfo refuses indexes below 1, and m_MaxPlayers must not go above 64.
    for (int i = 0; i <= 64; i++)
    {
        m_Infos[i].m_Index = i;
        m_Infos[i].m_Sim = &sim;
    }
}

IPlayerInfo *CSimPlayerInfoManager::GetPlayerInfo(edict_t *pEdict)
{
    int index = m_Sim.m_Engine.IndexOfEdict(pEdict);
    if (index < 1 || index > m_Sim.m_MaxPlayers || !m_Sim.ClientAt(index))
        return 0;
    // The manager keeps ownership. The same index gives the same pointer each time, so callers
    // must not free it.
    return &m_Infos[index];
}

CGlobalVars *CSimPlayerInfoManager::GetGlobalVars()
{
    return &m_Sim.m_Globals;
}

// ---- movement ----------------------------------------------------------------------

void CSimGameMovement::ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove)
{
    SimPlayerMove(m_Sim, reinterpret_cast<SimGameObject *>(pPlayer), pMove);
}

// ---- entities and transmission -----------------------------------------------------

edict_t *CSimGameEnts::BaseEntityToEdict(CBaseEntity *pEnt)
{
    if (!pEnt)
        return 0;
    // The CBaseEntity pointers handed to the plugin are really SimGameObject addresses, so they
    // are cast back and never used as the class they are declared as.
    SimGameObject *g = reinterpret_cast<SimGameObject *>(pEnt);
    return g->owner ? g->owner->GetEdict() : 0;
}

CBaseEntity *CSimGameEnts::EdictToBaseEntity(edict_t *pEdict)
{
    // An edict can be marked free or have no entity behind it yet. Both give null, so the call
    // below always has an object to ask.
    if (!pEdict || pEdict->IsFree() || !pEdict->GetUnknown())
        return 0;
    return pEdict->GetUnknown()->GetBaseEntity();
}

void CSimGameEnts::CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts)
{
    SimGameCheckTransmit(m_Sim, pInfo, pEdictIndices, nEdicts);
}
