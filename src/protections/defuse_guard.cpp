#include "protections/defuse_guard.h"

#include <math.h>
#include <string.h>

#include "basehandle.h"
#include "core/interfaces.h"
#include "edict.h"
#include "engine/IEngineTrace.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "game/server/iplayerinfo.h"
#include "tier1/strtools.h"
#include "logs/server_log.h"

using namespace SourceHook;

namespace
{
// The guard qx_illegaldefusefix's callback reaches: the first one built, the plugin's. Guards a
// test builds beside it never take the callback over.
QXDefuseGuard *s_pOwner = nullptr;

const int TEAM_COUNTER_TERRORISTS = 3;
// A verdict is reused for this long, so holding +use costs at most ten pairs of traces a second.
const float VERDICT_REUSE = 0.1f;
const float CLEAR_FRACTION = 0.999f;
// The edict index inside an entity handle.
const int HANDLE_INDEX_MASK = 0xFFF;
const char BOMB_CLASS[] = "planted_c4";
const char REFUSAL[] = "You must be able to see the bomb to defuse!";

// A de_train spot: the bomb's x/y box, the heights that make it a through-the-floor defuse,
// and the band of eye y from which the defuse is honest.
struct TrainSpot
{
    float flMinX, flMaxX, flMinY, flMaxY;
    float flEndZAtLeast;
    float flStartZBelow;
    float flEyeMinY, flEyeMaxY;

    bool Holds(const Vector &bomb) const
    {
        return bomb.x >= flMinX && bomb.x <= flMaxX && bomb.y >= flMinY && bomb.y <= flMaxY;
    }
};

const TrainSpot TRAIN_A = {965.0f, 1635.0f, -226.0f, -96.0f, -155.0f, -110.0f, -226.0f, -96.0f};
const TrainSpot TRAIN_B = {-305.0f, 371.0f, -1344.0f, -1214.0f, -290.0f, -250.0f, -1344.0f, -1214.0f};

// Sees the world only: the map's solid brushes stop the line, entities never do.
class QXWorldTraceFilter : public ITraceFilter
{
public:
    bool ShouldHitEntity(IHandleEntity *, int) override { return false; }
    TraceType_t GetTraceType() const override { return TRACE_EVERYTHING; }
};

// Sees the static objects a player cannot see through that are entities: glass and crates
// (breakables, brushes, physics props). Players, doors and the rest do not stop the line.
class QXBreakablesTraceFilter : public ITraceFilter
{
public:
    bool ShouldHitEntity(IHandleEntity *pEntity, int) override
    {
        if (!pEntity)
            return false;
        const CBaseHandle &handle = pEntity->GetRefEHandle();
        if (!handle.IsValid())
            return false;
        edict_t *pEdict = g_pEngine->PEntityOfEntIndex(handle.ToInt() & HANDLE_INDEX_MASK);
        if (!pEdict || pEdict->IsFree())
            return false;
        const char *pszClass = pEdict->GetClassName();
        return strcmp(pszClass, "func_breakable") == 0 || strcmp(pszClass, "func_brush") == 0 ||
               strcmp(pszClass, "prop_physics") == 0;
    }
    TraceType_t GetTraceType() const override { return TRACE_EVERYTHING_FILTER_PROPS; }
};

bool LineIsClear(const QXDefuseLine &line, ITraceFilter &filter)
{
    Ray_t ray;
    ray.Init(line.start, line.end);
    trace_t trace;
    g_pEngineTrace->TraceRay(ray, MASK_OPAQUE, &filter, &trace);
    return trace.fraction > CLEAR_FRACTION;
}

int SlotOf(edict_t *pEdict)
{
    return g_pEngine->IndexOfEdict(pEdict) - 1;
}

bool ValidSlot(int iSlot)
{
    return iSlot >= 0 && iSlot < QX_MAX_PLAYER_SLOTS;
}

// The game data may have moved FindUseEntity since the declaration was made; the library
// must patch the right entry before the first hook goes in.
void PrepareHookSlot()
{
    if (SHMDecl_FindUseEntity::s_Decl.VtblIndex() != g_VirtualIndexes.iFindUseEntity)
        SH_MANUALHOOK_RECONFIGURE(FindUseEntity, g_VirtualIndexes.iFindUseEntity, 0, 0);
}
} // namespace

ConVar qx_illegaldefusefix("qx_illegaldefusefix", "0", 0,
                           "Prevents defusal through walls and other static objects (0=Disabled/1=Enabled)", true, 0.0f,
                           true, 1.0f, QXForwardChange<QXDefuseGuard, s_pOwner, &QXDefuseGuard::OnSwitchChanged>);

