#include "sh_entrystub.h"

#include <stddef.h>
#include <initializer_list>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "sh_callcontext.h"
#include "sh_hookdecl.h"

namespace SourceHook
{
#if defined(__i386__) || defined(__x86_64__)
namespace
{
constexpr size_t kMaxStub = 512;

// The bytes of one stub as they are written, before they are copied to its page.
class CCode
{
public:
    void B(uint8_t v) { m_Code[m_Len++] = v; }
    void Bytes(std::initializer_list<uint8_t> v)
    {
        for (uint8_t b : v)
            B(b);
    }
    void D(uint32_t v)
    {
        memcpy(m_Code + m_Len, &v, 4);
        m_Len += 4;
    }

    const uint8_t *Code() const { return m_Code; }
    size_t Size() const { return m_Len; }

protected:
    uint8_t m_Code[kMaxStub];
    size_t m_Len = 0;
};
} // namespace
#endif

#if defined(__i386__)
namespace
{
// The stub's frame below the caller's return address: the call's context, the context it
// replaces, the original to jump to (read before the handler, which may remove its hook and
// with it the summary's), and the handler's value, ten bytes for an x87 one. 44 bytes keep the
// stack as aligned for the calls the stub makes as the caller's call left it.
constexpr int kPrev = 16;
constexpr int kOrig = 20;
constexpr int kValue = 24;
constexpr int kFrame = 44;
static_assert(sizeof(CCallContext) == 16 && offsetof(CCallContext, m_Iface) == 0 &&
                  offsetof(CCallContext, m_Status) == 4 && offsetof(CCallContext, m_PrevRes) == 8 &&
                  offsetof(CCallContext, m_CurRes) == 12,
              "the entry stub writes the call context at these offsets");

uint32_t Abs(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Writes i386 machine code for a known final address, so that relative jumps to code outside
// the stub come out right.
class CEmitter : public CCode
{
public:
    explicit CEmitter(uint32_t base) : m_Base(base) {}

    // A 32-bit displacement to fill in once the target is known; returns its position.
    size_t Hole()
    {
        D(0);
        return m_Len - 4;
    }
    void Land(size_t hole) { Patch(hole, m_Base + static_cast<uint32_t>(m_Len)); }
    void Patch(size_t hole, uint32_t target)
    {
        uint32_t rel = target - (m_Base + static_cast<uint32_t>(hole) + 4);
        memcpy(m_Code + hole, &rel, 4);
    }
    void CallAbs(const void *fn)
    {
        B(0xe8);
        Patch(Hole(), Abs(fn));
    }
    // op r/m32 at disp(%esp), with the short displacement form where it fits.
    void EspOp(uint8_t opcode, uint8_t reg, int disp)
    {
        B(opcode);
        if (disp == 0)
        {
            Bytes({static_cast<uint8_t>(0x04 | reg << 3), 0x24});
        }
        else if (disp < 128)
        {
            Bytes({static_cast<uint8_t>(0x44 | reg << 3), 0x24, static_cast<uint8_t>(disp)});
        }
        else
        {
            Bytes({static_cast<uint8_t>(0x84 | reg << 3), 0x24});
            D(static_cast<uint32_t>(disp));
        }
    }
    void AddEsp(int n) // n < 128
    {
        if (n)
            Bytes({0x83, 0xc4, static_cast<uint8_t>(n)});
    }
    void SubEsp(int n)
    {
        if (n)
            Bytes({0x83, 0xec, static_cast<uint8_t>(n)});
    }
    // Pushes the `words` stack words that start `from` bytes above the stub's entry, the
    // highest first, after padding so that the call that follows finds the stack aligned as
    // the stub's caller did; `more` words are pushed after them. Returns the bytes pushed.
    int PushWords(int from, int words, int more)
    {
        int pad = (16 - (4 * (words + more)) % 16) % 16;
        SubEsp(pad);
        // Each push lowers the stack by the distance to the next word down: one displacement.
        int disp = kFrame + pad + from + 4 * (words - 1);
        for (int i = 0; i < words; ++i)
            EspOp(0xff, 6, disp);
        return pad + 4 * (words + more);
    }

    bool Far() const { return false; }

private:
    uint32_t m_Base;
};

// Returns where the stub starts.
size_t Emit(CEmitter &e, const OnePreSummary &fast, const EntryStubShape &shape)
{
    CCallState &state = CCallContext::s_State;
    const bool isVoid = shape.m_Result == EntryStubShape::kNone;
    const bool isFloat = shape.m_Result == EntryStubShape::kFloat;

    e.Bytes({0x8b, 0x44, 0x24, 0x04}); // mov 4(%esp), %eax
    e.Bytes({0x3b, 0x05});             // cmp fast.m_Self, %eax
    e.D(Abs(&fast.m_Self));
    e.Bytes({0x74, 0x06}); // je over the next jump
    e.Bytes({0xff, 0x25}); // jmp *fast.m_Pass
    e.D(Abs(&fast.m_Pass));

    // The summary's instance: Enter.
    e.SubEsp(kFrame);
    e.B(0xa1); // mov state.m_Current, %eax
    e.D(Abs(&state.m_Current));
    e.EspOp(0x89, 0, kPrev);
    e.B(0xa1); // mov fast.m_Iface, %eax
    e.D(Abs(&fast.m_Iface));
    e.EspOp(0x89, 0, 0);
    for (int at : {4, 8, 12}) // m_Status, m_PrevRes, m_CurRes = MRES_IGNORED
    {
        e.EspOp(0xc7, 0, at);
        e.D(1);
    }
    e.B(0xa1); // mov fast.m_Pass, %eax
    e.D(Abs(&fast.m_Pass));
    e.EspOp(0x89, 0, kOrig);
    e.Bytes({0x89, 0x25}); // mov %esp, state.m_Current
    e.D(Abs(&state.m_Current));

    // The handler, on its object and a copy of the arguments.
    int pushed = e.PushWords(8, shape.m_ArgWords, 1);
    e.Bytes({0xff, 0x35}); // push fast.m_Object
    e.D(Abs(&fast.m_Object));
    e.Bytes({0xff, 0x15}); // call *fast.m_Thunk
    e.D(Abs(&fast.m_Thunk));
    e.AddEsp(pushed);
    e.EspOp(0x83, 7, 12); // cmpl $imm8, m_CurRes
    e.B(isVoid ? 4 : 2);
    e.Bytes({0x0f, static_cast<uint8_t>(isVoid ? 0x84 : 0x8f)}); // je supersede / jg override
    size_t toOwnResult = e.Hole();

    // The original's result stands: Leave, and jump to the original with the stack as the
    // caller left it.
    if (isFloat)
        e.Bytes({0xdd, 0xd8}); // fstp %st(0): the handler's value
    auto leave = [&] {
        e.EspOp(0x8b, 1, kPrev); // mov prev, %ecx
        e.Bytes({0x89, 0x0d});   // mov %ecx, state.m_Current
        e.D(Abs(&state.m_Current));
        e.Bytes({0x80, 0x3d}); // cmpb $0, state.m_CleanupPending
        e.D(Abs(&state.m_CleanupPending));
        e.B(0);
        e.Bytes({0x74, 0x05}); // je over the call
        e.CallAbs(reinterpret_cast<const void *>(&CCallContext::RunCleanup));
    };
    leave();
    e.EspOp(0x8b, 1, kOrig); // mov orig, %ecx
    e.AddEsp(kFrame);
    e.Bytes({0xff, 0xe1}); // jmp *%ecx

    // The handler's own result: keep its value across Leave and the original's call.
    e.Land(toOwnResult);
    if (shape.m_Result == EntryStubShape::kWord || shape.m_Result == EntryStubShape::kTwoWords)
        e.EspOp(0x89, 0, kValue); // mov %eax, value
    if (shape.m_Result == EntryStubShape::kTwoWords)
        e.EspOp(0x89, 2, kValue + 4); // mov %edx, value + 4
    if (isFloat)
        e.EspOp(0xdb, 7, kValue); // fstpt value
    leave();
    if (!isVoid)
    {
        e.EspOp(0x83, 7, 12); // cmpl $MRES_SUPERCEDE, m_CurRes
        e.B(4);
        e.Bytes({0x0f, 0x84}); // je past the original
        size_t skip = e.Hole();
        // The original on `this` and the arguments, its result dropped.
        int words = 1 + shape.m_ArgWords;
        int pushedOrig = e.PushWords(4, words, 0);
        e.EspOp(0xff, 2, kOrig + pushedOrig); // call *orig
        e.AddEsp(pushedOrig);
        if (isFloat)
            e.Bytes({0xdd, 0xd8}); // fstp %st(0)
        e.Land(skip);
    }
    if (shape.m_Result == EntryStubShape::kWord || shape.m_Result == EntryStubShape::kTwoWords)
        e.EspOp(0x8b, 0, kValue); // mov value, %eax
    if (shape.m_Result == EntryStubShape::kTwoWords)
        e.EspOp(0x8b, 2, kValue + 4); // mov value + 4, %edx
    if (isFloat)
        e.EspOp(0xdb, 5, kValue); // fldt value
    e.AddEsp(kFrame);
    e.B(0xc3); // ret
    return 0;
}

void *MapPage(size_t size)
{
    void *page = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

} // namespace
#elif defined(__x86_64__)
namespace
{
static_assert(sizeof(CCallContext) == 24 && offsetof(CCallContext, m_Iface) == 0 &&
                  offsetof(CCallContext, m_Status) == 8 && offsetof(CCallContext, m_PrevRes) == 12 &&
                  offsetof(CCallContext, m_CurRes) == 16,
              "the entry stub pushes the call context in these three words");
// The context lies at the top of the stack while the handler runs.
constexpr int kCurRes = 16;
constexpr int kContext = 24;

enum Reg : uint8_t
{
    kRax = 0,
    kRcx = 1,
    kRdx = 2,
    kRbx = 3,
    kRsp = 4,
    kRsi = 6,
    kRdi = 7,
    kR8 = 8,
    kR9 = 9,
    kR11 = 11,
};
// `this`, then the arguments, in the order the System V ABI assigns them.
constexpr Reg kIntRegs[] = {kRdi, kRsi, kRdx, kRcx, kR8, kR9};

// Writes x86-64 machine code for a known final address. Data and code of the module are named
// by 32-bit displacements from the instruction pointer; one that does not reach marks the stub
// far, and it is then written on another page or not at all.
class CEmitter : public CCode
{
public:
    explicit CEmitter(uintptr_t base) : m_Base(base) {}

    void Q(uint64_t v)
    {
        memcpy(m_Code + m_Len, &v, 8);
        m_Len += 8;
    }
    size_t Here() const { return m_Len; }
    uintptr_t Address(size_t at) const { return m_Base + at; }

    // The ModRM byte and displacement of a %rip-relative operand; `imm` bytes of immediate
    // follow, which the caller writes.
    void Rip(uint8_t reg, const void *target, size_t imm = 0) { Rip(reg, reinterpret_cast<uintptr_t>(target), imm); }
    void Rip(uint8_t reg, uintptr_t target, size_t imm = 0)
    {
        B(static_cast<uint8_t>(0x05 | (reg & 7) << 3));
        size_t hole = m_Len;
        D(0);
        Patch(hole, m_Len + imm, target);
    }
    // The ModRM, SIB and displacement of disp(%rsp).
    void Rsp(uint8_t reg, int disp)
    {
        if (disp < 128)
        {
            Bytes({static_cast<uint8_t>(0x44 | (reg & 7) << 3), 0x24, static_cast<uint8_t>(disp)});
        }
        else
        {
            Bytes({static_cast<uint8_t>(0x84 | (reg & 7) << 3), 0x24});
            D(static_cast<uint32_t>(disp));
        }
    }
    // A conditional jump forward, landed later.
    size_t Jcc(uint8_t cc)
    {
        Bytes({0x0f, cc});
        D(0);
        return m_Len - 4;
    }
    void Land(size_t hole) { Patch(hole, hole + 4, m_Base + m_Len); }
    void Call(const void *fn)
    {
        B(0xe8);
        D(0);
        Patch(m_Len - 4, m_Len, reinterpret_cast<uintptr_t>(fn));
    }
    void Push(Reg r)
    {
        if (r >= 8)
            B(0x41);
        B(static_cast<uint8_t>(0x50 | (r & 7)));
    }
    void Pop(Reg r)
    {
        if (r >= 8)
            B(0x41);
        B(static_cast<uint8_t>(0x58 | (r & 7)));
    }
    // mov disp(%rsp), r  /  mov r, disp(%rsp)
    void Load(Reg r, int disp)
    {
        Bytes({static_cast<uint8_t>(r >= 8 ? 0x4c : 0x48), 0x8b});
        Rsp(r, disp);
    }
    void Store(Reg r, int disp)
    {
        Bytes({static_cast<uint8_t>(r >= 8 ? 0x4c : 0x48), 0x89});
        Rsp(r, disp);
    }
    // movq %xmmN, disp(%rsp)  /  movq disp(%rsp), %xmmN   (N < 8)
    void StoreXmm(int n, int disp)
    {
        Bytes({0x66, 0x0f, 0xd6});
        Rsp(static_cast<uint8_t>(n), disp);
    }
    void LoadXmm(int n, int disp)
    {
        Bytes({0xf3, 0x0f, 0x7e});
        Rsp(static_cast<uint8_t>(n), disp);
    }
    void AddRsp(int n) { RspImm(0, n); }
    void SubRsp(int n) { RspImm(5, n); }

    bool Far() const { return m_Far; }

private:
    void RspImm(uint8_t op, int n)
    {
        if (n == 0)
            return;
        if (n < 128)
        {
            Bytes({0x48, 0x83, static_cast<uint8_t>(0xc4 | op << 3), static_cast<uint8_t>(n)});
        }
        else
        {
            Bytes({0x48, 0x81, static_cast<uint8_t>(0xc4 | op << 3)});
            D(static_cast<uint32_t>(n));
        }
    }
    // A 32-bit displacement at `hole`, counted from the end of its instruction.
    void Patch(size_t hole, size_t end, uintptr_t target)
    {
        int64_t rel = static_cast<int64_t>(target - (m_Base + end));
        if (rel != static_cast<int32_t>(rel))
            m_Far = true;
        int32_t rel32 = static_cast<int32_t>(rel);
        memcpy(m_Code + hole, &rel32, 4);
    }

    uintptr_t m_Base;
    bool m_Far = false;
};

// The frame, from the stack's top while the handler runs: the context (three words), the
// saved %xmm arguments (and a word of padding where the count needs it, to keep the stack as
// aligned for the calls the stub makes as the caller's call left it), `this` and the general
// register arguments, the original to jump to (read before the handler, which may remove its
// hook and with it the summary's), and the caller's %rbx, which holds the outer context: a
// register rather than a frame slot, so that consecutive calls do not wait on a store and a
// load of it.
//
// Returns where the stub starts: its constant comes first.
size_t Emit(CEmitter &e, const OnePreSummary &fast, const EntryStubShape &shape)
{
    CCallState &state = CCallContext::s_State;
    const bool isVoid = shape.m_Result == EntryStubShape::kNone;
    const bool isFloat = shape.m_Result == EntryStubShape::kFloat;
    const int ints = 1 + shape.m_IntArgs;
    const int sse = shape.m_SseArgs;
    const int xmmArea = 8 * sse + ((ints + sse) % 2 ? 8 : 0);
    auto xmmAt = [&](int i) { return kContext + 8 * i; };
    auto intAt = [&](int i) { return kContext + xmmArea + 8 * (ints - 1 - i); };
    const int passAt = kContext + xmmArea + 8 * ints;
    const int rbxAt = passAt + 8;

    // m_Status and m_PrevRes, MRES_IGNORED both, pushed as one word.
    const uintptr_t ignoredTwice = e.Address(e.Here());
    e.Q(uint64_t{1} << 32 | 1);
    e.Q(0);
    const size_t entry = e.Here();

    e.Bytes({0x48, 0x39}); // cmp %rdi, fast.m_Self
    e.Rip(kRdi, &fast.m_Self);
    e.Bytes({0x74, 0x06}); // je over the next jump
    e.B(0xff);             // jmp *fast.m_Pass
    e.Rip(4, &fast.m_Pass);

    // The summary's instance: Enter.
    e.Push(kRbx);
    e.Bytes({0x48, 0x8b}); // mov state.m_Current, %rbx
    e.Rip(kRbx, &state.m_Current);
    e.B(0xff); // push fast.m_Pass
    e.Rip(6, &fast.m_Pass);
    for (int i = 0; i < ints; ++i)
        e.Push(kIntRegs[i]);
    e.SubRsp(xmmArea);
    e.Bytes({0x6a, 0x01}); // push $MRES_IGNORED: m_CurRes and the padding after it
    e.B(0xff);             // push m_Status, m_PrevRes
    e.Rip(6, ignoredTwice);
    e.B(0xff); // push fast.m_Iface
    e.Rip(6, &fast.m_Iface);
    for (int i = 0; i < sse; ++i)
        e.StoreXmm(i, xmmAt(i));
    e.Bytes({0x48, 0x89}); // mov %rsp, state.m_Current
    e.Rip(kRsp, &state.m_Current);

    // The handler, on its object and the arguments still in their registers.
    e.Bytes({0x48, 0x8b}); // mov fast.m_Object, %rdi
    e.Rip(kRdi, &fast.m_Object);
    e.B(0xff); // call *fast.m_Thunk
    e.Rip(2, &fast.m_Thunk);
    e.B(0x83); // cmpl $imm8, m_CurRes
    e.Rsp(7, kCurRes);
    e.B(isVoid ? 4 : 2);
    size_t toOwnResult = e.Jcc(isVoid ? 0x84 : 0x8f); // je supersede / jg override

    auto leave = [&] {
        e.Bytes({0x48, 0x89}); // mov %rbx, state.m_Current
        e.Rip(kRbx, &state.m_Current);
        e.B(0x80); // cmpb $0, state.m_CleanupPending
        e.Rip(7, &state.m_CleanupPending, 1);
        e.B(0);
        e.Bytes({0x74, 0x05}); // je over the call
        e.Call(reinterpret_cast<const void *>(&CCallContext::RunCleanup));
    };

    // The original's result stands: Leave, and jump to the original with the registers and
    // the stack as the caller left them.
    leave();
    for (int i = 0; i < sse; ++i)
        e.LoadXmm(i, xmmAt(i));
    e.AddRsp(kContext + xmmArea);
    for (int i = ints - 1; i >= 0; --i)
        e.Pop(kIntRegs[i]);
    e.Pop(kR11);
    e.Pop(kRbx);
    e.Bytes({0x41, 0xff, 0xe3}); // jmp *%r11

    // The handler's own result: keep its value across Leave and the original's call, in the
    // context's first word (nothing reads the context once the handler has returned).
    e.Land(toOwnResult);
    if (shape.m_Result == EntryStubShape::kWord)
        e.Store(kRax, 0);
    if (isFloat)
        e.StoreXmm(0, 0);
    leave();
    if (!isVoid)
    {
        e.B(0x83); // cmpl $MRES_SUPERCEDE, m_CurRes
        e.Rsp(7, kCurRes);
        e.B(4);
        size_t skip = e.Jcc(0x84); // je past the original
        // The original on `this` and the arguments, its result dropped.
        for (int i = 0; i < ints; ++i)
            e.Load(kIntRegs[i], intAt(i));
        for (int i = 0; i < sse; ++i)
            e.LoadXmm(i, xmmAt(i));
        e.B(0xff); // call *orig
        e.Rsp(2, passAt);
        e.Land(skip);
        if (isFloat)
            e.LoadXmm(0, 0);
        else
            e.Load(kRax, 0);
    }
    e.AddRsp(rbxAt);
    e.Pop(kRbx);
    e.B(0xc3); // ret
    return entry;
}

// Within reach of 32-bit displacements from this module's data: tried where the system puts
// a mapping, then at steps below and above the module.
void *MapPage(size_t size)
{
    const uintptr_t anchor = reinterpret_cast<uintptr_t>(&CCallContext::s_State);
    const uintptr_t reach = uintptr_t{1} << 30;
    for (int step = 0; step <= 64; ++step)
    {
        for (int side : {-1, 1})
        {
            if (step == 0 && side > 0)
                continue;
            uintptr_t hint = 0;
            if (step)
            {
                uintptr_t distance = static_cast<uintptr_t>(step) << 24;
                if (side < 0 && anchor < distance + size)
                    continue;
                hint = (side < 0 ? anchor - distance : anchor + distance) & ~(size - 1);
            }
            void *page = mmap(reinterpret_cast<void *>(hint), size, PROT_READ | PROT_EXEC,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED)
                continue;
            uintptr_t at = reinterpret_cast<uintptr_t>(page);
            if ((at > anchor ? at - anchor : anchor - at) < reach)
                return page;
            munmap(page, size);
        }
    }
    return nullptr;
}
} // namespace
#endif

#if defined(__i386__) || defined(__x86_64__)
namespace
{
// Stubs of every declaration share pages, taken one at a time and kept while the module lives:
// a vtable may still point into them. A page is writable only while a stub is written to it.
struct StubPages
{
    uint8_t *m_Page = nullptr;
    size_t m_Used = 0;
    size_t m_Size = 0;
};
StubPages s_Pages;
} // namespace

void *MakeEntryStub(const OnePreSummary &fast, const EntryStubShape &shape)
{
    if (!shape.m_Supported)
        return nullptr;
    // A page too far from what the stub names is left for a fresh one, once.
    for (int fresh = 0;; ++fresh)
    {
        if (fresh || !s_Pages.m_Page || s_Pages.m_Used + kMaxStub > s_Pages.m_Size)
        {
            size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
            void *page = MapPage(size);
            if (!page)
                return nullptr;
            s_Pages = StubPages{static_cast<uint8_t *>(page), 0, size};
        }
        uint8_t *stub = s_Pages.m_Page + s_Pages.m_Used;
        CEmitter e(reinterpret_cast<uintptr_t>(stub));
        size_t entry = Emit(e, fast, shape);
        if (e.Far())
        {
            if (fresh)
                return nullptr;
            continue;
        }

        if (mprotect(s_Pages.m_Page, s_Pages.m_Size, PROT_READ | PROT_WRITE) != 0)
            return nullptr;
        memcpy(stub, e.Code(), e.Size());
        s_Pages.m_Used += (e.Size() + 15) & ~size_t{15};
        if (mprotect(s_Pages.m_Page, s_Pages.m_Size, PROT_READ | PROT_EXEC) != 0)
            return nullptr;
        __builtin___clear_cache(reinterpret_cast<char *>(stub), reinterpret_cast<char *>(stub + e.Size()));
        return stub + entry;
    }
}
#else
void *MakeEntryStub(const OnePreSummary &, const EntryStubShape &)
{
    return nullptr;
}
#endif
} // namespace SourceHook
