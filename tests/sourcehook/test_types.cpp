// Signatures the plugin hooks, each through a pre hook that checks the arguments arrive intact
// and a post hook that reads the original result and replaces it. Struct returns, floats and
// 64-bit integers come back in different registers (or through a hidden pointer) on i386 and
// x86_64, so a hook function with the wrong shape shows up here as garbage.
#include "hook_fixture.h"

#include <cstring>
#include <functional>

using namespace SourceHook;

// Named, not anonymous: with a class hierarchy private to this file the compiler knows every
// implementation of IKitchen and calls Kitchen's functions directly, skipping the vtable.
namespace kitchen
{
// Twelve bytes of floats: the x86-64 System V convention returns them in two xmm registers, i386
// through a hidden pointer to the caller's memory. A hook function that treats the result as an
// integer or a lone float would corrupt it.
struct Vector
{
    float x, y, z;
};

// Exact comparison is enough because the tests use small whole numbers, which floats hold without
// rounding. It lives beside Vector so that googletest finds it by argument-dependent lookup.
bool operator==(const Vector &a, const Vector &b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// googletest prints failing operands through this operator; without it a mismatch would be shown
// as raw bytes.
std::ostream &operator<<(std::ostream &os, const Vector &v)
{
    return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Stands in for the console command object the engine passes by const reference.
struct CCommand
{
    // Says how many argv entries are meant to be read. LabelPre checks it before touching argv[1],
    // which is null in the one-word command.
    int argc;
    const char *argv[4];
};

class IKitchen
{
public:
    virtual void Reset() = 0;
    virtual bool IsOpen() const = 0;
    virtual float Scale(float f, int n) = 0;
    virtual const char *Label(const CCommand &cmd) const = 0;
    virtual Vector Origin() const = 0;
    // Mixes a struct by value, a struct by reference and a float behind a hidden or register-held
    // result, so a mistake in any one of them displaces the others.
    virtual Vector Offset(Vector base, const Vector &delta, float k) = 0;
    virtual void *Lookup(void *key) = 0;
    // With `this`, nine integer-class arguments: x86-64 System V has registers for six, so f, g
    // and h travel on the stack.
    virtual int Sum8(int a, int b, int c, int d, int e, int f, int g, int h) = 0;
    // On i386 both the argument and the result need two 32-bit halves, with a char following the
    // wide argument.
    virtual long long Wide(long long v, char c) = 0;
    virtual double Precise(double d) = 0;
    virtual const Vector &Ref() const = 0;

protected:
    ~IKitchen() = default;
};

// The originals compute simple, predictable values. Only Reset leaves a trace; for the others the
// tests judge by the value returned.
class Kitchen : public IKitchen
{
public:
    void Reset() override { Trace("reset"); }
    bool IsOpen() const override { return true; }
    float Scale(float f, int n) override { return f * static_cast<float>(n); }
    const char *Label(const CCommand &cmd) const override { return cmd.argv[0]; }
    Vector Origin() const override { return {1.0f, 2.0f, 3.0f}; }
    Vector Offset(Vector base, const Vector &delta, float k) override
    {
        // For base (1,1,1), delta (1,2,3) and k 2 this gives (3,5,7), the value OffsetPost expects
        // to read as the original result.
        return {base.x + delta.x * k, base.y + delta.y * k, base.z + delta.z * k};
    }
    // One past the key, so the original's answer differs from its own argument and from the
    // handler's replacement.
    void *Lookup(void *key) override { return static_cast<char *>(key) + 1; }
    int Sum8(int a, int b, int c, int d, int e, int f, int g, int h) override { return a + b + c + d + e + f + g + h; }
    long long Wide(long long v, char c) override { return v * 2 + c; }
    double Precise(double d) override { return d / 4; }
    // Returns the member itself, so a test can compare addresses and notice a copy made on the
    // way.
    const Vector &Ref() const override { return m_Stored; }

    Vector m_Stored{7.0f, 8.0f, 9.0f};
};

} // namespace kitchen

using kitchen::CCommand;
using kitchen::IKitchen;
using kitchen::Kitchen;
using kitchen::Vector;

// After the interface, function, attribute and overload number, each non-void declaration gives
// the return type and then the parameters. These must match the virtual function exactly, since
// the generated hook function is called in its place.
SH_DECL_HOOK0_void(IKitchen, Reset, SH_NOATTRIB, 0);
SH_DECL_HOOK0(IKitchen, IsOpen, const, 0, bool);
SH_DECL_HOOK2(IKitchen, Scale, SH_NOATTRIB, 0, float, float, int);
SH_DECL_HOOK1(IKitchen, Label, const, 0, const char *, const CCommand &);
SH_DECL_HOOK0(IKitchen, Origin, const, 0, Vector);
SH_DECL_HOOK3(IKitchen, Offset, SH_NOATTRIB, 0, Vector, Vector, const Vector &, float);
SH_DECL_HOOK1(IKitchen, Lookup, SH_NOATTRIB, 0, void *, void *);
// Nine ints: the first is the return type, the remaining eight are the parameters.
SH_DECL_HOOK8(IKitchen, Sum8, SH_NOATTRIB, 0, int, int, int, int, int, int, int, int, int);
SH_DECL_HOOK2(IKitchen, Wide, SH_NOATTRIB, 0, long long, long long, char);
SH_DECL_HOOK1(IKitchen, Precise, SH_NOATTRIB, 0, double, double);
SH_DECL_HOOK0(IKitchen, Ref, const, 0, const Vector &);

namespace
{

class SourceHookTypes : public SourceHookTest
{
protected:
    Kitchen m_Kitchen;
    // Initialised from the address of m_Kitchen, so it stays declared after it. The tests call
    // through this interface pointer to make the call go through the vtable.
    IKitchen *m_K = Opaque<IKitchen>(&m_Kitchen);
};

// Handlers record what they received here.
struct Seen
{
    // Outlives a single test, so each test that checks it first assigns g_Seen = {}.
    std::vector<std::string> args;
} g_Seen;

void Note(std::string what)
{
    g_Seen.args.push_back(std::move(what));
}

void ResetPre()
{
    Note("reset pre");
    // RETURN_META leaves the handler, so anything to be recorded has to come before it.
    RETURN_META(MRES_SUPERCEDE);
}
void ResetPost()
{
    Note("reset post");
    RETURN_META(MRES_IGNORED);
}

TEST_F(SourceHookTypes, void_without_arguments)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, Reset, m_K, SH_STATIC(ResetPre), false);
    SH_ADD_HOOK(IKitchen, Reset, m_K, SH_STATIC(ResetPost), true);
    m_K->Reset();
    // Kitchen::Reset writes "reset" to the trace when it runs, so an empty trace shows the call
    // was withheld.
    EXPECT_TRUE(g_Trace.empty()) << "superseded original ran";
    // Superseding skips the original but not the post hooks, which still run afterwards.
    EXPECT_EQ(g_Seen.args, (std::vector<std::string>{"reset pre", "reset post"}));
}

// A void function hooked by a pre hook alone: only a superseding result keeps the original
// from running.
META_RES g_ResetPreResult = MRES_IGNORED;
// The handler's parameters are fixed by the hooked signature, so the result to return is passed in
// through the global.
void ResetPreWithResult()
{
    Note("reset pre");
    RETURN_META(g_ResetPreResult);
}

struct VoidPreCase
{
    META_RES res;
    bool originalRuns;
};

class VoidPreOnly : public SourceHookTypes, public ::testing::WithParamInterface<VoidPreCase>
{
};

TEST_P(VoidPreOnly, original_runs_unless_superseded)
{
    g_Seen = {};
    // Set before the call, because the handler reads it at the moment it runs.
    g_ResetPreResult = GetParam().res;
    SH_ADD_HOOK(IKitchen, Reset, m_K, SH_STATIC(ResetPreWithResult), false);
    m_K->Reset();
    EXPECT_EQ(g_Seen.args, (std::vector<std::string>{"reset pre"}));
    EXPECT_EQ(g_Trace, GetParam().originalRuns ? std::vector<std::string>{"reset"} : std::vector<std::string>{});
}

// MRES_OVERRIDE still lets the original run: it replaces a return value, and a void function has
// none to replace.
INSTANTIATE_TEST_SUITE_P(SourceHook, VoidPreOnly,
                         ::testing::Values(VoidPreCase{MRES_IGNORED, true}, VoidPreCase{MRES_HANDLED, true},
                                           VoidPreCase{MRES_OVERRIDE, true}, VoidPreCase{MRES_SUPERCEDE, false}));

bool IsOpenPost()
{
    // Reads what the original returned before the override takes effect: Kitchen gives true, so
    // "was open" is noted although the caller receives false.
    Note(META_RESULT_ORIG_RET(bool) ? "was open" : "was closed");
    RETURN_META_VALUE(MRES_OVERRIDE, false);
}

TEST_F(SourceHookTypes, bool_from_const_member)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, IsOpen, m_K, SH_STATIC(IsOpenPost), true);
    EXPECT_FALSE(m_K->IsOpen());
    // SH_CALL goes past the hooks: it returns the original true and adds no second "was open" to
    // the notes.
    EXPECT_TRUE(SH_CALL(m_K, &IKitchen::IsOpen)());
    EXPECT_EQ(g_Seen.args, std::vector<std::string>{"was open"});
}

