#ifndef SOURCEHOOK_SOURCEHOOK_IMPL_H
#define SOURCEHOOK_SOURCEHOOK_IMPL_H

#include "sourcehook.h"

namespace SourceHook
{
// The hook manager behind g_SHPtr. Owns every patched vtable entry (CVTableSlot), each with
// its hooked instances and their chains.
//
// Constant-initialised and never destroyed: hooks may be added from static constructors and
// removed from static destructors in any order relative to this object.
class CSourceHookImpl final : public ISourceHook
{
public:
    constexpr CSourceHookImpl() : m_Slots(nullptr), m_LastId(0) {}

    int AddHook(Plugin plugin, CHookDecl &decl, void *iface, bool post, const CHookHandlerBase &handler) override;
    bool RemoveHook(Plugin plugin, CHookDecl &decl, void *iface, bool post, const CHookHandlerBase &handler) override;
    bool RemoveHookByID(int hookid) override;
    int RemoveAllHooks(Plugin plugin) override;
    int HookCount(Plugin plugin) const override;
    void ReconfigureManualHook(CHookDecl &decl, int vtblindex, int vtbloffs, int thisptroffs) override;
    void *GetOrigVfn(void **vtable, int vtblindex) const override;

    // Compacts chains, frees empty ones and puts back vtable entries nothing hooks any more.
    void Collect();

    static CSourceHookImpl &Instance();

private:
    CVTableSlot *FindSlot(void **vtable, int vtblindex) const;
    CVTableSlot *AttachSlot(CHookDecl &decl, void **vtable);
    // Files the entry under the instance, giving it an id; returns the id, 0 on failure.
    int AppendEntry(CVTableSlot *slot, const void *self, bool post, HookEntry entry);
    void MarkRemoved(CVTableSlot *slot, HookEntry &entry);
    // Collects now, or, while a hooked call runs, when the outermost one returns.
    void RequestCollect();
    template <class Visit> void ForEachEntry(Visit &&visit);

    CVTableSlot *m_Slots;
    int m_LastId;
};
} // namespace SourceHook

#endif
