#include "sh_callcontext.h"

#include "sourcehook_impl.h"

namespace SourceHook
{
CCallState CCallContext::s_State = {nullptr, false};

void CCallContext::RunCleanup()
{
    // Called as every hooked call ends, with its caller's context restored: inner calls
    // leave the sweep to the outermost one.
    if (!s_State.m_Current)
        CSourceHookImpl::Instance().Collect();
}
} // namespace SourceHook
