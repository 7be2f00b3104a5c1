// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_HOOKCHAIN_H
#define SOURCEHOOK_SH_HOOKCHAIN_H

namespace SourceHook
{
class CHookDecl;

struct HookEntry
{
    void *m_Object;
    // Null once removed. Removal during a call only marks the entry: the running hook
    // function still walks this array by index. The outermost call's end compacts it.
    void (*m_Thunk)();
    CHookDecl *m_Decl;
    int m_Id;
    int m_Plugin;

    bool Removed() const { return !m_Thunk; }
};

// The pre and post hooks of one instance on one vtable entry, in the order they were added.
class CHookChain
{
public:
    CHookChain();
    ~CHookChain();
    CHookChain(const CHookChain &) = delete;
    CHookChain &operator=(const CHookChain &) = delete;

    // The array can move when a handler adds a hook, so callers re-read it per entry.
    const HookEntry *Entries(bool post) const { return m_Lists[post]; }
    HookEntry *Entries(bool post) { return m_Lists[post]; }
    int Count(bool post) const { return m_Counts[post]; }

    // False when memory ran out.
    bool Append(bool post, const HookEntry &entry);
    void Compact();
    bool Empty() const { return m_Counts[0] == 0 && m_Counts[1] == 0; }

private:
    HookEntry *m_Lists[2];
    int m_Counts[2];
    int m_Capacities[2];
};
} // namespace SourceHook

#endif
