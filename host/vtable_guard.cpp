#include "vtable_guard.h"

#include <stdio.h>
#include <string.h>

#include "simds.h"

bool CSimVtableGuard::IsCode(const void *p)
{
    if (m_Code.empty())
    {
        FILE *f = fopen("/proc/self/maps", "r");
        char line[512];
        while (f && fgets(line, sizeof line, f))
        {
            unsigned long lo, hi;
            char perms[8];
            if (sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && perms[2] == 'x')
                m_Code.emplace_back(lo, hi);
        }
        if (f)
            fclose(f);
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

std::string CSimVtableGuard::Differences() const
{
    std::string out;
    for (const Table &t : m_Tables)
        for (size_t i = 0; i < t.copy.size(); i++)
            if (memcmp(&t.table[i], &t.copy[i], sizeof(void *)) != 0)
                out += StrFormat("%s slot %zu\n", t.name.c_str(), i);
    return out;
}
