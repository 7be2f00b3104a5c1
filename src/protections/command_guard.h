#ifndef QX_PROTECTIONS_COMMAND_GUARD_H
#define QX_PROTECTIONS_COMMAND_GUARD_H

// Console commands as a way into the server. QXCommandGuard keeps clients that are not (or no
// longer) in the server from running anything, and caps how many commands a player may run
// per second on both roads in: the engine's dispatch of console commands (a pre-hook on every
// registered command, the "crash block") and the game commands that reach ClientCommand.
// QXReplacementCommand stands in for engine commands known to crash or take over a server.
//
// The crash block's hooks sit in the tables of whichever module made each command, and other
// modules delete commands while the server runs (plugin managers re-create theirs when scripts
// reload, and a module unloading takes all of its own away). Each hook is therefore kept by
// its id, and a pre-hook on the registry's unregistering drops it the moment its command
// leaves, while the command and its module are still there.
// QXPlugin owns the guard and calls it from its client callbacks and refreshes.

#include <sourcehook/sourcehook.h>

#include "engine/hooks.h"
#include "engine/server_state.h"
#include "icvar.h"
#include "tier1/convar.h"

struct edict_t;

extern ConVar qx_crashblock;
extern ConVar qx_antispam_max_cmds_per_sec;

// Records by entity index minus 1; more than the engine's 64 players, as the guard always had.
static const int QX_GUARD_SLOTS = 100;
static const int QX_ANTISPAM_DEFAULT_LIMIT = 5;

struct QXCommandRecord
{
    // Start of the current one-second counting window, on the engine's clock (Plat_FloatTime).
    double flWindowStart;
    // Commands counted in that window, refused ones included.
    int iCount;
    // Put into the server by the engine on this level and not disconnected since.
    bool bInServer;
};

// Counts one command at flNow in the record's fixed one-second window; true when the window
// now holds more than iLimit commands.
bool QXCountCommand(QXCommandRecord &record, double flNow, int iLimit);

// Alias names that would let a configuration or a client redefine a command the plugin or the
// server's security depends on: the plugin's own prefix, every command the plugin issues and a
// fixed list, ignoring case.
bool QXIsProtectedAliasName(const char *pszName);

// ent_create of these classes runs server or client commands of the creator's choosing.
bool QXIsForbiddenEntityClass(const char *pszClass);

class QXCommandGuard
{
public:
    explicit QXCommandGuard(const QXServerState &state);
    ~QXCommandGuard();

    // Installs or removes the crash block after m_bActive and qx_crashblock; true on a change.
    bool RefreshCrashBlock();
    // Unload's silent removal.
    void RemoveCrashBlock();
    bool IsCrashBlockInstalled() const { return m_CrashBlock.IsInstalled(); }

    void OnClientPutInServer(edict_t *pEdict);
    void OnClientDisconnect(edict_t *pEdict);
    // Level start: nobody is in the server until the engine puts them in again.
    void ResetPlayers();

    // The dispatch pre-hook on every registered command.
    void OnCommandDispatch(const CCommand &args);
    // ClientCommand's first check, active or not; true = stop the command.
    bool CheckClientCommand(edict_t *pEdict, const CCommand &args);

    // The change callback of qx_antispam_max_cmds_per_sec: the limit may be set only before
    // the first map starts.
    void OnLimitVariableChanged();
    int GetLimit() const { return m_iLimit; }
    const QXCommandRecord &GetRecord(int iSlot) const { return m_Records[iSlot]; }

    // The engine is running a command a client issued (command client 0 or more) while the
    // plugin is active.
    bool IsActive() const { return m_State.bActive; }
    bool IsClientCommandWhileActive() const { return m_State.bActive && m_State.iCommandClient >= 0; }

    // How many commands the crash block has a hook on now.
    int HookedCommandCount() const { return m_iHooked; }

    // The registry's pre-hooks: a command (or a whole module's) is about to go.
    void OnUnregisterCommand(ConCommandBase *pBase);
    void OnUnregisterModule(CVarDLLIdentifier_t id);

private:
    struct HookedCommand
    {
        const ConCommandBase *pCommand;
        int iHookId;
    };

    void HookAllCommands(bool bAdd);
    void UnhookAllCommands();
    // Drops the hook at index i (by id: the command may be half destroyed).
    void DropHooked(int i);
    // The anti-spam rule of each road, after the in-server gate.
    SourceHook::META_RES ServerCommandRule(edict_t *pEdict, QXCommandRecord &record, const ConCommand *pCommand);
    bool ClientCommandRule(edict_t *pEdict, QXCommandRecord &record, const CCommand &args);
    void TellRefused(edict_t *pEdict);
    // Starts the player's record afresh, in or out of the server.
    void SetInServer(edict_t *pEdict, bool bInServer);
    // The record of an edict's slot, or null for slots the guard does not hold.
    QXCommandRecord *RecordOf(edict_t *pEdict);

    // The limit variable's callback lives with the anti-spam rule; it reaches this guard
    // through a pointer of that file, which these take and give back.
    void OwnLimitCallback();
    void ReleaseLimitCallback();

    const QXServerState &m_State;
    QXHookState m_CrashBlock;
    HookedCommand *m_pHooked;
    int m_iHooked;
    int m_iHookedCapacity;
    ICvar *m_pRegistryHooked;
    QXCommandRecord m_Records[QX_GUARD_SLOTS];
    int m_iLimit;
};

enum QXCommandFilter
{
    QX_FILTER_ENT_FIRE,
    QX_FILTER_ENT_CREATE,
    QX_FILTER_ALIAS,
};

// Registered under an engine command's own name, so the engine dispatches that name here; what
// the filter allows goes on unchanged to the engine's command found at registration.
class QXReplacementCommand : public ConCommand
{
public:
    QXReplacementCommand(const char *pszName, const char *pszHelp, int iFlags, QXCommandFilter eFilter);

    void Dispatch(const CCommand &args) override;
    ConCommand *GetEngineCommand() const { return m_pEngineCommand; }

protected:
    void Init() override;

private:
    bool Allows(const CCommand &args) const;

    ConCommand *m_pEngineCommand;
    QXCommandFilter m_eFilter;
};

#endif
