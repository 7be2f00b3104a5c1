/*
 * Keeps a client that is fully blinded by a flash, in smoke, or looking at smoke from being sent
 * players it should not see, whatever its own game would draw. Game events fill the shared state:
 * the time each slot's blindness ends, and the list of smoke clouds. Tick drops expired clouds and
 * turns the rest into one bit per player standing in smoke. The snapshot hook reads that state for
 * each receiver and clears the transmit bits of hidden players and what is attached to them. Both
 * switches share that one hook, and events are recorded only while it is installed.
 */
#include "protections/flash_smoke.h"

#include "core/perf_meter.h"

#include <math.h>
#include <string.h>

#include "basehandle.h"
#include "bitvec.h"
#include "core/interfaces.h"
#include "edict.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "game/server/iplayerinfo.h"

using namespace SourceHook;

namespace
{
// The guard the variables' callbacks reach: the first one built, the plugin's. Guards a test
// builds beside it never take the callbacks over.
QXFlashSmokeGuard *s_pOwner = nullptr;

// Limits are squared so that DistanceSq needs no square root.
const float SMOKE_RADIUS_SQ = 6400.0f; // 80 units
const float CLOSE_RANGE_SQ = 2025.0f;  // 45 units
const float SMOKE_SCAN_PERIOD = 0.045f;
const float FULL_FLASH_ALPHA = 254.0f;

// A difference of (48, 64, 0) gives 2304 + 4096 = 6400, exactly the smoke radius; the callers
// compare with "less than", so that point is already outside.
float DistanceSq(const Vector &a, const Vector &b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// The player behind an index when it is a player the engine knows, else null.
IPlayerInfo *PlayerAt(int iIndex, edict_t **ppEdict)
{
    // ppEdict is written only on success, so a caller must test the returned pointer before using
    // the edict.
    edict_t *pEdict = g_pEngine->PEntityOfEntIndex(iIndex);
    if (!pEdict || pEdict->IsFree())
        return nullptr;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    if (!pInfo || !pInfo->IsPlayer())
        return nullptr;
    *ppEdict = pEdict;
    return pInfo;
}
} // namespace

ConVar qx_antiflash("qx_antiflash", "1", 0, "Prevents anti-flash cheats/exploits from being effective", true, 0.0f,
                    true, 1.0f, QXForwardChange<QXFlashSmokeGuard, s_pOwner, &QXFlashSmokeGuard::OnAntiFlashChanged>);
ConVar qx_antismoke("qx_antismoke", "0", 0,
                    "When enabled players standing in the middle of a bloomed smoke grenade are not visible by using "
                    "expolits",
                    true, 0.0f, true, 1.0f,
                    QXForwardChange<QXFlashSmokeGuard, s_pOwner, &QXFlashSmokeGuard::OnAntiSmokeChanged>);

QXFlashSmokeGuard::QXFlashSmokeGuard(const QXServerState &state, QXOffsets &offsets)
    : m_State(state), m_Offsets(offsets), m_AntiFlashSwitch(state, "Anti-Flash Fix"),
      m_AntiSmokeSwitch(state, "Anti-Smoke Fix"),
      m_Hook("[Qorvex] AntiAnti-Flash-and-Smoke Hook Enabled\n", "[Qorvex] AntiAnti-Flash-and-Smoke Hook Disabled\n"),
      m_pHooked(nullptr), m_bAnyInSmoke(false), m_iClouds(0), m_flNextScan(0.0f), m_Claim(s_pOwner, this)
{
    // Zero means not blinded: a snapshot hides players only while the stored time is later than
    // now.
    memset(m_flBlindUntil, 0, sizeof(m_flBlindUntil));
}

// One hook serves both switches, so a change of either lets RefreshHook decide again from both
// variables.
void QXFlashSmokeGuard::OnAntiFlashChanged(IConVar *pVar, const char *pszOldValue)
{
    m_AntiFlashSwitch.Apply(pVar, pszOldValue, [this] { RefreshHook(); });
}

void QXFlashSmokeGuard::OnAntiSmokeChanged(IConVar *pVar, const char *pszOldValue)
{
    m_AntiSmokeSwitch.Apply(pVar, pszOldValue,
                            [this]
                            {
                                RefreshHook();
                                ClearSmoke();
                            });
}

void QXFlashSmokeGuard::SetHooked(bool bAdd)
{
    if (bAdd)
    {
        // Done before the hook goes in: blind times and smoke bits left from an earlier
        // installation would otherwise act on the first snapshots.
        memset(m_flBlindUntil, 0, sizeof(m_flBlindUntil));
        ClearInSmoke();
    }
    QX_SET_MEMBER_HOOK(bAdd, m_pHooked, g_pGameEnts, IServerGameEnts, CheckTransmit,
                       &QXFlashSmokeGuard::OnCheckTransmit, true);
}

bool QXFlashSmokeGuard::RefreshHook()
{
    // Turning one feature off must leave the hook in place while the other still needs it.
    bool bWanted = m_State.bActive && (qx_antiflash.GetInt() != 0 || qx_antismoke.GetInt() != 0);
    return m_Hook.Refresh(bWanted, [this](bool bAdd) { SetHooked(bAdd); });
}

void QXFlashSmokeGuard::RemoveHook()
{
    m_Hook.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
}

void QXFlashSmokeGuard::ClearSmoke()
{
    // Entries stay in the array, but nothing reads at or past m_iClouds. The zero scan time lets
    // the next Tick run without waiting out the period.
    m_iClouds = 0;
    ClearInSmoke();
    m_bAnyInSmoke = false;
    m_flNextScan = 0.0f;
}

void QXFlashSmokeGuard::SetInSmoke(int iSlot, bool bIn)
{
    // iSlot must be 0 to 63. The cast comes before the shift because a plain int 1 could not reach
    // the upper slots.
    uint64_t uBit = (uint64_t)1 << iSlot;
    m_uInSmoke = bIn ? (m_uInSmoke | uBit) : (m_uInSmoke & ~uBit);
}

void QXFlashSmokeGuard::ClearInSmoke()
{
    m_uInSmoke = 0;
}

// Slots are reused, so a new life or a new player must not inherit the old blindness or smoke bit.
// m_bAnyInSmoke may stay true until the next scan; that costs only a walk masked by m_uInSmoke.
void QXFlashSmokeGuard::ResetSlot(edict_t *pEdict)
{
    if (!IsConnectedHuman(pEdict))
        return;
    // Entity 0 is the world and players start at 1, so slot is index minus one.
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    if (iSlot < 0 || iSlot >= QX_MAX_PLAYER_SLOTS)
        return;
    m_flBlindUntil[iSlot] = 0.0f;
    SetInSmoke(iSlot, false);
}

void QXFlashSmokeGuard::OnClientActive(edict_t *pEdict)
{
    // Without the hook there is nothing to reset here, since SetHooked clears every slot when it
    // installs.
    if (m_Hook.IsInstalled())
        ResetSlot(pEdict);
}

void QXFlashSmokeGuard::OnClientDisconnect(edict_t *pEdict)
{
    ResetSlot(pEdict);
}

void QXFlashSmokeGuard::OnBlind(edict_t *pEdict)
{
    if (qx_antiflash.GetInt() == 0 || !IsConnectedHuman(pEdict) || !g_pGameEnts)
        return;
    CBaseEntity *pEntity = g_pGameEnts->EdictToBaseEntity(pEdict);
    // Both fields are read from the player entity itself; if either cannot be located the flash is
    // ignored.
    const float *pDuration = m_Offsets.FlashDuration(pEntity);
    const float *pAlpha = m_Offsets.FlashMaxAlpha(pEntity);
    if (!pDuration || !pAlpha)
        return;
    float flDuration = *pDuration;
    if (*pAlpha < FULL_FLASH_ALPHA || flDuration < 1.0f)
        return;
    // The white-out fades after about half the flash; only a fully blinding one hides anyone.
    float flBlind = flDuration * 0.5f - 0.125f;
    // A duration of 4.0 gives 1.875 seconds and counts; 3.8 gives 1.775 and does not. A rejected
    // flash leaves an earlier blind time running, while an accepted one replaces it.
    if (flBlind < 1.8f || flBlind > 10.0f)
        return;
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    if (iSlot >= 0 && iSlot < QX_MAX_PLAYER_SLOTS)
        m_flBlindUntil[iSlot] = gpGlobals->curtime + flBlind;
}

void QXFlashSmokeGuard::AddCloud(float x, float y, float z)
{
    // Clouds are appended with equal lifetimes, so the array is in order of expiry and index 0 is
    // the one to give up when it is full.
    if (m_iClouds == QX_MAX_SMOKE_CLOUDS)
    {
        // The oldest cloud is the next to expire.
        memmove(&m_Clouds[0], &m_Clouds[1], sizeof(QXSmokeCloud) * (QX_MAX_SMOKE_CLOUDS - 1));
        m_iClouds--;
    }
    float flNow = gpGlobals->curtime;
    // A grenade that detonates at time 100 hides players only after 100.5, once the smoke has
    // spread, and may be dropped after 115.
    m_Clouds[m_iClouds++] = QXSmokeCloud{flNow + 0.5f, flNow + 15.0f, x, y, z};
}

void QXFlashSmokeGuard::OnGameEvent(IGameEvent *pEvent, edict_t *pEdict)
{
    if (!m_Hook.IsInstalled() || !g_pEngine || !gpGlobals)
        return;
    const char *pszName = pEvent->GetName();
    // Round events concern no single player, so they are handled before the test for a null
    // pEdict.
    if (strcmp(pszName, "round_start") == 0 || strcmp(pszName, "round_end") == 0)
    {
        ClearSmoke();
        return;
    }
    if (!pEdict)
        return;
    if (strcmp(pszName, "player_spawn") == 0 || strcmp(pszName, "player_death") == 0)
    {
        ResetSlot(pEdict);
    }
    else if (strcmp(pszName, "player_blind") == 0)
    {
        OnBlind(pEdict);
    }
    else if (strcmp(pszName, "smokegrenade_detonate") == 0)
    {
        if (qx_antismoke.GetInt() == 0)
            return;
        float z = pEvent->GetFloat("z", 0.0f);
        float y = pEvent->GetFloat("y", 0.0f);
        float x = pEvent->GetFloat("x", 0.0f);
        if (!isfinite(x))
            return;
        AddCloud(x, y, z);
    }
}

void QXFlashSmokeGuard::ScanSmoke(float flNow)
{
    // The mask is rebuilt from nothing on each scan, so a player who left the smoke loses his bit
    // without being tracked.
    ClearInSmoke();
    m_bAnyInSmoke = false;
    int iMax = gpGlobals->maxClients < QX_MAX_PLAYER_SLOTS ? gpGlobals->maxClients : QX_MAX_PLAYER_SLOTS;
    for (int i = 1; i <= iMax; i++)
    {
        edict_t *pEdict = nullptr;
        IPlayerInfo *pInfo = PlayerAt(i, &pEdict);
        if (!pInfo)
            continue;
        // Where he stands first: most players are in no cloud, and for them the five questions
        // about his state would change nothing.
        Vector origin = pInfo->GetAbsOrigin();
        bool bInCloud = false;
        // The first cloud that covers him settles it. A cloud that has not bloomed yet covers
        // nobody.
        for (int c = 0; c < m_iClouds && !bInCloud; c++)
        {
            const QXSmokeCloud &cloud = m_Clouds[c];
            bInCloud =
                flNow > cloud.flActiveFrom && DistanceSq(origin, Vector(cloud.x, cloud.y, cloud.z)) < SMOKE_RADIUS_SQ;
        }
        // Source numbers the unassigned team 0 and spectators 1, so only players on a real team
        // count. Bots are not excluded: they can be hidden like anyone else.
        if (!bInCloud || !pInfo->IsConnected() || pInfo->IsHLTV() || pInfo->IsObserver() || pInfo->IsDead() ||
            pInfo->GetTeamIndex() < 2)
            continue;
        SetInSmoke(i - 1, true);
        m_bAnyInSmoke = true;
    }
}

void QXFlashSmokeGuard::Tick()
{
    if (qx_antismoke.GetInt() == 0 || !m_State.bActive || !gpGlobals || !g_pEngine || !g_pPlayerInfoManager)
        return;
    float flNow = gpGlobals->curtime;
    if (flNow < m_flNextScan)
        return;
    m_flNextScan = flNow + SMOKE_SCAN_PERIOD;
    if (m_iClouds == 0)
        return;
    int iKept = 0;
    for (int c = 0; c < m_iClouds; c++)
    {
        // Survivors move down in place and keep their order, which AddCloud relies on. With
        // expiries 115 and 120 at time 116, the second cloud moves to index 0.
        if (!(m_Clouds[c].flExpires < flNow))
            m_Clouds[iKept++] = m_Clouds[c];
    }
    m_iClouds = iKept;
    // Runs even when the last cloud has just been dropped: this scan clears the remaining smoke
    // bits, and later ticks return early at zero clouds.
    ScanSmoke(flNow);
}

namespace
{
// An entity's handle field: once its offset is located, read without a call (a snapshot of a
// blinded client reads two for each player it withholds); until then located through the offsets.
inline const CBaseHandle *HandleField(CBaseEntity *pEntity, int iOffset,
                                      CBaseHandle *(QXOffsets::*pfnLocate)(CBaseEntity *), QXOffsets &offsets)
{
    // Zero stands for an offset not located yet. The offset counts bytes, hence the step through a
    // char pointer.
    if (iOffset)
        return reinterpret_cast<const CBaseHandle *>(reinterpret_cast<const char *>(pEntity) + iOffset);
    return (offsets.*pfnLocate)(pEntity);
}
} // namespace

// Inlined in the snapshot's walk, its only caller: called, it cost a fifth of a withheld player.
inline __attribute__((always_inline)) void QXFlashSmokeGuard::Hide(CCheckTransmitInfo *pInfo, int iIndex,
                                                                   edict_t *pEdict)
{
    CBitVec<MAX_EDICTS> *pBits = pInfo->m_pTransmitEdict;
    IServerGameEnts *pEnts = g_pGameEnts;
    CBaseEntity *pEntity = pEnts ? pEnts->EdictToBaseEntity(pEdict) : nullptr;
    QXOffsets &offsets = m_Offsets;
    const CBaseHandle *pChild =
        pEntity ? HandleField(pEntity, offsets.m_iMoveChild, &QXOffsets::MoveChild, offsets) : nullptr;
    if (pChild)
    {
        // Weapons and anything else attached ride on the player's child chain.
        CBaseHandle handle = *pChild;
        // The first child comes from the player, each further one from the previous child's peer
        // field. iGuard ends the walk should the handles form a loop.
        for (int iGuard = 0; handle.IsValid() && iGuard < MAX_EDICTS; iGuard++)
        {
            int iChild = handle.GetEntryIndex();
            // A handle can carry an index beyond the edicts, and clearing that bit would write
            // outside the bit vector.
            if (iChild >= MAX_EDICTS)
                break;
            pBits->Clear(iChild);
            edict_t *pChildEdict = g_pEngine->PEntityOfEntIndex(iChild);
            if (!pChildEdict || pChildEdict->IsFree())
                break;
            CBaseEntity *pChildEntity = pEnts->EdictToBaseEntity(pChildEdict);
            const CBaseHandle *pPeer =
                pChildEntity ? HandleField(pChildEntity, offsets.m_iMovePeer, &QXOffsets::MovePeer, offsets) : nullptr;
            if (!pPeer)
                break;
            handle = *pPeer;
        }
    }
    // The player's own bit is cleared even when his entity or child chain could not be read.
    pBits->Clear(iIndex);
}

namespace
{
// The players (entity indexes 1 to 64, as bits 0 to 63) the game chose to send.
uint64_t SentPlayers(const CBitVec<MAX_EDICTS> &bits)
{
    const unsigned int *pWords = bits.Base();
    // Bit 0 of the first word is the world and is shifted out. Entity 40 is bit 8 of the second
    // word and lands on 8 + 31 = 39, its slot; entity 64 is the lowest bit of the third word and
    // lands on 63.
    return (uint64_t)(pWords[0] >> 1) | (uint64_t)pWords[1] << 31 | (uint64_t)(pWords[2] & 1) << 63;
}
} // namespace

void QXFlashSmokeGuard::OnCheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts)
{
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kSnapshot);
    if (!m_Hook.IsInstalled() || !pInfo || !pInfo->m_pTransmitEdict || !g_pEngine || !g_pPlayerInfoManager ||
        !gpGlobals)
        RETURN_META(MRES_IGNORED);
    IPlayerInfo *pReceiver = g_pPlayerInfoManager->GetPlayerInfo(pInfo->m_pClientEnt);
    // Bots and HLTV receive everything the game chose.
    if (!pReceiver || !pReceiver->IsPlayer() || pReceiver->IsFakeClient() || pReceiver->IsHLTV())
        RETURN_META(MRES_IGNORED);
    int iReceiver = g_pEngine->IndexOfEdict(pInfo->m_pClientEnt);
    int r = iReceiver - 1;
    if (r < 0 || r >= QX_MAX_PLAYER_SLOTS)
        RETURN_META(MRES_IGNORED);

    float flNow = gpGlobals->curtime;
    bool bHideAll;
    // Blindness is tested first, as it applies whatever the smoke switch says. A receiver in smoke
    // loses sight of everyone; one outside loses only those in smoke, and with nobody there the
    // snapshot stays as it is.
    if (qx_antiflash.GetInt() != 0 && m_flBlindUntil[r] > flNow)
        bHideAll = true;
    else if (qx_antismoke.GetInt() == 0)
        RETURN_META(MRES_IGNORED);
    else if (InSmoke(r))
        bHideAll = true;
    else if (!m_bAnyInSmoke)
        RETURN_META(MRES_IGNORED);
    else
        bHideAll = false;

    // Only the players sent, other than the receiver (and in smoke mode only those in smoke), can
    // be hidden: their bits are walked in index order, the others cost nothing.
    CBitVec<MAX_EDICTS> *pBits = pInfo->m_pTransmitEdict;
    int iMax = gpGlobals->maxClients < QX_MAX_PLAYER_SLOTS ? gpGlobals->maxClients : QX_MAX_PLAYER_SLOTS;
    // Shifting a 64-bit value by 64 is undefined, so a full server takes the all-ones mask
    // directly. With 32 clients the mask covers bits 0 to 31.
    uint64_t uSlots = iMax >= 64 ? ~(uint64_t)0 : iMax > 0 ? ((uint64_t)1 << iMax) - 1 : 0;
    uint64_t uWalk = SentPlayers(*pBits) & uSlots & ~((uint64_t)1 << r);
    if (!bHideAll)
        uWalk &= m_uInSmoke;
    // The receiver's origin is fetched at most once per snapshot, and only if a distance is
    // needed.
    bool bReceiverOriginRead = false;
    Vector receiverOrigin;
    while (uWalk)
    {
        int v = __builtin_ctzll(uWalk) + 1;
        // Clears the lowest set bit, the one just taken. uWalk is a copy, so bits that Hide clears
        // in the transmit set do not disappear from it.
        uWalk &= uWalk - 1;
        // A player attached to one hidden before went with him.
        if (!pBits->IsBitSet(v))
            continue;
        edict_t *pEdict = nullptr;
        IPlayerInfo *pOther = PlayerAt(v, &pEdict);
        if (!pOther)
            continue;
        bool bNearReceiver = false;
        // A receiver who is blinded but not in smoke skips the distance test, so even adjacent
        // players are hidden.
        if (!bHideAll || InSmoke(r))
        {
            if (!bReceiverOriginRead)
            {
                receiverOrigin = pReceiver->GetAbsOrigin();
                bReceiverOriginRead = true;
            }
            // At 50 units the squared distance is 2500: a receiver in smoke still sees that player
            // (under 6400), while one outside does not see him in the smoke (over 2025).
            float flLimit = bHideAll ? SMOKE_RADIUS_SQ : CLOSE_RANGE_SQ;
            bNearReceiver = DistanceSq(receiverOrigin, pOther->GetAbsOrigin()) < flLimit;
        }
        if (!bNearReceiver)
            Hide(pInfo, v, pEdict);
    }
    // The hook acts only through the cleared bits, so the call itself is reported as ignored.
    RETURN_META(MRES_IGNORED);
}
