// Every function the plugin hooks, declared exactly as the plugin declares it and implemented
// by objects of the engine's own interfaces, hooked in every arrangement the library knows: a
// lone pre hook, a lone post hook, both, another instance of the same class hooked beside it,
// and a pre hook that calls the original past the hook itself. For each arrangement and every
// result kind the ordered trace of pre handler, original and post handler is compared with the
// one the result rules predict, along with the arguments each of them saw, the interface
// pointer, the result a post handler reads and the value the caller gets back.
#include "hook_fixture.h"

#include "engine/hooks.h"
#include "null_interfaces.h"
#include "tier1/convar.h"

#include <cstdio>
#include <functional>
#include <tuple>
#include <type_traits>

using namespace SourceHook;

namespace
{
std::string Describe(const void *p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}
std::string Describe(int v)
{
    return std::to_string(v);
}
std::string Describe(bool b)
{
    return b ? "true" : "false";
}
std::string Describe(const Vector &v)
{
    return "(" + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z) + ")";
}
// Identity and content: a command the hook copied on the way would show another address.
std::string Describe(const CCommand &c)
{
    return Describe(static_cast<const void *>(&c)) + " '" + c.GetCommandString() + "'";
}

template <class... Args> std::string DescribeAll(const Args &...args)
{
    std::string text;
    ((text += (text.empty() ? "" : ", ") + Describe(args)), ...);
    return text;
}

template <class... Args> std::string OriginalLine(const void *self, const Args &...args)
{
    return "orig(" + DescribeAll(args...) + ") this=" + Describe(self);
}

template <class... Args> void TraceOriginal(const void *self, const Args &...args)
{
    Trace(OriginalLine(self, args...));
}

const char *ResultName(META_RES res)
{
    switch (res)
    {
    case MRES_IGNORED:
        return "ignored";
    case MRES_HANDLED:
        return "handled";
    case MRES_OVERRIDE:
        return "override";
    case MRES_SUPERCEDE:
        return "supersede";
    }
    return "?";
}

// A handler: logs what it was given and what the call looked like from inside, then answers
// with its result and value, or with what the original returns when called past the hook (as
// the game-event filter does).
template <class Ret, class... Args> class Probe
{
public:
    static constexpr bool kVoid = std::is_void_v<Ret>;
    using Value = std::conditional_t<kVoid, int, Ret>;

    Probe(const char *name, bool post) : m_Name(name), m_Post(post) {}

    Ret Handle(Args... args)
    {
        std::string line =
            std::string(m_Name) + "(" + DescribeAll(args...) + ") iface=" + Describe(META_IFACEPTR(void));
        if (m_Post)
        {
            line += std::string(" status=") + ResultName(META_RESULT_STATUS);
            if constexpr (!kVoid)
                line += " orig=" + Describe(META_RESULT_ORIG_RET(Ret));
        }
        Trace(line);
        Value value = m_Value;
        if (m_CallPast)
        {
            if constexpr (kVoid)
                m_CallPast(args...);
            else
                value = m_CallPast(args...);
        }
        SET_META_RESULT(m_Res);
        if constexpr (!kVoid)
            return value;
        else
            (void)value;
    }

    const char *m_Name;
    bool m_Post;
    META_RES m_Res = MRES_IGNORED;
    Value m_Value{};
    std::function<Ret(Args...)> m_CallPast;
};

// One hooked signature: how the plugin adds and removes its hook, how the engine calls it, how
// the plugin calls past the hook, two instances of the implementing class and their originals'
// results, and the arguments to call with.
template <class Ret, class... Args> struct Signature
{
    using P = Probe<Ret, Args...>;
    using Value = typename P::Value;
    struct Values
    {
        Value orig, pre, post;
    };

    std::function<int(void *, P &, bool)> add;
    std::function<bool(void *, P &, bool)> remove;
    std::function<Ret(void *, Args...)> call;
    std::function<Ret(void *, Args...)> callPast;
    std::function<void(void *, Value)> setOriginal;
    // The hooked function's entry in the instances' table.
    int slot;
    void *instance;
    void *other;
    std::tuple<Args...> args;
    // Triples of distinct values, so that the value that comes back names who gave it; a bool
    // cannot keep three apart, so it needs two triples.
    std::vector<Values> values;
};

