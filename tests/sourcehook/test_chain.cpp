// How a chain of handlers on one hooked call runs: order, results, return values, and the
// state handlers read through the META_* macros.
#include "hook_fixture.h"

#include <memory>

using namespace SourceHook;

namespace
{
// One Recorder to hook onto Compute. The value counts only when res is MRES_OVERRIDE or higher;
// with MRES_IGNORED the 7 is dropped and the caller gets 40.
struct HandlerSpec
{
    const char *name;
    bool post;
    META_RES res;
    int value;
};

struct ChainCase
{
    // Becomes the gtest parameter name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char *label;
    std::vector<HandlerSpec> handlers; // added in this order
    // Handler names in the order they ran, with "orig" where the original ran; no "orig" means it
    // was superseded.
    std::vector<std::string> trace;
    int result; // of Compute(4); the original returns 40
};

// These are passed as the last argument of SH_ADD_HOOK, where true asks for a handler that runs
// after the original.
constexpr bool kPre = false;
constexpr bool kPost = true;

class ChainResults : public SourceHookTest, public ::testing::WithParamInterface<ChainCase>
{
};

TEST_P(ChainResults, runs_handlers_in_order_and_returns_the_winning_value)
{
    const ChainCase &c = GetParam();
    // The hooks keep raw pointers to the recorders, so each one has its own allocation and stays
    // put when the vector grows. They are destroyed before TearDown removes the hooks, so Compute
    // must not be called through m_Iface after this body ends.
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (const HandlerSpec &h : c.handlers)
    {
        recorders.push_back(std::make_unique<Recorder>(h.name, h.res, h.value));
        // An id of 0 means the hook was not added; stopping here keeps that from showing up as a
        // puzzling trace mismatch.
        ASSERT_NE(
            0, SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(recorders.back().get(), &Recorder::OnCompute), h.post));
    }
    EXPECT_EQ(m_Iface->Compute(4), c.result);
    EXPECT_EQ(g_Trace, c.trace);
}

// Across these cases the returned value is that of the last handler to answer MRES_OVERRIDE or
// higher, in either phase. Two pre overrides of 7 and 8 give 8, a later MRES_HANDLED with 9 leaves
// the 7, and a post override of 8 replaces even a superseding 7. Pre handlers all run before post
// ones whatever the order of adding, and superseding skips the original but not the handlers that
// follow.
INSTANTIATE_TEST_SUITE_P(
    SourceHook, ChainResults,
    ::testing::Values(ChainCase{"PreIgnored", {{"pre", kPre, MRES_IGNORED, 7}}, {"pre", "orig"}, 40},
                      ChainCase{"PreHandled", {{"pre", kPre, MRES_HANDLED, 7}}, {"pre", "orig"}, 40},
                      ChainCase{"PreOverride", {{"pre", kPre, MRES_OVERRIDE, 7}}, {"pre", "orig"}, 7},
                      ChainCase{"PreSupercede", {{"pre", kPre, MRES_SUPERCEDE, 7}}, {"pre"}, 7},
                      ChainCase{"PostIgnored", {{"post", kPost, MRES_IGNORED, 7}}, {"orig", "post"}, 40},
                      ChainCase{"PostHandled", {{"post", kPost, MRES_HANDLED, 7}}, {"orig", "post"}, 40},
                      ChainCase{"PostOverride", {{"post", kPost, MRES_OVERRIDE, 7}}, {"orig", "post"}, 7},
                      ChainCase{"PostSupercede", {{"post", kPost, MRES_SUPERCEDE, 7}}, {"orig", "post"}, 7},
                      ChainCase{"PreThenPostInAddOrder",
                                {{"post1", kPost, MRES_IGNORED, 0},
                                 {"pre1", kPre, MRES_IGNORED, 0},
                                 {"post2", kPost, MRES_IGNORED, 0},
                                 {"pre2", kPre, MRES_IGNORED, 0}},
                                {"pre1", "pre2", "orig", "post1", "post2"},
                                40},
                      ChainCase{"LastOverrideWins",
                                {{"pre1", kPre, MRES_OVERRIDE, 7}, {"pre2", kPre, MRES_OVERRIDE, 8}},
                                {"pre1", "pre2", "orig"},
                                8},
                      ChainCase{"LowerResultLeavesOverride",
                                {{"pre1", kPre, MRES_OVERRIDE, 7}, {"pre2", kPre, MRES_HANDLED, 9}},
                                {"pre1", "pre2", "orig"},
                                7},
                      ChainCase{"SupercedeSkipsOnlyTheOriginal",
                                {{"pre1", kPre, MRES_SUPERCEDE, 7},
                                 {"pre2", kPre, MRES_IGNORED, 9},
                                 {"post", kPost, MRES_IGNORED, 9}},
                                {"pre1", "pre2", "post"},
                                7},
                      ChainCase{"PostSupercedeReplacesPreOverride",
                                {{"pre", kPre, MRES_OVERRIDE, 7}, {"post", kPost, MRES_SUPERCEDE, 9}},
                                {"pre", "orig", "post"},
                                9},
                      ChainCase{"PostOverrideReplacesSupercedingValue",
                                {{"pre", kPre, MRES_SUPERCEDE, 7}, {"post", kPost, MRES_OVERRIDE, 8}},
                                {"pre", "post"},
                                8}),
    [](const ::testing::TestParamInfo<ChainCase> &info) { return std::string(info.param.label); });

