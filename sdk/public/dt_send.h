#ifndef SDK_DT_SEND_H
#define SDK_DT_SEND_H

class SendTable;

enum SendPropType
{
    DPT_Int = 0,
    DPT_Float,
    DPT_Vector,
    DPT_String,
    DPT_Array,
    DPT_DataTable,
    DPT_NUMSendPropTypes
};

// One networked property of a server class; a DPT_DataTable property points at a nested table.
class SendProp
{
public:
    SendProp() : m_Type(DPT_Int), m_pVarName(0), m_pDataTable(0), m_Offset(0) {}

    const char *GetName() const { return m_pVarName; }
    SendPropType GetType() const { return m_Type; }
    SendTable *GetDataTable() const { return m_pDataTable; }
    int GetOffset() const { return m_Offset; }
    void SetOffset(int i) { m_Offset = i; }

public:
    SendPropType m_Type;
    const char *m_pVarName;
    SendTable *m_pDataTable;
    int m_Offset;
};

class SendTable
{
public:
    SendTable() : m_pProps(0), m_nProps(0), m_pNetTableName(0) {}
    SendTable(SendProp *pProps, int nProps, const char *pNetTableName)
        : m_pProps(pProps), m_nProps(nProps), m_pNetTableName(pNetTableName) {}

    const char *GetName() const { return m_pNetTableName; }
    int GetNumProps() const { return m_nProps; }
    SendProp *GetProp(int i) { return &m_pProps[i]; }

public:
    SendProp *m_pProps;
    int m_nProps;
    const char *m_pNetTableName;
};

#endif
