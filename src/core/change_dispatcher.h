#ifndef QX_CORE_CHANGE_DISPATCHER_H
#define QX_CORE_CHANGE_DISPATCHER_H

// The engine gives each console variable one change callback; this lets any number of
// subsystems watch the same variable, engine variables included. One engine-wide callback,
// installed at load, fans every change out to the watchers of that variable in order.
//
// Lists grow when a watch is registered; a change only reads them, so running the watchers
// never allocates.

#include "tier1/convar.h"

class QXChangeDispatcher
{
public:
    QXChangeDispatcher();
    ~QXChangeDispatcher();

    // Appends the callback to the variable's list unless it is already there. False (and the
    // watch not held) for a null argument or when memory ran out: callers must report it.
    bool AddCallback(ConVar *pVar, FnChangeCallback_t fnCallback);
    // Removes it; a variable left without callbacks is forgotten.
    void RemoveCallback(ConVar *pVar, FnChangeCallback_t fnCallback);
    void RemoveAll();

    // Runs the watchers of this variable with the engine's arguments.
    void Dispatch(IConVar *pVar, const char *pszOldValue, float flOldValue);

    // The function installed with ICvar::InstallGlobalChangeCallback.
    static void GlobalChangeCallback(IConVar *pVar, const char *pszOldValue, float flOldValue);

private:
    QXChangeDispatcher(const QXChangeDispatcher &);
    QXChangeDispatcher &operator=(const QXChangeDispatcher &);

    struct Entry
    {
        ConVar *pVar;
        // Null slots are watches removed while a change was being dispatched.
        FnChangeCallback_t *pCallbacks;
        int iCallbacks;
        int iCapacity;
    };

    int Find(const IConVar *pVar) const;
    // Drops the null slots and empty entries left by removals during a dispatch.
    void Compact();

    Entry *m_pEntries;
    int m_iCount;
    int m_iCapacity;
    // Dispatches in progress (a watcher may change another watched variable).
    int m_iDispatchDepth;
    bool m_bHoles;
};

#endif
