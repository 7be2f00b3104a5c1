// The process-wide KeyValues table of the server: key-name symbols and the memory the engine's
// KeyValues objects live in. Modules never see it; the engine's own code does.
#include <vstdlib/IKeyValuesSystem.h>

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// Orders names without regard to case, so spellings such as "Name" and "NAME" share one map entry.
struct CaseLess
{
    bool operator()(const std::string &a, const std::string &b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Hands out symbols that are indexes into m_Names. m_Folded finds a symbol ignoring case, m_Exact
// by exact spelling, and both may point at the same entry. Nothing is ever removed, so a symbol
// stays valid once given out.
class CKeyValuesSystem final : public IKeyValuesSystem
{
public:
    // Symbol 0 is the empty name, so a real key's symbol is never 0.
    CKeyValuesSystem() { m_Folded.emplace("", Add("")); }

    void RegisterSizeofKeyValues(int size) override { m_nKeyValuesSize = size; }

    // Memory comes back zeroed, and a size of 0 or less still yields a one-byte block. It must be
    // released with free, as FreeKeyValuesMemory does.
    void *AllocKeyValuesMemory(int size) override { return calloc(1, size > 0 ? (size_t)size : 1); }

    void FreeKeyValuesMemory(void *pMem) override { free(pMem); }

    HKeySymbol GetSymbolForString(const char *name, bool bCreate) override
    {
        if (!name)
            return INVALID_KEY_SYMBOL;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Folded.find(name);
        if (it != m_Folded.end())
            return it->second;
        if (!bCreate)
            return INVALID_KEY_SYMBOL;
        HKeySymbol symbol = Add(name);
        m_Folded.emplace(name, symbol);
        return symbol;
    }

    const char *GetStringForSymbol(HKeySymbol symbol) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An unknown symbol gives the same "" as symbol 0, so callers cannot tell the two apart by
        // the text.
        if (symbol < 0 || (size_t)symbol >= m_Names.size())
            return "";
        return m_Names[(size_t)symbol]->c_str();
    }

    void AddKeyValuesToMemoryLeakList(void *, HKeySymbol) override {}
    void RemoveKeyValuesFromMemoryLeakList(void *) override {}
    void AddFileKeyValuesToCache(const KeyValues *, const char *, const char *) override {}
    // Always reports a miss, in keeping with AddFileKeyValuesToCache, which stores nothing.
    bool LoadFileKeyValuesFromCache(KeyValues *, const char *, const char *, IBaseFileSystem *) const override
    {
        return false;
    }
    void InvalidateCache() override {}
    void InvalidateCacheForFile(const char *, const char *) override {}

    void SetKeyValuesExpressionSymbol(const char *name, bool bValue) override
    {
        if (!name)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Expressions[name] = bValue;
    }

    bool GetKeyValuesExpressionSymbol(const char *name) override
    {
        if (!name)
            return false;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Expressions.find(name);
        // A name that was never set counts as false.
        return it != m_Expressions.end() && it->second;
    }

    HKeySymbol GetSymbolForStringCaseSensitive(HKeySymbol &hCaseInsensitiveSymbol, const char *name,
                                               bool bCreate) override
    {
        // Must run before the lock below: GetSymbolForString takes m_Mutex itself, and std::mutex
        // cannot be locked twice by one thread. The symbol stays usable between the two locks
        // because names are only ever added.
        hCaseInsensitiveSymbol = GetSymbolForString(name, bCreate);
        if (!name)
            return INVALID_KEY_SYMBOL;
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto it = m_Exact.find(name);
        if (it != m_Exact.end())
            return it->second;
        if (!bCreate)
            return INVALID_KEY_SYMBOL;
        // The case-insensitive symbol serves when the spelling is the one it was made with.
        HKeySymbol symbol = hCaseInsensitiveSymbol >= 0 && *m_Names[(size_t)hCaseInsensitiveSymbol] == name
                                ? hCaseInsensitiveSymbol
                                : Add(name);
        // If "Foo" was created first as symbol 1, asking for "foo" here sets the case-insensitive
        // symbol to 1 but adds a new entry, say 2, for the exact spelling. Asking for "Foo"
        // records 1 again.
        m_Exact.emplace(name, symbol);
        return symbol;
    }

private:
    // Does not look for duplicates and does not lock: callers check their map first and hold
    // m_Mutex, except the constructor.
    HKeySymbol Add(const char *name)
    {
        // Stored apart so that returned texts never move.
        m_Names.push_back(new std::string(name));
        return (HKeySymbol)(m_Names.size() - 1);
    }

    // Guards the name list and the three maps.
    std::mutex m_Mutex;
    int m_nKeyValuesSize = 0;
    // The position is the symbol, so entries must not be reordered or erased.
    std::vector<const std::string *> m_Names;
    std::map<std::string, HKeySymbol, CaseLess> m_Folded;
    std::map<std::string, HKeySymbol> m_Exact;
    std::map<std::string, bool, CaseLess> m_Expressions;
};
} // namespace

// The language makes initialisation of the local static thread-safe, so concurrent first calls
// still create one table.
IKeyValuesSystem *KeyValuesSystem()
{
    // Never destroyed: KeyValues freed during exit still reach it.
    static CKeyValuesSystem *s_pSystem = new CKeyValuesSystem;
    return s_pSystem;
}