TEST_F(SourceHookTest, handlers_see_highest_result_so_far_and_the_previous_handlers_result)
{
    Recorder handled("handled", MRES_HANDLED), second("second"), third("third"), post("post");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&handled, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&second, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&third, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&post, &Recorder::OnCompute), true);

    m_Iface->Compute(1);

    // Nothing ran before the first handler, so both values start at MRES_IGNORED.
    EXPECT_EQ(handled.m_SeenStatus, MRES_IGNORED);
    EXPECT_EQ(handled.m_SeenPrevious, MRES_IGNORED);
    EXPECT_EQ(second.m_SeenStatus, MRES_HANDLED);
    EXPECT_EQ(second.m_SeenPrevious, MRES_HANDLED);
    // The second handler answered MRES_IGNORED. That becomes the previous result, but it cannot
    // lower the status the first handler raised.
    EXPECT_EQ(third.m_SeenStatus, MRES_HANDLED);
    EXPECT_EQ(third.m_SeenPrevious, MRES_IGNORED);
    // The post phase starts its own "previous" but keeps the call's status.
    EXPECT_EQ(post.m_SeenStatus, MRES_HANDLED);
    EXPECT_EQ(post.m_SeenPrevious, MRES_IGNORED);
}

// The -1 defaults are values no case produces as a return, so a field the handler did not write
// can be told from one it did.
struct ReturnSeen
{
    int orig = -1;
    int override = -1;
    META_RES status = MRES_IGNORED;
};
// A free function handler has no object to store into, so its findings go here; each case resets
// it before calling.
ReturnSeen g_Seen;

int PostReadsReturns(int)
{
    g_Seen.orig = META_RESULT_ORIG_RET(int);
    g_Seen.status = META_RESULT_STATUS;
    // Below MRES_OVERRIDE no handler has supplied a replacement value, so the field keeps its -1,
    // which is what the Ignored case expects.
    if (g_Seen.status >= MRES_OVERRIDE)
        g_Seen.override = META_RESULT_OVERRIDE_RET(int);
    // Answering MRES_IGNORED keeps this observer from changing the result it is looking at.
    RETURN_META_VALUE(MRES_IGNORED, 0);
}

struct OrigRetCase
{
    const char *label;
    META_RES preRes; // of a pre hook returning 7
    int seenOrig;
    int seenOverride;
};

class PostSeesReturns : public SourceHookTest, public ::testing::WithParamInterface<OrigRetCase>
{
};

