// Reached through sourcehook.h, after ISourceHook and g_SHPtr are declared.
#ifndef SOURCEHOOK_SH_ORIGCALL_H
#define SOURCEHOOK_SH_ORIGCALL_H

#include <utility>

#include "sh_memfunc.h"

namespace SourceHook
{
// What SH_CALL and SH_MCALL return: the function a vtable entry held before any hook, bound to
// an instance, callable with the hooked function's arguments.
template <class Sig> class COrigCall;

template <class Ret, class... Args> class COrigCall<Ret(Args...)>
{
public:
    COrigCall(void *self, void *fn) : m_Self(self), m_Fn(fn) {}

    Ret operator()(Args... args) const { return CallMemberFn<Ret, Args...>(m_Fn, m_Self, std::forward<Args>(args)...); }

private:
    void *m_Self;
    void *m_Fn;
};

// Locates the original behind a vtable entry: a hooked entry answers with what it held before.
inline void *OriginalAt(void *self, int vtbloffs, int vtblindex)
{
    void **vtable = *reinterpret_cast<void ***>(static_cast<char *>(self) + vtbloffs);
    return g_SHPtr->GetOrigVfn(vtable, vtblindex);
}

template <class Sig> COrigCall<Sig> MakeOrigCall(void *iface, const CMemFuncInfo &mfp)
{
    void *self = static_cast<char *>(iface) + mfp.ThisAdjust();
    return COrigCall<Sig>(self, mfp.IsVirtual() ? OriginalAt(self, 0, mfp.VtblIndex()) : mfp.Address());
}

template <class Ptr, class C, class Ret, class... Args>
COrigCall<Ret(Args...)> MakeOrigCall(Ptr *ptr, Ret (C::*mfp)(Args...))
{
    return MakeOrigCall<Ret(Args...)>(ToIface<C>(ptr), CMemFuncInfo(mfp));
}

template <class Ptr, class C, class Ret, class... Args>
COrigCall<Ret(Args...)> MakeOrigCall(Ptr *ptr, Ret (C::*mfp)(Args...) const)
{
    return MakeOrigCall<Ret(Args...)>(ToIface<C>(ptr), CMemFuncInfo(mfp));
}

template <class Tag> COrigCall<typename Tag::Signature> MakeManualOrigCall(void *iface)
{
    const CHookDecl &decl = Tag::s_Decl;
    void *self = static_cast<char *>(iface) + decl.ThisPtrOffs();
    return COrigCall<typename Tag::Signature>(self, OriginalAt(self, decl.VtblOffs(), decl.VtblIndex()));
}
} // namespace SourceHook

#endif
