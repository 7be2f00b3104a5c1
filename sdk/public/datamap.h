#ifndef SDK_DATAMAP_H
#define SDK_DATAMAP_H

struct datamap_t;

typedef enum _fieldtypes
{
    FIELD_VOID = 0,
    FIELD_FLOAT,
    FIELD_STRING,
    FIELD_VECTOR,
    FIELD_QUATERNION,
    FIELD_INTEGER,
    FIELD_BOOLEAN,
    FIELD_SHORT,
    FIELD_CHARACTER,
    FIELD_COLOR32,
    FIELD_EMBEDDED,
    FIELD_CUSTOM,
    FIELD_CLASSPTR,
    FIELD_EHANDLE,
    FIELD_EDICT,
    FIELD_POSITION_VECTOR,
    FIELD_TIME,
    FIELD_TICK,
    FIELD_MODELNAME,
    FIELD_SOUNDNAME,
    FIELD_INPUT,
    FIELD_FUNCTION,
    FIELD_VMATRIX,
    FIELD_VMATRIX_WORLDSPACE,
    FIELD_MATRIX3X4_WORLDSPACE,
    FIELD_INTERVAL,
    FIELD_MODELINDEX,
    FIELD_MATERIALINDEX,
    FIELD_VECTOR2D,
    FIELD_TYPECOUNT
} fieldtype_t;

enum
{
    TD_OFFSET_NORMAL = 0,
    TD_OFFSET_PACKED = 1,
    TD_OFFSET_COUNT
};

class ISaveRestoreOps;
class CBaseEntity;
struct inputdata_t;
// An input handler is a member function of the entity class (two words on i386).
typedef void (CBaseEntity::*inputfunc_t)(inputdata_t &data);

// One field of a class's data description; FIELD_EMBEDDED fields carry the embedded type's map in td.
struct typedescription_t
{
    fieldtype_t fieldType;
    const char *fieldName;
    int fieldOffset[TD_OFFSET_COUNT];
    unsigned short fieldSize;
    short flags;
    const char *externalName;
    ISaveRestoreOps *pSaveRestoreOps;
    inputfunc_t inputFunc;
    datamap_t *td;
    int fieldSizeInBytes;
    typedescription_t *override_field;
    int override_count;
    float fieldTolerance;
};

// A class's data description, chained to the map of its base class.
struct datamap_t
{
    typedescription_t *dataDesc;
    int dataNumFields;
    const char *dataClassName;
    datamap_t *baseMap;
    bool chains_validated;
    bool packed_offsets_computed;
    int packed_size;
};

#endif
