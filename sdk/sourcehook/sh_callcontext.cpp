#include "sh_callcontext.h"

#include "sourcehook_impl.h"

namespace SourceHook
{
CCallContext *CCallContext::s_Current = nullptr;
bool CCallContext::s_CleanupPending = false;

void CCallContext::RunCleanup()
{
    CSourceHookImpl::Instance().Collect();
}
} // namespace SourceHook
