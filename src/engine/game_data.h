#ifndef QX_ENGINE_GAME_DATA_H
#define QX_ENGINE_GAME_DATA_H

// The game's entity objects are not described by any engine interface. We reach them through
// a few virtual-table slots (defaults built in, overridable by "qxgamedata.txt" beside the
// module when a game update moves them) and through byte offsets of networked properties and
// data-description fields, which the game itself publishes by name in its send tables and
// data maps.

#include <stddef.h>

class KeyValues;
class SendTable;
class SendProp;
class ServerClass;
class CBaseEntity;
class Vector;
class QAngle;
class CBaseHandle;
struct datamap_t;
struct edict_t;

// Positions in the entity's virtual table (4 bytes per entry on the server's platform).
struct QXVirtualIndexes
{
    int iGetDataDescMap;
    int iMyCombatCharacterPointer;
    int iEyePosition;
    int iWeapon_GetSlot;
    int iFindUseEntity;

    QXVirtualIndexes();
};

extern QXVirtualIndexes g_VirtualIndexes;

// No entity class of the game comes near this many virtual functions; a larger index in the
// game-data file is a mistake that would read far past the table.
#define QX_MAX_VIRTUAL_INDEX 1023

// A virtual-table index written in the game-data file: decimal digits only, 0 to
// QX_MAX_VIRTUAL_INDEX. False for anything else (signs, blanks, letters, empty).
bool ParseVirtualIndex(const char *pszText, int *piIndex);

// Takes the indexes from a loaded game-data tree. Returns the line to log when the tree is
// refused (nothing is changed then), or null when it was used or simply holds no offsets. An
// index that is not a number in range is logged and leaves that function's index as it was.
const char *ApplyGameData(KeyValues *pRoot, const char *pszPluginVersion, QXVirtualIndexes &indexes);

// Reads "qxgamedata.txt" from the module directory through the engine's file system.
// Problems are logged; the defaults stay in place.
void LoadGameData(const char *pszModuleDir);

// Depth-first search of a send table and its nested tables; the first property of that name.
SendProp *FindSendProp(SendTable *pTable, const char *pszName);
// The offset of the first property of that name in the class's table, 0 when none.
int FindSendPropOffset(ServerClass *pClassList, const char *pszClass, const char *pszProp);
ServerClass *FindServerClass(ServerClass *pClassList, const char *pszClass);
// A data map, its embedded maps and its base maps; 0 when not found.
int FindDataMapOffset(datamap_t *pMap, const char *pszName);

// Calls through the entity's virtual table at the configured slots.
datamap_t *GetDataDescMap(CBaseEntity *pEntity);
CBaseEntity *MyCombatCharacterPointer(CBaseEntity *pEntity);
Vector EyePosition(CBaseEntity *pEntity);
CBaseEntity *Weapon_GetSlot(CBaseEntity *pEntity, int iSlot);

// The game object behind a player's edict, or null.
CBaseEntity *EntityOfEdict(edict_t *pEdict);

// Field offsets into the game's entities. The networked ones are found once at load; the
// data-map ones are found on first use and kept for the library's life.
class QXOffsets
{
public:
    QXOffsets();

    // Fills the networked offsets from the game's server classes; false when one is missing.
    bool RetrieveOffsets();
    bool RetrieveFrom(ServerClass *pClassList);

    // The player's money, or -1 when it cannot be read.
    int GetAccount(edict_t *pEdict) const;
    int *Account(CBaseEntity *pEntity) const;
    float *FlashDuration(CBaseEntity *pEntity) const;
    float *FlashMaxAlpha(CBaseEntity *pEntity) const;
    QAngle *Rotation(CBaseEntity *pEntity) const;
    unsigned char *MoveType(CBaseEntity *pEntity) const;
    int *Flags(CBaseEntity *pEntity) const;
    CBaseHandle *RagdollHandle(CBaseEntity *pEntity) const;
    Vector *RagdollForce(CBaseEntity *pEntity) const;

    Vector *AbsOrigin(CBaseEntity *pEntity);
    float *LerpTime(CBaseEntity *pEntity);
    CBaseHandle *MovePeer(CBaseEntity *pEntity);
    CBaseHandle *MoveChild(CBaseEntity *pEntity);

    int m_iAccount;
    int m_iFlashDuration;
    int m_iFlashMaxAlpha;
    int m_iRotation;
    int m_iMoveType;
    int m_iFlags;
    int m_iRagdollHandle;
    int m_iRagdollForce;
    int m_iAbsOrigin;
    int m_iLerpTime;
    int m_iMovePeer;
    int m_iMoveChild;

private:
    void *LazyField(CBaseEntity *pEntity, int &iOffset, const char *pszName);
};

#endif
