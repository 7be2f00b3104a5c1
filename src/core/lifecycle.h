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

#include <tuple>
#include <type_traits>
#include <utility>

namespace qx_steps
{
// Calls fn(leading N arguments), for the largest N that fn accepts.
template <typename Fn, typename Tuple, size_t... I> constexpr bool AcceptsLeading(std::index_sequence<I...>)
{
    return std::is_invocable_v<Fn, std::tuple_element_t<I, Tuple>...>;
}

template <typename Fn, typename Tuple, size_t... I>
decltype(auto) ApplyLeading(Fn &fn, Tuple &args, std::index_sequence<I...>)
{
    return fn(std::get<I>(args)...);
}

template <size_t N, typename Fn, typename Tuple> decltype(auto) CallWithLeading(Fn &fn, Tuple &args)
{
    if constexpr (AcceptsLeading<Fn &, Tuple>(std::make_index_sequence<N>()))
        return ApplyLeading(fn, args, std::make_index_sequence<N>());
    else
    {
        static_assert(N > 0, "a step must accept the leading arguments of its callback, or none");
        return CallWithLeading<N - 1>(fn, args);
    }
}

template <typename Fn, typename... Args> decltype(auto) Call(Fn &&fn, Args... args)
{
    std::tuple<Args...> tuple(args...);
    return CallWithLeading<sizeof...(Args)>(fn, tuple);
}
} // namespace qx_steps

// A feature's step: the member of the owner, and its function that serves the step.
template <auto pMember, auto pfnStep> struct QXStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &owner, Args... args)
    {
        auto &feature = owner.*pMember;
        return qx_steps::Call([&feature](auto... leading) -> decltype((feature.*pfnStep)(leading...))
                              { return (feature.*pfnStep)(leading...); },
                              args...);
    }
};

// A step of the owner itself, between its features' steps.
template <auto pfnStep> struct QXOwnStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &owner, Args... args)
    {
        return qx_steps::Call([&owner](auto... leading) -> decltype((owner.*pfnStep)(leading...))
                              { return (owner.*pfnStep)(leading...); },
                              args...);
    }
};

// A step served by a free function.
template <auto pfnStep> struct QXFreeStep
{
    template <typename Owner, typename... Args> static decltype(auto) Call(Owner &, Args... args)
    {
        return qx_steps::Call([](auto... leading) -> decltype(pfnStep(leading...)) { return pfnStep(leading...); },
                              args...);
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
