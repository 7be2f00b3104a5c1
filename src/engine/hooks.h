#ifndef QX_ENGINE_HOOKS_H
#define QX_ENGINE_HOOKS_H

// The engine and game virtual functions the plugin hooks, declared once for all their owners,
// and QXHookState: the installed flag and console lines every owner's refresh shares. Owners
// decide from their settings whether their hook is wanted; QXHookState makes sure a hook is
// never added twice or removed when absent, and announces each real change exactly once.

#include <sourcehook/sourcehook.h>

#include "eiface.h"
#include "icvar.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "ivoiceserver.h"
#include "tier1/convar.h"

SH_DECL_HOOK3(IVoiceServer, SetClientListening, SH_NOATTRIB, 0, bool, int, int, bool);
SH_DECL_HOOK2(IGameEventManager2, FireEvent, SH_NOATTRIB, 0, bool, IGameEvent *, bool);
SH_DECL_HOOK1_void(ConCommand, Dispatch, SH_NOATTRIB, 0, const CCommand &);
SH_DECL_HOOK1_void(ICvar, UnregisterConCommand, SH_NOATTRIB, 0, ConCommandBase *);
SH_DECL_HOOK1_void(ICvar, UnregisterConCommands, SH_NOATTRIB, 0, CVarDLLIdentifier_t);
SH_DECL_HOOK0(IVEngineServer, GetMapEntitiesString, SH_NOATTRIB, 0, const char *);
SH_DECL_HOOK2_void(IGameMovement, ProcessMovement, SH_NOATTRIB, 0, CBasePlayer *, CMoveData *);
SH_DECL_HOOK3_void(IServerGameEnts, CheckTransmit, SH_NOATTRIB, 0, CCheckTransmitInfo *, const unsigned short *, int);
// CBasePlayer::FindUseEntity, by the game-data index; 415 until the game data says otherwise.
SH_DECL_MANUALHOOK0(FindUseEntity, 415, 0, 0, CBaseEntity *);

// Adds (bAdd) or removes the calling owner's hook on one interface object. pHooked remembers the
// object the hook went on, so the removal reaches that object whatever the engine serves by then.
#define QX_SET_MEMBER_HOOK(bAdd, pHooked, pTarget, Iface, Func, Handler, bPost)                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (bAdd)                                                                                                      \
        {                                                                                                              \
            (pHooked) = (pTarget);                                                                                     \
            if (pHooked)                                                                                               \
                SH_ADD_HOOK(Iface, Func, (pHooked), SH_MEMBER(this, Handler), bPost);                                  \
        }                                                                                                              \
        else                                                                                                           \
        {                                                                                                              \
            if (pHooked)                                                                                               \
                SH_REMOVE_HOOK(Iface, Func, (pHooked), SH_MEMBER(this, Handler), bPost);                               \
            (pHooked) = nullptr;                                                                                       \
        }                                                                                                              \
    } while (0)

class QXHookState
{
public:
    // Either line may be null for a hook that changes without a word.
    QXHookState(const char *pszOnInstall, const char *pszOnRemoval)
        : m_pszOnInstall(pszOnInstall), m_pszOnRemoval(pszOnRemoval), m_bInstalled(0)
    {
    }

    bool IsInstalled() const { return m_bInstalled != 0; }

    // When bWanted differs from the installed state: fnApply(bWanted) adds (true) or removes
    // (false) the hook, the state follows and the matching line is printed. True when it
    // changed anything; a refresh with nothing to do prints nothing.
    template <class Apply> bool Refresh(bool bWanted, Apply fnApply)
    {
        if (bWanted == IsInstalled())
            return false;
        fnApply(bWanted);
        m_bInstalled = bWanted ? 1 : 0;
        Announce(bWanted);
        return true;
    }

    // Unload's form: removes an installed hook without a message.
    template <class Apply> void RemoveSilently(Apply fnApply)
    {
        if (!IsInstalled())
            return;
        fnApply(false);
        m_bInstalled = 0;
    }

private:
    void Announce(bool bInstalled) const;

    const char *m_pszOnInstall;
    const char *m_pszOnRemoval;
    unsigned char m_bInstalled;
};

#endif