struct Shape
{
    bool pre;
    META_RES preRes;
    bool post;
    META_RES postRes;
    bool otherHooked;
    bool preCallsPast;
};

std::string ShapeName(const Shape &s)
{
    std::string name;
    if (s.pre)
        name += std::string("pre ") + ResultName(s.preRes) + (s.preCallsPast ? " calling past" : "");
    if (s.post)
        name += std::string(name.empty() ? "" : ", ") + "post " + ResultName(s.postRes);
    if (s.otherHooked)
        name += ", other instance hooked";
    return name;
}

std::vector<Shape> AllShapes()
{
    const META_RES results[] = {MRES_IGNORED, MRES_HANDLED, MRES_OVERRIDE, MRES_SUPERCEDE};
    std::vector<Shape> shapes;
    for (bool other : {false, true})
    {
        for (META_RES r : results)
        {
            shapes.push_back({true, r, false, MRES_IGNORED, other, false});
            shapes.push_back({false, MRES_IGNORED, true, r, other, false});
            for (META_RES q : results)
                shapes.push_back({true, r, true, q, other, false});
        }
        shapes.push_back({true, MRES_SUPERCEDE, false, MRES_IGNORED, other, true});
        shapes.push_back({true, MRES_SUPERCEDE, true, MRES_IGNORED, other, true});
    }
    return shapes;
}

void *const *VtableOf(void *object)
{
    return *static_cast<void *const *const *>(object);
}

