// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_HOOKDECL_H
#define SOURCEHOOK_SH_HOOKDECL_H

#include "sh_memfunc.h"
#include "sh_vtableslot.h"

namespace SourceHook
{
// The usual hooked function in one look: the declaration is patched into a single vtable,
// exactly one instance is hooked through it, and that instance has one live pre hook and no
// post hook. The hook function then needs no lookup: it compares the instance once, runs the
// one handler for it and sends every other instance straight to the original. When the hooks
// take any other shape, m_Self is null and m_Pass is the declaration's lookup, which takes
// the hook function's arguments too, so the hook function has a single place to jump to.
struct OnePreSummary
{
    const void *m_Self; // as the hook function receives `this`
    void *m_Iface;      // what META_IFACEPTR gives the handler
    void *m_Pass;       // the original, or the lookup
    void (*m_Thunk)();
    void *m_Object;
};

// What one SH_DECL_* line declares: which vtable entry, how to reach it from the interface
// pointer, the hook function to put there, and the vtables it has been put into.
//
// Each declaration holds one as a static, constant-initialised so that hooks can be added from
// any static constructor.
class CHookDecl
{
public:
    // proto identifies the C++ signature: two declarations may share a vtable entry only when
    // they agree on it.
    constexpr CHookDecl(const void *proto, int vtblindex = -1, int vtbloffs = 0, int thisptroffs = 0)
        : m_Proto(proto), m_HookFunction(nullptr), m_Lookup(nullptr),
          m_Slots(nullptr), m_Fast{nullptr, nullptr, nullptr, nullptr, nullptr}, m_VtblIndex(vtblindex),
          m_VtblOffs(vtbloffs), m_ThisPtrOffs(thisptroffs)
    {
    }

    // A hook function only ever sits in vtables this declaration patched, so the caller's
    // vtable is among these; a declaration is installed in one or two classes, so a list does.
    CVTableSlot *FindSlot(void **vtable) const
    {
        CVTableSlot *slot = m_Slots;
        while (slot->Vtable() != vtable)
            slot = slot->NextInDecl();
        return slot;
    }
    CVTableSlot *FindSlotOrNull(void **vtable) const;

    const void *Proto() const { return m_Proto; }
    void *HookFunction() const { return m_HookFunction; }
    int VtblIndex() const { return m_VtblIndex; }
    int VtblOffs() const { return m_VtblOffs; }
    int ThisPtrOffs() const { return m_ThisPtrOffs; }

    // fn goes into vtables; lookup finds the hooks of any instance, called as fn is.
    void SetHookFunctions(void *fn, void *lookup)
    {
        m_HookFunction = fn;
        m_Lookup = lookup;
    }
    void Configure(int vtblindex, int vtbloffs, int thisptroffs);
    // A non-virtual member function leaves the index at -1, which makes every add fail.
    void Configure(const CMemFuncInfo &mfp);

    void LinkSlot(CVTableSlot *slot);
    void UnlinkSlot(CVTableSlot *slot);

    const OnePreSummary &Fast() const { return m_Fast; }
    // Rewrites the summary from the slots; the hook manager calls it after every change to a
    // slot, chain or entry of this declaration (add, removal, collection).
    void Summarize();

private:
    const void *m_Proto;
    void *m_HookFunction;
    void *m_Lookup;
    CVTableSlot *m_Slots;
    OnePreSummary m_Fast;
    int m_VtblIndex;
    int m_VtblOffs;
    int m_ThisPtrOffs;
};

template <class Sig> struct ProtoTag
{
    static inline char s_Id = 0;
};

template <class Sig> constexpr const void *ProtoOf()
{
    return &ProtoTag<Sig>::s_Id;
}
} // namespace SourceHook

#endif
