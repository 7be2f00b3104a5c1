// What hooking does to vtables and instances: per-instance scope, shared and separate
// vtables, page protection, exact restoration, manual (by index) hooks.
#include "hook_fixture.h"

#include <functional>

using namespace SourceHook;

// Outside the anonymous namespace: a class hierarchy private to the file lets the compiler
// call the only implementation directly instead of through the vtable.
namespace vtable_test
{
// IWorker sits at a non-zero offset inside this class, so its vtable is a secondary one and
// `this` differs from the object's address.
class IGreeter
{
public:
    virtual const char *Greet() = 0;

protected:
    ~IGreeter() = default;
};

// IGreeter comes first so that the IWorker part lies behind it. With the bases swapped, the two
// addresses would coincide and the offset test would lose its premise.
class Dual : public IGreeter, public IWorker
{
public:
    const char *Greet() override { return "hello"; }
    int Compute(int x) override
    {
        Trace("dual");
        // Reads a member through `this`, so a call made with an unadjusted pointer would not
        // reliably add 1000.
        return x + m_Bias;
    }
    const char *Name() const override { return "dual"; }
    void Touch(int) override {}

    int m_Bias = 1000;
};

// Has a virtual function so that objects carry a vtable, and a non-virtual one that has no entry
// in it to hook.
class IPlain
{
public:
    virtual void Virtual() {}
    int NotVirtual(int x) { return x; }
};
} // namespace vtable_test

using vtable_test::Dual;
using vtable_test::IGreeter;
using vtable_test::IPlain;

namespace
{
// Positions in IWorker's vtable, which follow the order its virtual functions are declared in.
// They have to be changed along with that order.
constexpr int kComputeIndex = 0;
constexpr int kNameIndex = 1;
constexpr int kTouchIndex = 2;

TEST_F(SourceHookTest, other_instances_of_the_class_call_straight_through)
{
    Worker second("second");
    IWorker *other = Opaque<IWorker>(&second);
    Recorder rec("rec", MRES_SUPERCEDE, 7);
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false);
    // Both objects now run through the patched entry.
    ASSERT_EQ(VtableEntry(&second, kComputeIndex), VtableEntry(&m_Worker, kComputeIndex));

    EXPECT_EQ(other->Compute(3), 30);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"orig"}));
    // Still null, because the recorder was not called for the unhooked object; its original
    // returned 3 * 10 = 30.
    EXPECT_EQ(rec.m_SeenIface, nullptr);
    EXPECT_EQ(m_Iface->Compute(3), 7);
}

