// Hooks on the virtual functions of single object instances. This header is all a user needs.
//
//   SH_DECL_HOOK0_void(IServerGameDLL, LevelShutdown, SH_NOATTRIB, 0);   // at file scope
//   int id = SH_ADD_HOOK(IServerGameDLL, LevelShutdown, gamedll, SH_MEMBER(this, &Plugin::OnShutdown), false);
//   SH_REMOVE_HOOK(IServerGameDLL, LevelShutdown, gamedll, SH_MEMBER(this, &Plugin::OnShutdown), false);
//   SH_CALL(gamedll, &IServerGameDLL::LevelShutdown)();   // the original, past every hook
//
// A handler has the hooked function's parameters and return type, and reports what it did with
// RETURN_META(MRES_...) / RETURN_META_VALUE(MRES_..., value). The result names live in
// namespace SourceHook: qualify them or add `using namespace SourceHook;`.
//
// By vtable index, when the index is only known at run time:
//   SH_DECL_MANUALHOOK0_void(Spawn, -1, 0, 0);   // index unknown until configured
//   SH_MANUALHOOK_RECONFIGURE(Spawn, indexFromGamedata, 0, 0);
//   SH_ADD_MANUALHOOK(Spawn, entity, SH_STATIC(OnSpawn), true);
//   SH_MCALL(entity, Spawn)();
//
// g_SHPtr (the hook manager) and g_PLID (the id new hooks are filed under) are defined inside
// this library; do not define them again. g_SHPtr is usable from static initialisation on.
// Set g_PLID before adding hooks if the host assigns plugin ids;
// g_SHPtr->RemoveAllHooks(g_PLID) then undoes everything the plugin hooked.
//
// Hooks are added, removed and called on one thread (the engine's main thread). A hooked call
// does not allocate or lock; hooks added during a call run from the next call on, hooks removed
// during a call stop at once, and their memory and vtable entries are put back when the
// outermost hooked call returns (a call whose only hook is one pre hook is over once that
// handler has returned: its original runs outside it).
#ifndef SOURCEHOOK_SOURCEHOOK_H
#define SOURCEHOOK_SOURCEHOOK_H

namespace SourceHook
{
// Ordered: a call keeps the highest result any of its handlers gave, and handlers compare
// META_RESULT_STATUS against these, so each must outrank the ones before it.
enum META_RES : int
{
    MRES_IGNORED = 1,
    MRES_HANDLED,
    MRES_OVERRIDE,
    MRES_SUPERCEDE
};

typedef int Plugin;

class CHookDecl;
class CHookHandlerBase;

class ISourceHook
{
public:
    // iface is the interface pointer as the declaration's class sees it. Returns the new
    // hook's id, or 0 when the declaration has no usable vtable index, iface is null, or the
    // vtable entry is already hooked through a declaration with another signature.
    virtual int AddHook(Plugin plugin, CHookDecl &decl, void *iface, bool post, const CHookHandlerBase &handler) = 0;
    // Removes the first live hook that matches all arguments.
    virtual bool RemoveHook(Plugin plugin, CHookDecl &decl, void *iface, bool post,
                            const CHookHandlerBase &handler) = 0;
    virtual bool RemoveHookByID(int hookid) = 0;
    // Returns how many hooks went.
    virtual int RemoveAllHooks(Plugin plugin) = 0;
    // Live hooks of one plugin, or of all when plugin is -1.
    virtual int HookCount(Plugin plugin) const = 0;
    // Removes every hook added through the declaration, then moves it to another entry.
    virtual void ReconfigureManualHook(CHookDecl &decl, int vtblindex, int vtbloffs, int thisptroffs) = 0;
    // What the entry held before any hook; the entry itself when it is not hooked.
    virtual void *GetOrigVfn(void **vtable, int vtblindex) const = 0;

protected:
    ~ISourceHook() = default;
};

// The pointer a declaration's class sees, from a pointer to it or to a class derived from it.
template <class Iface, class Ptr> void *ToIface(Ptr *ptr)
{
    return const_cast<void *>(static_cast<const void *>(static_cast<const Iface *>(ptr)));
}

template <class Ptr> void *AnyPtr(Ptr *ptr)
{
    return const_cast<void *>(static_cast<const void *>(ptr));
}
} // namespace SourceHook

