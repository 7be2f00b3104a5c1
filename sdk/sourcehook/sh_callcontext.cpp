#include "sh_callcontext.h"

#include "sourcehook_impl.h"

namespace SourceHook
{
CCallContext *CCallContext::s_Current = nullptr;
bool CCallContext::s_CleanupPending = false;

void CCallContext::RunCleanup()
{
    // Called as every hooked call ends, with its caller's context restored: inner calls
    // leave the sweep to the outermost one.
    if (!s_Current)
        CSourceHookImpl::Instance().Collect();
}
} // namespace SourceHook
