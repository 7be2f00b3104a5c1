// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_HOOKFUNC_H
#define SOURCEHOOK_SH_HOOKFUNC_H

#include <type_traits>

#include "sh_callframe.h"
#include "sh_entrystub.h"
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
    // Once per declaration: an entry stub (sh_entrystub.h), where the signature has one, is
    // written only here.
    static void Bind(CHookDecl &decl)
    {
        if (decl.HookFunction())
            return;
        void *entry = nullptr;
        if constexpr (EntryStubShape::Of<Ret, Args...>().m_Supported)
            entry = MakeEntryStub(decl.Fast(), EntryStubShape::Of<Ret, Args...>());
        decl.SetHookFunctions(entry ? entry : Address(), reinterpret_cast<void *>(&Lookup));
    }

private:
    typedef Ret (*Thunk)(void *, Args...);
    static constexpr bool kVoid = std::is_void_v<Ret>;
    typedef std::conditional_t<kVoid, CCallContext, CCallFrame<Ret>> Frame;

    static void RunHandlers(const CHookChain *chain, bool post, int count, Frame &frame, Args &...args);
    // Every shape of hooks the summary does not cover. Out of Func, whose two paths then need
    // no registers beyond the arguments; reached through the summary's m_Pass, called as a
    // member function of self (which the Itanium ABI passes as a first argument).
    static Ret Lookup(char *self, Args... args);
    // Kept out of Func so that an instance nobody hooked passes through without the register
    // saves and frame set-up a chain needs.
    static __attribute__((noinline)) Ret RunChain(const CVTableSlot *slot, const CHookChain *chain, char *self,
                                                  Args... args);
    // The declaration's one hooked instance with its one pre hook (OnePreSummary). Takes
    // exactly Func's parameters, so Func reaches it with a jump, the arguments left in place.
    static __attribute__((noinline)) Ret RunSummarized(char *self, Args... args);
    // A chain of one pre hook found by lookup (several hooked instances or vtables).
    static __attribute__((noinline)) Ret RunOnePre(const CVTableSlot *slot, const HookEntry *entry, char *self,
                                                   Args... args);
    // With nothing to loop over, no chain or count stays live across the calls and the
    // results stay in registers, which leaves fewer of them to save and fewer loads from the
    // frame.
    // kLive: the hook is known not to be removed (the summary names live hooks only).
    template <bool kLive>
    static Ret OnePre(void *original, Thunk thunk, void *object, void *iface, char *self, Args... args);
    static CCallContext *Enter(Frame &frame, void *iface);
    static void Leave(CCallContext *prev);
};

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) void CHookFunc<Tag, Ret(Args...)>::RunHandlers(const CHookChain *chain, bool post,
                                                                                     int count, Frame &frame,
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
    if (self == decl.Fast().m_Self)
        return RunSummarized(self, args...);
    return CallMemberFn<Ret, Args...>(decl.Fast().m_Pass, self, args...);
}

template <class Tag, class Ret, class... Args> Ret CHookFunc<Tag, Ret(Args...)>::Lookup(char *self, Args... args)
{
    const CHookDecl &decl = Tag::s_Decl;
    const CVTableSlot *slot = decl.FindSlot(*reinterpret_cast<void ***>(self + decl.VtblOffs()));
    const CHookChain *chain = slot->FindChain(self);
    if (!chain)
        return CallMemberFn<Ret, Args...>(slot->Original(), self, args...);
    if (chain->Count(false) == 1 && chain->Count(true) == 0)
        return RunOnePre(slot, chain->Entries(false), self, args...);
    return RunChain(slot, chain, self, args...);
}

