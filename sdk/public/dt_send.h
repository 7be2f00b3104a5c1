// The game's networked class descriptions: each server class has a send table of
// properties, and a DPT_DataTable property nests another table. The engine and the game own
// these objects; modules read them in place, so the layout is the engine's.
#ifndef SDK_DT_SEND_H
#define SDK_DT_SEND_H

// Forward declarations are enough for these types, because the descriptions only hold or pass
// pointers to them.
class SendTable;
class RecvProp;
class CSendTablePrecalc;
class CSendProxyRecipients;
struct DVariant;

enum SendPropType
{
    DPT_Int = 0,
    DPT_Float,
    DPT_Vector,
    DPT_VectorXY,
    DPT_String,
    DPT_Array,
    DPT_DataTable,
    DPT_NUMSendPropTypes
};

// A variable proxy returns nothing; it hands the value back through pOut.
typedef void (*SendVarProxyFn)(const class SendProp *pProp, const void *pStructBase, const void *pData, DVariant *pOut,
                               int iElement, int objectID);
// A table proxy returns a pointer instead: the base address from which the nested table's
// properties are read.
typedef void *(*SendTableProxyFn)(const class SendProp *pProp, const void *pStructBase, const void *pData,
                                  CSendProxyRecipients *pRecipients, int objectID);
typedef int (*ArrayLengthSendProxyFn)(const void *pStruct, int objectID);

// The virtual destructor puts a vtable pointer ahead of the fields. Adding, removing or reordering
// a field here would make reads of engine-built properties land on the wrong member.
class SendProp
{
public:
    // A default property is a 32-bit integer with one element and no proxies. Initialising
    // m_pExcludeDTName also clears m_pParentArrayPropName, since the two share storage.
    SendProp()
        : m_pMatchingRecvProp(0), m_Type(DPT_Int), m_nBits(32), m_fLowValue(0), m_fHighValue(0), m_pArrayProp(0),
          m_ArrayLengthProxy(0), m_nElements(1), m_ElementStride(-1), m_pExcludeDTName(0), m_pUnknown(0), m_pVarName(0),
          m_fHighLowMul(0), m_Flags(0), m_ProxyFn(0), m_DataTableProxyFn(0), m_pDataTable(0), m_Offset(0),
          m_pExtraData(0)
    {
    }
    virtual ~SendProp() {}

    const char *GetName() const { return m_pVarName; }
    SendPropType GetType() const { return m_Type; }
    SendTable *GetDataTable() const { return m_pDataTable; }
    int GetOffset() const { return m_Offset; }
    void SetOffset(int i) { m_Offset = i; }

public:
    RecvProp *m_pMatchingRecvProp;
    SendPropType m_Type;
    int m_nBits;
    float m_fLowValue;
    float m_fHighValue;
    SendProp *m_pArrayProp;
    ArrayLengthSendProxyFn m_ArrayLengthProxy;
    int m_nElements;
    int m_ElementStride;
    // One pointer under two names, so writing either replaces the other.
    union
    {
        const char *m_pExcludeDTName;
        const char *m_pParentArrayPropName;
    };
    void *m_pUnknown;
    const char *m_pVarName;
    float m_fHighLowMul;
    int m_Flags;
    SendVarProxyFn m_ProxyFn;
    SendTableProxyFn m_DataTableProxyFn;
    SendTable *m_pDataTable;
    // Relative to the structure the containing table describes. For a nested property the offsets
    // of the enclosing DPT_DataTable properties are added: 256 outside and 32 inside give 288,
    // provided the table proxy passes the base on unshifted.
    int m_Offset;
    const void *m_pExtraData;
};

class SendTable
{
public:
    SendTable()
        : m_pProps(0), m_nProps(0), m_pNetTableName(0), m_pPrecalc(0), m_bInitialized(false), m_bHasBeenWritten(false),
          m_bHasPropsEncodedAgainstCurrentTickCount(false)
    {
    }
    // Keeps the two pointers without copying, so the property array and the name must outlive the
    // table.
    SendTable(SendProp *pProps, int nProps, const char *pNetTableName)
        : m_pProps(pProps), m_nProps(nProps), m_pNetTableName(pNetTableName), m_pPrecalc(0), m_bInitialized(false),
          m_bHasBeenWritten(false), m_bHasPropsEncodedAgainstCurrentTickCount(false)
    {
    }

    const char *GetName() const { return m_pNetTableName; }
    int GetNumProps() const { return m_nProps; }
    // The index is not checked and must lie in 0 to GetNumProps() - 1. The result points into the
    // shared array, so SetOffset on it changes the table for everyone who reads it.
    SendProp *GetProp(int i) { return &m_pProps[i]; }

public:
    SendProp *m_pProps;
    int m_nProps;
    const char *m_pNetTableName;
    CSendTablePrecalc *m_pPrecalc;

protected:
    bool m_bInitialized : 1;
    bool m_bHasBeenWritten : 1;
    bool m_bHasPropsEncodedAgainstCurrentTickCount : 1;
};

#endif