extern SourceHook::ISourceHook *g_SHPtr;
extern int g_PLID;

#include "sh_callcontext.h"
#include "sh_callframe.h"
#include "sh_entrystub.h"
#include "sh_handler.h"
#include "sh_hookdecl.h"
#include "sh_hookfunc.h"
#include "sh_origcall.h"

namespace SourceHook
{
template <class Tag> int AddDeclaredHook(void *iface, bool post, const CHookHandlerBase &handler)
{
    Tag::Prepare();
    return g_SHPtr->AddHook(g_PLID, Tag::s_Decl, iface, post, handler);
}

template <class Tag> bool RemoveDeclaredHook(void *iface, bool post, const CHookHandlerBase &handler)
{
    Tag::Prepare();
    return g_SHPtr->RemoveHook(g_PLID, Tag::s_Decl, iface, post, handler);
}
} // namespace SourceHook

// ---- Inside handlers ----

#define SET_META_RESULT(res) (::SourceHook::CCallContext::s_State.m_Current->m_CurRes = (res))
#define RETURN_META(res)                                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        SET_META_RESULT(res);                                                                                          \
        return;                                                                                                        \
    } while (0)
#define RETURN_META_VALUE(res, value)                                                                                  \
    do                                                                                                                 \
    {                                                                                                                  \
        SET_META_RESULT(res);                                                                                          \
        return (value);                                                                                                \
    } while (0)
// The highest result of this call so far, and the result of the handler that ran last.
#define META_RESULT_STATUS                                                                                             \
    (static_cast<::SourceHook::META_RES>(::SourceHook::CCallContext::s_State.m_Current->m_Status))
#define META_RESULT_PREVIOUS                                                                                           \
    (static_cast<::SourceHook::META_RES>(::SourceHook::CCallContext::s_State.m_Current->m_PrevRes))
#define META_IFACEPTR(type) (static_cast<type *>(::SourceHook::CCallContext::s_State.m_Current->m_Iface))
// type is the hooked function's return type, as declared (a reference stays a reference).
// In a post hook: what the original returned (the superseding value when it did not run).
#define META_RESULT_ORIG_RET(type)                                                                                     \
    (static_cast<const ::SourceHook::CCallFrame<type> *>(::SourceHook::CCallContext::s_State.m_Current)->m_Orig.Get())
// The value that will be returned in place of the original's, once a handler overrode.
#define META_RESULT_OVERRIDE_RET(type)                                                                                 \
    (static_cast<const ::SourceHook::CCallFrame<type> *>(::SourceHook::CCallContext::s_State.m_Current)                \
         ->m_Override.Get())

// ---- Handlers ----

// obj->*mf, where mf is written out (&Class::Method): it becomes a template argument.
#define SH_MEMBER(obj, mf) ::SourceHook::MakeMemberHandler<mf>((obj), mf)
#define SH_STATIC(func) ::SourceHook::MakeStaticHandler<func>(func)

// ---- Declarations ----

#define SH_NOATTRIB

#define SHINT_DECL_CLS(iface, func, overload) SHDecl_##iface##_##func##_##overload

