// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_CALLFRAME_H
#define SOURCEHOOK_SH_CALLFRAME_H

#include "sh_callcontext.h"
#include "sh_retslot.h"

namespace SourceHook
{
// A hooked call's context together with its original and override return values. The META_*
// macros that read a value name the hooked function's return type, which picks this same
// layout back out of the current context.
template <class Ret> class CCallFrame : public CCallContext
{
public:
    CCallFrame() = default;
    explicit CCallFrame(FrameUnset unset) : m_Orig(unset), m_Override(unset) {}

    CRetSlot<Ret> m_Orig;
    CRetSlot<Ret> m_Override;
};
} // namespace SourceHook

#endif
