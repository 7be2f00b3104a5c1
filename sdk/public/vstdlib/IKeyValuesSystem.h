// The engine's KeyValues memory and key-name table, one per process, exported by vstdlib as
// KeyValuesSystem(). The engine's own KeyValues objects keep their key name as a symbol of this
// table (an integer, not a text) and live in memory from its allocator. A module reads a tree
// the engine built only through the engine's code; it does not link vstdlib for that.
#ifndef VSTDLIB_IKEYVALUESSYSTEM_H
#define VSTDLIB_IKEYVALUESSYSTEM_H

class KeyValues;
class IBaseFileSystem;

typedef int HKeySymbol;
#define INVALID_KEY_SYMBOL (-1)

// Slot order is the engine's; no destructor slot.
class IKeyValuesSystem
{
public:
    // Every KeyValues of the process has this size; memory is handed out in blocks of it.
    virtual void RegisterSizeofKeyValues(int size) = 0;
    virtual void *AllocKeyValuesMemory(int size) = 0;
    virtual void FreeKeyValuesMemory(void *pMem) = 0;
    // Names compare ignoring case: "Name" and "name" are one symbol.
    virtual HKeySymbol GetSymbolForString(const char *name, bool bCreate = true) = 0;
    virtual const char *GetStringForSymbol(HKeySymbol symbol) = 0;
    virtual void AddKeyValuesToMemoryLeakList(void *pMem, HKeySymbol name) = 0;
    virtual void RemoveKeyValuesFromMemoryLeakList(void *pMem) = 0;
    virtual void AddFileKeyValuesToCache(const KeyValues *_kv, const char *resourceName, const char *pathID) = 0;
    virtual bool LoadFileKeyValuesFromCache(KeyValues *_outKv, const char *resourceName, const char *pathID,
                                            IBaseFileSystem *filesystem) const = 0;
    virtual void InvalidateCache() = 0;
    virtual void InvalidateCacheForFile(const char *resourceName, const char *pathID) = 0;
    virtual void SetKeyValuesExpressionSymbol(const char *name, bool bValue) = 0;
    virtual bool GetKeyValuesExpressionSymbol(const char *name) = 0;
    // The exact spelling's symbol; *hCaseInsensitiveSymbol gets the symbol GetSymbolForString gives.
    virtual HKeySymbol GetSymbolForStringCaseSensitive(HKeySymbol &hCaseInsensitiveSymbol, const char *name,
                                                       bool bCreate = true) = 0;
};

// C linkage, like tier0's functions.
#define VSTDLIB_INTERFACE extern "C" __attribute__((visibility("default")))
VSTDLIB_INTERFACE IKeyValuesSystem *KeyValuesSystem();

#endif // VSTDLIB_IKEYVALUESSYSTEM_H
