#ifndef QX_MATCH_MATCH_ADMIN_H
#define QX_MATCH_MATCH_ADMIN_H

// Match administration from the server console: SourceTV demos with dated names, kicking a
// whole team, and two watches on engine commands while the plugin is active: after every
// tv_record the plugin's version, settings and the players' Steam IDs go into the SourceTV
// stream, and in war mode "pause" is swallowed while a round is being played.

#include <stddef.h>
#include <time.h>

#include "engine/callback_owner.h"
#include "engine/hooks.h"
#include "engine/server_state.h"

struct edict_t;
class ConCommand;
class QXBanQueue;
class QXLiveOnThree;

// "<prefix>YYMMDD_HHMM_<map>" into the buffer; the prefix is a directory with its slash or "".
void QXFormatDemoName(char *pszOut, size_t uSize, const char *pszPrefix, const struct tm &when, const char *pszMap);

class QXMatchAdmin
{
public:
    // Kicks go through the queue; a recording started in war mode has the live sequence
    // announce the players' Steam IDs into it.
    QXMatchAdmin(const QXServerState &state, QXBanQueue &banQueue, QXLiveOnThree &liveOnThree);

    // At load: the engine's "tv_record" and "pause"; false when either is missing.
    bool FindCommands();
    // Installed while the plugin is active.
    void UpdateHooks();
    void RemoveHooks();
    bool IsHooked() const { return m_Record.IsInstalled(); }

    void Record();
    void StopRecord();
    // Every player of the team (1 also takes those on no team yet) through the kick queue.
    void KickTeam(int iTeam, const char *pszReason);
    // The qx_kick* commands: one optional reason argument.
    void RunKickCommand(const char *pszCommand, int iTeam, int iArgs, const char *pszReason);

    void OnRecordPost(const CCommand &args);
    void OnPausePre(const CCommand &args);

private:
    void SetHooked(bool bAdd);

    const QXServerState &m_State;
    QXBanQueue &m_BanQueue;
    QXLiveOnThree &m_LiveOnThree;
    QXHookState m_Record;
    QXHookState m_Pause;
    ConCommand *m_pRecordCommand;
    ConCommand *m_pPauseCommand;
    QXCallbackClaim<QXMatchAdmin> m_Claim;
};

#endif
