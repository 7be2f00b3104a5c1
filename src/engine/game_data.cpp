/*
 * Finds its way into the game's entity objects by virtual-table index and byte offset, so that
 * other code can call their functions and touch their fields. LoadGameData may replace built-in
 * indexes in g_VirtualIndexes from a text file, and the call wrappers read that global at the
 * moment of each call. QXOffsets keeps the field offsets: RetrieveOffsets fills the networked ones
 * from the server's class list, while LazyField finds the data-map ones through GetDataDescMap,
 * and so needs that function's index to be right first. An offset of 0 means "not found", and the
 * accessors then give null.
 */
#include "engine/game_data.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "core/interfaces.h"
#include "core/module_files.h"
#include "core/version.h"
#include "datamap.h"
#include "dt_send.h"
#include "edict.h"
#include "eiface.h"
#include "filesystem.h"
#include "logs/log_file.h"
#include "server_class.h"
#include "tier1/KeyValues.h"
#include "tier1/strtools.h"

// Shared by the call wrappers below. No function pointer is cached from it, so a changed index
// takes effect at the next call.
QXVirtualIndexes g_VirtualIndexes;

QXVirtualIndexes::QXVirtualIndexes()
    // Today's game (since its February 2025 update). Weapon_GetSlot and GetDataDescMap are
    // published figures; the other three are inferred from neighbours that moved by the same
    // amount, and qxgamedata.txt corrects any of them.
    : iGetDataDescMap(12), iMyCombatCharacterPointer(74), iEyePosition(134), iWeapon_GetSlot(275), iFindUseEntity(415)
{
}