template <class Ret, class... Args>
void RunShape(const Signature<Ret, Args...> &sig, const Shape &shape, const typename Signature<Ret, Args...>::Values &v)
{
    using P = Probe<Ret, Args...>;
    using Value = typename P::Value;
    constexpr bool kVoid = P::kVoid;
    const auto callWith = [&](const std::function<Ret(void *, Args...)> &fn, void *self)
    { return std::apply([&](Args... a) { return fn(self, a...); }, sig.args); };
    const auto handlerLine = [&](const char *name, void *self)
    {
        return std::apply([&](Args... a)
                          { return std::string(name) + "(" + DescribeAll(a...) + ") iface=" + Describe(self); },
                          sig.args);
    };
    const std::string origLine = std::apply([&](Args... a) { return OriginalLine(sig.instance, a...); }, sig.args);
    const std::string otherOrigLine = std::apply([&](Args... a) { return OriginalLine(sig.other, a...); }, sig.args);

    sig.setOriginal(sig.instance, v.orig);
    sig.setOriginal(sig.other, v.pre);

    P pre("pre", false), post("post", true), otherPre("other pre", false);
    pre.m_Res = shape.preRes;
    pre.m_Value = v.pre;
    post.m_Res = shape.postRes;
    post.m_Value = v.post;
    if (shape.preCallsPast)
        pre.m_CallPast = [&](Args... a) { return sig.callPast(sig.instance, a...); };
    if (shape.pre)
    {
        ASSERT_NE(sig.add(sig.instance, pre, false), 0);
    }
    if (shape.post)
    {
        ASSERT_NE(sig.add(sig.instance, post, true), 0);
    }
    if (shape.otherHooked)
    {
        ASSERT_NE(sig.add(sig.other, otherPre, false), 0);
    }

    // What the result rules predict.
    std::vector<std::string> expected;
    const bool superseded = shape.pre && shape.preRes == MRES_SUPERCEDE;
    const Value preGives = shape.preCallsPast ? v.orig : v.pre;
    if (shape.pre)
    {
        expected.push_back(handlerLine("pre", sig.instance));
        if (shape.preCallsPast)
            expected.push_back(origLine);
    }
    if (!superseded)
        expected.push_back(origLine);
    if (shape.post)
    {
        std::string line =
            handlerLine("post", sig.instance) + " status=" + ResultName(shape.pre ? shape.preRes : MRES_IGNORED);
        if constexpr (!kVoid)
            line += " orig=" + Describe(superseded ? preGives : v.orig);
        expected.push_back(line);
    }
    Value result = v.orig;
    if (shape.pre && shape.preRes >= MRES_OVERRIDE)
        result = preGives;
    if (shape.post && shape.postRes >= MRES_OVERRIDE)
        result = v.post;

    g_Trace.clear();
    if constexpr (kVoid)
        callWith(sig.call, sig.instance);
    else
        EXPECT_EQ(Describe(callWith(sig.call, sig.instance)), Describe(result)) << "value returned to the caller";
    EXPECT_EQ(g_Trace, expected);

    // Past the hooks: the original alone, with its own result.
    g_Trace.clear();
    if constexpr (kVoid)
        callWith(sig.callPast, sig.instance);
    else
        EXPECT_EQ(Describe(callWith(sig.callPast, sig.instance)), Describe(v.orig)) << "past the hooks";
    EXPECT_EQ(g_Trace, std::vector<std::string>{origLine}) << "past the hooks";

    // The other instance runs its own chain and none of this one's.
    g_Trace.clear();
    if constexpr (kVoid)
        callWith(sig.call, sig.other);
    else
        EXPECT_EQ(Describe(callWith(sig.call, sig.other)), Describe(v.pre)) << "other instance";
    std::vector<std::string> otherExpected;
    if (shape.otherHooked)
        otherExpected.push_back(handlerLine("other pre", sig.other));
    otherExpected.push_back(otherOrigLine);
    EXPECT_EQ(g_Trace, otherExpected) << "other instance";

    // Removed the way the plugin removes its hooks: calls reach the original alone again.
    if (shape.pre)
    {
        EXPECT_TRUE(sig.remove(sig.instance, pre, false));
    }
    if (shape.post)
    {
        EXPECT_TRUE(sig.remove(sig.instance, post, true));
    }
    if (shape.otherHooked)
    {
        EXPECT_TRUE(sig.remove(sig.other, otherPre, false));
    }
    g_Trace.clear();
    if constexpr (kVoid)
        callWith(sig.call, sig.instance);
    else
        EXPECT_EQ(Describe(callWith(sig.call, sig.instance)), Describe(v.orig)) << "after removal";
    EXPECT_EQ(g_Trace, std::vector<std::string>{origLine}) << "after removal";
}

template <class Ret, class... Args> void RunAllShapes(const Signature<Ret, Args...> &sig)
{
    void *const *vtable = VtableOf(sig.instance);
    ASSERT_EQ(vtable, VtableOf(sig.other)) << "the two instances must share their class's table";
    void *const before = vtable[sig.slot];
    for (const auto &values : sig.values)
    {
        for (const Shape &shape : AllShapes())
        {
            SCOPED_TRACE(ShapeName(shape) + ", original gives " + Describe(values.orig));
            RunShape(sig, shape, values);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    EXPECT_EQ(vtable[sig.slot], before) << "the vtable entry was left patched";
}

} // namespace

// ---- The engine's and the game's objects ----

// Named, not anonymous: with a class private to this file the compiler knows it has no
// derived classes and calls its functions directly, skipping the (hooked) vtable.
namespace probe_objects
{

class Ents : public CNullGameEnts
{
public:
    void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) override
    {
        TraceOriginal(this, pInfo, pEdictIndices, nEdicts);
    }
};

class Movement : public CNullGameMovement
{
public:
    void ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove) override { TraceOriginal(this, pPlayer, pMove); }
};

class Voice : public CNullVoiceServer
{
public:
    bool SetClientListening(int iReceiver, int iSender, bool bListen) override
    {
        TraceOriginal(this, iReceiver, iSender, bListen);
        return m_Result;
    }
    bool m_Result = false;
};

class Events : public CNullGameEventManager
{
public:
    bool FireEvent(IGameEvent *event, bool bDontBroadcast) override
    {
        TraceOriginal(this, event, bDontBroadcast);
        return m_Result;
    }
    bool m_Result = false;
};

