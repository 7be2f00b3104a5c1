/*
 * Grows and compacts a chain's two hook arrays, pre hooks at index 0 and post hooks at index 1.
 */
#include "sh_hookchain.h"

#include <stdlib.h>

namespace SourceHook
{
CHookChain::CHookChain() : m_Lists{nullptr, nullptr}, m_Counts{0, 0}, m_Capacities{0, 0} {}

CHookChain::~CHookChain()
{
    free(m_Lists[0]);
    free(m_Lists[1]);
}

bool CHookChain::Append(bool post, const HookEntry &entry)
{
    if (m_Counts[post] == m_Capacities[post])
    {
        // Capacity runs 4, 8, 16; if realloc fails, the old array, count and capacity still stand.
        int capacity = m_Capacities[post] ? m_Capacities[post] * 2 : 4;
        void *grown = realloc(m_Lists[post], sizeof(HookEntry) * static_cast<size_t>(capacity));
        if (!grown)
            return false;
        m_Lists[post] = static_cast<HookEntry *>(grown);
        m_Capacities[post] = capacity;
    }
    m_Lists[post][m_Counts[post]++] = entry;
    return true;
}

void CHookChain::Compact()
{
    for (int list = 0; list < 2; ++list)
    {
        // Live entries slide down in order, so [A, removed, C] becomes [A, C]; indexes shift, so
        // no call may be walking the chain.
        int kept = 0;
        for (int i = 0; i < m_Counts[list]; ++i)
            if (!m_Lists[list][i].Removed())
                m_Lists[list][kept++] = m_Lists[list][i];
        m_Counts[list] = kept;
    }
}
} // namespace SourceHook
