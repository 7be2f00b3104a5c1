/*
 * Gives the hook tests workers whose methods log each call to a shared trace, handlers that log
 * themselves there too and note what the META macros told them, and a fixture that brackets each
 * test. Set-up empties the trace; tear-down removes the hooks and compares the workers' vtables
 * with a copy made during static initialisation.
 */
#include "hook_fixture.h"

#include <cstdint>
#include <fstream>
#include <sstream>

using namespace SourceHook;

std::vector<std::string> g_Trace;

void Trace(std::string what)
{
    g_Trace.push_back(std::move(what));
}

void *VtableEntry(const void *object, int index)
{
    return (*static_cast<void *const *const *>(object))[index];
}

std::string MappingPerms(const void *addr)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const uintptr_t where = reinterpret_cast<uintptr_t>(addr);
    while (std::getline(maps, line))
    {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        const size_t dash = range.find('-');
        const uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t stop = std::stoull(range.substr(dash + 1), nullptr, 16);
        // The stop address is exclusive, so an address on a boundary belongs to the mapping that
        // starts there.
        if (where >= start && where < stop)
            return perms;
    }
    return "unmapped";
}

int Worker::Compute(int x)
{
    Trace("orig");
    return x * 10;
}

const char *Worker::Name() const
{
    Trace("name");
    return m_Name;
}

void Worker::Touch(int n)
{
    Trace("touch " + std::to_string(n));
}

int OtherWorker::Compute(int x)
{
    Trace("other");
    return x * 100;
}

const char *OtherWorker::Name() const
{
    return "other";
}

void OtherWorker::Touch(int n)
{
    Trace("other touch " + std::to_string(n));
}

int Recorder::OnCompute(int x)
{
    Trace(m_Name);
    m_SeenStatus = META_RESULT_STATUS;
    m_SeenPrevious = META_RESULT_PREVIOUS;
    m_SeenIface = META_IFACEPTR(IWorker);
    RETURN_META_VALUE(m_Res, m_Value);
}

void Recorder::OnTouch(int n)
{
    Trace(m_Name);
    m_SeenIface = META_IFACEPTR(IWorker);
    RETURN_META(m_Res);
}

namespace
{
std::vector<void *> Snapshot()
{
    // Instances of a class share its vtable, so these temporaries show the same entries a hook on
    // another instance patches.
    Worker w;
    OtherWorker o;
    std::vector<void *> entries;
    // IWorker declares three virtual methods and no virtual destructor; a method added there needs
    // this bound raised.
    for (int i = 0; i < 3; ++i)
    {
        entries.push_back(VtableEntry(&w, i));
        entries.push_back(VtableEntry(&o, i));
    }
    return entries;
}

// Taken before any test hooks anything.
const std::vector<void *> s_Pristine = Snapshot();
} // namespace

void SourceHookTest::SetUp()
{
    g_Trace.clear();
    g_PLID = 0;
}

void SourceHookTest::TearDown()
{
    g_PLID = 0;
    // Covers owners 0 to 2; a test that hooks under a higher g_PLID must remove those hooks
    // itself.
    for (int plugin = 0; plugin < 3; ++plugin)
        g_SHPtr->RemoveAllHooks(plugin);
    EXPECT_EQ(g_SHPtr->HookCount(-1), 0);
    EXPECT_EQ(Snapshot(), s_Pristine) << "a vtable entry was left patched";
}