class Engine : public CNullEngineServer
{
public:
    const char *GetMapEntitiesString() override
    {
        TraceOriginal(this);
        return m_Result;
    }
    const char *m_Result = nullptr;
};

// An engine command: a plain ConCommand, its work done by a callback object as the engine's
// own commands do theirs.
class Command : public ICommandCallback
{
public:
    explicit Command(const char *name) : m_Command(name, this) {}
    void CommandCallback(const CCommand &args) override { TraceOriginal(&m_Command, args); }
    ConCommand m_Command;
};

// The plugin's own command standing in for an engine command of the same name: it passes the
// arguments to the saved engine command past any hook on it.
class Replacement : public ConCommand
{
public:
    Replacement(const char *name, ConCommand *engine)
        : ConCommand(name, static_cast<FnCommandCallback_t>(nullptr)), m_Engine(engine)
    {
    }
    void Dispatch(const CCommand &args) override
    {
        TraceOriginal(this, args);
        SH_CALL(m_Engine, &ConCommand::Dispatch)(args);
    }
    ConCommand *m_Engine;
};

// A game entity, its table long enough that the functions sit where game data puts them (the
// library is told the index at run time, as the plugin is).
class Player
{
public:
    virtual ~Player() = default;
    virtual void Spawn() {}
    virtual Vector EyePosition()
    {
        TraceOriginal(this);
        return m_Eye;
    }
    virtual CBaseEntity *FindUseEntity()
    {
        TraceOriginal(this);
        return m_Use;
    }
    Vector m_Eye;
    CBaseEntity *m_Use = nullptr;
};

} // namespace probe_objects

using namespace probe_objects;

// By-value struct return, which comes back through a hidden pointer on i386 and in %xmm0:%xmm1
// on x86-64; the plugin calls the game's EyePosition at its game-data index.
SH_DECL_MANUALHOOK0(ProbeEyePosition, -1, 0, 0, Vector);

