/*
 * Tracks the vtables a declaration is patched into and condenses their hooks into the summary that
 * the hook function tests first. Linking or unlinking a slot leaves that summary stale until
 * Summarize runs.
 */
#include "sh_hookdecl.h"

#include "sh_hookchain.h"

namespace SourceHook
{
CVTableSlot *CHookDecl::FindSlotOrNull(void **vtable) const
{
    for (CVTableSlot *slot = m_Slots; slot; slot = slot->NextInDecl())
        if (slot->Vtable() == vtable)
            return slot;
    return nullptr;
}

void CHookDecl::Configure(int vtblindex, int vtbloffs, int thisptroffs)
{
    m_VtblIndex = vtblindex;
    m_VtblOffs = vtbloffs;
    m_ThisPtrOffs = thisptroffs;
}

void CHookDecl::Configure(const CMemFuncInfo &mfp)
{
    Configure(mfp.VtblIndex(), 0, mfp.ThisAdjust());
}

void CHookDecl::LinkSlot(CVTableSlot *slot)
{
    slot->SetNextInDecl(m_Slots);
    m_Slots = slot;
}

void CHookDecl::UnlinkSlot(CVTableSlot *slot)
{
    // The head has no predecessor to relink; a slot that is not listed changes nothing.
    if (m_Slots == slot)
    {
        m_Slots = slot->NextInDecl();
        return;
    }
    for (CVTableSlot *prev = m_Slots; prev; prev = prev->NextInDecl())
    {
        if (prev->NextInDecl() == slot)
        {
            prev->SetNextInDecl(slot->NextInDecl());
            return;
        }
    }
}

void CHookDecl::Summarize()
{
    // A null m_Self matches no instance, so each early return below leaves calls going to
    // m_Lookup.
    m_Fast = OnePreSummary{nullptr, nullptr, m_Lookup, nullptr, nullptr};
    // With a second vtable, objects of the other class need their own original.
    const CVTableSlot *slot = m_Slots;
    if (!slot || slot->NextInDecl())
        return;
    const CInstanceMap &instances = slot->Instances();
    const CHookChain *chain = instances.OnlyChain();
    // Counts include removed entries until compaction: one live and one removed pre hook count 2
    // and stay on the lookup.
    if (!chain || chain->Count(false) != 1 || chain->Count(true) != 0)
        return;
    const HookEntry &entry = chain->Entries(false)[0];
    if (entry.Removed())
        return;
    // With m_ThisPtrOffs 8, a key of 0x1008 gives m_Iface 0x1000.
    const char *self = static_cast<const char *>(instances.OnlyKey());
    m_Fast =
        OnePreSummary{self, const_cast<char *>(self - m_ThisPtrOffs), slot->Original(), entry.m_Thunk, entry.m_Object};
}
} // namespace SourceHook
