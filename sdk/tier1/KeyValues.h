// A tree of named keys holding either a value (text or number) or further keys, read from
// the engine's key-values text format (game data, update answers, loader files).
//
// Text format: tokens are "quoted strings" (no escapes: a backslash is an ordinary
// character) or unquoted words ending at whitespace, '{', '}' or '"'; "//" starts a comment
// that runs to the end of the line. A key followed by '{' opens a block, a key followed by a
// token has that token as its value. The text holds one root block, name { ... }; further
// root blocks are checked and dropped. "#include"/"#base" lines are skipped, and a
// [$CONDITION] after a key or value keeps or drops that entry (LINUX and POSIX are true).
//
// Nodes are created with new and freed with deleteThis; a node owns its name, its text and
// its sub keys.
#ifndef TIER1_KEYVALUES_H
#define TIER1_KEYVALUES_H

class KeyValues
{
public:
    enum types_t
    {
        TYPE_NONE = 0, // a block (possibly empty)
        TYPE_STRING,
        TYPE_INT,
        TYPE_FLOAT,
        TYPE_PTR,
        TYPE_WSTRING,
        TYPE_COLOR,
        TYPE_UINT64,
        TYPE_NUMTYPES
    };

    // Deeper nesting makes LoadFromBuffer fail; it keeps hostile files from exhausting memory
    // or the stack of code that walks the tree.
    enum
    {
        MAX_NESTING_DEPTH = 64
    };

    explicit KeyValues(const char* setName);
    void deleteThis();

    const char* GetName() const { return m_pszName; }
    void SetName(const char* setName);

    // Finds a sub key ignoring case; "a/b/c" walks down a path. NULL or "" finds this node.
    // With bCreate, missing keys are appended as empty blocks.
    KeyValues* FindKey(const char* keyName, bool bCreate = false);

    // Appends (this node then becomes a block and takes ownership).
    void AddSubKey(KeyValues* pSubkey);
    // Detaches without deleting; the caller then owns it.
    void RemoveSubKey(KeyValues* pSubkey);

    KeyValues* GetFirstSubKey() { return m_pSub; }
    KeyValues* GetNextKey() { return m_pPeer; }
    // Only blocks.
    KeyValues* GetFirstTrueSubKey();
    KeyValues* GetNextTrueSubKey();
    // Only values.
    KeyValues* GetFirstValue();
    KeyValues* GetNextValue();

    types_t GetDataType(const char* keyName = 0);
    // The key is missing, or an empty block.
    bool IsEmpty(const char* keyName = 0);

    // Missing keys and blocks give the default. Texts convert to numbers as atoi/atof do.
    const char* GetString(const char* keyName = 0, const char* defaultValue = "");
    int GetInt(const char* keyName = 0, int defaultValue = 0);
    float GetFloat(const char* keyName = 0, float defaultValue = 0.0f);
    bool GetBool(const char* keyName = 0, bool defaultValue = false);

    // Create the key when missing; a key that was a block loses its sub keys.
    void SetString(const char* keyName, const char* value);
    void SetInt(const char* keyName, int value);
    void SetFloat(const char* keyName, float value);

    // Replaces this node's name and sub keys with the text's root block. On malformed text
    // returns false and leaves the node as it was.
    bool LoadFromBuffer(const char* resourceName, const char* pBuffer);

private:
    // Use deleteThis: nodes are always on the heap.
    ~KeyValues();
    KeyValues(const KeyValues&) = delete;
    KeyValues& operator=(const KeyValues&) = delete;

    friend class CKeyValuesParser;

    void SetNameSpan(const char* p, int len);
    void SetStringSpan(const char* p, int len);
    void ClearValue();
    void RemoveSubKeys();
    void AppendSubKey(KeyValues* pSubkey);

    char* m_pszName;
    // The text of a TYPE_STRING value; for numbers, the text last produced by GetString.
    char* m_pszValue;
    int m_iValue;
    float m_flValue;
    types_t m_iDataType;
    KeyValues* m_pPeer;
    KeyValues* m_pSub;
};

#endif // TIER1_KEYVALUES_H
