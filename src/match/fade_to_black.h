#ifndef QX_MATCH_FADE_TO_BLACK_H
#define QX_MATCH_FADE_TO_BLACK_H

// The sound side of fade-to-black: a dead player's game sound is silenced through the engine's
// client volume fade for a window after death and given back when the window ends, on
// respawn, team change and round end. Also the dramatic headshot, which throws a headshot
// victim's ragdoll. Events and the frame tick reach it through the plugin's dispatcher.

#include "engine/callback_owner.h"
#include "engine/feature_switch.h"
#include "engine/server_state.h"

struct edict_t;
class ConVar;
class IGameEvent;
class QXCvarLock;
class QXOffsets;

extern ConVar qx_fadetoblack;
extern ConVar qx_dramaticheadshots;

// Seconds after death: the window of silence, and the fade back in at its end.
static const float QX_FADE_START_DELAY = 2.5f;
static const float QX_FADE_WINDOW = 6.0f;
static const float QX_FADE_IN_SECONDS = 2.5f;
static const float QX_FADE_TICK_INTERVAL = 0.5f;
// Refreshing the silence this close to the end would cut the fade-in short.
static const float QX_FADE_END_MARGIN = 0.3f;
static const float QX_HEADSHOT_SIDEWAYS_SCALE = 3.4f;
static const float QX_HEADSHOT_UPWARD_FORCE = 9000.0f;

// The four forms of IVEngineServer::FadeClientVolume the plugin uses.
struct QXVolumeFade
{
    float flPercent;
    float flFadeOut;
    float flHold;
    float flFadeIn;
};
QXVolumeFade QXSoundFadeArguments(bool bSilence, bool bAtOnce, float flEndTime, float flNow);

class QXFadeToBlack
{
public:
    // The lock is refreshed on every switch: it holds mp_fadetoblack while the mode is on.
    QXFadeToBlack(const QXServerState &state, QXOffsets &offsets, QXCvarLock &cvarLock);

    // qx_fadetoblack's change callback.
    void OnSwitchChanged(IConVar *pVar, const char *pszOldValue);

    // Each with the player the event names, or null when it names none in the server.
    void OnPlayerDeath(IGameEvent *event, edict_t *pPlayer);
    void OnPlayerSpawn(IGameEvent *event, edict_t *pPlayer);
    void OnPlayerTeam(IGameEvent *event, edict_t *pPlayer);
    // The dramatic headshot: throws the ragdoll of a player killed by a headshot.
    void OnHeadshotDeath(IGameEvent *event, edict_t *pVictim);
    // "round_end" and "bomb_exploded".
    void OnRoundEnd();
    void Tick();
    // The player left: his entry goes without a volume call.
    void RemovePlayer(edict_t *pEdict);
    void Reset();
    // qx_fadetoblack was switched off: everyone hears again at once.
    void RestoreAll();

    int EntryCount() const { return m_iCount; }

    static const int CAPACITY = 128;

private:
    struct Entry
    {
        edict_t *pEdict;
        float flStart;
        float flEnd;
    };

    bool IsOn() const;
    void SetSoundFade(edict_t *pEdict, bool bSilence, bool bAtOnce, float flEndTime);
    void RestorePlayer(edict_t *pEdict);
    void RemoveAt(int i);

    const QXServerState &m_State;
    QXOffsets &m_Offsets;
    QXCvarLock &m_CvarLock;
    QXFeatureSwitch m_Switch;
    Entry m_Entries[CAPACITY];
    int m_iCount;
    float m_flNextTick;
    QXCallbackClaim<QXFadeToBlack> m_Claim;
};

#endif