namespace
{
const char *const GAMEDATA_FILE = "qxgamedata.txt";
// The file names a handful of slots; anything far larger is not a game-data file.
const unsigned int GAMEDATA_MAX_SIZE = 64 * 1024;

// Send tables nest a handful of levels deep; anything deeper is a damaged table, not data.
const int MAX_TABLE_DEPTH = 32;

struct IndexKey
{
    const char *pszName;
    // A pointer to member lets the single loop in ApplyGameData write whichever index matched, in
    // whatever QXVirtualIndexes object it was handed.
    int QXVirtualIndexes::*pIndex;
};

// A new index needs a row here as well as a field and a default; a name without a row is passed
// over when the file is read.
const IndexKey s_IndexKeys[] = {
    {"GetDataDescMap", &QXVirtualIndexes::iGetDataDescMap},
    {"MyCombatCharacterPointer", &QXVirtualIndexes::iMyCombatCharacterPointer},
    {"EyePosition", &QXVirtualIndexes::iEyePosition},
    {"Weapon_GetSlot", &QXVirtualIndexes::iWeapon_GetSlot},
    {"FindUseEntity", &QXVirtualIndexes::iFindUseEntity},
};

// The root itself when it carries the name, else its first direct sub-key of that name.
KeyValues *RootOrChild(KeyValues *pRoot, const char *pszName)
{
    // Loading names the root after the file's outermost key, so the wanted key can be the root
    // itself or lie one level below it. Case does not matter.
    if (V_stricmp(pRoot->GetName(), pszName) == 0)
        return pRoot;
    for (KeyValues *pKey = pRoot->GetFirstSubKey(); pKey; pKey = pKey->GetNextKey())
    {
        if (V_stricmp(pKey->GetName(), pszName) == 0)
            return pKey;
    }
    return nullptr;
}

SendProp *FindSendPropDepth(SendTable *pTable, const char *pszName, int iDepth)
{
    // The top table has depth 0, so depths 0 to 32 are searched and depth 33 gives null. That also
    // ends the descent if a table should contain itself.
    if (!pTable || iDepth > MAX_TABLE_DEPTH)
        return nullptr;
    for (int i = 0; i < pTable->GetNumProps(); i++)
    {
        SendProp *pProp = pTable->GetProp(i);
        const char *pszPropName = pProp->GetName();
        if (pszPropName && strcmp(pszPropName, pszName) == 0)
            return pProp;
        // The nested table is searched before the next sibling, so the first match in depth-first
        // order wins. A property without a nested table passes null here, which the check at the
        // top answers with null.
        if (SendProp *pFound = FindSendPropDepth(pProp->GetDataTable(), pszName, iDepth + 1))
            return pFound;
    }
    return nullptr;
}

// Searches one map and its bases in the loop and embedded maps by recursion. iDepth grows only on
// entering an embedded map; steps along baseMap are not counted.
int FindDataMapOffsetDepth(datamap_t *pMap, const char *pszName, int iDepth)
{
    if (iDepth > MAX_TABLE_DEPTH)
        return 0;
    // Starts at the most derived class and moves towards the base, so a name present in both
    // resolves to the derived class's field.
    for (; pMap; pMap = pMap->baseMap)
    {
        for (int i = 0; i < pMap->dataNumFields; i++)
        {
            const typedescription_t &field = pMap->dataDesc[i];
            // Entries without a name must be skipped before strcmp, which cannot take null.
            if (!field.fieldName)
                continue;
            if (strcmp(field.fieldName, pszName) == 0)
                return field.fieldOffset[TD_OFFSET_NORMAL];
            if (field.td)
            {
                int iOffset = FindDataMapOffsetDepth(field.td, pszName, iDepth + 1);
                // Zero from the embedded map is a miss, so the scan goes on with the next field
                // instead of ending here.
                if (iOffset)
                    return iOffset;
            }
        }
    }
    return 0;
}

// The object's first pointer leads to its virtual table, and the entry at iIndex is taken as a
// plain function. Fn must therefore name the entity as its first parameter, standing in for
// "this", and match the real signature. With 4-byte entries, index 12 is read 48 bytes into the
// table. Neither pEntity nor iIndex is checked here.
template <typename Fn> Fn VirtualSlot(CBaseEntity *pEntity, int iIndex)
{
    void **pTable = *reinterpret_cast<void ***>(pEntity);
    return reinterpret_cast<Fn>(pTable[iIndex]);
}

template <typename T> T *FieldAt(CBaseEntity *pEntity, int iOffset)
{
    // Offset 0 would yield the start of the object, where VirtualSlot reads the table pointer, so
    // a field that was not found must never be turned into an address.
    if (!pEntity || !iOffset)
        return nullptr;
    return reinterpret_cast<T *>(reinterpret_cast<char *>(pEntity) + iOffset);
}
} // namespace

bool ParseVirtualIndex(const char *pszText, int *piIndex)
{
    if (!pszText || !pszText[0])
        return false;
    int iIndex = 0;
    for (const char *p = pszText; *p; p++)
    {
        if (*p < '0' || *p > '9')
            return false;
        iIndex = iIndex * 10 + (*p - '0');
        // Checked after each digit, so a long run of digits cannot overflow: the largest value
        // ever formed is 1023 * 10 + 9 = 10239. For "1024" the steps are 1, 10, 102, 1024, and the
        // last is refused. *piIndex is written only on success.
        if (iIndex > QX_MAX_VIRTUAL_INDEX)
            return false;
    }
    *piIndex = iIndex;
    return true;
}