#define SHINT_DECL_HOOK(iface, func, attr, overload, rettype, params)                                                  \
    struct SHINT_DECL_CLS(iface, func, overload)                                                                       \
    {                                                                                                                  \
        typedef rettype(iface::*MemFunc) params attr;                                                                  \
        typedef rettype Signature params;                                                                              \
        static inline ::SourceHook::CHookDecl s_Decl{::SourceHook::ProtoOf<Signature>()};                              \
        static void Prepare()                                                                                          \
        {                                                                                                              \
            ::SourceHook::CHookFunc<SHINT_DECL_CLS(iface, func, overload), Signature>::Bind(s_Decl);                   \
            s_Decl.Configure(::SourceHook::CMemFuncInfo(static_cast<MemFunc>(&iface::func)));                          \
        }                                                                                                              \
    };                                                                                                                 \
    inline int SHAdd_##iface##_##func(void *ifaceptr, bool post, const ::SourceHook::CHookHandler<rettype params> &h)  \
    {                                                                                                                  \
        return ::SourceHook::AddDeclaredHook<SHINT_DECL_CLS(iface, func, overload)>(ifaceptr, post, h);                \
    }                                                                                                                  \
    inline bool SHRemove_##iface##_##func(void *ifaceptr, bool post,                                                   \
                                          const ::SourceHook::CHookHandler<rettype params> &h)                         \
    {                                                                                                                  \
        return ::SourceHook::RemoveDeclaredHook<SHINT_DECL_CLS(iface, func, overload)>(ifaceptr, post, h);             \
    }

