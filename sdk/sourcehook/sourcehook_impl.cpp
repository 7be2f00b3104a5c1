/*
 * Adds and removes hooks on virtual functions through a global list with one slot per vtable
 * address and index. Adding a hook works out the adjusted object pointer, finds or installs the
 * slot for its vtable, and appends an entry to the pre or post array of that instance's chain.
 * Removing one only marks the entry and its slot; Collect later compacts the chains, deletes the
 * empty ones and takes out slots with no instances. That second step waits while a hooked call is
 * running.
 */
#include "sourcehook_impl.h"

#include <new>

namespace SourceHook
{
namespace
{
CSourceHookImpl s_Manager;

// The offsets add up, because self has already been moved by ThisPtrOffs: with a this offset of 8
// and a vtable offset of 4, the pointer is read 12 bytes past iface.
void **VtableOf(void *self, int vtbloffs)
{
    return *reinterpret_cast<void ***>(static_cast<char *>(self) + vtbloffs);
}
} // namespace

CSourceHookImpl &CSourceHookImpl::Instance()
{
    return s_Manager;
}

// Visits live entries, pre before post within a chain. A visitor may mark entries but must not
// collect, since that could delete the slot or chain being walked; callers therefore use
// RequestCollect after the walk.
template <class Visit> void CSourceHookImpl::ForEachEntry(Visit &&visit)
{
    for (CVTableSlot *slot = m_Slots; slot; slot = slot->NextGlobal())
    {
        slot->Instances().ForEach(
            [&](CHookChain *chain)
            {
                for (int post = 0; post < 2; ++post)
                {
                    HookEntry *entries = chain->Entries(post != 0);
                    for (int i = 0; i < chain->Count(post != 0); ++i)
                        if (!entries[i].Removed())
                            visit(slot, entries[i]);
                }
            });
    }
}

CVTableSlot *CSourceHookImpl::FindSlot(void **vtable, int vtblindex) const
{
    for (CVTableSlot *slot = m_Slots; slot; slot = slot->NextGlobal())
        if (slot->Vtable() == vtable && slot->Index() == vtblindex)
            return slot;
    return nullptr;
}

CVTableSlot *CSourceHookImpl::AttachSlot(CHookDecl &decl, void **vtable)
{
    CVTableSlot *slot = FindSlot(vtable, decl.VtblIndex());
    // A patched entry is shared between declarations with the same Proto. With a different one the
    // hook is refused, as the owner's hook function runs for everything filed in the slot.
    if (slot)
        return slot->Owner()->Proto() == decl.Proto() ? slot : nullptr;

    // The hook function finds its slot by vtable alone. A second entry of the same vtable
    // under one declaration (left over from before a reconfigure, still draining) would be
    // indistinguishable, so it has to wait until the old one is gone.
    if (decl.FindSlotOrNull(vtable))
        return nullptr;

    slot = new (std::nothrow) CVTableSlot(vtable, decl.VtblIndex(), &decl);
    if (!slot)
        return nullptr;
    if (!slot->Install())
    {
        delete slot;
        return nullptr;
    }
    decl.LinkSlot(slot);
    slot->SetNextGlobal(m_Slots);
    m_Slots = slot;
    return slot;
}

int CSourceHookImpl::AddHook(Plugin plugin, CHookDecl &decl, void *iface, bool post, const CHookHandlerBase &handler)
{
    // A null thunk is the mark of a removed entry, so a handler without one cannot be filed.
    if (!iface || decl.VtblIndex() < 0 || !decl.HookFunction() || !handler.Thunk())
        return 0;
    char *self = static_cast<char *>(iface) + decl.ThisPtrOffs();
    CVTableSlot *slot = AttachSlot(decl, VtableOf(self, decl.VtblOffs()));
    if (!slot)
        return 0;

    int id = AppendEntry(slot, self, post, HookEntry{handler.Object(), handler.Thunk(), &decl, 0, plugin});
    // The slot's owner runs the hook function, whose summary may already name this
    // instance's chain; a failed add can still have grown the chain's array.
    slot->Owner()->Summarize();
    return id;
}

int CSourceHookImpl::AppendEntry(CVTableSlot *slot, const void *self, bool post, HookEntry entry)
{
    CHookChain *chain = slot->FindChain(self);
    if (!chain)
    {
        chain = new (std::nothrow) CHookChain();
        if (!chain || !slot->Instances().Insert(self, chain))
        {
            delete chain;
            RequestCollect();
            return 0;
        }
    }

    // The number is spent even if Append fails: after id 4, a failed add uses up 5 and the next
    // hook gets 6.
    int id = ++m_LastId;
    if (id <= 0)
        id = m_LastId = 1;
    entry.m_Id = id;
    if (!chain->Append(post, entry))
    {
        slot->SetDirty(true);
        RequestCollect();
        return 0;
    }
    return id;
}

// Takes out the first live match on that side, so a handler filed twice needs two calls. The
// object address is worked out as in AddHook, so decl must still hold the offsets used then.
bool CSourceHookImpl::RemoveHook(Plugin plugin, CHookDecl &decl, void *iface, bool post,
                                 const CHookHandlerBase &handler)
{
    if (!iface || decl.VtblIndex() < 0)
        return false;
    char *self = static_cast<char *>(iface) + decl.ThisPtrOffs();
    CVTableSlot *slot = FindSlot(VtableOf(self, decl.VtblOffs()), decl.VtblIndex());
    CHookChain *chain = slot ? slot->FindChain(self) : nullptr;
    if (!chain)
        return false;
    HookEntry *entries = chain->Entries(post);
    for (int i = 0; i < chain->Count(post); ++i)
    {
        HookEntry &e = entries[i];
        if (!e.Removed() && e.m_Plugin == plugin && e.m_Object == handler.Object() && e.m_Thunk == handler.Thunk())
        {
            MarkRemoved(slot, e);
            // This may free the chain and the slot, so neither e nor entries may be used after it.
            RequestCollect();
            return true;
        }
    }
    return false;
}

bool CSourceHookImpl::RemoveHookByID(int hookid)
{
    bool found = false;
    ForEachEntry(
        [&](CVTableSlot *slot, HookEntry &e)
        {
            if (!found && e.m_Id == hookid)
            {
                MarkRemoved(slot, e);
                found = true;
            }
        });
    if (found)
        RequestCollect();
    return found;
}

int CSourceHookImpl::RemoveAllHooks(Plugin plugin)
{
    int removed = 0;
    ForEachEntry(
        [&](CVTableSlot *slot, HookEntry &e)
        {
            if (e.m_Plugin == plugin)
            {
                MarkRemoved(slot, e);
                ++removed;
            }
        });
    if (removed)
        RequestCollect();
    return removed;
}

int CSourceHookImpl::HookCount(Plugin plugin) const
{
    int count = 0;
    // ForEachEntry is not const, but this visitor only reads. Entries marked but not yet compacted
    // are not counted.
    const_cast<CSourceHookImpl *>(this)->ForEachEntry(
        [&](CVTableSlot *, HookEntry &e)
        {
            if (plugin == -1 || e.m_Plugin == plugin)
                ++count;
        });
    return count;
}

// Existing hooks are dropped before the offsets change, because RemoveHook would look for them at
// the new place and miss them. The test is on the entry's own declaration, as a shared slot can be
// owned by another.
void CSourceHookImpl::ReconfigureManualHook(CHookDecl &decl, int vtblindex, int vtbloffs, int thisptroffs)
{
    bool any = false;
    ForEachEntry(
        [&](CVTableSlot *slot, HookEntry &e)
        {
            if (e.m_Decl == &decl)
            {
                MarkRemoved(slot, e);
                any = true;
            }
        });
    if (any)
        RequestCollect();
    decl.Configure(vtblindex, vtbloffs, thisptroffs);
}

void *CSourceHookImpl::GetOrigVfn(void **vtable, int vtblindex) const
{
    if (!vtable || vtblindex < 0)
        return nullptr;
    // While a slot exists the table holds the replacement, so the saved pointer is used. vtblindex
    // must lie inside the table, whose length is unknown here.
    CVTableSlot *slot = FindSlot(vtable, vtblindex);
    return slot ? slot->Original() : vtable[vtblindex];
}

void CSourceHookImpl::MarkRemoved(CVTableSlot *slot, HookEntry &entry)
{
    entry.m_Thunk = nullptr;
    slot->SetDirty(true);
    // At once, not at collection: a hook removed during a call stops running from the next
    // call on, nested ones included.
    slot->Owner()->Summarize();
}

void CSourceHookImpl::RequestCollect()
{
    if (CCallContext::s_State.m_Current)
        CCallContext::s_State.m_CleanupPending = true;
    else
        Collect();
}

void CSourceHookImpl::Collect()
{
    CCallContext::s_State.m_CleanupPending = false;
    CVTableSlot *prev = nullptr;
    CVTableSlot *slot = m_Slots;
    while (slot)
    {
        CVTableSlot *next = slot->NextGlobal();
        if (slot->Dirty())
        {
            slot->SetDirty(false);
            slot->Instances().EraseIf(
                [](CHookChain *chain)
                {
                    chain->Compact();
                    if (!chain->Empty())
                        return false;
                    delete chain;
                    return true;
                });
        }
        // Read now because it is still needed after the slot is deleted. Empty slots are tried
        // whether dirty or not, so one whose Uninstall fails stays listed and gets another try at
        // the next Collect.
        CHookDecl *owner = slot->Owner();
        if (slot->Instances().Size() == 0 && slot->Uninstall())
        {
            if (prev)
                prev->SetNextGlobal(next);
            else
                m_Slots = next;
            owner->UnlinkSlot(slot);
            delete slot;
        }
        else
        {
            // Only kept slots become prev: with A, B, C and B deleted, prev stays A and A is
            // linked to C.
            prev = slot;
        }
        // Compaction can leave a chain of one pre hook, and a declaration with a single slot.
        owner->Summarize();
        slot = next;
    }
}
} // namespace SourceHook

// Constant-initialised: a pointer to a constant-initialised object.
SourceHook::ISourceHook *g_SHPtr = &SourceHook::s_Manager;
int g_PLID = 0;
