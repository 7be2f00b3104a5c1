#ifndef QX_CORE_LIFECYCLE_H
#define QX_CORE_LIFECYCLE_H

// How the plugin's features take part in its callbacks. Each callback that fans out keeps one
// table: an ordered, compile-time list of steps, each naming a member of the plugin and the
// function of that member that serves the step. Running a table calls the steps in their
// order, which is the order the callback has always used (they differ per callback).
//
// A step receives as many of the callback's leading arguments as its function takes: a level
// start hands the map name to the one step that wants it while the others just reset, and an
// event step takes the event, or the event and the player it names. Adding a feature is one
// member of the plugin plus one row in each table whose callback it joins.
//
// The tables are templates rather than a virtual step interface: the features stay plain
// classes (virtual functions are kept for the engine's and the hook library's interfaces), a
// feature joins only the callbacks it has rows in, with functions named for what they do, and
// every table folds into the same direct calls a hand-written fan-out makes, so the frame and
// command paths pay nothing for it.

#include <stddef.h>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace qx_steps
{
// Whether fn(pre..., the first arguments of the callback named by I...) is a valid call. Plain
// type traits over the step's function pointer, no lambdas: some compilers fail on a generic
// lambda's deduced return type inside is_invocable.
template <typename Fn, typename Tuple, typename PreList, typename Seq> struct Accepts;
template <typename Fn, typename Tuple, typename... Pre, size_t... I>
struct Accepts<Fn, Tuple, std::tuple<Pre...>, std::index_sequence<I...>>
    : std::is_invocable<Fn, Pre..., std::tuple_element_t<I, Tuple>...>
{
};

template <typename Fn, typename Tuple, size_t... I, typename... Pre>
decltype(auto) ApplyLeading(Fn fn, Tuple &args, std::index_sequence<I...>, Pre &...pre)
{
    return std::invoke(fn, pre..., std::get<I>(args)...);
}

// Calls fn(pre..., leading N arguments), for the largest N that fn accepts.
template <size_t N, typename Fn, typename Tuple, typename... Pre>
decltype(auto) CallWithLeading(Fn fn, Tuple &args, Pre &...pre)
{
    if constexpr (Accepts<Fn, Tuple, std::tuple<Pre &...>, std::make_index_sequence<N>>::value)
        return ApplyLeading(fn, args, std::make_index_sequence<N>(), pre...);
    else if constexpr (N > 0)
        return CallWithLeading<N - 1>(fn, args, pre...);
    else
        static_assert(N > 0, "a step must accept the leading arguments of its callback, or none");
}
} // namespace qx_steps

// A feature's step: the member of the owner, and its function that serves the step.
template <auto pMember, auto pfnStep> struct QXStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &owner, Args... args)
    {
        std::tuple<Args...> tuple(args...);
        return qx_steps::CallWithLeading<sizeof...(Args)>(pfnStep, tuple, owner.*pMember);
    }
};

// A step of the owner itself, between its features' steps.
template <auto pfnStep> struct QXOwnStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &owner, Args... args)
    {
        std::tuple<Args...> tuple(args...);
        return qx_steps::CallWithLeading<sizeof...(Args)>(pfnStep, tuple, owner);
    }
};

// A step served by a free function.
template <auto pfnStep> struct QXFreeStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &, Args... args)
    {
        std::tuple<Args...> tuple(args...);
        return qx_steps::CallWithLeading<sizeof...(Args)>(pfnStep, tuple);
    }
};

template <typename... Steps> struct QXStepTable
{
    template <typename Owner, typename... Args> static void Run(Owner &owner, Args... args)
    {
        (Steps::Call(owner, args...), ...);
    }

    // For steps that can fail (they return bool): stops at the first that does.
    template <typename Owner, typename... Args> static bool RunWhileSucceeding(Owner &owner, Args... args)
    {
        return (Succeeds<Steps>(owner, args...) && ...);
    }

private:
    // A step that cannot fail returns nothing and counts as succeeding.
    template <typename Step, typename Owner, typename... Args> static bool Succeeds(Owner &owner, Args... args)
    {
        if constexpr (std::is_void_v<decltype(Step::Call(owner, args...))>)
        {
            Step::Call(owner, args...);
            return true;
        }
        else
            return static_cast<bool>(Step::Call(owner, args...));
    }
};

#endif
