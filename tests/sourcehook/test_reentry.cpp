// Handlers that call back into hooked functions or change the hooks while a call runs.
#include "hook_fixture.h"

using namespace SourceHook;

// Outside the anonymous namespace, so calls through IWorker stay virtual.
namespace reentry_test
{
// An original that removes every hook while it runs, as a hooked console command's dispatch
// does when the command unloads the plugin.
class Unhooker : public IWorker
{
public:
    int Compute(int x) override
    {
        Trace("unhooker");
        // The hook code that called this body is still waiting for it to return, so the chain
        // empties underneath a call that has yet to finish.
        g_SHPtr->RemoveAllHooks(g_PLID);
        // Differs from the x * 10 the tests expect of Worker, so the 2 expected for Compute(1)
        // shows that this body ran.
        return x + 1;
    }
    const char *Name() const override { return "unhooker"; }
    void Touch(int) override {}
};
} // namespace reentry_test

using reentry_test::Unhooker;

namespace
{
// Slot read by VtableEntry in the restore checks. It must match Compute's position in the table:
// with another slot those checks would compare an entry these hooks never touch and prove nothing.
constexpr int kComputeIndex = 0;

// Each pre handler calls Compute(x - 1) on the other worker before answering, so three calls
// nest across two instances; every level must come back to its own state.
class Nester
{
public:
    Nester(IWorker *a, IWorker *b) : m_A(a), m_B(b) {}

    int Pre(int x)
    {
        Trace("pre " + std::to_string(x));
        IWorker *self = META_IFACEPTR(IWorker);
        // Alternates between the workers and stops at x = 0: Compute(2) on m_A calls Compute(1) on
        // m_B, which calls Compute(0) on m_A again.
        int inner = x > 0 ? (self == m_A ? m_B : m_A)->Compute(x - 1) : 0;
        // Read after the nested call has returned, when a leaked inner frame would show the other
        // worker or the inner MRES_OVERRIDE. This level has not answered yet, so its status must
        // still be ignored.
        m_Checks.push_back(META_IFACEPTR(IWorker) == self && META_RESULT_STATUS == MRES_IGNORED);
        // Override replaces the returned value but still lets the original run. Unwinding from the
        // inside gives 0, then 1 * 100 + 0 = 100, then 2 * 100 + 100 = 300.
        RETURN_META_VALUE(MRES_OVERRIDE, x * 100 + inner);
    }

    int Post(int x)
    {
        Trace("post " + std::to_string(x));
        // Stores the original's value and the pre handler's override side by side, so a mix-up
        // between nesting levels shows in either one. Entries arrive innermost call first.
        m_Posts.push_back({META_IFACEPTR(IWorker), META_RESULT_ORIG_RET(int), META_RESULT_OVERRIDE_RET(int)});
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }

    struct PostSeen
    {
        IWorker *iface;
        int orig;
        int override;
        // EXPECT_EQ on the vectors in the nesting test compares their elements with this.
        bool operator==(const PostSeen &o) const
        {
            return iface == o.iface && orig == o.orig && override == o.override;
        }
    };

    IWorker *m_A;
    IWorker *m_B;
    std::vector<bool> m_Checks;
    std::vector<PostSeen> m_Posts;
};

TEST_F(SourceHookTest, nested_calls_each_keep_their_own_state)
{
    Worker second("second");
    IWorker *other = Opaque<IWorker>(&second);
    Nester nester(m_Iface, other);
    // Both workers need both handlers, because the nested calls alternate between them.
    for (IWorker *w : {m_Iface, other})
    {
        SH_ADD_HOOK(IWorker, Compute, w, SH_MEMBER(&nester, &Nester::Pre), false);
        SH_ADD_HOOK(IWorker, Compute, w, SH_MEMBER(&nester, &Nester::Post), true);
    }

    EXPECT_EQ(m_Iface->Compute(2), 300);

    // All three pre handlers come before the first original, since each one makes its nested call
    // before it answers. After that every level finishes its original and post handler before the
    // level outside it goes on.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"pre 2", "pre 1", "pre 0", "orig", "post 0", "orig", "post 1", "orig",
                                                 "post 2"}));
    EXPECT_EQ(nester.m_Checks, std::vector<bool>(3, true));
    EXPECT_EQ(nester.m_Posts, (std::vector<Nester::PostSeen>{{m_Iface, 0, 0}, {other, 10, 100}, {m_Iface, 20, 300}}));
    // With no call in flight the current context must be null again, so each nested frame has been
    // unlinked.
    EXPECT_EQ(CCallContext::s_State.m_Current, nullptr);
}