// Compute(4) makes the original return 40 and the pre handler offers 7. With MRES_OVERRIDE the
// original still runs, so the post handler can read both 40 and 7.
TEST_P(PostSeesReturns, original_and_override_values)
{
    const OrigRetCase &c = GetParam();
    g_Seen = ReturnSeen();
    Recorder pre("pre", c.preRes, 7);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&pre, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_STATIC(PostReadsReturns), true);

    m_Iface->Compute(4);

    // The pre handler is the only one to run earlier, so its answer is the whole call's status at
    // this point.
    EXPECT_EQ(g_Seen.status, c.preRes);
    EXPECT_EQ(g_Seen.orig, c.seenOrig);
    EXPECT_EQ(g_Seen.override, c.seenOverride);
}

INSTANTIATE_TEST_SUITE_P(SourceHook, PostSeesReturns,
                         ::testing::Values(OrigRetCase{"Ignored", MRES_IGNORED, 40, -1},
                                           OrigRetCase{"Override", MRES_OVERRIDE, 40, 7},
                                           // The original did not run: its result is the superseding value.
                                           OrigRetCase{"Supercede", MRES_SUPERCEDE, 7, 7}),
                         [](const ::testing::TestParamInfo<OrigRetCase> &info)
                         { return std::string(info.param.label); });

TEST_F(SourceHookTest, handler_sees_the_instance_being_called)
{
    Worker second("second");
    IWorker *other = Opaque<IWorker>(&second);
    Recorder rec("rec");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false);
    // Both workers share one vtable, so the patched entry is the same for both and only the
    // interface pointer tells the handler which object was called.
    SH_ADD_HOOK(IWorker, Compute, other, SH_MEMBER(&rec, &Recorder::OnCompute), false);

    m_Iface->Compute(1);
    // m_SeenIface is an untyped pointer taken from an IWorker pointer, so the object's address is
    // converted to IWorker before comparing.
    EXPECT_EQ(rec.m_SeenIface, static_cast<IWorker *>(&m_Worker));
    other->Compute(1);
    EXPECT_EQ(rec.m_SeenIface, static_cast<IWorker *>(&second));
}

// The string literal outlives the call, so the pointer stays valid for the caller.
const char *SupercedeName()
{
    RETURN_META_VALUE(MRES_SUPERCEDE, "hooked");
}

TEST_F(SourceHookTest, call_past_hooks_reaches_the_original_only)
{
    Worker plain("plain");
    Recorder rec("rec", MRES_SUPERCEDE, 7);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Name, m_Iface, SH_STATIC(SupercedeName), false);

    // Shows first that the hook really does supersede; otherwise the 40 below would prove nothing.
    EXPECT_EQ(m_Iface->Compute(4), 7);
    // Drops the "rec" entry just logged, so the trace checked below comes from the two SH_CALLs
    // alone.
    g_Trace.clear();
    EXPECT_EQ(SH_CALL(m_Iface, &IWorker::Compute)(4), 40);
    // The std::string operand makes this compare text; two plain char pointers would be compared
    // by address.
    EXPECT_EQ(SH_CALL(m_Iface, &IWorker::Name)(), std::string("worker"));
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"orig", "name"}));
    // An instance nobody hooked, and the concrete class's pointer type.
    EXPECT_EQ(SH_CALL(&plain, &IWorker::Compute)(5), 50);
    // Going past the hooks does not remove them: an ordinary call still gets the superseding name.
    EXPECT_STREQ(m_Iface->Name(), "hooked");
}

// Each refused removal differs from the added hook in just one respect, first the handler object,
// then the phase, then the instance, so each part of the match is tested alone.
TEST_F(SourceHookTest, remove_matches_handler_instance_and_phase)
{
    Worker second;
    Recorder rec("rec"), stranger("stranger");
    ASSERT_NE(0, SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false));

    EXPECT_FALSE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&stranger, &Recorder::OnCompute), false));
    EXPECT_FALSE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), true));
    EXPECT_FALSE(SH_REMOVE_HOOK(IWorker, Compute, &second, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    // An argument of -1 counts the hooks of all plugins; a plugin id counts only that plugin's.
    EXPECT_EQ(g_SHPtr->HookCount(-1), 1);

    EXPECT_TRUE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    // The hook is already gone, so removing it again reports false.
    EXPECT_FALSE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"orig"}));
}

