#ifndef QX_PROTECTIONS_DEAD_VOICE_H
#define QX_PROTECTIONS_DEAD_VOICE_H

// Voice between teammates whatever their life state. A pre-hook on the voice server's
// SetClientListening turns the game's "no" between two connected players of one team into a
// "yes", unless the receiver muted the sender or the sender has no voice enabled; both are known
// from the players' own "vban" and "VModEnable" commands, which ClientCommand hands here.
// QXPlugin owns it and refreshes the hook at level start and on activity changes.

#include "engine/callback_owner.h"
#include "engine/feature_switch.h"
#include "engine/hooks.h"
#include "engine/player_util.h"

struct edict_t;
class ConVar;

extern ConVar qx_deadvoice;

class QXDeadVoice
{
public:
    explicit QXDeadVoice(const QXServerState &state);

    // At ServerActivate, before the hook is refreshed.
    void SetMaxClients(int iCount);

    // Installed while m_bActive and qx_deadvoice; true when it changed.
    bool RefreshHook();
    // Unload's silent removal.
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }
    // qx_deadvoice's change callback.
    void OnSwitchChanged(IConVar *pVar, const char *pszOldValue);

    // "vban" or "VModEnable" (any case) with at least one value; recorded active or not.
    void OnVoiceCommand(const char *pszName, edict_t *pEdict, const CCommand &args);

    // The hook handler; indexes are entity indexes (1-based).
    bool OnSetClientListening(int iReceiver, int iSender, bool bListen);

    bool HasMuted(int iReceiverSlot, int iSenderSlot) const;
    bool HasVoiceEnabled(int iSlot) const;

private:
    void SetHooked(bool bAdd);

    const QXServerState &m_State;
    QXFeatureSwitch m_Switch;
    QXHookState m_Hook;
    IVoiceServer *m_pHooked;
    int m_iMaxClients;
    // Per receiver slot: bit s set = muted the player of slot s (word s / 32, bit s % 32).
    unsigned int m_MuteMasks[QX_MAX_PLAYER_SLOTS][2];
    unsigned int m_VoiceEnabled[2];
    QXCallbackClaim<QXDeadVoice> m_Claim;
};

#endif
