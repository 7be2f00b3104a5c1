// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_MEMFUNC_H
#define SOURCEHOOK_SH_MEMFUNC_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <utility>

namespace SourceHook
{
// Reads a pointer to member function as the Itanium C++ ABI lays it out on x86: a code
// address, or 1 + the byte offset of the vtable entry for a virtual function, followed by the
// adjustment applied to `this` before the call.
class CMemFuncInfo
{
public:
    template <class MemFunc> explicit CMemFuncInfo(MemFunc mfp)
    {
        static_assert(sizeof(MemFunc) == sizeof(Rep), "pointer to member function is not two words");
        memcpy(&m_Rep, &mfp, sizeof m_Rep);
    }

    bool IsVirtual() const { return (m_Rep.m_Ptr & 1) != 0; }
    int VtblIndex() const { return IsVirtual() ? static_cast<int>((m_Rep.m_Ptr - 1) / sizeof(void *)) : -1; }
    void *Address() const { return IsVirtual() ? nullptr : reinterpret_cast<void *>(m_Rep.m_Ptr); }
    int ThisAdjust() const { return static_cast<int>(m_Rep.m_Adj); }

private:
    struct Rep
    {
        uintptr_t m_Ptr;
        ptrdiff_t m_Adj;
    } m_Rep;
};

// Calls the code at fn as a member function of self. On the Itanium ABI for x86 a member
// function is called exactly like a free function whose first parameter is `this` (a hidden
// return-value pointer, if any, going before it), so a plain function pointer does it. A
// pointer to member function could not: the original may be a `this`-adjusting thunk at an
// odd address, and an odd address in a member pointer means "virtual".
template <class Ret, class... Args>
inline __attribute__((always_inline)) Ret CallMemberFn(void *fn, void *self, Args... args)
{
    return reinterpret_cast<Ret (*)(void *, Args...)>(fn)(self, std::forward<Args>(args)...);
}
} // namespace SourceHook

#endif