template <class Tag, class Ret, class... Args>
Ret CHookFunc<Tag, Ret(Args...)>::RunChain(const CVTableSlot *slot, const CHookChain *chain, char *self, Args... args)
{
    Frame frame;
    CCallContext *prev = Enter(frame, self - Tag::s_Decl.ThisPtrOffs());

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

    Leave(prev);

    if constexpr (!kVoid)
        return frame.m_Status >= MRES_OVERRIDE ? frame.m_Override.Get() : frame.m_Orig.Get();
}

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) CCallContext *CHookFunc<Tag, Ret(Args...)>::Enter(Frame &frame, void *iface)
{
    CCallContext *prev = CCallContext::s_State.m_Current;
    frame.m_Iface = iface;
    frame.m_Status = MRES_IGNORED;
    frame.m_PrevRes = MRES_IGNORED;
    CCallContext::s_State.m_Current = &frame;
    return prev;
}

template <class Tag, class Ret, class... Args>
inline __attribute__((always_inline)) void CHookFunc<Tag, Ret(Args...)>::Leave(CCallContext *prev)
{
    CCallContext::s_State.m_Current = prev;
    // Only the outermost call collects; RunCleanup tells from the current call, so prev need not
    // stay live for the test.
    if (CCallContext::s_State.m_CleanupPending)
        CCallContext::RunCleanup();
}

template <class Tag, class Ret, class... Args> Ret CHookFunc<Tag, Ret(Args...)>::RunSummarized(char *self, Args... args)
{
    // Read before the handler runs: it may remove its hook, which rewrites the summary.
    const OnePreSummary &fast = Tag::s_Decl.Fast();
    return OnePre<true>(fast.m_Pass, reinterpret_cast<Thunk>(fast.m_Thunk), fast.m_Object, fast.m_Iface, self, args...);
}

template <class Tag, class Ret, class... Args>
Ret CHookFunc<Tag, Ret(Args...)>::RunOnePre(const CVTableSlot *slot, const HookEntry *entry, char *self, Args... args)
{
    return OnePre<false>(slot->Original(), reinterpret_cast<Thunk>(entry->m_Thunk), entry->m_Object,
                         self - Tag::s_Decl.ThisPtrOffs(), self, args...);
}

template <class Tag, class Ret, class... Args>
template <bool kLive>
inline __attribute__((always_inline)) Ret CHookFunc<Tag, Ret(Args...)>::OnePre(void *original, Thunk thunk,
                                                                               void *object, void *iface, char *self,
                                                                               Args... args)
{
    // RunChain's steps for one pre hook and no post hook. The status before the handler is
    // known to be MRES_IGNORED, and nothing reads the frame's status after it (no handler
    // follows), so only what the handler set is read back. A removed hook (null thunk) still
    // calls the original, as a chain of removed hooks does.
    //
    // No handler runs after the original either, so the call's context ends before it: the
    // original then runs as a jump that returns straight to the caller, its result passed
    // through. Only a handler's own value (override) needs the frame afterwards.
    {
        Frame frame{FrameUnset()};
        CCallContext *prev = Enter(frame, iface);
        META_RES res = MRES_IGNORED;
        if (kLive || thunk)
        {
            frame.m_CurRes = MRES_IGNORED;
            if constexpr (kVoid)
            {
                thunk(object, args...);
                res = frame.m_CurRes;
            }
            else
            {
                Ret value = thunk(object, args...);
                res = frame.m_CurRes;
                if (res >= MRES_OVERRIDE)
                    frame.m_Override.Set(value);
            }
        }
        // Decided before leaving, so that the result need not outlive a collection.
        if constexpr (kVoid)
        {
            if (res == MRES_SUPERCEDE)
            {
                Leave(prev);
                return;
            }
        }
        else if (res >= MRES_OVERRIDE)
        {
            Leave(prev);
            // Read back rather than kept: a register held across the collection would cost
            // every call a save.
            if (frame.m_CurRes != MRES_SUPERCEDE)
                CallMemberFn<Ret, Args...>(original, self, args...);
            return frame.m_Override.Get();
        }
        Leave(prev);
    }
    // Outside the frame's scope: the compiler jumps only when no local can be in use.
    return CallMemberFn<Ret, Args...>(original, self, args...);
}

} // namespace SourceHook

#endif
