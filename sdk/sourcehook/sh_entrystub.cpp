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

constexpr size_t kMaxStub = 512;

uint32_t Abs(const void *p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Writes i386 machine code for a known final address, so that relative jumps to code outside
// the stub come out right.
class CEmitter
{
public:
    explicit CEmitter(uint32_t base) : m_Base(base) {}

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

    const uint8_t *Code() const { return m_Code; }
    size_t Size() const { return m_Len; }

private:
    uint32_t m_Base;
    uint8_t m_Code[kMaxStub];
    size_t m_Len = 0;
};

void Emit(CEmitter &e, const OnePreSummary &fast, const EntryStubShape &shape)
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
    auto leave = [&]
    {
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
}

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
    // The pushes' displacements and the additions use short forms up to these sizes.
    if (!shape.m_Supported || shape.m_ArgWords > 16)
        return nullptr;
    if (!s_Pages.m_Page || s_Pages.m_Used + kMaxStub > s_Pages.m_Size)
    {
        size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *page = mmap(nullptr, size, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return nullptr;
        s_Pages = StubPages{static_cast<uint8_t *>(page), 0, size};
    }
    uint8_t *stub = s_Pages.m_Page + s_Pages.m_Used;
    CEmitter e(Abs(stub));
    Emit(e, fast, shape);

    if (mprotect(s_Pages.m_Page, s_Pages.m_Size, PROT_READ | PROT_WRITE) != 0)
        return nullptr;
    memcpy(stub, e.Code(), e.Size());
    s_Pages.m_Used += (e.Size() + 15) & ~size_t{15};
    if (mprotect(s_Pages.m_Page, s_Pages.m_Size, PROT_READ | PROT_EXEC) != 0)
        return nullptr;
    __builtin___clear_cache(reinterpret_cast<char *>(stub), reinterpret_cast<char *>(stub + e.Size()));
    return stub;
}
#else
void *MakeEntryStub(const OnePreSummary &, const EntryStubShape &)
{
    return nullptr;
}
#endif
} // namespace SourceHook
