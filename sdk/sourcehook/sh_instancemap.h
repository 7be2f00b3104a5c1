// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_INSTANCEMAP_H
#define SOURCEHOOK_SH_INSTANCEMAP_H

#include <stddef.h>
#include <stdint.h>

namespace SourceHook
{
class CHookChain;

// Instance pointer -> its hook chain, for one patched vtable entry. Every object of a class
// runs through the patched entry, so a lookup that misses must be cheap: open addressing with
// linear probing, at most half full, no allocation or locking on Find.
class CInstanceMap
{
public:
    CInstanceMap();
    ~CInstanceMap();
    CInstanceMap(const CInstanceMap &) = delete;
    CInstanceMap &operator=(const CInstanceMap &) = delete;

    CHookChain *Find(const void *instance) const
    {
        // Most hooked functions belong to singletons (the engine's and game's interfaces):
        // with one hooked instance a hit and a miss both cost a single compare.
        if (instance == m_OnlyKey)
            return m_OnlyChain;
        if (m_Count <= 1)
            return nullptr;
        size_t i = HomeIn(instance, m_Shift, m_Mask);
        for (;;)
        {
            const Bucket &b = m_Buckets[i];
            if (b.m_Key == instance)
                return b.m_Chain;
            if (!b.m_Key)
                return nullptr;
            i = (i + 1) & m_Mask;
        }
    }

    // False when memory ran out; the map is unchanged then.
    bool Insert(const void *instance, CHookChain *chain);
    size_t Size() const { return m_Count; }
    // The one hooked instance and its chain while there is exactly one; null otherwise.
    const void *OnlyKey() const { return m_OnlyKey; }
    CHookChain *OnlyChain() const { return m_OnlyChain; }

    template <class F> void ForEach(F &&f) const
    {
        for (size_t i = 0; i <= m_Mask; ++i)
            if (m_Buckets[i].m_Key)
                f(m_Buckets[i].m_Chain);
    }

    // Drops every chain for which drop(chain) is true; drop may free the chain. Entries are
    // judged first and unlinked after, since unlinking shifts later entries back.
    template <class F> void EraseIf(F &&drop)
    {
        bool any = false;
        for (size_t i = 0; i <= m_Mask; ++i)
        {
            Bucket &b = m_Buckets[i];
            if (b.m_Key && drop(b.m_Chain))
            {
                b.m_Chain = nullptr;
                any = true;
            }
        }
        if (any)
            Purge();
    }

private:
    struct Bucket
    {
        const void *m_Key;
        CHookChain *m_Chain;
    };

    static size_t HomeIn(const void *instance, unsigned shift, size_t mask)
    {
        // Fibonacci hashing: objects are allocated at regular strides, so the low bits of their
        // addresses alone would crowd a few buckets.
        uintptr_t v = reinterpret_cast<uintptr_t>(instance);
        if (sizeof(uintptr_t) == 8)
            return static_cast<size_t>((static_cast<uint64_t>(v) * 0x9E3779B97F4A7C15ull) >> shift) & mask;
        return static_cast<size_t>((static_cast<uint32_t>(v) * 0x9E3779B9u) >> shift) & mask;
    }
    bool Grow();
    void Purge();
    void UpdateOnly();
    void EraseAt(size_t hole);

    Bucket *m_Buckets;
    size_t m_Mask;
    unsigned m_Shift;
    size_t m_Count;
    const void *m_OnlyKey;
    CHookChain *m_OnlyChain;
};
} // namespace SourceHook

#endif
