// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_HOOKFUNC_H
#define SOURCEHOOK_SH_HOOKFUNC_H

#include <type_traits>

#include "sh_callframe.h"
#include "sh_hookchain.h"
#include "sh_hookdecl.h"
#include "sh_memfunc.h"

namespace SourceHook
{
// The function each declaration writes into vtables. It is a member function with the hooked
// function's parameters and return type, so the compiler gives it the very calling convention
// the virtual call site uses; `this` is then the hooked instance, not a CHookFunc.
template <class Tag, class Sig> class CHookFunc;

template <class Tag, class Ret, class... Args> class CHookFunc<Tag, Ret(Args...)>
{
public:
    Ret Func(Args... args);
    static void *Address() { return CMemFuncInfo(&CHookFunc::Func).Address(); }

private:
    typedef Ret (*Thunk)(void *, Args...);
    static constexpr bool kVoid = std::is_void_v<Ret>;
    typedef std::conditional_t<kVoid, CCallContext, CCallFrame<Ret>> Frame;

    static void RunHandlers(const CHookChain *chain, bool post, int count, Frame &frame, Args &...args);
    // Kept out of Func so that an instance nobody hooked passes through without the register
    // saves and frame set-up a chain needs.
    static __attribute__((noinline)) Ret RunChain(const CVTableSlot *slot, const CHookChain *chain, char *self,
                                                  Args... args);
    // The usual chain, a single pre hook. With nothing to loop over, no chain or count stays
    // live across the calls and the results stay in registers, which leaves fewer of them to
    // save and fewer loads from the frame.
    static __attribute__((noinline)) Ret RunOnePre(const CVTableSlot *slot, const HookEntry *entry, char *self,
                                                   Args... args);
    static void Enter(Frame &frame, char *self);
    static void Leave(Frame &frame);
};

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) void CHookFunc<Tag, Ret(Args...)>::RunHandlers(const CHookChain *chain,
                                                                                      bool post, int count,
                                                                                      Frame &frame,
                                                                                      Args &...args)
{
    for (int i = 0; i < count; ++i)
    {
        // The array may move while a handler runs (it can add hooks): re-read it per entry, and
        // read nothing of the entry after the call.
        const HookEntry &entry = chain->Entries(post)[i];
        Thunk thunk = reinterpret_cast<Thunk>(entry.m_Thunk);
        if (!thunk)
            continue;
        frame.m_CurRes = MRES_IGNORED;
        if constexpr (kVoid)
        {
            thunk(entry.m_Object, args...);
        }
        else
        {
            Ret value = thunk(entry.m_Object, args...);
            if (frame.m_CurRes >= MRES_OVERRIDE)
                frame.m_Override.Set(value);
        }
        META_RES res = frame.m_CurRes;
        frame.m_PrevRes = res;
        if (res > frame.m_Status)
            frame.m_Status = res;
    }
}

template <class Tag, class Ret, class... Args> Ret CHookFunc<Tag, Ret(Args...)>::Func(Args... args)
{
    const CHookDecl &decl = Tag::s_Decl;
    char *self = reinterpret_cast<char *>(this);
    const CVTableSlot *slot = decl.FindSlot(*reinterpret_cast<void ***>(self + decl.VtblOffs()));
    const CHookChain *chain = slot->FindChain(self);
    if (!chain)
        return CallMemberFn<Ret, Args...>(slot->Original(), self, args...);
    if (chain->Count(false) == 1 && chain->Count(true) == 0)
        return RunOnePre(slot, chain->Entries(false), self, args...);
    return RunChain(slot, chain, self, args...);
}

template <class Tag, class Ret, class... Args>
Ret CHookFunc<Tag, Ret(Args...)>::RunChain(const CVTableSlot *slot, const CHookChain *chain, char *self,
                                           Args... args)
{
    Frame frame;
    Enter(frame, self);

    // Hooks added by a handler start with the next call; removed ones stay in place until the
    // outermost call ends, so the counts taken here stay valid.
    const int numPost = chain->Count(true);
    RunHandlers(chain, false, chain->Count(false), frame, args...);

    if (frame.m_Status != MRES_SUPERCEDE)
    {
        if constexpr (kVoid)
            CallMemberFn<Ret, Args...>(slot->Original(), self, args...);
        else
            frame.m_Orig.Set(CallMemberFn<Ret, Args...>(slot->Original(), self, args...));
    }
    else if constexpr (!kVoid)
    {
        // Post hooks of a superseded call see the superseding value as the call's result.
        frame.m_Orig = frame.m_Override;
    }

    if (numPost)
    {
        frame.m_PrevRes = MRES_IGNORED;
        RunHandlers(chain, true, numPost, frame, args...);
    }

    Leave(frame);

    if constexpr (!kVoid)
        return frame.m_Status >= MRES_OVERRIDE ? frame.m_Override.Get() : frame.m_Orig.Get();
}

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) void CHookFunc<Tag, Ret(Args...)>::Enter(Frame &frame, char *self)
{
    frame.m_Prev = CCallContext::s_Current;
    frame.m_Iface = self - Tag::s_Decl.ThisPtrOffs();
    frame.m_Status = MRES_IGNORED;
    frame.m_PrevRes = MRES_IGNORED;
    CCallContext::s_Current = &frame;
}

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) void CHookFunc<Tag, Ret(Args...)>::Leave(Frame &frame)
{
    CCallContext::s_Current = frame.m_Prev;
    if (CCallContext::s_CleanupPending && !frame.m_Prev)
        CCallContext::RunCleanup();
}

template <class Tag, class Ret, class... Args>
Ret CHookFunc<Tag, Ret(Args...)>::RunOnePre(const CVTableSlot *slot, const HookEntry *entry, char *self,
                                            Args... args)
{
    Frame frame;
    Enter(frame, self);

    // Same steps as RunChain with one pre hook and no post hook. The handler can reach the
    // frame, so what it set is read back once; the status before it is known to be
    // MRES_IGNORED. Nothing of the entry is read after the call.
    META_RES status = MRES_IGNORED;
    if (Thunk thunk = reinterpret_cast<Thunk>(entry->m_Thunk))
    {
        frame.m_CurRes = MRES_IGNORED;
        META_RES res;
        if constexpr (kVoid)
        {
            thunk(entry->m_Object, args...);
            res = frame.m_CurRes;
        }
        else
        {
            Ret value = thunk(entry->m_Object, args...);
            res = frame.m_CurRes;
            if (res >= MRES_OVERRIDE)
                frame.m_Override.Set(value);
        }
        frame.m_PrevRes = res;
        if (res > status)
        {
            status = res;
            frame.m_Status = res;
        }
    }

    if constexpr (kVoid)
    {
        if (status != MRES_SUPERCEDE)
            CallMemberFn<Ret, Args...>(slot->Original(), self, args...);
        Leave(frame);
    }
    else
    {
        if (status != MRES_SUPERCEDE)
            frame.m_Orig.Set(CallMemberFn<Ret, Args...>(slot->Original(), self, args...));
        Leave(frame);
        return status >= MRES_OVERRIDE ? frame.m_Override.Get() : frame.m_Orig.Get();
    }
}
} // namespace SourceHook

#endif