float ScalePre(float f, int n)
{
    Note(std::to_string(f) + " x" + std::to_string(n));
    // The -1 accompanies MRES_IGNORED and must be dropped. If it leaked through, the final result
    // would not be 4.75.
    RETURN_META_VALUE(MRES_IGNORED, -1.0f);
}
float ScalePost(float f, int n)
{
    // In a post hook the original has already run, so superseding here only replaces the value:
    // 1.5 * 3 = 4.5, plus 0.25 gives 4.75.
    RETURN_META_VALUE(MRES_SUPERCEDE, META_RESULT_ORIG_RET(float) + 0.25f);
}

TEST_F(SourceHookTypes, float_arguments_and_result)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, Scale, m_K, SH_STATIC(ScalePre), false);
    SH_ADD_HOOK(IKitchen, Scale, m_K, SH_STATIC(ScalePost), true);
    EXPECT_FLOAT_EQ(m_K->Scale(1.5f, 3), 4.75f);
    // The expected text is built with the same std::to_string call, which prints six decimals, so
    // it matches the handler's formatting.
    EXPECT_EQ(g_Seen.args, std::vector<std::string>{std::to_string(1.5f) + " x3"});
}

// Holds the address of a command local to the test, so it is only meaningful while that test runs.
const CCommand *g_LabelArg = nullptr;
const char *LabelPre(const CCommand &cmd)
{
    g_LabelArg = &cmd;
    // The argc test must come first: for the one-word command argv[1] is null, and strcmp may not
    // be given a null pointer.
    if (cmd.argc > 1 && std::strcmp(cmd.argv[1], "secret") == 0)
        RETURN_META_VALUE(MRES_SUPERCEDE, "blocked");
    // A null value under MRES_IGNORED is discarded, so the caller still gets argv[0] from the
    // original.
    RETURN_META_VALUE(MRES_IGNORED, nullptr);
}