QXDefuseLine QXMakeDefuseLine(const Vector &eye, const Vector &bomb)
{
    return QXDefuseLine{Vector(eye.x, eye.y, eye.z - 1.0f), Vector(bomb.x, bomb.y, bomb.z + 8.0f)};
}

bool QXTrainSpotDenies(const QXDefuseLine &line, const Vector &bomb)
{
    // Area B is a spot of its own only when the bomb is not in area A.
    const TrainSpot *pSpot = TRAIN_A.Holds(bomb) ? &TRAIN_A : TRAIN_B.Holds(bomb) ? &TRAIN_B : nullptr;
    if (!pSpot)
        return false;
    float flEyeY = line.start.y;
    return line.end.z >= pSpot->flEndZAtLeast && line.start.z < pSpot->flStartZBelow &&
           (flEyeY < pSpot->flEyeMinY || flEyeY > pSpot->flEyeMaxY);
}

QXDefuseGuard::QXDefuseGuard(const QXServerState &state, QXOffsets &offsets)
    : m_State(state), m_Offsets(offsets), m_Switch(state, "Illegal Defuse Fix"), m_Enabled(nullptr, nullptr),
      m_bTrain(false), m_Claim(s_pOwner, this)
{
    memset(m_Records, 0, sizeof(m_Records));
}

void QXDefuseGuard::OnSwitchChanged(IConVar *pVar, const char *pszOldValue)
{
    m_Switch.Apply(pVar, pszOldValue, [this] { RefreshHook(); });
}

bool QXDefuseGuard::RefreshHook()
{
    bool bWanted = m_State.bActive && qx_illegaldefusefix.GetInt() != 0;
    return m_Enabled.Refresh(bWanted,
                             [this](bool bOn)
                             {
                                 if (bOn)
                                     HookAll();
                                 else
                                     UnhookAll();
                             });
}

void QXDefuseGuard::RemoveHook()
{
    m_Enabled.RemoveSilently([this](bool) { UnhookAll(); });
}

void QXDefuseGuard::CheckMap()
{
    const char *pszMap = gpGlobals ? STRING(gpGlobals->mapname) : nullptr;
    m_bTrain = V_stricmp(pszMap ? pszMap : "", "de_train") == 0;
}

bool QXDefuseGuard::HookPlayer(edict_t *pEdict, int iSlot)
{
    if (m_Records[iSlot].iHookId != 0)
        return true;
    CBaseEntity *pEntity = g_pGameEnts->EdictToBaseEntity(pEdict);
    if (!pEntity)
        return false;
    PrepareHookSlot();
    m_Records[iSlot].iHookId =
        SH_ADD_MANUALHOOK(FindUseEntity, pEntity, SH_MEMBER(this, &QXDefuseGuard::OnFindUseEntity), true);
    return m_Records[iSlot].iHookId != 0;
}

void QXDefuseGuard::UnhookSlot(int iSlot)
{
    Record &rec = m_Records[iSlot];
    if (rec.iHookId == 0)
        return;
    SH_REMOVE_HOOK_ID(rec.iHookId);
    rec.iHookId = 0;
}

void QXDefuseGuard::UnhookPlayer(edict_t *pEdict)
{
    int iSlot = SlotOf(pEdict);
    if (ValidSlot(iSlot))
        UnhookSlot(iSlot);
}

void QXDefuseGuard::HookAll()
{
    if (!g_pEngine || !gpGlobals || !g_pGameEnts || !g_pPlayerInfoManager)
        return;
    for (int i = 1; i <= gpGlobals->maxClients && i <= QX_MAX_PLAYER_SLOTS; i++)
    {
        edict_t *pEdict = g_pEngine->PEntityOfEntIndex(i);
        if (!pEdict || pEdict->IsFree() || !IsConnectedHuman(pEdict))
            continue;
        IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
        if (!pInfo || pInfo->IsDead() || pInfo->IsObserver() || pInfo->GetTeamIndex() != TEAM_COUNTER_TERRORISTS)
            continue;
        Record &rec = m_Records[i - 1];
        if (rec.iHookId != 0)
            continue;
        if (HookPlayer(pEdict, i - 1))
        {
            rec.bMayDefuse = true;
            rec.flLastCheck = 0.0f;
        }
    }
}

void QXDefuseGuard::UnhookAll()
{
    // Every slot, whoever holds it now: a hook may outlive its player's entity or connection.
    for (int i = 0; i < QX_MAX_PLAYER_SLOTS; i++)
        UnhookSlot(i);
}

void QXDefuseGuard::OnLevelShutdown()
{
    UnhookAll();
}

