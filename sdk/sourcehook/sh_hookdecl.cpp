#include "sh_hookdecl.h"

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
} // namespace SourceHook
