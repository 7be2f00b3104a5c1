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
// place. The hook function paid that on every call. x86-64 addresses data relative to the
// instruction pointer and is left to the compiled hook function.
//
// So on i386 a declaration whose arguments and result are plain values (numbers, pointers,
// references, enumerations) puts into vtables a few instructions written at run time, which
// name its summary and the call state by absolute address. They read the summary on every
// call, so a change of hooks only rewrites the summary; the code is written once and then
// mapped read and execute only. For the summary's instance they run the one pre hook exactly
// as the compiled OnePre does, and every other instance goes straight to the summary's m_Pass:
//
//        mov   4(%esp), %eax              ; `this`
//        cmp   fast.m_Self, %eax
//        je    1f
//        jmp   *fast.m_Pass               ; the original, or the lookup
//     1: sub   $44, %esp                  ; the call's context, the outer one, the original,
//        ...                              ; and room for the handler's value
//
// The handler's value, when it overrides, is kept across the original's call in the frame;
// its return values (m_Orig, m_Override) are unset there, as in every call with one pre hook,
// where nothing reads them.
struct EntryStubShape
{
    enum Result
    {
        kNone,     // void
        kWord,     // in %eax (up to four bytes)
        kTwoWords, // in %edx:%eax
        kFloat,    // on the x87 stack
    };

    bool m_Supported;
    Result m_Result;
    int m_ArgWords; // the arguments after `this`, as four-byte stack words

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

    template <class Ret, class... Args> static constexpr EntryStubShape Of()
    {
#if defined(__i386__)
        constexpr bool supported = (std::is_void_v<Ret> || Plain<Ret>()) && (Plain<Args>() && ...);
#else
        constexpr bool supported = false;
#endif
        Result result = kNone;
        if constexpr (std::is_floating_point_v<Ret>)
            result = kFloat;
        else if constexpr (!std::is_void_v<Ret>)
            result = Words<Ret>() == 2 ? kTwoWords : kWord;
        return EntryStubShape{supported, result, (0 + ... + Words<Args>())};
    }
};

// Null when no executable memory can be had (or off i386): the declaration then installs its
// compiled hook function.
void *MakeEntryStub(const OnePreSummary &fast, const EntryStubShape &shape);
} // namespace SourceHook

#endif
