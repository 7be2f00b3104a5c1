// KeyValues as the engine builds them: the engine's own class, compiled into the server program
// (not the plugin's tier1), with the engine's layout (a key-name symbol of vstdlib's
// KeyValuesSystem() at offset 0, not a text) and its memory from that system's allocator. Every
// tree the server hands a module (IFileSystem::LoadKeyValues) is made of these; only the
// server's code reads and frees them.
#ifndef SIMDS_ENGINE_KEYVALUES_H
#define SIMDS_ENGINE_KEYVALUES_H

#include <stddef.h>
#include <wchar.h>

class KeyValues;

class CEngineKeyValues
{
public:
    explicit CEngineKeyValues(const char *pszName);
    // Frees this node, its sub keys and its peers' chain below it, through KeyValuesSystem().
    void deleteThis();

    // The tree behind an opaque KeyValues pointer the server handed out, and back.
    static CEngineKeyValues *FromHandle(KeyValues *pHandle) { return reinterpret_cast<CEngineKeyValues *>(pHandle); }
    KeyValues *Handle() { return reinterpret_cast<KeyValues *>(this); }

    // Parses key-values text (the format the plugin's files use); null when malformed.
    static CEngineKeyValues *FromText(const char *pszName, const char *pszText);

    const char *GetName() const;
    CEngineKeyValues *FindKey(const char *pszName) const;
    CEngineKeyValues *GetFirstSubKey() const { return m_pSub; }
    CEngineKeyValues *GetNextKey() const { return m_pPeer; }
    // A value's text; pszDefault for a missing key or a block.
    const char *GetString(const char *pszKey, const char *pszDefault = "") const;

    void *operator new(size_t size);
    void operator delete(void *p);

    enum
    {
        TYPE_NONE = 0,
        TYPE_STRING = 1
    };

    // The engine's fields, in its order (public so their offsets can be pinned).
    int m_iKeyName;
    char *m_sValue;
    wchar_t *m_wsValue;
    union
    {
        int m_iValue;
        float m_flValue;
        void *m_pValue;
        unsigned char m_Color[4];
    };
    char m_iDataType;
    char m_bHasEscapeSequences;
    char m_bEvaluateConditionals;
    char m_unused;
    CEngineKeyValues *m_pPeer;
    CEngineKeyValues *m_pSub;
    CEngineKeyValues *m_pChain;

private:
    ~CEngineKeyValues();
    CEngineKeyValues(const CEngineKeyValues &) = delete;
    CEngineKeyValues &operator=(const CEngineKeyValues &) = delete;
};

#endif
