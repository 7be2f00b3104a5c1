#ifndef QX_SERVERLOCK_CVAR_LOCK_H
#define QX_SERVERLOCK_CVAR_LOCK_H

// Holds competition-relevant server variables at fixed values or under ceilings: network and
// prediction settings while the plugin is active, game-play settings in war mode too. A change
// by anyone else is set straight back with a "forced to" message; when a mode ends, or the
// plugin unloads, each variable gets back the last value someone else chose.

#include "engine/callback_owner.h"
#include "engine/server_state.h"
#include "tier1/convar.h"

class QXChangeDispatcher;

enum QXLockMode
{
    QX_LOCK_ALWAYS = 0,
    QX_LOCK_ACTIVE = 1,
    QX_LOCK_WARMODE = 2,
};

enum QXLockOutput
{
    QX_OUT_CONSOLE = 1,
    QX_OUT_CHAT = 2,
    QX_OUT_LOG = 4,
};

struct QXLockedCvar;
// Special rules for a few variables; returns whether the variable was changed.
typedef bool (*QXLockRoutine)(QXLockedCvar &record);

struct QXLockedCvar
{
    char szName[64];
    bool bLocked;
    bool bReportFailure;
    bool bHasMinimum;
    const char *pszMinimum;
    float flMinimum;
    const char *pszForced;
    char *pszRestore;
    bool bChangedByLock;
    bool bHasMaximum;
    const char *pszMaximum;
    float flMaximum;
    ConVar *pVar;
    char szMessage[128];
    int iOutput;
    int iMode;
    QXLockRoutine fnRoutine;
};

class QXCvarLock
{
public:
    // Every locked variable is watched through the dispatcher.
    QXCvarLock(const QXServerState &state, QXChangeDispatcher &dispatcher);
    ~QXCvarLock();

    // Builds the table, finds and holds every variable. Called once per load.
    void LockAll();
    // Applies the current activity and war mode: hold what the mode holds, give back the rest.
    void Refresh();
    // Stops listening and gives every variable its restore value.
    void ReleaseAll();

    int GetCount() const { return m_iCount; }
    const QXLockedCvar *GetRecord(int i) const { return &m_Records[i]; }

    // Whether a record's mode holds now.
    bool ModeHolds(int iMode) const;
    bool Enforce(QXLockedCvar &record) const;
    // Sets the variable, marking the change as the lock's own for the notification it causes.
    static void SetByLock(QXLockedCvar &record, const char *pszValue);
    static void SetRestore(QXLockedCvar &record, const char *pszValue);

private:
    static void OnChange(IConVar *pVar, const char *pszOldValue, float flOldValue);
    QXLockedCvar *FindRecord(const char *pszName);
    void OnLockedChanged(IConVar *pVar);

    const QXServerState &m_State;
    QXChangeDispatcher &m_ChangeDispatcher;

    QXLockedCvar m_Records[47];
    int m_iCount;
    QXCallbackClaim<QXCvarLock> m_Claim;
};

#endif