// Adding an identical hook is not merged with the first. Each add needs its own removal, and the
// copy left at the end here is taken off by TearDown.
TEST_F(SourceHookTest, same_handler_twice_runs_twice_and_removes_one_at_a_time)
{
    Recorder rec("rec");
    SH_ADD_HOOK_MEMFUNC(IWorker, Compute, m_Iface, &rec, &Recorder::OnCompute, false);
    SH_ADD_HOOK_MEMFUNC(IWorker, Compute, m_Iface, &rec, &Recorder::OnCompute, false);
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"rec", "rec", "orig"}));

    g_Trace.clear();
    EXPECT_TRUE(SH_REMOVE_HOOK_MEMFUNC(IWorker, Compute, m_Iface, &rec, &Recorder::OnCompute, false));
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"rec", "orig"}));
}

TEST_F(SourceHookTest, remove_by_id)
{
    Recorder a("a"), b("b");
    int idA = SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&a, &Recorder::OnCompute), false);
    int idB = SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&b, &Recorder::OnCompute), false);
    ASSERT_NE(idA, 0);
    ASSERT_NE(idB, 0);
    ASSERT_NE(idA, idB);

    EXPECT_TRUE(SH_REMOVE_HOOK_ID(idA));
    EXPECT_FALSE(SH_REMOVE_HOOK_ID(idA));
    // An id that was not handed out is refused, and the hook behind idB stays, as the trace below
    // shows.
    EXPECT_FALSE(SH_REMOVE_HOOK_ID(idB + 1000));
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"b", "orig"}));
}

TEST_F(SourceHookTest, remove_all_hooks_takes_only_that_plugins_hooks)
{
    Worker second;
    Recorder mine("mine"), theirs("theirs");
    // g_PLID names the owner of hooks added from here on, and also limits which hooks a removal by
    // handler can match.
    g_PLID = 1;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&mine, &Recorder::OnCompute), false);
    // Another method, instance and phase under the same owner, so the count of 2 below shows that
    // the removal goes by owner alone.
    SH_ADD_HOOK(IWorker, Touch, &second, SH_MEMBER(&mine, &Recorder::OnTouch), true);
    g_PLID = 2;
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&theirs, &Recorder::OnCompute), false);
    // Another plugin's hook is not ours to remove by handler either.
    EXPECT_FALSE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&mine, &Recorder::OnCompute), false));

    EXPECT_EQ(g_SHPtr->RemoveAllHooks(1), 2);
    EXPECT_EQ(g_SHPtr->HookCount(1), 0);
    EXPECT_EQ(g_SHPtr->HookCount(2), 1);
    m_Iface->Compute(1);
    Opaque<IWorker>(&second)->Touch(3);
    // "mine" is missing both before "orig" and after "touch 3", while the other owner's handler
    // still runs.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"theirs", "orig", "touch 3"}));
}

// Supersedes with x + 1, so Compute(4) gives 5, which cannot be mistaken for the original's 40.
int StaticPre(int x)
{
    Trace("static " + std::to_string(x));
    RETURN_META_VALUE(MRES_SUPERCEDE, x + 1);
}

TEST_F(SourceHookTest, free_function_handlers)
{
    ASSERT_NE(0, SH_ADD_HOOK_STATICFUNC(IWorker, Compute, m_Iface, StaticPre, false));
    EXPECT_EQ(m_Iface->Compute(4), 5);
    // No "orig" follows, since the handler superseded the call.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"static 4"}));
    // A hook added through the STATICFUNC macro is matched by the general removal macro when the
    // function is wrapped in SH_STATIC.
    EXPECT_TRUE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_STATIC(StaticPre), false));
}
} // namespace