#define SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, params)                                 \
    struct SHMDecl_##name                                                                                              \
    {                                                                                                                  \
        typedef rettype Signature params;                                                                              \
        static inline ::SourceHook::CHookDecl s_Decl{::SourceHook::ProtoOf<Signature>(), vtblindex, vtbloffs,          \
                                                     thisptroffs};                                                     \
        static void Prepare() { ::SourceHook::CHookFunc<SHMDecl_##name, Signature>::Bind(s_Decl); }                    \
    };                                                                                                                 \
    inline int SHMAdd_##name(void *ifaceptr, bool post, const ::SourceHook::CHookHandler<rettype params> &h)           \
    {                                                                                                                  \
        return ::SourceHook::AddDeclaredHook<SHMDecl_##name>(ifaceptr, post, h);                                       \
    }                                                                                                                  \
    inline bool SHMRemove_##name(void *ifaceptr, bool post, const ::SourceHook::CHookHandler<rettype params> &h)       \
    {                                                                                                                  \
        return ::SourceHook::RemoveDeclaredHook<SHMDecl_##name>(ifaceptr, post, h);                                    \
    }                                                                                                                  \
    inline ::SourceHook::COrigCall<rettype params> SHMCall_##name(void *ifaceptr)                                      \
    {                                                                                                                  \
        return ::SourceHook::MakeManualOrigCall<SHMDecl_##name>(ifaceptr);                                             \
    }                                                                                                                  \
    inline void SHMReconfigure_##name(int index, int vtbl, int thisptr)                                                \
    {                                                                                                                  \
        g_SHPtr->ReconfigureManualHook(SHMDecl_##name::s_Decl, index, vtbl, thisptr);                                  \
    }

// SH_DECL_HOOKn(iface, func, attr, overload, rettype, params...): attr is SH_NOATTRIB or const;
// overload tells apart declarations of overloaded functions (0, 1, ...).
#define SH_DECL_HOOK0(iface, func, attr, overload, rettype) SHINT_DECL_HOOK(iface, func, attr, overload, rettype, ())
#define SH_DECL_HOOK1(iface, func, attr, overload, rettype, p1)                                                        \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1))
#define SH_DECL_HOOK2(iface, func, attr, overload, rettype, p1, p2)                                                    \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2))
#define SH_DECL_HOOK3(iface, func, attr, overload, rettype, p1, p2, p3)                                                \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3))
#define SH_DECL_HOOK4(iface, func, attr, overload, rettype, p1, p2, p3, p4)                                            \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3, p4))
#define SH_DECL_HOOK5(iface, func, attr, overload, rettype, p1, p2, p3, p4, p5)                                        \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3, p4, p5))
#define SH_DECL_HOOK6(iface, func, attr, overload, rettype, p1, p2, p3, p4, p5, p6)                                    \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3, p4, p5, p6))
#define SH_DECL_HOOK7(iface, func, attr, overload, rettype, p1, p2, p3, p4, p5, p6, p7)                                \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3, p4, p5, p6, p7))
#define SH_DECL_HOOK8(iface, func, attr, overload, rettype, p1, p2, p3, p4, p5, p6, p7, p8)                            \
    SHINT_DECL_HOOK(iface, func, attr, overload, rettype, (p1, p2, p3, p4, p5, p6, p7, p8))

#define SH_DECL_HOOK0_void(iface, func, attr, overload) SHINT_DECL_HOOK(iface, func, attr, overload, void, ())
#define SH_DECL_HOOK1_void(iface, func, attr, overload, p1) SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1))
#define SH_DECL_HOOK2_void(iface, func, attr, overload, p1, p2)                                                        \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2))
#define SH_DECL_HOOK3_void(iface, func, attr, overload, p1, p2, p3)                                                    \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3))
#define SH_DECL_HOOK4_void(iface, func, attr, overload, p1, p2, p3, p4)                                                \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3, p4))
#define SH_DECL_HOOK5_void(iface, func, attr, overload, p1, p2, p3, p4, p5)                                            \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3, p4, p5))
#define SH_DECL_HOOK6_void(iface, func, attr, overload, p1, p2, p3, p4, p5, p6)                                        \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3, p4, p5, p6))
#define SH_DECL_HOOK7_void(iface, func, attr, overload, p1, p2, p3, p4, p5, p6, p7)                                    \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3, p4, p5, p6, p7))
#define SH_DECL_HOOK8_void(iface, func, attr, overload, p1, p2, p3, p4, p5, p6, p7, p8)                                \
    SHINT_DECL_HOOK(iface, func, attr, overload, void, (p1, p2, p3, p4, p5, p6, p7, p8))

// SH_DECL_MANUALHOOKn(name, vtblindex, vtbloffs, thisptroffs, rettype, params...): the entry
// vtblindex of the vtable found vtbloffs bytes into the object, with `this` moved by
// thisptroffs bytes from the pointer given to SH_ADD_MANUALHOOK. A negative index (not known
// yet) makes adds fail until SH_MANUALHOOK_RECONFIGURE sets one.
#define SH_DECL_MANUALHOOK0(name, vtblindex, vtbloffs, thisptroffs, rettype)                                           \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, ())
#define SH_DECL_MANUALHOOK1(name, vtblindex, vtbloffs, thisptroffs, rettype, p1)                                       \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1))
#define SH_DECL_MANUALHOOK2(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2)                                   \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2))
#define SH_DECL_MANUALHOOK3(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3)                               \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3))
#define SH_DECL_MANUALHOOK4(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3, p4)                           \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3, p4))
#define SH_DECL_MANUALHOOK5(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3, p4, p5)                       \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3, p4, p5))
#define SH_DECL_MANUALHOOK6(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3, p4, p5, p6)                   \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3, p4, p5, p6))
#define SH_DECL_MANUALHOOK7(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3, p4, p5, p6, p7)               \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3, p4, p5, p6, p7))
#define SH_DECL_MANUALHOOK8(name, vtblindex, vtbloffs, thisptroffs, rettype, p1, p2, p3, p4, p5, p6, p7, p8)           \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, rettype, (p1, p2, p3, p4, p5, p6, p7, p8))

#define SH_DECL_MANUALHOOK0_void(name, vtblindex, vtbloffs, thisptroffs)                                               \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, ())
#define SH_DECL_MANUALHOOK1_void(name, vtblindex, vtbloffs, thisptroffs, p1)                                           \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1))
#define SH_DECL_MANUALHOOK2_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2)                                       \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2))
#define SH_DECL_MANUALHOOK3_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3)                                   \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3))
#define SH_DECL_MANUALHOOK4_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3, p4)                               \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3, p4))
#define SH_DECL_MANUALHOOK5_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3, p4, p5)                           \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3, p4, p5))
#define SH_DECL_MANUALHOOK6_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3, p4, p5, p6)                       \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3, p4, p5, p6))
#define SH_DECL_MANUALHOOK7_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3, p4, p5, p6, p7)                   \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3, p4, p5, p6, p7))
#define SH_DECL_MANUALHOOK8_void(name, vtblindex, vtbloffs, thisptroffs, p1, p2, p3, p4, p5, p6, p7, p8)               \
    SHINT_DECL_MANUALHOOK(name, vtblindex, vtbloffs, thisptroffs, void, (p1, p2, p3, p4, p5, p6, p7, p8))

#define SH_MANUALHOOK_RECONFIGURE(name, vtblindex, vtbloffs, thisptroffs)                                              \
    SHMReconfigure_##name((vtblindex), (vtbloffs), (thisptroffs))

// ---- Adding and removing ----

// Return the hook id (0 on failure) / whether a matching hook was removed.
#define SH_ADD_HOOK(iface, func, ifaceptr, handler, post)                                                              \
    SHAdd_##iface##_##func(::SourceHook::ToIface<iface>(ifaceptr), (post), handler)
#define SH_REMOVE_HOOK(iface, func, ifaceptr, handler, post)                                                           \
    SHRemove_##iface##_##func(::SourceHook::ToIface<iface>(ifaceptr), (post), handler)
#define SH_ADD_MANUALHOOK(name, ifaceptr, handler, post) SHMAdd_##name(::SourceHook::AnyPtr(ifaceptr), (post), handler)
#define SH_REMOVE_MANUALHOOK(name, ifaceptr, handler, post)                                                            \
    SHMRemove_##name(::SourceHook::AnyPtr(ifaceptr), (post), handler)
#define SH_REMOVE_HOOK_ID(hookid) (g_SHPtr->RemoveHookByID(hookid))

#define SH_ADD_HOOK_MEMFUNC(iface, func, ifaceptr, obj, mf, post)                                                      \
    SH_ADD_HOOK(iface, func, ifaceptr, SH_MEMBER(obj, mf), post)
#define SH_REMOVE_HOOK_MEMFUNC(iface, func, ifaceptr, obj, mf, post)                                                   \
    SH_REMOVE_HOOK(iface, func, ifaceptr, SH_MEMBER(obj, mf), post)
#define SH_ADD_HOOK_STATICFUNC(iface, func, ifaceptr, handler, post)                                                   \
    SH_ADD_HOOK(iface, func, ifaceptr, SH_STATIC(handler), post)
#define SH_REMOVE_HOOK_STATICFUNC(iface, func, ifaceptr, handler, post)                                                \
    SH_REMOVE_HOOK(iface, func, ifaceptr, SH_STATIC(handler), post)
#define SH_ADD_MANUALHOOK_MEMFUNC(name, ifaceptr, obj, mf, post)                                                       \
    SH_ADD_MANUALHOOK(name, ifaceptr, SH_MEMBER(obj, mf), post)
#define SH_REMOVE_MANUALHOOK_MEMFUNC(name, ifaceptr, obj, mf, post)                                                    \
    SH_REMOVE_MANUALHOOK(name, ifaceptr, SH_MEMBER(obj, mf), post)
#define SH_ADD_MANUALHOOK_STATICFUNC(name, ifaceptr, handler, post)                                                    \
    SH_ADD_MANUALHOOK(name, ifaceptr, SH_STATIC(handler), post)
#define SH_REMOVE_MANUALHOOK_STATICFUNC(name, ifaceptr, handler, post)                                                 \
    SH_REMOVE_MANUALHOOK(name, ifaceptr, SH_STATIC(handler), post)

// ---- Calling past the hooks ----

// SH_CALL(ptr, &Iface::Func)(args...) and SH_MCALL(ptr, name)(args...) run the function the
// vtable held before it was hooked, with no handler called.
#define SH_CALL(ifaceptr, mfp) ::SourceHook::MakeOrigCall((ifaceptr), (mfp))
#define SH_MCALL(ifaceptr, name) SHMCall_##name(::SourceHook::AnyPtr(ifaceptr))

#endif