// A declaration with one hooked instance holding one pre hook takes a shortcut that sends every
// other object straight to the original; any other shape looks the instance up. Each step
// changes the shape and checks what every object then runs: a shortcut left stale would skip
// a new hook, run a removed one, or send one class's objects to the other's original.
TEST_F(SourceHookTest, every_change_of_hooked_instances_is_followed)
{
    Worker second;
    OtherWorker other;
    IWorker *a = m_Iface;
    IWorker *b = Opaque<IWorker>(&second);
    IWorker *o = Opaque<IWorker>(&other);
    Recorder aPre("a pre"), aPre2("a pre2"), aPost("a post"), bPre("b pre"), oPre("o pre");
    // An ASSERT inside the lambda returns from the lambda only, so after a failed add the step
    // still goes on to its calls.
    auto add = [](IWorker *w, Recorder &r, bool post)
    { ASSERT_NE(0, SH_ADD_HOOK(IWorker, Compute, w, SH_MEMBER(&r, &Recorder::OnCompute), post)); };
    auto remove = [](IWorker *w, Recorder &r, bool post)
    { ASSERT_TRUE(SH_REMOVE_HOOK(IWorker, Compute, w, SH_MEMBER(&r, &Recorder::OnCompute), post)); };
    struct Step
    {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> trace; // of a, b, o called in turn
    };
    // The order matters: each step starts from the hooks left by the one before. After "pre on b",
    // for example, a and b each run their own handler before "orig", and o runs only "other".
    const std::vector<Step> steps = {
        {"pre on a", [&] { add(a, aPre, false); }, {"a pre", "orig", "orig", "other"}},
        {"post on a", [&] { add(a, aPost, true); }, {"a pre", "orig", "a post", "orig", "other"}},
        {"post off a", [&] { remove(a, aPost, true); }, {"a pre", "orig", "orig", "other"}},
        {"pre on b", [&] { add(b, bPre, false); }, {"a pre", "orig", "b pre", "orig", "other"}},
        {"pre off a", [&] { remove(a, aPre, false); }, {"orig", "b pre", "orig", "other"}},
        {"pre on o, another class", [&] { add(o, oPre, false); }, {"orig", "b pre", "orig", "o pre", "other"}},
        {"pre off b", [&] { remove(b, bPre, false); }, {"orig", "orig", "o pre", "other"}},
        {"two pres on a",
         [&] { add(a, aPre, false), add(a, aPre2, false); },
         {"a pre", "a pre2", "orig", "orig", "o pre", "other"}},
        {"pre off o", [&] { remove(o, oPre, false); }, {"a pre", "a pre2", "orig", "orig", "other"}},
        {"first pre off a", [&] { remove(a, aPre, false); }, {"a pre2", "orig", "orig", "other"}},
        {"last pre off a", [&] { remove(a, aPre2, false); }, {"orig", "orig", "other"}},
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        // Cleared after the change and before the calls, so the trace holds exactly what a, b and
        // o ran in this step.
        g_Trace.clear();
        a->Compute(1);
        b->Compute(1);
        o->Compute(1);
        EXPECT_EQ(g_Trace, step.trace);
    }
    // The steps remove each hook they add, so nothing may be left registered.
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
}

TEST_F(SourceHookTest, many_instances_each_keep_their_own_chain)
{
    // Enough instances to spread over a grown hash table, hooked and unhooked interleaved.
    std::vector<Worker> workers(64);
    std::vector<Recorder> recorders;
    // The hooks keep pointers to the recorders. Without the reservation a growing vector would
    // move its elements and leave those pointers dangling.
    recorders.reserve(workers.size());
    for (size_t i = 0; i < workers.size(); ++i)
    {
        // Label and result both carry the index, so a call answered by another instance's chain is
        // recognised by either.
        recorders.emplace_back("w" + std::to_string(i), MRES_SUPERCEDE, static_cast<int>(i));
        if (i % 2 == 0)
        {
            ASSERT_NE(
                0, SH_ADD_HOOK(IWorker, Compute, &workers[i], SH_MEMBER(&recorders[i], &Recorder::OnCompute), false));
        }
    }
    for (size_t i = 0; i < workers.size(); ++i)
    {
        g_Trace.clear();
        // An unhooked worker returns 10000, which cannot be mistaken for a recorder's result, as
        // those stay below 64.
        int got = Opaque<IWorker>(&workers[i])->Compute(1000);
        if (i % 2 == 0)
        {
            EXPECT_EQ(got, static_cast<int>(i));
            EXPECT_EQ(g_Trace, std::vector<std::string>{"w" + std::to_string(i)});
        }
        else
        {
            EXPECT_EQ(got, 10000);
            EXPECT_EQ(g_Trace, std::vector<std::string>{"orig"});
        }
    }
    // Drop every other hooked one, then check the rest still resolve after the table shrank.
    for (size_t i = 0; i < workers.size(); i += 4)
        ASSERT_TRUE(
            SH_REMOVE_HOOK(IWorker, Compute, &workers[i], SH_MEMBER(&recorders[i], &Recorder::OnCompute), false));
    // Visits the workers that were hooked at first. Multiples of four have lost their hook and
    // return 10000; the others, such as 2 and 6, still return their index.
    for (size_t i = 0; i < workers.size(); i += 2)
        EXPECT_EQ(Opaque<IWorker>(&workers[i])->Compute(1000), i % 4 == 0 ? 10000 : static_cast<int>(i));
}

