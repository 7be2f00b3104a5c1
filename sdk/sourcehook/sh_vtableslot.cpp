/*
 * Swaps one vtable entry for its owner's hook function and back, writing through CMemoryPatcher.
 */
#include "sh_vtableslot.h"

#include "sh_hookdecl.h"
#include "sh_memory.h"

namespace SourceHook
{
// The original is read here, not in Install, so build the slot before the entry is overwritten.
CVTableSlot::CVTableSlot(void **vtable, int index, CHookDecl *owner)
    : m_Vtable(vtable), m_Index(index), m_Original(vtable[index]), m_Installed(nullptr), m_Owner(owner),
      m_NextInDecl(nullptr), m_NextGlobal(nullptr), m_Dirty(false)
{
}

CVTableSlot::~CVTableSlot() = default;

bool CVTableSlot::Install()
{
    void *hook = m_Owner->HookFunction();
    if (!CMemoryPatcher::WritePointer(&m_Vtable[m_Index], hook))
        return false;
    // Set only once the write succeeded, since Uninstall compares the entry against it.
    m_Installed = hook;
    return true;
}

bool CVTableSlot::Uninstall()
{
    if (m_Vtable[m_Index] != m_Installed)
        return false;
    return CMemoryPatcher::WritePointer(&m_Vtable[m_Index], m_Original);
}
} // namespace SourceHook
