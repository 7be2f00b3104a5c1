// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_CALLFRAME_H
#define SOURCEHOOK_SH_CALLFRAME_H

#include <type_traits>
#include <utility>

#include "sh_callcontext.h"

namespace SourceHook
{
// Holds a return value for the length of a hooked call. A reference is held by address.
template <class T> class CRetSlot
{
public:
    void Set(T value) { m_Value = std::move(value); }
    const T &Get() const { return m_Value; }

private:
    std::remove_cv_t<T> m_Value{};
};

template <class T> class CRetSlot<T &>
{
public:
    void Set(T &value) { m_Ptr = &value; }
    T &Get() const { return *m_Ptr; }

private:
    T *m_Ptr = nullptr;
};

// A hooked call's context together with its original and override return values. The META_*
// macros that read a value name the hooked function's return type, which picks this same
// layout back out of the current context.
template <class Ret> class CCallFrame : public CCallContext
{
public:
    CRetSlot<Ret> m_Orig;
    CRetSlot<Ret> m_Override;
};
} // namespace SourceHook

#endif