TEST_F(SourceHookTest, one_declaration_in_two_classes_calls_each_classes_original)
{
    OtherWorker other;
    IWorker *otherIface = Opaque<IWorker>(&other);
    // One recorder serves both classes and lets the originals run, so the results come from the
    // originals: 2 * 10 for Worker and 2 * 100 for OtherWorker.
    Recorder rec("pre");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Compute, otherIface, SH_MEMBER(&rec, &Recorder::OnCompute), false);

    EXPECT_EQ(m_Iface->Compute(2), 20);
    EXPECT_EQ(otherIface->Compute(2), 200);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"pre", "orig", "pre", "other"}));
    // The recorder keeps the interface of its latest call, which was the one on the other class's
    // object.
    EXPECT_EQ(rec.m_SeenIface, static_cast<IWorker *>(&other));
}

TEST_F(SourceHookTest, several_declarations_on_one_vtable_stay_independent)
{
    // Saved before any hook is added, to compare with the entry once Touch is unhooked.
    void *touchBefore = VtableEntry(&m_Worker, kTouchIndex);
    Recorder compute("compute"), touch("touch");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&compute, &Recorder::OnCompute), false);
    SH_ADD_HOOK(IWorker, Touch, m_Iface, SH_MEMBER(&touch, &Recorder::OnTouch), true);

    m_Iface->Compute(1);
    m_Iface->Touch(5);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"compute", "orig", "touch 5", "touch"}));

    ASSERT_TRUE(SH_REMOVE_HOOK(IWorker, Touch, m_Iface, SH_MEMBER(&touch, &Recorder::OnTouch), true));
    // Touch's entry goes back to its old value while Compute's hook on the same vtable keeps
    // working, as the next call shows.
    EXPECT_EQ(VtableEntry(&m_Worker, kTouchIndex), touchBefore);
    g_Trace.clear();
    m_Iface->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"compute", "orig"}));
}

TEST_F(SourceHookTest, read_only_vtable_page_is_written_and_protected_again)
{
    // The object's first word points to its vtable. This takes the address of the entry itself, to
    // find the memory page it lies on, whereas VtableEntry gives the entry's contents.
    const void *entry = &(*reinterpret_cast<void ***>(&m_Worker))[kComputeIndex];
    const std::string before = MappingPerms(entry);
    // If the page were writable from the start, equal permissions afterwards would say nothing
    // about protection being restored.
    ASSERT_EQ(before.find('w'), std::string::npos) << "the vtable should live in read-only memory: " << before;
    void *original = VtableEntry(&m_Worker, kComputeIndex);

    Recorder rec("rec");
    ASSERT_NE(0, SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    // Shows that the entry really was written, so the unchanged permissions below mean the page
    // was opened and closed again.
    EXPECT_NE(VtableEntry(&m_Worker, kComputeIndex), original);
    EXPECT_EQ(MappingPerms(entry), before);

    ASSERT_TRUE(SH_REMOVE_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    EXPECT_EQ(VtableEntry(&m_Worker, kComputeIndex), original);
    EXPECT_EQ(MappingPerms(entry), before);
}

enum class Removal
{
    ByHandler,
    ById,
    AllOfPlugin
};

class LastHookRestoresEntry : public SourceHookTest, public ::testing::WithParamInterface<Removal>
{
protected:
    // Each way uses different inputs: the handler removal needs the instance and recorder, the id
    // removal just the id, and the plugin removal the current g_PLID, which the caller must set to
    // the hook's owner.
    bool Remove(IWorker *iface, Recorder &rec, int id)
    {
        switch (GetParam())
        {
        case Removal::ByHandler:
            // The final true marks a post hook, matching how the test adds them.
            return SH_REMOVE_HOOK(IWorker, Compute, iface, SH_MEMBER(&rec, &Recorder::OnCompute), true);
        case Removal::ById:
            return SH_REMOVE_HOOK_ID(id);
        case Removal::AllOfPlugin:
            // Exactly one is expected because the test registers its two hooks under different
            // plugin ids.
            return g_SHPtr->RemoveAllHooks(g_PLID) == 1;
        }
        return false;
    }
};

TEST_P(LastHookRestoresEntry, only_when_no_instance_is_hooked_any_more)
{
    Worker second;
    IWorker *other = Opaque<IWorker>(&second);
    void *original = VtableEntry(&m_Worker, kComputeIndex);
    Recorder a("a"), b("b");

    int idA = SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&a, &Recorder::OnCompute), true);
    g_PLID = 1; // so that removing "all of the plugin" takes one hook at a time
    int idB = SH_ADD_HOOK(IWorker, Compute, other, SH_MEMBER(&b, &Recorder::OnCompute), true);
    g_PLID = 0;

    ASSERT_TRUE(Remove(m_Iface, a, idA));
    // The second instance is still hooked and shares the vtable, so the patched entry has to stay.
    EXPECT_NE(VtableEntry(&m_Worker, kComputeIndex), original);
    other->Compute(1);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"orig", "b"}));

    // The second hook was added as plugin 1, so removing all of a plugin's hooks must run under
    // that id to find it.
    g_PLID = 1;
    ASSERT_TRUE(Remove(other, b, idB));
    // g_PLID is global, so it is set back before the remaining checks and later tests.
    g_PLID = 0;
    EXPECT_EQ(VtableEntry(&m_Worker, kComputeIndex), original);
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(SourceHook, LastHookRestoresEntry,
                         ::testing::Values(Removal::ByHandler, Removal::ById, Removal::AllOfPlugin),
                         [](const ::testing::TestParamInfo<Removal> &info)
                         {
                             // Gives each case a readable suffix in place of its index. googletest
                             // accepts only letters, digits and underscores in these names.
                             switch (info.param)
                             {
                             case Removal::ByHandler:
                                 return "ByHandler";
                             case Removal::ById:
                                 return "ById";
                             case Removal::AllOfPlugin:
                                 return "AllOfPlugin";
                             }
                             return "";
                         });

