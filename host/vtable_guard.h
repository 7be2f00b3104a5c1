// A copy of the virtual tables of every object the server hands to plugins, taken before any
// plugin loads, and their comparison with the tables as they are now. A hooking library
// patches these tables in place; a plugin that removed all its hooks leaves every table
// byte-identical to the copy. Tables are measured when copied: slots are counted while they
// point into executable code, so the count stops at the next table's header.
//
// Plugins' console commands and variables are copied as they register (a module's table is
// seen first when its first object registers, before anyone could hook through it), named
// after the module: "<module>.ConCommand", "<module>.ConVar". A module's tables are forgotten
// when it is unloaded, as its memory goes with it.
#ifndef SIMDS_VTABLE_GUARD_H
#define SIMDS_VTABLE_GUARD_H

#include <string>
#include <vector>

class CSimVtableGuard
{
public:
    // Copies the table of obj (its first word) under a name; the same table is copied once.
    void Capture(const std::string &name, const void *obj);
    // Copies a table of known length (a table built by hand, such as the game objects').
    void CaptureTable(const std::string &name, void *const *table, size_t slots);
    // A console command or variable registered after start-up, under its module's name.
    void CaptureRegistered(const void *obj, bool command);
    // Drops the tables that lie in the module mapped at base (dladdr's dli_fbase).
    void ForgetModule(const void *base);
    // One line per changed slot ("<name> slot <n>"); empty when every table is as copied.
    std::string Differences() const;
    // The same, for the named tables only.
    std::string Differences(const std::vector<std::string> &names) const;
    size_t Count() const { return m_Tables.size(); }

private:
    struct Table
    {
        std::string name;
        void *const *table;
        std::vector<void *> copy;
    };
    bool IsCode(const void *p);
    std::vector<Table> m_Tables;
    std::vector<std::pair<unsigned long, unsigned long>> m_Code; // executable mappings
};

#endif