namespace
{
int SlotOf(CMemFuncInfo info)
{
    return info.VtblIndex();
}

template <class T> T *As(void *p)
{
    return Opaque(static_cast<T *>(p));
}

Signature<void, CCheckTransmitInfo *, const unsigned short *, int> CheckTransmitCase(Ents (&ents)[2])
{
    using S = Signature<void, CCheckTransmitInfo *, const unsigned short *, int>;
    using P = S::P;
    static char info;
    static const unsigned short indices[3] = {1, 7, 300};
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(IServerGameEnts, CheckTransmit, As<Ents>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_HOOK(IServerGameEnts, CheckTransmit, As<Ents>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, CCheckTransmitInfo *i, const unsigned short *e, int n)
        { As<IServerGameEnts>(p)->CheckTransmit(i, e, n); },
        [](void *p, CCheckTransmitInfo *i, const unsigned short *e, int n) {
            SH_CALL(As<IServerGameEnts>(p), &IServerGameEnts::CheckTransmit)(i, e, n);
        },
        [](void *, int) {},
        SlotOf(CMemFuncInfo(&IServerGameEnts::CheckTransmit)),
        &ents[0],
        &ents[1],
        {reinterpret_cast<CCheckTransmitInfo *>(&info), indices, 3},
        {{0, 0, 0}},
    };
}

Signature<void, CBasePlayer *, CMoveData *> ProcessMovementCase(Movement (&movement)[2])
{
    using S = Signature<void, CBasePlayer *, CMoveData *>;
    using P = S::P;
    static char move, player;
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(IGameMovement, ProcessMovement, As<Movement>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_HOOK(IGameMovement, ProcessMovement, As<Movement>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, CBasePlayer *pl, CMoveData *mv) { As<IGameMovement>(p)->ProcessMovement(pl, mv); },
        [](void *p, CBasePlayer *pl, CMoveData *mv) {
            SH_CALL(As<IGameMovement>(p), &IGameMovement::ProcessMovement)(pl, mv);
        },
        [](void *, int) {},
        SlotOf(CMemFuncInfo(&IGameMovement::ProcessMovement)),
        &movement[0],
        &movement[1],
        {reinterpret_cast<CBasePlayer *>(&player), reinterpret_cast<CMoveData *>(&move)},
        {{0, 0, 0}},
    };
}

Signature<bool, int, int, bool> SetClientListeningCase(Voice (&voice)[2])
{
    using S = Signature<bool, int, int, bool>;
    using P = S::P;
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(IVoiceServer, SetClientListening, As<Voice>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_HOOK(IVoiceServer, SetClientListening, As<Voice>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, int r, int s, bool b) { return As<IVoiceServer>(p)->SetClientListening(r, s, b); },
        [](void *p, int r, int s, bool b)
        { return SH_CALL(As<IVoiceServer>(p), &IVoiceServer::SetClientListening)(r, s, b); },
        [](void *p, bool v) { static_cast<Voice *>(p)->m_Result = v; },
        SlotOf(CMemFuncInfo(&IVoiceServer::SetClientListening)),
        &voice[0],
        &voice[1],
        {3, 17, true},
        {{true, false, true}, {true, true, false}, {false, true, false}},
    };
}

Signature<bool, IGameEvent *, bool> FireEventCase(Events (&events)[2])
{
    using S = Signature<bool, IGameEvent *, bool>;
    using P = S::P;
    static char event;
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(IGameEventManager2, FireEvent, As<Events>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_HOOK(IGameEventManager2, FireEvent, As<Events>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, IGameEvent *e, bool b) { return As<IGameEventManager2>(p)->FireEvent(e, b); },
        [](void *p, IGameEvent *e, bool b)
        { return SH_CALL(As<IGameEventManager2>(p), &IGameEventManager2::FireEvent)(e, b); },
        [](void *p, bool v) { static_cast<Events *>(p)->m_Result = v; },
        SlotOf(CMemFuncInfo(&IGameEventManager2::FireEvent)),
        &events[0],
        &events[1],
        {reinterpret_cast<IGameEvent *>(&event), false},
        {{true, false, true}, {true, true, false}, {false, true, false}},
    };
}

Signature<const char *> GetMapEntitiesStringCase(Engine (&engine)[2])
{
    using S = Signature<const char *>;
    using P = S::P;
    static const char orig[] = "{ \"classname\" \"worldspawn\" }", pre[] = "{}", post[] = "{ }";
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(IVEngineServer, GetMapEntitiesString, As<Engine>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post) {
            return SH_REMOVE_HOOK(IVEngineServer, GetMapEntitiesString, As<Engine>(p), SH_MEMBER(&h, &P::Handle), post);
        },
        [](void *p) { return As<IVEngineServer>(p)->GetMapEntitiesString(); },
        [](void *p) { return SH_CALL(As<IVEngineServer>(p), &IVEngineServer::GetMapEntitiesString)(); },
        [](void *p, const char *v) { static_cast<Engine *>(p)->m_Result = v; },
        SlotOf(CMemFuncInfo(&IVEngineServer::GetMapEntitiesString)),
        &engine[0],
        &engine[1],
        {},
        {{orig, pre, post}},
    };
}

Signature<void, const CCommand &> DispatchCase(Command &main, Command &other, const CCommand &args)
{
    using S = Signature<void, const CCommand &>;
    using P = S::P;
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_HOOK(ConCommand, Dispatch, As<ConCommand>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_HOOK(ConCommand, Dispatch, As<ConCommand>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, const CCommand &c) { As<ConCommand>(p)->Dispatch(c); },
        [](void *p, const CCommand &c)
        {
            SH_CALL(As<ConCommand>(p), &ConCommand::Dispatch)
            (c);
        },
        [](void *, int) {},
        SlotOf(CMemFuncInfo(&ConCommand::Dispatch)),
        &main.m_Command,
        &other.m_Command,
        {args},
        {{0, 0, 0}},
    };
}

