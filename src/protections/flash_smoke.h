#ifndef QX_PROTECTIONS_FLASH_SMOKE_H
#define QX_PROTECTIONS_FLASH_SMOKE_H

// Withholds players from clients that should not see them, so that cheats which remove the
// flashbang's white-out or the smoke cloud on the client gain nothing: after the game chose
// what a client receives (a post-hook on IServerGameEnts::CheckTransmit), a fully blinded
// client gets no other player, players inside a bloomed smoke cloud are not sent to clients
// outside it (unless very close), and a client inside a cloud gets only players near it.
// Entities attached to a withheld player (his weapons) are withheld with him.

#include <stdint.h>

#include "engine/callback_owner.h"
#include "engine/feature_switch.h"
#include "engine/hooks.h"
#include "engine/player_util.h"
#include "engine/server_state.h"

struct edict_t;
class QXOffsets;
class ConVar;
class IGameEvent;

extern ConVar qx_antiflash;
extern ConVar qx_antismoke;

// Clouds of one round; each lives 15 seconds, so this is far above what a round produces.
static const int QX_MAX_SMOKE_CLOUDS = 128;

struct QXSmokeCloud
{
    float flActiveFrom;
    float flExpires;
    float x, y, z;
};

class QXFlashSmokeGuard
{
public:
    QXFlashSmokeGuard(const QXServerState &state, QXOffsets &offsets);

    // Installed while m_bActive and either protection is on; true when it changed.
    bool RefreshHook();
    void RemoveHook();
    bool IsHookInstalled() const { return m_Hook.IsInstalled(); }
    // The change callbacks of qx_antiflash and qx_antismoke.
    void OnAntiFlashChanged(IConVar *pVar, const char *pszOldValue);
    void OnAntiSmokeChanged(IConVar *pVar, const char *pszOldValue);

    void ClearSmoke();
    void OnClientActive(edict_t *pEdict);
    void OnClientDisconnect(edict_t *pEdict);
    // Round start and end, and the player events with the player the event names (null when
    // none: the event is then dropped).
    void OnGameEvent(IGameEvent *pEvent, edict_t *pPlayer);
    // Every frame: the smoke scan, at most every 0.045 s while clouds exist.
    void Tick();

    // The hook handler.
    void OnCheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts);

    float BlindUntil(int iSlot) const { return m_flBlindUntil[iSlot]; }
    bool InSmoke(int iSlot) const { return (m_uInSmoke >> iSlot) & 1; }
    int CloudCount() const { return m_iClouds; }

private:
    void SetHooked(bool bAdd);
    void ResetSlot(edict_t *pEdict);
    void OnBlind(edict_t *pEdict);
    void AddCloud(float x, float y, float z);
    void ScanSmoke(float flNow);
    void Hide(CCheckTransmitInfo *pInfo, int iIndex, edict_t *pEdict);
    void SetInSmoke(int iSlot, bool bIn);
    void ClearInSmoke();

    const QXServerState &m_State;
    QXOffsets &m_Offsets;
    QXFeatureSwitch m_AntiFlashSwitch;
    QXFeatureSwitch m_AntiSmokeSwitch;
    QXHookState m_Hook;
    IServerGameEnts *m_pHooked;
    float m_flBlindUntil[QX_MAX_PLAYER_SLOTS];
    // Who stands in smoke, slot s as bit s: a snapshot walks only the players it may hide.
    uint64_t m_uInSmoke = 0;
    bool m_bAnyInSmoke;
    QXSmokeCloud m_Clouds[QX_MAX_SMOKE_CLOUDS];
    int m_iClouds;
    float m_flNextScan;
    QXCallbackClaim<QXFlashSmokeGuard> m_Claim;
};

#endif