int DoubleTheOriginal(int x)
{
    Trace("double");
    // A plain Compute call here would enter this handler again without end; SH_CALL goes to the
    // original and skips the chain.
    int orig = SH_CALL(META_IFACEPTR(IWorker), &IWorker::Compute)(x);
    // Calling past the hooks opened no frame of its own: this call's state is untouched.
    EXPECT_EQ(META_RESULT_STATUS, MRES_IGNORED);
    // Superseding keeps the original from running a second time after the handler has already
    // called it. For x = 3 the original gives 30 and the caller gets 60.
    RETURN_META_VALUE(MRES_SUPERCEDE, orig * 2);
}

TEST_F(SourceHookTest, handler_calls_the_original_past_its_own_hook)
{
    Recorder post("post");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_STATIC(DoubleTheOriginal), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&post, &Recorder::OnCompute), true);
    EXPECT_EQ(m_Iface->Compute(3), 60);
    // One "orig" and one "post": the call past the hooks did not trigger the post hook, and
    // superseding did not suppress it.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"double", "orig", "post"}));
}

// Removes its own hook from inside the call it is running in.
class SelfRemover
{
public:
    int Pre(int)
    {
        Trace("self");
        // Removal names the same object, method and pre/post flag as the add did, and the result
        // is kept so the test can tell that the hook was found.
        m_Removed = SH_REMOVE_HOOK(IWorker, Compute, META_IFACEPTR(IWorker), SH_MEMBER(this, &SelfRemover::Pre), false);
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }
    bool m_Removed = false;
};

TEST_F(SourceHookTest, handler_removes_itself_and_the_rest_of_the_chain_still_runs)
{
    SelfRemover self;
    Recorder after("after");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&self, &SelfRemover::Pre), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&after, &Recorder::OnCompute), false);

    EXPECT_EQ(m_Iface->Compute(1), 10);
    EXPECT_TRUE(self.m_Removed);
    m_Iface->Compute(1);
    // "after" shows up in the first call too, so removing the running entry must not make the walk
    // skip its successor. The second call no longer has "self".
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"self", "after", "orig", "after", "orig"}));
}

TEST_F(SourceHookTest, last_hook_removing_itself_restores_the_entry_when_the_call_returns)
{
    // Has to be read before the hook is added, because afterwards the slot holds the patched
    // entry.
    void *original = VtableEntry(&m_Worker, kComputeIndex);
    SelfRemover self;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&self, &SelfRemover::Pre), false);

    EXPECT_EQ(m_Iface->Compute(1), 10);
    EXPECT_EQ(VtableEntry(&m_Worker, kComputeIndex), original);
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
}

// Changes other hooks of the chain it belongs to.
class Editor
{
public:
    int RemoveVictim(int)
    {
        Trace("editor");
        SH_REMOVE_HOOK(IWorker, Compute, META_IFACEPTR(IWorker), SH_MEMBER(m_Victim, &Recorder::OnCompute), false);
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }

    int AddLate(int)
    {
        Trace("editor");
        // The handler stays hooked and runs again on the second call; without this flag it would
        // add everything once more.
        if (!m_Added)
        {
            m_Added = true;
            IWorker *self = META_IFACEPTR(IWorker);
            SH_ADD_HOOK(IWorker, Compute, self, SH_MEMBER(m_Late, &Recorder::OnCompute), false);
            // Added before this call reaches its post phase, yet it must not run until the next
            // call.
            SH_ADD_HOOK(IWorker, Compute, self, SH_MEMBER(m_LatePost, &Recorder::OnCompute), true);
            // New instances and a new vtable entry, while this call walks the chain.
            for (Worker &w : *m_Crowd)
                SH_ADD_HOOK(IWorker, Compute, &w, SH_MEMBER(m_Late, &Recorder::OnCompute), false);
            SH_ADD_HOOK(IWorker, Touch, self, SH_MEMBER(m_Late, &Recorder::OnTouch), false);
        }
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }

    int RemoveEverything(int x)
    {
        Trace("editor");
        g_SHPtr->RemoveAllHooks(g_PLID);
        // The condition bounds the recursion even if the handler were still reached after the
        // removal: Compute(1) nests Compute(0) and goes no deeper.
        if (x > 0)
            META_IFACEPTR(IWorker)->Compute(x - 1);
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }

    int ReAddSelf(int)
    {
        Trace("editor");
        IWorker *self = META_IFACEPTR(IWorker);
        SH_REMOVE_HOOK(IWorker, Compute, self, SH_MEMBER(this, &Editor::ReAddSelf), false);
        // The new entry joins the chain that is being walked right now; if the walk picked it up,
        // the handler would run again within the same call.
        SH_ADD_HOOK(IWorker, Compute, self, SH_MEMBER(this, &Editor::ReAddSelf), false);
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }

    // Not owned. Each test sets just the pointers its handler dereferences and leaves the others
    // null.
    Recorder *m_Victim = nullptr;
    Recorder *m_Late = nullptr;
    Recorder *m_LatePost = nullptr;
    std::vector<Worker> *m_Crowd = nullptr;
    bool m_Added = false;
};