Signature<CBaseEntity *> FindUseEntityCase(Player (&players)[2])
{
    using S = Signature<CBaseEntity *>;
    using P = S::P;
    static char a, b;
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_MANUALHOOK(FindUseEntity, As<Player>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_MANUALHOOK(FindUseEntity, As<Player>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p) { return As<Player>(p)->FindUseEntity(); },
        [](void *p) { return SH_MCALL(As<Player>(p), FindUseEntity)(); },
        [](void *p, CBaseEntity *v) { static_cast<Player *>(p)->m_Use = v; },
        SlotOf(CMemFuncInfo(&Player::FindUseEntity)),
        &players[0],
        &players[1],
        {},
        // The plugin's post hook supersedes with a null entity.
        {{reinterpret_cast<CBaseEntity *>(&a), reinterpret_cast<CBaseEntity *>(&b), nullptr}},
    };
}

// The plugin reaches EyePosition through the entity's table with a plain function pointer
// taking the entity as its first argument; a hook in that slot must answer such a call too.
Vector CallAsThePluginDoes(void *entity, int slot)
{
    typedef Vector (*Fn)(CBaseEntity *);
    return reinterpret_cast<Fn>(VtableOf(entity)[slot])(static_cast<CBaseEntity *>(Opaque(entity)));
}

Signature<Vector> EyePositionCase(Player (&players)[2], bool pluginCall)
{
    using S = Signature<Vector>;
    using P = S::P;
    std::function<Vector(void *)> call = [](void *p) { return As<Player>(p)->EyePosition(); };
    if (pluginCall)
        call = [](void *p) { return CallAsThePluginDoes(p, SlotOf(CMemFuncInfo(&Player::EyePosition))); };
    return {
        [](void *p, P &h, bool post)
        { return SH_ADD_MANUALHOOK(ProbeEyePosition, As<Player>(p), SH_MEMBER(&h, &P::Handle), post); },
        [](void *p, P &h, bool post)
        { return SH_REMOVE_MANUALHOOK(ProbeEyePosition, As<Player>(p), SH_MEMBER(&h, &P::Handle), post); },
        call,
        [](void *p) { return SH_MCALL(As<Player>(p), ProbeEyePosition)(); },
        [](void *p, Vector v) { static_cast<Player *>(p)->m_Eye = v; },
        SlotOf(CMemFuncInfo(&Player::EyePosition)),
        &players[0],
        &players[1],
        {},
        {{Vector(1.5f, -2.0f, 64.0f), Vector(-7.0f, 8.25f, 0.5f), Vector(100.0f, 200.0f, -300.0f)}},
    };
}

class HookedSignatures : public SourceHookTest
{
};

TEST_F(HookedSignatures, check_transmit)
{
    Ents ents[2];
    RunAllShapes(CheckTransmitCase(ents));
}

TEST_F(HookedSignatures, process_movement)
{
    Movement movement[2];
    RunAllShapes(ProcessMovementCase(movement));
}

TEST_F(HookedSignatures, set_client_listening)
{
    Voice voice[2];
    RunAllShapes(SetClientListeningCase(voice));
}

TEST_F(HookedSignatures, fire_event)
{
    Events events[2];
    RunAllShapes(FireEventCase(events));
}

TEST_F(HookedSignatures, get_map_entities_string)
{
    Engine engine[2];
    RunAllShapes(GetMapEntitiesStringCase(engine));
}

TEST_F(HookedSignatures, con_command_dispatch)
{
    Command main("qx_probe_main"), other("qx_probe_other");
    const char *argv[] = {"pause", "now"};
    const CCommand args(2, argv);
    RunAllShapes(DispatchCase(main, other, args));
}

TEST_F(HookedSignatures, find_use_entity)
{
    // Put where this entity's table has it, as the game data does for the game's.
    const int declared = SHMDecl_FindUseEntity::s_Decl.VtblIndex();
    SH_MANUALHOOK_RECONFIGURE(FindUseEntity, SlotOf(CMemFuncInfo(&Player::FindUseEntity)), 0, 0);
    Player players[2];
    RunAllShapes(FindUseEntityCase(players));
    SH_MANUALHOOK_RECONFIGURE(FindUseEntity, declared, 0, 0);
}