TEST_F(SourceHookTest, interface_at_an_offset_inside_the_object)
{
    Dual dual;
    IWorker *asWorker = Opaque<IWorker>(&dual);
    // Guards the premise: if both addresses were equal, the checks below would not exercise any
    // pointer adjustment.
    ASSERT_NE(static_cast<void *>(asWorker), static_cast<void *>(&dual));
    Recorder rec("rec", MRES_OVERRIDE, 5);

    // Given the derived pointer: the hook lands on the IWorker part.
    ASSERT_NE(0, SH_ADD_HOOK(IWorker, Compute, &dual, SH_MEMBER(&rec, &Recorder::OnCompute), false));
    // The original still runs under an override, hence "dual" in the trace, but its 1001 is
    // replaced by 5.
    EXPECT_EQ(asWorker->Compute(1), 5);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"rec", "dual"}));
    // The handler sees the address of the IWorker part, not the start of the Dual object.
    EXPECT_EQ(rec.m_SeenIface, static_cast<void *>(asWorker));
    // 2 + 1000 = 1002 shows that the bypassing call also reached the original with a `this` from
    // which m_Bias can be read.
    EXPECT_EQ(SH_CALL(&dual, &IWorker::Compute)(2), 1002);
    EXPECT_STREQ(Opaque<IGreeter>(&dual)->Greet(), "hello");
}

// The declaration compiles for a non-virtual function; that there is nothing to hook is only found
// when the hook is added.
SH_DECL_HOOK1(IPlain, NotVirtual, SH_NOATTRIB, 0, int, int);

// Index -1 means no vtable entry has been configured yet.
SH_DECL_MANUALHOOK1(UnknownIndex, -1, 0, 0, int, int);

int AnyIntHandler(int)
{
    RETURN_META_VALUE(MRES_IGNORED, 0);
}

TEST_F(SourceHookTest, add_fails_without_a_usable_target)
{
    IPlain plain;
    EXPECT_EQ(0, SH_ADD_HOOK(IPlain, NotVirtual, &plain, SH_STATIC(AnyIntHandler), false));
    EXPECT_EQ(0, SH_ADD_MANUALHOOK(UnknownIndex, &m_Worker, SH_STATIC(AnyIntHandler), false));
    // The cast gives the null pointer a class type, which a bare nullptr would lack.
    EXPECT_EQ(0, SH_ADD_HOOK(IWorker, Compute, static_cast<Worker *>(nullptr), SH_STATIC(AnyIntHandler), false));
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
}