TEST_F(SourceHookTypes, const_reference_reaches_handler_as_the_same_object)
{
    SH_ADD_HOOK(IKitchen, Label, m_K, SH_STATIC(LabelPre), false);
    CCommand open{1, {"say", nullptr, nullptr, nullptr}};
    CCommand secret{2, {"say", "secret", nullptr, nullptr}};
    EXPECT_STREQ(m_K->Label(open), "say");
    // Equal addresses show that the reference went through the hook function without the command
    // being copied.
    EXPECT_EQ(g_LabelArg, &open);
    EXPECT_STREQ(m_K->Label(secret), "blocked");
    EXPECT_EQ(g_LabelArg, &secret);
}

Vector OriginPost()
{
    Vector orig = META_RESULT_ORIG_RET(Vector);
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between macro arguments.
    RETURN_META_VALUE(MRES_OVERRIDE, (Vector{orig.x * 10, orig.y * 10, orig.z * 10}));
}

TEST_F(SourceHookTypes, struct_returned_by_value)
{
    SH_ADD_HOOK(IKitchen, Origin, m_K, SH_STATIC(OriginPost), true);
    EXPECT_EQ(m_K->Origin(), (Vector{10.0f, 20.0f, 30.0f}));
    // The same struct return through SH_CALL gives the unmultiplied value, so the bypass handles
    // the caller's result memory or registers correctly too.
    EXPECT_EQ(SH_CALL(m_K, &IKitchen::Origin)(), (Vector{1.0f, 2.0f, 3.0f}));
}

// A lone pre hook on a struct-returning function: the original's value, returned through the
// caller's memory, passes through the hook function untouched unless the handler overrides.
META_RES g_OriginPreResult = MRES_IGNORED;
// Negative components cannot be confused with the original's (1,2,3), so the returned value tells
// whose result won.
Vector OriginPre()
{
    RETURN_META_VALUE(g_OriginPreResult, (Vector{-4.0f, -5.0f, -6.0f}));
}