TEST_F(HookedSignatures, vector_returned_by_value)
{
    SH_MANUALHOOK_RECONFIGURE(ProbeEyePosition, SlotOf(CMemFuncInfo(&Player::EyePosition)), 0, 0);
    Player players[2];
    for (bool pluginCall : {false, true})
    {
        SCOPED_TRACE(pluginCall ? "called through a function pointer" : "called as a virtual function");
        RunAllShapes(EyePositionCase(players, pluginCall));
    }
}

// The commands as the plugin hooks them at once: one pre hook on every command (its own
// replacement included, whose class has a table of its own), a second pre hook on "pause" that
// supersedes, a post hook on "tv_record". Each command runs its own chain, and the replacement
// reaches the engine command it stands in for without running that command's hooks.
TEST_F(HookedSignatures, con_command_dispatch_on_every_command)
{
    using P = Probe<void, const CCommand &>;
    Command pause("pause"), record("tv_record"), say("say"), engineFire("ent_fire");
    Replacement fire("ent_fire", &engineFire.m_Command);
    ConCommand *const all[] = {&pause.m_Command, &record.m_Command, &say.m_Command, &engineFire.m_Command, &fire};
    P crashBlock("every", false), pausePre("pause", false), recordPost("record", true);
    pausePre.m_Res = MRES_SUPERCEDE;
    for (ConCommand *command : all)
        ASSERT_NE(SH_ADD_HOOK(ConCommand, Dispatch, command, SH_MEMBER(&crashBlock, &P::Handle), false), 0);
    ASSERT_NE(SH_ADD_HOOK(ConCommand, Dispatch, &pause.m_Command, SH_MEMBER(&pausePre, &P::Handle), false), 0);
    ASSERT_NE(SH_ADD_HOOK(ConCommand, Dispatch, &record.m_Command, SH_MEMBER(&recordPost, &P::Handle), true), 0);

    const char *argv[] = {"cmd", "1"};
    const CCommand args(2, argv);
    const auto handler = [&](const char *name, const void *command)
    { return std::string(name) + "(" + Describe(args) + ") iface=" + Describe(command); };
    const struct
    {
        ConCommand *command;
        std::vector<std::string> trace;
    } cases[] = {
        {&pause.m_Command, {handler("every", &pause.m_Command), handler("pause", &pause.m_Command)}},
        {&record.m_Command,
         {handler("every", &record.m_Command), OriginalLine(&record.m_Command, args),
          handler("record", &record.m_Command) + " status=ignored"}},
        {&say.m_Command, {handler("every", &say.m_Command), OriginalLine(&say.m_Command, args)}},
        {&fire,
         {handler("every", &fire), OriginalLine(static_cast<ConCommand *>(&fire), args),
          OriginalLine(&engineFire.m_Command, args)}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.command->GetName());
        g_Trace.clear();
        Opaque(c.command)->Dispatch(args);
        EXPECT_EQ(g_Trace, c.trace);
    }

    void *const *table = VtableOf(&say.m_Command);
    void *const *ownTable = VtableOf(&fire);
    const int slot = SlotOf(CMemFuncInfo(&ConCommand::Dispatch));
    EXPECT_EQ(g_SHPtr->RemoveAllHooks(g_PLID), 7);
    EXPECT_EQ(table[slot], g_SHPtr->GetOrigVfn(const_cast<void **>(table), slot));
    EXPECT_EQ(ownTable[slot], g_SHPtr->GetOrigVfn(const_cast<void **>(ownTable), slot));
    g_Trace.clear();
    Opaque<ConCommand>(&fire)->Dispatch(args);
    EXPECT_EQ(g_Trace, (std::vector<std::string>{OriginalLine(static_cast<ConCommand *>(&fire), args),
                                                 OriginalLine(&engineFire.m_Command, args)}));
}

} // namespace