void QXDefuseGuard::OnSpawn(edict_t *pEdict)
{
    if (!IsConnectedHuman(pEdict))
        return;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    int iSlot = SlotOf(pEdict);
    if (!pInfo || !ValidSlot(iSlot))
        return;
    if (pInfo->GetTeamIndex() != TEAM_COUNTER_TERRORISTS)
    {
        UnhookPlayer(pEdict);
        return;
    }
    m_Records[iSlot].bMayDefuse = true;
    m_Records[iSlot].flLastCheck = 0.0f;
    HookPlayer(pEdict, iSlot);
}

void QXDefuseGuard::OnGameEvent(IGameEvent *pEvent, edict_t *pEdict)
{
    if (!IsEnabled() || !g_pEngine || !g_pGameEnts || !g_pPlayerInfoManager || !pEdict)
        return;
    const char *pszName = pEvent->GetName();
    if (strcmp(pszName, "player_spawn") == 0)
        OnSpawn(pEdict);
    else if (strcmp(pszName, "player_death") == 0 && IsConnectedHuman(pEdict))
        UnhookPlayer(pEdict);
}

void QXDefuseGuard::OnClientActive(edict_t *pEdict)
{
    if (!g_pEngine)
        return;
    // The client's entity is new: a hook the slot still had sits on the old one.
    int iSlot = SlotOf(pEdict);
    if (ValidSlot(iSlot))
        UnhookSlot(iSlot);
}

void QXDefuseGuard::OnClientDisconnect(edict_t *pEdict)
{
    if (!g_pEngine)
        return;
    UnhookPlayer(pEdict);
}

bool QXDefuseGuard::MayDefuse(CBaseEntity *pPlayer, CBaseEntity *pBomb, bool *pbKnown)
{
    *pbKnown = false;
    Vector eye = EyePosition(pPlayer);
    if (!isfinite(eye.x))
        return true;
    const Vector *pBombOrigin = m_Offsets.AbsOrigin(pBomb);
    if (!pBombOrigin || !isfinite(pBombOrigin->x))
        return true;
    *pbKnown = true;
    QXDefuseLine line = QXMakeDefuseLine(eye, *pBombOrigin);
    if (m_bTrain && QXTrainSpotDenies(line, *pBombOrigin))
        return false;
    QXWorldTraceFilter world;
    if (!LineIsClear(line, world))
        return false;
    QXBreakablesTraceFilter breakables;
    return LineIsClear(line, breakables);
}

CBaseEntity *QXDefuseGuard::OnFindUseEntity()
{
    if (!IsEnabled())
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    CBaseEntity *pFound = META_RESULT_ORIG_RET(CBaseEntity *);
    if (!pFound || !g_pGameEnts || !g_pEngine || !g_pPlayerInfoManager || !g_pEngineTrace || !gpGlobals)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    // Everything but the planted bomb leaves after this comparison.
    edict_t *pFoundEdict = g_pGameEnts->BaseEntityToEdict(pFound);
    if (!pFoundEdict || pFoundEdict->IsFree() || strcmp(pFoundEdict->GetClassName(), BOMB_CLASS) != 0)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    if (m_State.bRoundEnded)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);

    CBaseEntity *pPlayer = META_IFACEPTR(CBaseEntity);
    edict_t *pEdict = pPlayer ? g_pGameEnts->BaseEntityToEdict(pPlayer) : nullptr;
    IPlayerInfo *pInfo = pEdict ? g_pPlayerInfoManager->GetPlayerInfo(pEdict) : nullptr;
    if (!pInfo || pInfo->GetTeamIndex() != TEAM_COUNTER_TERRORISTS)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    int iSlot = SlotOf(pEdict);
    if (!ValidSlot(iSlot))
        RETURN_META_VALUE(MRES_IGNORED, nullptr);

    Record &rec = m_Records[iSlot];
    float flNow = gpGlobals->curtime;
    if (!(flNow - VERDICT_REUSE > rec.flLastCheck))
    {
        // A refusal is told once per full check; attempts in between are refused silently.
        if (rec.bMayDefuse)
            RETURN_META_VALUE(MRES_IGNORED, nullptr);
        RETURN_META_VALUE(MRES_SUPERCEDE, nullptr);
    }

    float flPreviousCheck = rec.flLastCheck;
    rec.flLastCheck = flNow;
    bool bKnown = false;
    bool bMay = MayDefuse(pPlayer, pFound, &bKnown);
    if (!bKnown)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    bool bWasAllowed = rec.bMayDefuse;
    rec.bMayDefuse = bMay;
    if (bMay)
        RETURN_META_VALUE(MRES_IGNORED, nullptr);
    // Holding +use is checked ten times a second: the log hears of one attempt, not each check.
    if (bWasAllowed || flNow - flPreviousCheck > 1.0f)
        QXServerLogPlayer(pEdict, "illegal_defuse", nullptr, 0);
    CenterToPlayer(pEdict, REFUSAL);
    RETURN_META_VALUE(MRES_SUPERCEDE, nullptr);
}
