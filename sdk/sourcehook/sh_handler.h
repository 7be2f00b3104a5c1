// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_HANDLER_H
#define SOURCEHOOK_SH_HANDLER_H

#include <utility>

namespace SourceHook
{
// A handler as the hook manager stores it: an object (null for a free function) and a thunk
// that calls the handler on it. The pair is also the handler's identity for removal.
class CHookHandlerBase
{
public:
    CHookHandlerBase(void *object, void (*thunk)()) : m_Object(object), m_Thunk(thunk) {}

    void *Object() const { return m_Object; }
    void (*Thunk() const)() { return m_Thunk; }

private:
    void *m_Object;
    void (*m_Thunk)();
};

// The typed handler SH_MEMBER and SH_STATIC make. Its signature selects among overloaded
// declarations and rejects a handler that does not match the hooked function.
template <class Sig> class CHookHandler;

template <class Ret, class... Args> class CHookHandler<Ret(Args...)> : public CHookHandlerBase
{
public:
    typedef Ret (*ThunkType)(void *, Args...);
    CHookHandler(void *object, ThunkType thunk) : CHookHandlerBase(object, reinterpret_cast<void (*)()>(thunk)) {}
};

// The handler is a template argument, so each thunk calls it directly: one indirect call per
// handler on the hooked path instead of two.
template <auto MF, class C, class Ret, class... Args> Ret InvokeMember(void *object, Args... args)
{
    return (static_cast<C *>(object)->*MF)(std::forward<Args>(args)...);
}

template <auto MF, class C, class Ret, class... Args> Ret InvokeConstMember(void *object, Args... args)
{
    return (static_cast<const C *>(object)->*MF)(std::forward<Args>(args)...);
}

template <auto F, class Ret, class... Args> Ret InvokeStatic(void *, Args... args)
{
    return F(std::forward<Args>(args)...);
}

template <auto MF, class Obj, class C, class Ret, class... Args>
CHookHandler<Ret(Args...)> MakeMemberHandler(Obj *object, Ret (C::*)(Args...))
{
    C *target = object;
    return CHookHandler<Ret(Args...)>(static_cast<void *>(target), &InvokeMember<MF, C, Ret, Args...>);
}

template <auto MF, class Obj, class C, class Ret, class... Args>
CHookHandler<Ret(Args...)> MakeMemberHandler(Obj *object, Ret (C::*)(Args...) const)
{
    const C *target = object;
    return CHookHandler<Ret(Args...)>(const_cast<void *>(static_cast<const void *>(target)),
                                      &InvokeConstMember<MF, C, Ret, Args...>);
}

template <auto F, class Ret, class... Args> CHookHandler<Ret(Args...)> MakeStaticHandler(Ret (*)(Args...))
{
    return CHookHandler<Ret(Args...)>(nullptr, &InvokeStatic<F, Ret, Args...>);
}
} // namespace SourceHook

#endif
