// Shared by the hook library's tests: interfaces to hook, a trace of what ran, and a fixture
// that checks every test leaves no hook and no patched vtable entry behind.
#ifndef QX_TESTS_SOURCEHOOK_HOOK_FIXTURE_H
#define QX_TESTS_SOURCEHOOK_HOOK_FIXTURE_H

#include <sourcehook/sourcehook.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern std::vector<std::string> g_Trace;
void Trace(std::string what);

// Hides where a pointer came from, so the compiler cannot devirtualise calls through it and
// the call really goes through the (possibly patched) vtable, as the engine's calls do.
template <class T> T *Opaque(T *p)
{
    asm volatile("" : "+r"(p));
    return p;
}

void *VtableEntry(const void *object, int index);
// "r--p" style permissions of the mapping holding addr, read from /proc/self/maps.
std::string MappingPerms(const void *addr);

class IWorker
{
public:
    virtual int Compute(int x) = 0;
    virtual const char *Name() const = 0;
    virtual void Touch(int n) = 0;

protected:
    ~IWorker() = default;
};

class Worker : public IWorker
{
public:
    explicit Worker(const char *name = "worker") : m_Name(name) {}
    int Compute(int x) override;
    const char *Name() const override;
    void Touch(int n) override;

private:
    const char *m_Name;
};

// A second class implementing the interface: its own vtable, its own originals.
class OtherWorker : public IWorker
{
public:
    int Compute(int x) override;
    const char *Name() const override;
    void Touch(int n) override;
};

SH_DECL_HOOK1(IWorker, Compute, SH_NOATTRIB, 0, int, int);
SH_DECL_HOOK0(IWorker, Name, const, 0, const char *);
SH_DECL_HOOK1_void(IWorker, Touch, SH_NOATTRIB, 0, int);

// A handler that logs its name and answers with a fixed result and value.
class Recorder
{
public:
    Recorder(std::string name, SourceHook::META_RES res = SourceHook::MRES_IGNORED, int value = 0)
        : m_Name(std::move(name)), m_Res(res), m_Value(value)
    {
    }
    int OnCompute(int x);
    void OnTouch(int n);

    std::string m_Name;
    SourceHook::META_RES m_Res;
    int m_Value;
    // What the handler saw on its last run.
    SourceHook::META_RES m_SeenStatus = SourceHook::MRES_IGNORED;
    SourceHook::META_RES m_SeenPrevious = SourceHook::MRES_IGNORED;
    void *m_SeenIface = nullptr;
};

class SourceHookTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Worker m_Worker;
    IWorker *m_Iface = Opaque<IWorker>(&m_Worker);
};

#endif
