// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_CALLCONTEXT_H
#define SOURCEHOOK_SH_CALLCONTEXT_H

namespace SourceHook
{
enum META_RES : int;
class CCallContext;

// Picks the frame constructor that leaves the return values of plain types unset: a call with
// one pre hook reads them only after its handler set them, and saves the stores.
struct FrameUnset
{
};

// The running call and the collection it left for later, side by side so that a runner reached
// from an entry stub (sh_entrystub.h) gets both from the one address the stub passes it.
struct CCallState
{
    CCallContext *m_Current;
    // Set when hooks were removed while a call was running; the outermost call sweeps them.
    bool m_CleanupPending;
};

// The state one hooked call shares with its handlers. It lives on the hook function's stack;
// a handler calling a hooked function again gets its own frame, and the hook function puts
// the outer one back from a register when the inner call ends. Keeping the previous context
// in the frame would make every hooked call store it and load it back after the handlers
// (which can reach the frame, so the load cannot be dropped), a chain of memory round trips
// that consecutive calls wait on. The return values follow it in the frame (CCallFrame),
// typed.
//
// Handlers reach it through a plain global rather than a virtual on g_SHPtr: it costs one load
// per META_* macro on the path every hooked call takes. The engine runs hooked functions on
// its main thread only, so the global needs no thread-local storage (whose lookup in a
// dlopen'ed module is a call per access). Hidden: every module carries its own copy of this
// library, and position-independent code then reaches it at a fixed offset rather than
// through the global offset table.
class CCallContext
{
public:
    CCallContext() = default;
    explicit CCallContext(FrameUnset) {}

    void *m_Iface;
    META_RES m_Status;
    META_RES m_PrevRes;
    META_RES m_CurRes;

    __attribute__((visibility("hidden"))) static CCallState s_State;
    __attribute__((visibility("hidden"))) static void RunCleanup();
};
} // namespace SourceHook

#endif