TEST_F(SourceHookTypes, struct_returned_past_a_lone_pre_hook)
{
    SH_ADD_HOOK(IKitchen, Origin, m_K, SH_STATIC(OriginPre), false);
    // Below MRES_OVERRIDE the handler's struct is dropped and the original's comes back; from
    // MRES_OVERRIDE on the handler's is returned. Only the value is checked here, as Origin leaves
    // no trace of running.
    const struct
    {
        META_RES res;
        Vector result;
    } cases[] = {{MRES_IGNORED, {1.0f, 2.0f, 3.0f}},
                 {MRES_HANDLED, {1.0f, 2.0f, 3.0f}},
                 {MRES_OVERRIDE, {-4.0f, -5.0f, -6.0f}},
                 {MRES_SUPERCEDE, {-4.0f, -5.0f, -6.0f}}};
    // One hook serves all four calls; just the global changes between them.
    for (const auto &c : cases)
    {
        g_OriginPreResult = c.res;
        EXPECT_EQ(m_K->Origin(), c.result) << "result " << c.res;
    }
}

Vector OffsetPre(Vector base, const Vector &delta, float k)
{
    // Takes a different component from each struct, x from base and y from delta, so arguments
    // read from the wrong place show up in the text.
    Note("base" + std::to_string(base.x) + " delta" + std::to_string(delta.y) + " k" + std::to_string(k));
    RETURN_META_VALUE(MRES_IGNORED, Vector{});
}
Vector OffsetPost(Vector base, const Vector &delta, float k)
{
    // Checked inside the handler, since the caller only sees the replacement. With the test's
    // arguments: 1 + 1*2 = 3, 1 + 2*2 = 5, 1 + 3*2 = 7.
    EXPECT_EQ(META_RESULT_ORIG_RET(Vector), (Vector{3.0f, 5.0f, 7.0f}));
    RETURN_META_VALUE(MRES_SUPERCEDE, (Vector{-1.0f, -2.0f, -3.0f}));
}

TEST_F(SourceHookTypes, struct_arguments_by_value_and_reference)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, Offset, m_K, SH_STATIC(OffsetPre), false);
    SH_ADD_HOOK(IKitchen, Offset, m_K, SH_STATIC(OffsetPost), true);
    const Vector delta{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(m_K->Offset(Vector{1.0f, 1.0f, 1.0f}, delta, 2.0f), (Vector{-1.0f, -2.0f, -3.0f}));
    EXPECT_EQ(g_Seen.args, std::vector<std::string>{"base" + std::to_string(1.0f) + " delta" + std::to_string(2.0f) +
                                                    " k" + std::to_string(2.0f)});
}

// Only its address matters: it serves both as the replacement result and as the key that asks for
// null.
char g_Other[4];
void *LookupPre(void *key)
{
    RETURN_META_VALUE(MRES_SUPERCEDE, key == g_Other ? nullptr : static_cast<void *>(g_Other));
}

TEST_F(SourceHookTypes, pointers)
{
    // Left uninitialised because just its address is passed and compared; nothing reads the
    // contents.
    char buffer[4];
    SH_ADD_HOOK(IKitchen, Lookup, m_K, SH_STATIC(LookupPre), false);
    EXPECT_EQ(m_K->Lookup(buffer), g_Other);
    // Null is a valid superseding result and must reach the caller as such, not be taken for the
    // absence of a value.
    EXPECT_EQ(m_K->Lookup(g_Other), nullptr);
    EXPECT_EQ(SH_CALL(m_K, &IKitchen::Lookup)(buffer), buffer + 1);
}

int Sum8Pre(int a, int b, int c, int d, int e, int f, int g, int h)
{
    // Weighted, so swapped or shifted arguments change the result.
    RETURN_META_VALUE(MRES_OVERRIDE, a * 1 + b * 2 + c * 3 + d * 4 + e * 5 + f * 6 + g * 7 + h * 8);
}
int Sum8Post(int, int, int, int, int, int, int, int)
{
    // Both values are available in a post hook: the original's plain sum, 36, and the pre hook's
    // pending override, 1 + 4 + 9 + 16 + 25 + 36 + 49 + 64 = 204.
    Note("orig " + std::to_string(META_RESULT_ORIG_RET(int)) + " override " +
         std::to_string(META_RESULT_OVERRIDE_RET(int)));
    // An ignored result leaves the earlier override standing, so the caller receives 204 and not
    // this 0.
    RETURN_META_VALUE(MRES_IGNORED, 0);
}