const char *ApplyGameData(KeyValues *pRoot, const char *pszPluginVersion, QXVirtualIndexes &indexes)
{
    KeyValues *pPlugin = RootOrChild(pRoot, "qorvex");
    if (!pPlugin)
        return "[Qorvex] Failed to find the \"qorvex\" key in the qxgamedata file\n";

    char szExpected[10];
    if (!QXVersionDigits(pszPluginVersion, szExpected, sizeof(szExpected)))
        return "[Qorvex] Critical failure whilst loading qxgamedata file\n";
    // Compared as exact text before any index is touched, so a file for another version changes
    // nothing. A missing "version" key reads as "Unknown".
    if (strcmp(pPlugin->GetString("version", "Unknown"), szExpected) != 0)
        return "[Qorvex] Please remove the qxgamedata.txt file from the addons directory, it is for a different "
               "version of the plugin\n";

    KeyValues *pOffsets = RootOrChild(pRoot, "offsets");
    // A file without offsets is accepted: null means there is no problem to log.
    if (!pOffsets)
        return nullptr;

    // Entries are taken in file order, so if a name appears twice the later valid value stands.
    for (KeyValues *pEntry = pOffsets->GetFirstSubKey(); pEntry; pEntry = pEntry->GetNextKey())
    {
        for (const IndexKey &key : s_IndexKeys)
        {
            if (V_stricmp(pEntry->GetName(), key.pszName) != 0)
                continue;
            // Only the "linux" value of an entry is read. An entry without one leaves its index
            // alone.
            KeyValues *pLinux = pEntry->FindKey("linux");
            if (!pLinux)
                continue;
            const char *pszValue = pLinux->GetString(nullptr, "");
            // "-1" is how the file says "keep the built-in index".
            if (strcmp(pszValue, "-1") == 0)
                continue;
            // Parsed into a local first, so a refused value leaves the index as it was and the log
            // line can still print it.
            int iIndex = 0;
            if (ParseVirtualIndex(pszValue, &iIndex))
                indexes.*key.pIndex = iIndex;
            else
                // A slot past the table would be called as code the first time it is used.
                LogMessage(true,
                           "[Qorvex] Ignoring \"%s\" \"%s\" in qxgamedata.txt (not an index from 0 to %d), "
                           "keeping index %d\n",
                           pEntry->GetName(), pszValue, QX_MAX_VIRTUAL_INDEX, indexes.*key.pIndex);
        }
    }
    return nullptr;
}

void LoadGameData(const char *pszModuleDir)
{
    if (!pszModuleDir || !pszModuleDir[0])
    {
        LogMessage(true, "[Qorvex] Unable to retrieve path to qxgamedata.txt\n");
        return;
    }
    if (!g_pFileSystem)
        return;

    QXModuleFiles files(pszModuleDir);
    // A missing file is an ordinary case: the built-in indexes stay and nothing is logged.
    if (!files.IsReady() || !g_pFileSystem->FileExists(GAMEDATA_FILE, QX_MODULE_PATH_ID))
        return;
    // The file's bytes come through the engine's file system; the tree is our own. The engine
    // would build its tree from its own KeyValues (another layout, its own allocator), which this
    // module can neither read nor free.
    char *pszText = nullptr;
    KeyValues *pRoot = nullptr;
    if (ReadFileText(GAMEDATA_FILE, QX_MODULE_PATH_ID, GAMEDATA_MAX_SIZE, &pszText) == QX_FILE_TEXT_OK)
    {
        pRoot = new (std::nothrow) KeyValues(GAMEDATA_FILE);
        // The tree is dropped and nulled on a parse failure, so that failed reads, failed
        // allocations and bad text all reach the same log line below.
        if (pRoot && !pRoot->LoadFromBuffer(GAMEDATA_FILE, pszText))
        {
            pRoot->deleteThis();
            pRoot = nullptr;
        }
    }
    // KeyValues keeps its own copies of names and values, so the text can go before the tree is
    // used. When nothing was read the pointer is still null, which free accepts.
    free(pszText);
    if (!pRoot)
    {
        LogMessage(true, "[Qorvex] Failed to load game data key-values from file\n");
        return;
    }
    const char *pszProblem = ApplyGameData(pRoot, QX_VERSION, g_VirtualIndexes);
    if (pszProblem)
        LogMessage(true, "%s", pszProblem);
    // KeyValues objects are released through deleteThis, which also frees the sub-keys; both the
    // refused and the accepted tree end here.
    pRoot->deleteThis();
}

ServerClass *FindServerClass(ServerClass *pClassList, const char *pszClass)
{
    for (ServerClass *pClass = pClassList; pClass; pClass = pClass->m_pNext)
    {
        // Class names are matched with case, unlike the keys of the game-data file.
        if (pClass->GetName() && strcmp(pClass->GetName(), pszClass) == 0)
            return pClass;
    }
    return nullptr;
}

