#include "sh_instancemap.h"

#include <stdlib.h>

namespace SourceHook
{
namespace
{
constexpr unsigned kWordBits = sizeof(uintptr_t) * 8;
constexpr size_t kMinCapacity = 8;

// A map that never held anything points here, so Find needs no null check.
const void *const s_EmptyBucket[2] = {nullptr, nullptr};

unsigned Log2(size_t pow2)
{
    unsigned n = 0;
    while ((size_t(1) << n) < pow2)
        ++n;
    return n;
}
} // namespace

CInstanceMap::CInstanceMap()
    : m_Buckets(reinterpret_cast<Bucket *>(const_cast<void **>(s_EmptyBucket))), m_Mask(0), m_Shift(kWordBits - 1),
      m_Count(0), m_OnlyKey(nullptr), m_OnlyChain(nullptr)
{
}

CInstanceMap::~CInstanceMap()
{
    if (m_Mask)
        free(m_Buckets);
}

bool CInstanceMap::Grow()
{
    size_t capacity = m_Mask ? (m_Mask + 1) * 2 : kMinCapacity;
    Bucket *fresh = static_cast<Bucket *>(calloc(capacity, sizeof(Bucket)));
    if (!fresh)
        return false;
    size_t mask = capacity - 1;
    unsigned shift = kWordBits - Log2(capacity);
    for (size_t i = 0; m_Mask && i <= m_Mask; ++i)
    {
        if (!m_Buckets[i].m_Key)
            continue;
        size_t j = HomeIn(m_Buckets[i].m_Key, shift, mask);
        while (fresh[j].m_Key)
            j = (j + 1) & mask;
        fresh[j] = m_Buckets[i];
    }
    if (m_Mask)
        free(m_Buckets);
    m_Buckets = fresh;
    m_Mask = mask;
    m_Shift = shift;
    return true;
}

bool CInstanceMap::Insert(const void *instance, CHookChain *chain)
{
    if ((m_Count + 1) * 2 > m_Mask + 1 && !Grow())
        return false;
    size_t i = HomeIn(instance, m_Shift, m_Mask);
    while (m_Buckets[i].m_Key)
        i = (i + 1) & m_Mask;
    m_Buckets[i].m_Key = instance;
    m_Buckets[i].m_Chain = chain;
    ++m_Count;
    UpdateOnly();
    return true;
}

void CInstanceMap::UpdateOnly()
{
    m_OnlyKey = nullptr;
    m_OnlyChain = nullptr;
    if (m_Count != 1)
        return;
    for (size_t i = 0; i <= m_Mask; ++i)
    {
        if (m_Buckets[i].m_Key)
        {
            m_OnlyKey = m_Buckets[i].m_Key;
            m_OnlyChain = m_Buckets[i].m_Chain;
            return;
        }
    }
}

void CInstanceMap::EraseAt(size_t hole)
{
    // Backward-shift deletion: pull later members of the probe run into the hole unless
    // their home lies cyclically after the hole, so every lookup still meets its key before
    // an empty bucket.
    size_t j = hole;
    for (;;)
    {
        j = (j + 1) & m_Mask;
        if (!m_Buckets[j].m_Key)
            break;
        size_t home = HomeIn(m_Buckets[j].m_Key, m_Shift, m_Mask);
        bool staysPut = (hole <= j) ? (hole < home && home <= j) : (hole < home || home <= j);
        if (staysPut)
            continue;
        m_Buckets[hole] = m_Buckets[j];
        hole = j;
    }
    m_Buckets[hole].m_Key = nullptr;
    m_Buckets[hole].m_Chain = nullptr;
    --m_Count;
}

void CInstanceMap::Purge()
{
    // A shift can carry a dropped entry past the scan position when the run wraps around the
    // end of the table, hence the repeat until a clean pass.
    bool again = true;
    while (again)
    {
        again = false;
        for (size_t i = 0; i <= m_Mask; ++i)
        {
            while (m_Buckets[i].m_Key && !m_Buckets[i].m_Chain)
            {
                EraseAt(i);
                again = true;
            }
        }
    }
    UpdateOnly();
}
} // namespace SourceHook