TEST_F(SourceHookTypes, eight_arguments)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, Sum8, m_K, SH_STATIC(Sum8Pre), false);
    SH_ADD_HOOK(IKitchen, Sum8, m_K, SH_STATIC(Sum8Post), true);
    EXPECT_EQ(m_K->Sum8(1, 2, 3, 4, 5, 6, 7, 8), 204);
    EXPECT_EQ(g_Seen.args, std::vector<std::string>{"orig 36 override 204"});
}

long long WidePost(long long v, char c)
{
    // The added bit lies above the low 32, so on i386 it survives only if both halves of the
    // result are carried through.
    RETURN_META_VALUE(MRES_OVERRIDE, META_RESULT_ORIG_RET(long long) + (1LL << 40));
}
double PrecisePre(double d)
{
    // The value is the same in both cases and only the verdict differs: for 10 the -10 is dropped
    // and the original gives 2.5, for -10 the handler's 10 replaces the original's -2.5.
    RETURN_META_VALUE(d < 0 ? MRES_SUPERCEDE : MRES_IGNORED, -d);
}

TEST_F(SourceHookTypes, sixty_four_bit_integer_and_double)
{
    SH_ADD_HOOK(IKitchen, Wide, m_K, SH_STATIC(WidePost), true);
    SH_ADD_HOOK(IKitchen, Precise, m_K, SH_STATIC(PrecisePre), false);
    EXPECT_EQ(m_K->Wide(1LL << 33, 'a'), (1LL << 34) + 'a' + (1LL << 40));
    EXPECT_DOUBLE_EQ(m_K->Precise(10.0), 2.5);
    EXPECT_DOUBLE_EQ(m_K->Precise(-10.0), 10.0);
}

// Has static storage because RefPost hands out a reference to it that is used after the handler
// returns.
Vector g_Replacement{4.0f, 5.0f, 6.0f};
const Vector &RefPost()
{
    // Compares addresses, not contents: the original's reference must still point at m_Stored,
    // which yields "stored".
    Note(&META_RESULT_ORIG_RET(const Vector &) == &g_Replacement ? "replacement" : "stored");
    RETURN_META_VALUE(MRES_SUPERCEDE, g_Replacement);
}

TEST_F(SourceHookTypes, reference_return_keeps_identity)
{
    g_Seen = {};
    SH_ADD_HOOK(IKitchen, Ref, m_K, SH_STATIC(RefPost), true);
    EXPECT_EQ(&m_K->Ref(), &g_Replacement);
    EXPECT_EQ(g_Seen.args, std::vector<std::string>{"stored"});
}

// A lone pre hook on each way a result comes back (one register, two, the x87 stack, none, a
// byte, an address), with arguments filling more than one stack word each: its value wins from
// MRES_OVERRIDE on, and only MRES_SUPERCEDE keeps the original from running. On i386 these
// calls run through code written at run time for each declaration.
} // namespace

// Named, as kitchen is.
namespace meter
{
// Compared with IKitchen, these signatures mix wide, narrow and floating-point parameters, so
// arguments occupy differing numbers of stack words on i386.
class IMeter
{
public:
    virtual float Scale(float f, int n) = 0;
    virtual long long Wide(long long v, char c) = 0;
    virtual double Precise(double d, long long e) = 0;
    virtual long double Extended(long double x) = 0;
    virtual bool Flag(short s, bool b) = 0;
    virtual const int &Slot(int i) = 0;
    virtual void Count(double step, int times) = 0;
    virtual double Spread(int a, double b, long c, float d, short e, double f, char g, int h) = 0;

protected:
    ~IMeter() = default;
};

// Each override passes its result through Ran or RanRef, so m_Calls tells whether the original ran
// even when the caller received the handler's value.
class Meter : public IMeter
{
public:
    float Scale(float f, int n) override { return Ran(f * static_cast<float>(n)); }
    long long Wide(long long v, char c) override { return Ran(v * 2 + c); }
    double Precise(double d, long long e) override { return Ran(d / 4 + static_cast<double>(e)); }
    long double Extended(long double x) override { return Ran(x / 3); }
    bool Flag(short s, bool b) override { return Ran(s > 0 && b); }
    // The index is used unchecked; m_Slots has two entries, so only 0 and 1 are valid.
    const int &Slot(int i) override { return RanRef(m_Slots[i]); }
    void Count(double step, int times) override { m_Total += Ran(step * times); }
    double Spread(int a, double b, long c, float d, short e, double f, char g, int h) override
    {
        return Ran(Weigh(a, b, c, d, e, f, g, h));
    }
    // Each argument weighed differently, so one lost or swapped on the way changes the sum.
    static double Weigh(int a, double b, long c, float d, short e, double f, char g, int h)
    {
        return a + 2 * b + 3.0 * static_cast<double>(c) + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
    }