SendProp *FindSendProp(SendTable *pTable, const char *pszName)
{
    return FindSendPropDepth(pTable, pszName, 0);
}

int FindSendPropOffset(ServerClass *pClassList, const char *pszClass, const char *pszProp)
{
    ServerClass *pClass = FindServerClass(pClassList, pszClass);
    if (!pClass)
        return 0;
    // A missing class and a missing property both come out as 0, so the caller cannot tell which
    // of the two was absent.
    SendProp *pProp = FindSendProp(pClass->m_pTable, pszProp);
    return pProp ? pProp->GetOffset() : 0;
}

int FindDataMapOffset(datamap_t *pMap, const char *pszName)
{
    return FindDataMapOffsetDepth(pMap, pszName, 0);
}

datamap_t *GetDataDescMap(CBaseEntity *pEntity)
{
    if (!pEntity)
        return nullptr;
    return VirtualSlot<datamap_t *(*)(CBaseEntity *)>(pEntity, g_VirtualIndexes.iGetDataDescMap)(pEntity);
}

CBaseEntity *MyCombatCharacterPointer(CBaseEntity *pEntity)
{
    if (!pEntity)
        return nullptr;
    return VirtualSlot<CBaseEntity *(*)(CBaseEntity *)>(pEntity, g_VirtualIndexes.iMyCombatCharacterPointer)(pEntity);
}

// Returns a Vector by value, so there is no null to answer with: the caller must pass a real
// entity, unlike in the pointer-returning wrappers around it.
Vector EyePosition(CBaseEntity *pEntity)
{
    return VirtualSlot<Vector (*)(CBaseEntity *)>(pEntity, g_VirtualIndexes.iEyePosition)(pEntity);
}

CBaseEntity *Weapon_GetSlot(CBaseEntity *pEntity, int iSlot)
{
    if (!pEntity)
        return nullptr;
    return VirtualSlot<CBaseEntity *(*)(CBaseEntity *, int)>(pEntity, g_VirtualIndexes.iWeapon_GetSlot)(pEntity, iSlot);
}

CBaseEntity *EntityOfEdict(edict_t *pEdict)
{
    if (!pEdict)
        return nullptr;
    // An edict can exist without a game object behind it; both steps are checked so that such an
    // edict gives null.
    IServerUnknown *pUnknown = pEdict->GetUnknown();
    return pUnknown ? pUnknown->GetBaseEntity() : nullptr;
}

// All offsets start as "not found", so the networked accessors return null until RetrieveFrom has
// run, and the data-map ones search on first use.
QXOffsets::QXOffsets()
    : m_iAccount(0), m_iFlashDuration(0), m_iFlashMaxAlpha(0), m_iRotation(0), m_iMoveType(0), m_iFlags(0),
      m_iRagdollHandle(0), m_iRagdollForce(0), m_iAbsOrigin(0), m_iLerpTime(0), m_iMovePeer(0), m_iMoveChild(0)
{
}

bool QXOffsets::RetrieveOffsets()
{
    return g_pGameDLL && RetrieveFrom(g_pGameDLL->GetAllServerClasses());
}

// Looks the offsets up in groups and returns at the first group with a gap. Offsets found up to
// then stay set and later groups keep their former values, so false does not mean that everything
// was cleared. The four data-map offsets are not touched here.
bool QXOffsets::RetrieveFrom(ServerClass *pClassList)
{
    m_iAccount = FindSendPropOffset(pClassList, "CCSPlayer", "m_iAccount");
    m_iFlashDuration = FindSendPropOffset(pClassList, "CCSPlayer", "m_flFlashDuration");
    m_iFlashMaxAlpha = FindSendPropOffset(pClassList, "CCSPlayer", "m_flFlashMaxAlpha");
    m_iRagdollHandle = FindSendPropOffset(pClassList, "CCSPlayer", "m_hRagdoll");
    if (!m_iAccount || !m_iFlashDuration || !m_iFlashMaxAlpha || !m_iRagdollHandle)
        return false;

    m_iRagdollForce = FindSendPropOffset(pClassList, "CCSRagdoll", "m_vecForce");
    if (!m_iRagdollForce)
        return false;

    m_iRotation = FindSendPropOffset(pClassList, "CBaseEntity", "m_angRotation");
    m_iMoveType = FindSendPropOffset(pClassList, "CBaseEntity", "movetype");
    if (!m_iRotation || !m_iMoveType)
        return false;

    m_iFlags = FindSendPropOffset(pClassList, "CBasePlayer", "m_fFlags");
    return m_iFlags != 0;
}

