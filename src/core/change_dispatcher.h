#ifndef QX_CORE_CHANGE_DISPATCHER_H
#define QX_CORE_CHANGE_DISPATCHER_H

// The engine gives each console variable one change callback; this lets any number of
// subsystems watch the same variable, engine variables included. One engine-wide callback,
// installed at load, fans every change out to the watchers of that variable in order.

#include "tier1/convar.h"

class QXChangeDispatcher
{
public:
    QXChangeDispatcher();

    // Appends the callback to the variable's list unless it is already there.
    bool AddCallback(ConVar *pVar, FnChangeCallback_t fnCallback);
    // Removes it; a variable left without callbacks is forgotten.
    void RemoveCallback(ConVar *pVar, FnChangeCallback_t fnCallback);
    void RemoveAll() { m_iCount = 0; }

    // Runs the watchers of this variable with the engine's arguments.
    void Dispatch(IConVar *pVar, const char *pszOldValue, float flOldValue);

    // The function installed with ICvar::InstallGlobalChangeCallback.
    static void GlobalChangeCallback(IConVar *pVar, const char *pszOldValue, float flOldValue);

private:
    struct Entry
    {
        ConVar *pVar;
        FnChangeCallback_t fnCallbacks[8];
        int iCallbacks;
    };

    int Find(const IConVar *pVar) const;

    Entry m_Entries[128];
    int m_iCount;
};

#endif
