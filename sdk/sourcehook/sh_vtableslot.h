// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_VTABLESLOT_H
#define SOURCEHOOK_SH_VTABLESLOT_H

#include "sh_instancemap.h"

namespace SourceHook
{
class CHookDecl;

// One vtable entry that holds a hook function: what it held before, and the hooked
// instances among all the objects that now run through it.
class CVTableSlot
{
public:
    CVTableSlot(void **vtable, int index, CHookDecl *owner);
    ~CVTableSlot();
    CVTableSlot(const CVTableSlot &) = delete;
    CVTableSlot &operator=(const CVTableSlot &) = delete;

    // Remembers the entry and writes the owner's hook function over it.
    bool Install();
    // Writes the remembered entry back. Refuses, leaving the slot in place, when the entry no
    // longer holds our hook function: someone patched over us and still calls into it.
    bool Uninstall();

    void **Vtable() const { return m_Vtable; }
    int Index() const { return m_Index; }
    void *Original() const { return m_Original; }
    CHookDecl *Owner() const { return m_Owner; }
    CHookChain *FindChain(const void *instance) const { return m_Instances.Find(instance); }
    CInstanceMap &Instances() { return m_Instances; }
    const CInstanceMap &Instances() const { return m_Instances; }

    CVTableSlot *NextInDecl() const { return m_NextInDecl; }
    void SetNextInDecl(CVTableSlot *next) { m_NextInDecl = next; }
    CVTableSlot *NextGlobal() const { return m_NextGlobal; }
    void SetNextGlobal(CVTableSlot *next) { m_NextGlobal = next; }

    bool Dirty() const { return m_Dirty; }
    void SetDirty(bool dirty) { m_Dirty = dirty; }

private:
    void **m_Vtable;
    int m_Index;
    void *m_Original;
    void *m_Installed;
    CHookDecl *m_Owner;
    CVTableSlot *m_NextInDecl;
    CVTableSlot *m_NextGlobal;
    bool m_Dirty;
    CInstanceMap m_Instances;
};
} // namespace SourceHook

#endif