int QXOffsets::GetAccount(edict_t *pEdict) const
{
    // Null passes through both calls, so a null edict, an edict without an entity and an offset
    // that was not found all end in -1.
    int *pAccount = Account(EntityOfEdict(pEdict));
    return pAccount ? *pAccount : -1;
}

// This accessor and those below point straight into the entity, so a write changes the game's own
// field, and the pointer is good only while the entity lives. The entity's class is not checked:
// an offset taken from CCSPlayer needs a CCSPlayer.
int *QXOffsets::Account(CBaseEntity *pEntity) const
{
    return FieldAt<int>(pEntity, m_iAccount);
}

float *QXOffsets::FlashDuration(CBaseEntity *pEntity) const
{
    return FieldAt<float>(pEntity, m_iFlashDuration);
}

float *QXOffsets::FlashMaxAlpha(CBaseEntity *pEntity) const
{
    return FieldAt<float>(pEntity, m_iFlashMaxAlpha);
}

QAngle *QXOffsets::Rotation(CBaseEntity *pEntity) const
{
    return FieldAt<QAngle>(pEntity, m_iRotation);
}

// The field is handled as a single byte; writing through a wider type would overwrite its
// neighbours.
unsigned char *QXOffsets::MoveType(CBaseEntity *pEntity) const
{
    return FieldAt<unsigned char>(pEntity, m_iMoveType);
}

int *QXOffsets::Flags(CBaseEntity *pEntity) const
{
    return FieldAt<int>(pEntity, m_iFlags);
}

CBaseHandle *QXOffsets::RagdollHandle(CBaseEntity *pEntity) const
{
    return FieldAt<CBaseHandle>(pEntity, m_iRagdollHandle);
}

// The offset comes from CCSRagdoll, so pEntity must be the ragdoll entity, not the player it
// belongs to.
Vector *QXOffsets::RagdollForce(CBaseEntity *pEntity) const
{
    return FieldAt<Vector>(pEntity, m_iRagdollForce);
}

// iOffset is a reference to one of the members, so a successful search is stored there and later
// calls skip both the virtual call and the search. The stored offset then serves whatever entity
// is passed next, so the named field must lie at the same place in all of them.
void *QXOffsets::LazyField(CBaseEntity *pEntity, int &iOffset, const char *pszName)
{
    if (!pEntity)
        return nullptr;
    // Zero stays "not found": the next use looks again, in case this entity's map lacked it.
    if (!iOffset)
        iOffset = FindDataMapOffset(GetDataDescMap(pEntity), pszName);
    return FieldAt<void>(pEntity, iOffset);
}

Vector *QXOffsets::AbsOrigin(CBaseEntity *pEntity)
{
    return static_cast<Vector *>(LazyField(pEntity, m_iAbsOrigin, "m_vecAbsOrigin"));
}

float *QXOffsets::LerpTime(CBaseEntity *pEntity)
{
    return static_cast<float *>(LazyField(pEntity, m_iLerpTime, "m_fLerpTime"));
}

CBaseHandle *QXOffsets::MovePeer(CBaseEntity *pEntity)
{
    return static_cast<CBaseHandle *>(LazyField(pEntity, m_iMovePeer, "m_hMovePeer"));
}

CBaseHandle *QXOffsets::MoveChild(CBaseEntity *pEntity)
{
    return static_cast<CBaseHandle *>(LazyField(pEntity, m_iMoveChild, "m_hMoveChild"));
}
