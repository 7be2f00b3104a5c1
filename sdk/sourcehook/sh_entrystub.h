// Reached through sourcehook.h.
#ifndef SOURCEHOOK_SH_ENTRYSTUB_H
#define SOURCEHOOK_SH_ENTRYSTUB_H

#include <type_traits>

namespace SourceHook
{
struct OnePreSummary;

// On i386, position-independent code (a plugin is a shared object) reaches its own data only
// through a base register it has to compute first (a call to a pc thunk, its move and return,
// and an add), and a tail call to the original rewrites the arguments it already finds in
// place. The hook function paid that on every call. On x86-64 the compiled hook function
// reaches its data directly, but spends a register save and restore per value it keeps across
// the handler, and builds the call's context one field at a time.
//
// So a declaration whose arguments and result are plain values (numbers, pointers,
// references, enumerations) puts into vtables a few instructions written at run time, which
// name its summary and the call state by address. They read the summary on every
// call, so a change of hooks only rewrites the summary; the code is written once and then
// mapped read and execute only. For the summary's instance they run the one pre hook exactly
// as the compiled OnePre does, and every other instance goes straight to the summary's m_Pass:
//
//   i386:                                  x86-64 (System V):
//        mov   4(%esp), %eax               ;    cmp   %rdi, fast.m_Self(%rip)
//        cmp   fast.m_Self, %eax           ;    je    1f
//        je    1f                          ;    jmp   *fast.m_Pass(%rip)
//        jmp   *fast.m_Pass                ; 1: push  %rbx        ; the outer context goes here
//     1: sub   $44, %esp                   ;    push  fast.m_Pass(%rip)
//        ...                               ;    push  %rdi, the argument registers; the
//                                          ;    context pushed whole in three
//
// On x86-64 the handler takes its object in %rdi and otherwise the hooked function's
// registers, so the stub replaces only %rdi; it handles only signatures whose arguments all
// travel in registers (no copy of stack arguments) and are at most eight bytes, and it is
// placed within reach of 32-bit displacements from the module (else the compiled function).
//
// The handler's value, when it overrides, is kept across the original's call in the frame;
// its return values (m_Orig, m_Override) are unset there, as in every call with one pre hook,
// where nothing reads them.
struct EntryStubShape
{
    enum Result
    {
        kNone,     // void
        kWord,     // in %eax (up to four bytes) or %rax
        kTwoWords, // in %edx:%eax (i386 only)
        kFloat,    // on the x87 stack (i386) or in %xmm0
    };

    bool m_Supported;
    Result m_Result;
    int m_ArgWords; // i386: the arguments after `this`, as four-byte stack words
    int m_IntArgs;  // x86-64: the arguments after `this` in general registers
    int m_SseArgs;  // x86-64: the arguments in %xmm registers

    template <class T> static constexpr bool Plain()
    {
        return std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_reference_v<T> || std::is_enum_v<T>;
    }
    template <class T> static constexpr int Words()
    {
        if constexpr (std::is_reference_v<T>)
            return 1;
        else
            return static_cast<int>((sizeof(T) + 3) / 4);
    }
    // x86-64: a plain value in one register of either kind (long double and 128-bit integers
    // take memory or two registers).
    template <class T> static constexpr bool OneRegister()
    {
        if constexpr (std::is_reference_v<T>)
            return true;
        else if constexpr (Plain<T>())
            return sizeof(T) <= 8 && !std::is_same_v<T, long double>;
        else
            return false;
    }
    template <class T> static constexpr bool Sse()
    {
        return std::is_floating_point_v<T>;
    }

    template <class Ret, class... Args> static constexpr EntryStubShape Of()
    {
        constexpr int words = (0 + ... + Words<Args>());
        constexpr int sse = (0 + ... + (Sse<Args>() ? 1 : 0));
        constexpr int ints = static_cast<int>(sizeof...(Args)) - sse;
#if defined(__i386__)
        // The pushes' displacements and the additions use short forms up to 16 words.
        constexpr bool supported =
            (std::is_void_v<Ret> || Plain<Ret>()) && (Plain<Args>() && ...) && words <= 16;
#elif defined(__x86_64__)
        // `this` takes the first of six general registers; eight %xmm registers.
        constexpr bool supported =
            (std::is_void_v<Ret> || OneRegister<Ret>()) && (OneRegister<Args>() && ...) && ints <= 5 && sse <= 8;
#else
        constexpr bool supported = false;
#endif
        Result result = kNone;
        if constexpr (std::is_floating_point_v<Ret>)
            result = kFloat;
        else if constexpr (!std::is_void_v<Ret>)
            result = Words<Ret>() == 2 && sizeof(void *) == 4 ? kTwoWords : kWord;
        return EntryStubShape{supported, result, words, ints, sse};
    }
};

// Null when no executable memory can be had (on x86-64: within reach of the module), or off
// x86: the declaration then installs its compiled hook function.
void *MakeEntryStub(const OnePreSummary &fast, const EntryStubShape &shape);
} // namespace SourceHook

#endif
