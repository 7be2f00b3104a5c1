#include "vtable_guard.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "simds.h"

namespace
{
// A function of simds itself, to see whether its own code shows as executable.
void CodeAnchor() {}
} // namespace

bool CSimVtableGuard::IsCode(const void *p)
{
    if (m_Code.empty())
    {
        // User-mode emulators (qemu-i386) show the guest's code pages without the x bit. When
        // simds's own code is not in an executable mapping, every readable mapping of a file
        // counts as code instead; a table walk may then take in a few bytes of read-only data
        // after a table, which never change and so never show as a difference.
        std::vector<std::pair<unsigned long, unsigned long>> executable, fileBacked;
        FILE *f = fopen("/proc/self/maps", "r");
        char line[512];
        while (f && fgets(line, sizeof line, f))
        {
            unsigned long lo, hi;
            char perms[8];
            int pathAt = 0;
            if (sscanf(line, "%lx-%lx %7s %*s %*s %*s %n", &lo, &hi, perms, &pathAt) < 3)
                continue;
            if (perms[2] == 'x')
                executable.emplace_back(lo, hi);
            if (perms[0] == 'r' && pathAt > 0 && line[pathAt] == '/')
                fileBacked.emplace_back(lo, hi);
        }
        if (f)
            fclose(f);
        unsigned long self = reinterpret_cast<unsigned long>(&CodeAnchor);
        bool selfExecutable = false;
        for (auto &r : executable)
            selfExecutable = selfExecutable || (self >= r.first && self < r.second);
        m_Code = selfExecutable ? executable : fileBacked;
    }
    unsigned long a = (unsigned long)p;
    for (auto &r : m_Code)
        if (a >= r.first && a < r.second)
            return true;
    return false;
}

void CSimVtableGuard::Capture(const std::string &name, const void *obj)
{
    void *const *table = *reinterpret_cast<void *const *const *>(obj);
    for (const Table &t : m_Tables)
        if (t.table == table)
            return;
    size_t n = 0;
    while (n < 4096 && table[n] && IsCode(table[n]))
        n++;
    CaptureTable(name, table, n);
}

void CSimVtableGuard::CaptureTable(const std::string &name, void *const *table, size_t slots)
{
    Table t;
    t.name = name;
    t.table = table;
    t.copy.assign(table, table + slots);
    m_Tables.push_back(std::move(t));
}

void CSimVtableGuard::CaptureRegistered(const void *obj, bool command)
{
    void *const *table = *reinterpret_cast<void *const *const *>(obj);
    for (const Table &t : m_Tables)
        if (t.table == table)
            return;
    Dl_info info;
    std::string module = "unknown";
    if (dladdr(table, &info) && info.dli_fname)
    {
        module = info.dli_fname;
        size_t slash = module.rfind('/');
        if (slash != std::string::npos)
            module.erase(0, slash + 1);
        size_t dot = module.find('.');
        if (dot != std::string::npos)
            module.erase(dot);
    }
    // The module may have been mapped since the code ranges were read.
    m_Code.clear();
    Capture(module + (command ? ".ConCommand" : ".ConVar"), obj);
}

void CSimVtableGuard::ForgetModule(const void *base)
{
    for (size_t i = m_Tables.size(); i-- > 0;)
    {
        Dl_info info;
        if (dladdr(m_Tables[i].table, &info) && info.dli_fbase == base)
            m_Tables.erase(m_Tables.begin() + (long)i);
    }
}

std::string CSimVtableGuard::Differences() const
{
    return Differences({});
}

std::string CSimVtableGuard::Differences(const std::vector<std::string> &names) const
{
    std::string out;
    for (const Table &t : m_Tables)
    {
        bool named = names.empty();
        for (const std::string &n : names)
            named = named || n == t.name;
        if (!named)
            continue;
        for (size_t i = 0; i < t.copy.size(); i++)
            if (memcmp(&t.table[i], &t.copy[i], sizeof(void *)) != 0)
                out += StrFormat("%s slot %zu\n", t.name.c_str(), i);
    }
    return out;
}