// ---- Hooks by vtable index ----

SH_DECL_MANUALHOOK1(ManualCompute, kComputeIndex, 0, 0, int, int);
// Starts unconfigured; the reconfiguration test below supplies the index at run time.
SH_DECL_MANUALHOOK1_void(LateTouch, -1, 0, 0, int);
// Compute's entry, under a different signature.
SH_DECL_MANUALHOOK0(WrongShape, kComputeIndex, 0, 0, float);

// Matches the float signature of WrongShape, so the refusal is due to the vtable entry already
// being hooked as int(int), not to the handler.
float FloatHandler()
{
    RETURN_META_VALUE(MRES_IGNORED, 0.0f);
}

TEST_F(SourceHookTest, manual_hook_by_index_and_call_past_it)
{
    Recorder rec("manual", MRES_SUPERCEDE, 9);
    ASSERT_NE(0, SH_ADD_MANUALHOOK(ManualCompute, &m_Worker, SH_MEMBER(&rec, &Recorder::OnCompute), false));

    EXPECT_EQ(m_Iface->Compute(3), 9);
    EXPECT_EQ(rec.m_SeenIface, static_cast<void *>(&m_Worker));
    // SH_MCALL is the manual counterpart of SH_CALL: it runs the original, 3 * 10 = 30, which
    // accounts for the only "orig" in the trace, since the hooked call was superseded.
    EXPECT_EQ(SH_MCALL(&m_Worker, ManualCompute)(3), 30);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"manual", "orig"}));
    EXPECT_TRUE(SH_REMOVE_MANUALHOOK(ManualCompute, &m_Worker, SH_MEMBER(&rec, &Recorder::OnCompute), false));
}

TEST_F(SourceHookTest, manual_and_declared_hooks_on_one_entry_share_the_chain)
{
    Recorder declared("declared"), manual("manual");
    SH_ADD_HOOK(IWorker, Compute, m_Iface, SH_MEMBER(&declared, &Recorder::OnCompute), false);
    SH_ADD_MANUALHOOK_MEMFUNC(ManualCompute, &m_Worker, &manual, &Recorder::OnCompute, false);
    m_Iface->Compute(1);
    // Handlers run in the order they were added, even though they came through different
    // declarations, and the original runs once.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"declared", "manual", "orig"}));

    // A third declaration whose signature does not match that entry is refused.
    EXPECT_EQ(0, SH_ADD_MANUALHOOK(WrongShape, &m_Worker, SH_STATIC(FloatHandler), false));
}

TEST_F(SourceHookTest, reconfigured_manual_hook_moves_to_the_new_index)
{
    Recorder rec("late");
    // As loaded from a game data file at run time: unknown until configured.
    EXPECT_EQ(0, SH_ADD_MANUALHOOK(LateTouch, &m_Worker, SH_MEMBER(&rec, &Recorder::OnTouch), true));

    SH_MANUALHOOK_RECONFIGURE(LateTouch, kTouchIndex, 0, 0);
    // Read after the index is known but before the hook is added, so it holds the unpatched entry.
    void *touchBefore = VtableEntry(&m_Worker, kTouchIndex);
    ASSERT_NE(0, SH_ADD_MANUALHOOK(LateTouch, &m_Worker, SH_MEMBER(&rec, &Recorder::OnTouch), true));
    m_Iface->Touch(4);
    // "touch 4" comes from the original and "late" from the post hook that follows it.
    EXPECT_EQ(g_Trace, (std::vector<std::string>{"touch 4", "late"}));

    // Reconfiguring again drops the hooks made under the old index and restores its entry.
    SH_MANUALHOOK_RECONFIGURE(LateTouch, kNameIndex, 0, 0);
    EXPECT_EQ(VtableEntry(&m_Worker, kTouchIndex), touchBefore);
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
    // The declaration is global and outlives the test. Returning it to -1 lets the first check
    // above hold again if the test is repeated in the same process.
    SH_MANUALHOOK_RECONFIGURE(LateTouch, -1, 0, 0);
}
} // namespace