    template <class T> T Ran(T v)
    {
        ++m_Calls;
        return v;
    }
    // Returns the same object it was given. Passing a slot through Ran would return a copy, and
    // Slot's reference would then refer to a temporary.
    template <class T> T &RanRef(T &v)
    {
        ++m_Calls;
        return v;
    }
    int m_Calls = 0;
    double m_Total = 0;
    int m_Slots[2] = {10, 20};
};
} // namespace meter

using meter::IMeter;
using meter::Meter;

// One declaration per kind of return, each hooked separately, so every one of them can be in the
// state of having a single pre hook.
SH_DECL_HOOK2(IMeter, Scale, SH_NOATTRIB, 0, float, float, int);
SH_DECL_HOOK2(IMeter, Wide, SH_NOATTRIB, 0, long long, long long, char);
SH_DECL_HOOK2(IMeter, Precise, SH_NOATTRIB, 0, double, double, long long);
SH_DECL_HOOK1(IMeter, Extended, SH_NOATTRIB, 0, long double, long double);
SH_DECL_HOOK2(IMeter, Flag, SH_NOATTRIB, 0, bool, short, bool);
SH_DECL_HOOK1(IMeter, Slot, SH_NOATTRIB, 0, const int &, int);
SH_DECL_HOOK2_void(IMeter, Count, SH_NOATTRIB, 0, double, int);
SH_DECL_HOOK8(IMeter, Spread, SH_NOATTRIB, 0, double, int, double, long, float, short, double, char, int);

