// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_RETSLOT_H
#define SOURCEHOOK_SH_RETSLOT_H

#include <type_traits>
#include <utility>

#include "sh_callcontext.h"

namespace SourceHook
{
// Holds a return value for the length of a hooked call. A reference is held by address.
template <class T> class CRetSlot
{
public:
    CRetSlot() : m_Value{} {}
    explicit CRetSlot(FrameUnset) {}
    void Set(T value) { m_Value = std::move(value); }
    const T &Get() const { return m_Value; }

private:
    std::remove_cv_t<T> m_Value;
};

template <class T> class CRetSlot<T &>
{
public:
    CRetSlot() : m_Ptr(nullptr) {}
    explicit CRetSlot(FrameUnset) {}
    void Set(T &value) { m_Ptr = &value; }
    T &Get() const { return *m_Ptr; }

private:
    T *m_Ptr;
};
} // namespace SourceHook

#endif