TEST_F(SourceHookTest, hook_removed_during_the_call_does_not_run_in_it)
{
    Editor editor;
    Recorder victim("victim");
    editor.m_Victim = &victim;
    // The editor has to be added first: behind the victim it would remove a hook that had already
    // run.
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&editor, &Editor::RemoveVictim), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&victim, &Recorder::OnCompute), false);

    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"editor", "orig"}));
}

TEST_F(SourceHookTest, hooks_added_during_the_call_run_from_the_next_call)
{
    Editor editor;
    Recorder late("late"), latePost("late post");
    // Sized once and never resized, since the hooks are tied to the addresses of the elements.
    std::vector<Worker> crowd(40);
    editor.m_Late = &late;
    editor.m_LatePost = &latePost;
    editor.m_Crowd = &crowd;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&editor, &Editor::AddLate), false);

    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"editor", "orig"}));

    g_Trace.clear();
    m_Iface->Compute(1);
    m_Iface->Touch(2);
    Opaque<IWorker>(&crowd.back())->Compute(1);
    // The first four entries are the second Compute call, the next two the Touch call. The last
    // two come from a crowd worker, which has no "editor" because that hook was added for m_Iface
    // alone.
    EXPECT_EQ(g_Trace,
              (std::vector<std::string>{"editor", "late", "orig", "late post", "late", "touch 2", "late", "orig"}));
}

TEST_F(SourceHookTest, removing_all_hooks_during_the_call_including_a_nested_one)
{
    void *original = VtableEntry(&m_Worker, kComputeIndex);
    Editor editor;
    Recorder post("post");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&editor, &Editor::RemoveEverything), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&post, &Recorder::OnCompute), true);

    // The nested Compute(0) result is discarded, so 10 is the outer original's answer for x = 1.
    EXPECT_EQ(m_Iface->Compute(1), 10);
    // The nested call found the chain emptied and went straight to the original; the entry
    // itself is put back once the outer call is over.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"editor", "orig", "orig"}));
    EXPECT_EQ(VtableEntry(&m_Worker, kComputeIndex), original);
}

TEST_F(SourceHookTest, handler_removing_and_re_adding_itself_runs_once_per_call)
{
    Editor editor;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&editor, &Editor::ReAddSelf), false);
    m_Iface->Compute(1);
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"editor", "orig", "editor", "orig"}));
    // Two rounds of removing and adding leave one hook, so the entries do not pile up.
    EXPECT_EQ(g_SHPtr->HookCount(-1), 1);
}
// Removes its own hook, then calls the same instance again from inside the handler.
class RemoveThenRecall
{
public:
    int Pre(int x)
    {
        Trace("pre " + std::to_string(x));
        SH_REMOVE_HOOK(IWorker, Compute, META_IFACEPTR(IWorker), SH_MEMBER(this, &RemoveThenRecall::Pre), false);
        // Caps the recursion if the removed hook should still run: the test then fails with extra
        // "pre 2" and "pre 3" lines instead of never ending.
        if (++m_Runs < 3)
            META_IFACEPTR(IWorker)->Compute(x + 1);
        RETURN_META_VALUE(MRES_IGNORED, 0);
    }
    int m_Runs = 0;
};

TEST_F(SourceHookTest, only_hook_removed_by_its_handler_is_gone_for_the_nested_call)
{
    RemoveThenRecall handler;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&handler, &RemoveThenRecall::Pre), false);
    EXPECT_EQ(m_Iface->Compute(1), 10);
    // The first "orig" belongs to the nested Compute(2), the second to the outer call.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"pre 1", "orig", "orig"}));
}

// The parameter says whether a post hook is added beside the pre hook. The expected trace is the
// same either way, because the original removes the post hook before its turn.
class OriginalRemovesHooks : public SourceHookTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(OriginalRemovesHooks, call_finishes_and_the_entry_is_put_back)
{
    Unhooker target;
    IWorker *iface = Opaque<IWorker>(&target);
    void *original = VtableEntry(&target, kComputeIndex);
    Recorder pre("pre"), post("post");
    SH_ADD_HOOK(IWorker, Compute, iface, SH_MEMBER(&pre, &Recorder::OnCompute), false);
    if (GetParam())
        SH_ADD_HOOK(IWorker, Compute, iface, SH_MEMBER(&post, &Recorder::OnCompute), true);

    EXPECT_EQ(iface->Compute(1), 2);
    // A post hook removed by the original does not run any more.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"pre", "unhooker"}));
    EXPECT_EQ(VtableEntry(&target, kComputeIndex), original);
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
}

// Replaces the default numeric suffixes with readable ones; GoogleTest requires them to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SourceHook, OriginalRemovesHooks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info)
                         { return info.param ? "WithPostHook" : "PreHookOnly"; });
} // namespace