namespace
{

// Shared by all the Lone handlers; the test sets it once before making its calls.
META_RES g_LoneRes = MRES_IGNORED;
int g_OtherSlot = 99;
// A void function returns nothing to compare, so the handler leaves the product of its arguments
// here as proof that they arrived.
double g_CountSeen = 0;

float LoneScalePre(float f, int n)
{
    // Adds where the original multiplies: for 1.5 and 4 that is 5.5 against 6.0. The other
    // handlers likewise give a result that differs from the original's.
    RETURN_META_VALUE(g_LoneRes, f + static_cast<float>(n));
}
long long LoneWidePre(long long v, char c)
{
    // With v = 2^40 + 5 and 'a' = 97 the low 32 bits hold 5, so the subtraction borrows from the
    // upper half and both halves have to be right.
    RETURN_META_VALUE(g_LoneRes, v - c);
}
double LonePrecisePre(double d, long long e)
{
    RETURN_META_VALUE(g_LoneRes, d * static_cast<double>(e));
}
long double LoneExtendedPre(long double x)
{
    // A third has no exact binary form, so where long double is wider than double, passing the
    // result through a double would change it.
    RETURN_META_VALUE(g_LoneRes, x + 1.0L / 3);
}
bool LoneFlagPre(short s, bool b)
{
    // For -3 and true this is true while the original's s > 0 gives false, so the two results are
    // opposites.
    RETURN_META_VALUE(g_LoneRes, s < 0 && b);
}
const int &LoneSlotPre(int i)
{
    RETURN_META_VALUE(g_LoneRes, g_OtherSlot);
}
void LoneCountPre(double step, int times)
{
    g_CountSeen = step * times;
    RETURN_META(g_LoneRes);
}
double LoneSpreadPre(int a, double b, long c, float d, short e, double f, char g, int h)
{
    RETURN_META_VALUE(g_LoneRes, -Meter::Weigh(a, b, c, d, e, f, g, h));
}

class LonePreHook : public SourceHookTest, public ::testing::WithParamInterface<META_RES>
{
protected:
    Meter m_Meter;
    IMeter *m_M = Opaque<IMeter>(&m_Meter);
};

TEST_P(LonePreHook, every_result_kind)
{
    const META_RES res = GetParam();
    g_LoneRes = res;
    // Relies on the order of the META_RES values: ignored, handled, override, supercede.
    const bool own = res >= MRES_OVERRIDE;
    // Overriding replaces the value but still runs the original once; only superseding skips it.
    const int originalCalls = res == MRES_SUPERCEDE ? 0 : 1;
    struct Check
    {
        const char *what;
        std::function<void()> call;
    };
    // The lambdas capture locals by reference and are run only within this function, while those
    // locals exist.
    const Check checks[] = {
        {"float", [&] { EXPECT_EQ(m_M->Scale(1.5f, 4), own ? 5.5f : 6.0f); }},
        {"long long",
         [&] { EXPECT_EQ(m_M->Wide((1LL << 40) + 5, 'a'), own ? (1LL << 40) + 5 - 'a' : (1LL << 41) + 10 + 'a'); }},
        {"double", [&] { EXPECT_EQ(m_M->Precise(10.0, 1LL << 33), own ? 10.0 * (1LL << 33) : 2.5 + (1LL << 33)); }},
        {"long double", [&] { EXPECT_EQ(m_M->Extended(2.0L), own ? 2.0L + 1.0L / 3 : 2.0L / 3); }},
        {"bool", [&] { EXPECT_EQ(m_M->Flag(-3, true), own); }},
        {"reference", [&] { EXPECT_EQ(&m_M->Slot(1), own ? &g_OtherSlot : &m_Meter.m_Slots[1]); }},
        // Arguments of every size and kind: on x86-64 they fill every argument register (`this`,
        // five general, three %xmm).
        {"many registers", [&] { EXPECT_EQ(m_M->Spread(1, 2.5, 3, 4.5f, 5, 6.5, 7, 8), own ? -210.0 : 210.0); }},
        {"void",
         [&]
         {
             m_M->Count(0.5, 6);
             // The handler runs whatever its verdict, so it sees 0.5 * 6 = 3 in each case; m_Total
             // grows only if the original ran.
             EXPECT_EQ(g_CountSeen, 3.0);
             EXPECT_EQ(m_Meter.m_Total, res == MRES_SUPERCEDE ? 0.0 : 3.0);
         }},
    };
    // All hooks go on before the first call. Each declaration still holds just one pre hook,
    // because the chains belong to separate functions.
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Scale, m_M, SH_STATIC(LoneScalePre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Wide, m_M, SH_STATIC(LoneWidePre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Precise, m_M, SH_STATIC(LonePrecisePre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Extended, m_M, SH_STATIC(LoneExtendedPre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Flag, m_M, SH_STATIC(LoneFlagPre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Slot, m_M, SH_STATIC(LoneSlotPre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Count, m_M, SH_STATIC(LoneCountPre), false));
    ASSERT_TRUE(SH_ADD_HOOK(IMeter, Spread, m_M, SH_STATIC(LoneSpreadPre), false));
    for (const Check &check : checks)
    {
        SCOPED_TRACE(check.what);
        // Cleared for each check, so the count below belongs to this one call alone.
        m_Meter.m_Calls = 0;
        g_CountSeen = 0;
        check.call();
        EXPECT_EQ(m_Meter.m_Calls, originalCalls);
    }
    // Removal names the same instance, handler and pre/post flag that were used to add the hook.
    SH_REMOVE_HOOK(IMeter, Scale, m_M, SH_STATIC(LoneScalePre), false);
    SH_REMOVE_HOOK(IMeter, Wide, m_M, SH_STATIC(LoneWidePre), false);
    SH_REMOVE_HOOK(IMeter, Precise, m_M, SH_STATIC(LonePrecisePre), false);
    SH_REMOVE_HOOK(IMeter, Extended, m_M, SH_STATIC(LoneExtendedPre), false);
    SH_REMOVE_HOOK(IMeter, Flag, m_M, SH_STATIC(LoneFlagPre), false);
    SH_REMOVE_HOOK(IMeter, Slot, m_M, SH_STATIC(LoneSlotPre), false);
    SH_REMOVE_HOOK(IMeter, Count, m_M, SH_STATIC(LoneCountPre), false);
    SH_REMOVE_HOOK(IMeter, Spread, m_M, SH_STATIC(LoneSpreadPre), false);
}

INSTANTIATE_TEST_SUITE_P(SourceHook, LonePreHook,
                         ::testing::Values(MRES_IGNORED, MRES_HANDLED, MRES_OVERRIDE, MRES_SUPERCEDE));
} // namespace
