/*
 * Turns a client's setting into an outcome: nothing, a log line, a kick or a ban. Evaluate hands a
 * rule to its own check function if it has one, and otherwise sorts the violation into cheat or
 * configuration. Both kinds, like the fps_max, net_graph and DirectX checks, take their action
 * from ActionFor and ask KeepsPlayer whether the player stays. If not, Remove passes the player to
 * the ban queue and the chat is told. CheckLerp and CheckIllegalCharacters stand outside this
 * chain: they have no configurable action and kick directly.
 */
#include "players/rule_enforcement.h"

#include "core/interfaces.h"
#include "core/switches.h"
#include "eiface.h"
#include "engine/game_data.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "game/server/iplayerinfo.h"
#include "logs/ban_queue.h"
#include "logs/log_file.h"
#include "logs/server_log.h"
#include "players/client_rules.h"
#include "players/player_registry.h"
#include "players/rule_judgements.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

extern ConVar qx_bancheaters;

namespace
{
// The caller says whether this counts as a cheat; the rule's own m_bCheat is not read here.
// qx_bancheaters is read on each call, so a change applies from the next violation.
QXRuleAction ActionFor(const QXCvarRule *pRule, bool bCheat)
{
    return EffectiveRuleAction(pRule->m_eAction, bCheat, qx_bancheaters.GetInt() != 0);
}

const char *ActionWord(QXRuleAction eAction)
{
    switch (eAction)
    {
    case QX_ACTION_BAN:
        return "ban";
    case QX_ACTION_KICK:
        return "kick";
    case QX_ACTION_LOG:
        return "log";
    default:
        return "off";
    }
}

// True when the rule's action leaves the player on the server (after the log line for "log").
bool KeepsPlayer(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXRuleAction eAction,
                 float flNumber)
{
    // A rule that is off leaves no trace: this return comes before both kinds of logging.
    if (eAction == QX_ACTION_OFF)
        return true;
    // A player already waiting for removal gets no further server log entries. This matters for
    // cheat rules coming straight from Evaluate, since the other paths return earlier for a queued
    // player.
    if (!ctx.banQueue.IsQueued(pPlayer))
    {
        char szValue[32];
        V_snprintf(szValue, sizeof(szValue), "%.2f", (double)flNumber);
        QXLogProperty props[] = {{"cvar", pRule->m_szName}, {"value", szValue}, {"action", ActionWord(eAction)}};
        QXServerLogPlayer(pPlayer, "cvar_violation", props, 3);
    }
    // Kick and ban stop here and leave the removal to the caller; only "log" goes on to write the
    // line saying the player was kept.
    if (eAction != QX_ACTION_LOG)
        return false;
    char szWhat[128];
    V_snprintf(szWhat, sizeof(szWhat), "cvar violation \"%s %.2f\"", pRule->m_szName, (double)flNumber);
    LogRuleViolation(pRule, pPlayer, szWhat);
    return true;
}

const char *RemovalWord(QXRuleAction eAction)
{
    // Callers get here only after KeepsPlayer returned false, which rules out "off" and "log", so
    // anything but a ban is a kick.
    return eAction == QX_ACTION_BAN ? "Banned" : "Removed";
}

// A ban is written to the ban log and forwarded; a kick for a cheat goes to the main log.
void Remove(const QXRuleContext &ctx, edict_t *pPlayer, QXRuleAction eAction, const char *pszReason, bool bLogKick)
{
    // bLogKick has no effect on a ban. CheatViolation is the one caller that passes true, so kicks
    // for configuration values use the plain Kick.
    if (eAction == QX_ACTION_BAN)
        ctx.banQueue.Ban(pPlayer, true, pszReason, pszReason);
    else if (bLogKick)
        ctx.banQueue.KickWithLog(pPlayer, pszReason, pszReason);
    else
        ctx.banQueue.Kick(pPlayer, pszReason);
}

void AnnounceRemoval(edict_t *pPlayer, const char *pszWord, const char *pszRule, float flNumber)
{
    char szChat[256];
    // The hex escapes end at the bracket and at the space. A letter from a to f or a digit placed
    // right after one would be read as part of the escape.
    V_snprintf(szChat, sizeof(szChat), "\x03[Qorvex]\x04 %s - %s for cvar violation \"%s %.2f\"\n",
               QXPlayerName(pPlayer), pszWord, pszRule, (double)flNumber);
    ChatToAll(szChat);
}

void CheatViolation(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, float flNumber)
{
    // Passing true treats the violation as a cheat even if the rule is not marked as one, which
    // CheckLitMapZero relies on.
    QXRuleAction eAction = ActionFor(pRule, true);
    if (KeepsPlayer(ctx, pRule, pPlayer, eAction, flNumber))
        return;
    const char *pszWord = RemovalWord(eAction);
    char szReason[200];
    V_snprintf(szReason, sizeof(szReason), "[Qorvex] %s for cvar violation \"%s %.2f\"", pszWord, pRule->m_szName,
               (double)flNumber);
    Remove(ctx, pPlayer, eAction, szReason, true);
    AnnounceRemoval(pPlayer, pszWord, pRule->m_szName, flNumber);
}

void ConfigurationViolation(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXRuleViolation eCode,
                            float flNumber)
{
    // Evaluate does not look at the queue, so this return is what keeps a player already being
    // removed from being logged and announced again.
    if (ctx.banQueue.IsQueued(pPlayer))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(ctx, pRule, pPlayer, eAction, flNumber))
        return;
    // V_snprintf cuts the text to 149 characters, so a long rule name costs the end of the
    // message, where the accepted values stand.
    char szMessage[150];
    const char *pszName = pRule->m_szName;
    double dValue = flNumber;
    // The text depends on the violation and on which limits the rule has. A value of 100 against
    // limits 10 and 60 reads as above, "between 10.00 - 60.00"; without a minimum it asks for
    // "60.00" or less. The last two branches take every remaining code as below the limit, so a
    // new violation code needs its own branch before them.
    if (eCode == QX_RULE_NOT_EXPECTED)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" non-default: to play on this server set the value to \"%.2f\"",
                   pszName, dValue, (double)pRule->m_flExpected);
    else if (eCode == QX_RULE_ABOVE && pRule->m_bHasMin)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" above acceptable limit: to play on this server set the value "
                   "between \"%.2f - %.2f\"",
                   pszName, dValue, (double)pRule->m_flMin, (double)pRule->m_flMax);
    else if (eCode == QX_RULE_ABOVE)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" above acceptable limit: to play on this server set the value to "
                   "\"%.2f\" or less",
                   pszName, dValue, (double)pRule->m_flMax);
    else if (pRule->m_bHasMax)
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" below acceptable limit: to play on this server set the value "
                   "between \"%.2f - %.2f\"",
                   pszName, dValue, (double)pRule->m_flMin, (double)pRule->m_flMax);
    else
        V_snprintf(szMessage, sizeof(szMessage),
                   "Qorvex - \"%s\" value \"%.2f\" below acceptable limit: to play on this server set the value to "
                   "at least \"%.2f\"",
                   pszName, dValue, (double)pRule->m_flMin);
    Remove(ctx, pPlayer, eAction, szMessage, false);
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pszName, flNumber);
}

// The player's current m_fLerpTime; false while its place in the entity is unknown.
bool ReadLerpTime(QXOffsets &offsets, edict_t *pPlayer, float *pflLerp)
{
    CBaseEntity *pEntity = EntityOfEdict(pPlayer);
    // On failure *pflLerp is left untouched, so the caller must test the result before using the
    // value.
    float *pflField = pEntity ? offsets.LerpTime(pEntity) : nullptr;
    if (!pflField)
        return false;
    *pflLerp = *pflField;
    return true;
}

bool IsAlive(edict_t *pPlayer)
{
    // Without the info manager or the player's info the answer is false, the same as for an
    // observer or a dead player.
    IPlayerInfo *pInfo = g_pPlayerInfoManager ? g_pPlayerInfoManager->GetPlayerInfo(pPlayer) : nullptr;
    return pInfo && pInfo->IsPlayer() && !pInfo->IsObserver() && !pInfo->IsDead();
}
} // namespace

void LogRuleViolation(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszWhat)
{
    const char *pszId = g_pEngine ? g_pEngine->GetPlayerNetworkIDString(pPlayer) : nullptr;
    // The engine or the id may be missing, and a null pointer must not reach a %s, so an empty id
    // is printed instead.
    LogMessage(true, "[Qorvex] Kept \"%s\" (%s) by the \"log\" action of rule \"%s\": %s\n", QXPlayerName(pPlayer),
               pszId ? pszId : "", pRule->m_szName, pszWhat);
}

void Evaluate(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
              const char *pszText, float flNumber)
{
    // A rule with its own check never falls through to the general limits. If the flag is set but
    // the function pointer is null, the rule does nothing.
    if (pRule->m_bHasCheck)
    {
        if (pRule->m_pfnCheck)
            pRule->m_pfnCheck(ctx, pRule, pPlayer, pRecord, pszText, flNumber);
        return;
    }
    QXRuleViolation eCode = RuleViolation(*pRule, pszText, flNumber);
    if (eCode == QX_RULE_OK)
        return;
    if (pRule->m_bCheat)
        CheatViolation(ctx, pRule, pPlayer, flNumber);
    else
        ConfigurationViolation(ctx, pRule, pPlayer, eCode, flNumber);
}

void CheckFpsMax(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                 const char *pszText, float flNumber)
{
    // The queue is asked first, so a player already being removed is not announced a second time
    // for the same setting.
    if (ctx.banQueue.IsQueued(pPlayer) || !FpsMaxViolates(flNumber))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(ctx, pRule, pPlayer, eAction, flNumber))
        return;
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pRule->m_szName, flNumber);
    char szReason[128];
    V_snprintf(szReason, sizeof(szReason), "[Qorvex] fps_max (%.1f) must be set to at least \"66\"\n",
               (double)flNumber);
    Remove(ctx, pPlayer, eAction, szReason, false);
}

void CheckNetGraph(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                   const char *pszText, float flNumber)
{
    // War mode is read at the moment of the check, so the same value can be judged differently
    // once the mode changes.
    if (ctx.banQueue.IsQueued(pPlayer) || !NetGraphViolates(flNumber, IsWarMode()))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(ctx, pRule, pPlayer, eAction, flNumber))
        return;
    AnnounceRemoval(pPlayer, RemovalWord(eAction), pRule->m_szName, flNumber);
    Remove(ctx, pPlayer, eAction, "[Qorvex] net_graph must be set to \"0\" or \"1\" in Warmode", false);
}

void CheckDirectXLevel(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                       const char *pszText, float flNumber)
{
    if (ctx.banQueue.IsQueued(pPlayer))
        return;
    int iLevel = DirectXLevelOf(flNumber);
    // Stored before qx_force_dx is considered, so the class is known even when no level is forced
    // or the rule only logs. A level of 0 gives no class and leaves the earlier one in place.
    if (pRecord && iLevel != 0)
        pRecord->iDXClass = DirectXClassOf(iLevel);

    // Read once, so that the judgement and the message further down use the same value.
    int iForceDx = qx_force_dx.GetInt();
    if (!DirectXViolates(iLevel, iForceDx, IsWarMode()))
        return;
    QXRuleAction eAction = ActionFor(pRule, false);
    if (KeepsPlayer(ctx, pRule, pPlayer, eAction, flNumber))
        return;
    char szChat[256];
    V_snprintf(szChat, sizeof(szChat), "\x03[Qorvex]\x04 %s - %s due to illegal DirectX level value\n",
               QXPlayerName(pPlayer), RemovalWord(eAction));
    ChatToAll(szChat);
    // A forced value of 1 gives the text asking for level 9; any other value that led to a
    // violation gives the one for level 8.
    Remove(ctx, pPlayer, eAction,
           iForceDx == 1 ? "[Qorvex] This server requires players use a DirectX level of 9"
                         : "[Qorvex] This server requires players use a DirectX level of 8",
           false);
}

void CheckLitMapZero(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                     const char *pszText, float flNumber)
{
    // The queue test is needed here because CheatViolation has none of its own and would announce
    // the player again.
    if (ctx.banQueue.IsQueued(pPlayer) || !LitMapZeroViolates(ctx.state.bMapLit, pszText, flNumber))
        return;
    CheatViolation(ctx, pRule, pPlayer, flNumber);
}

// Compares the player's lerp with the last accepted one, so flLastLerp has to be kept current even
// in the periods when nothing is judged. Without a record or a readable value it does nothing.
void CheckLerp(const QXRuleContext &ctx, QXOffsets &offsets, edict_t *pPlayer, QXPlayerRecord *pRecord)
{
    float flLerp = 0.0f;
    if (!pRecord || !ReadLerpTime(offsets, pPlayer, &flLerp))
        return;

    // Before the player has joined a playing team the baseline follows the current value, so
    // JudgeLerp gets two equal numbers.
    if (!pRecord->bChecksActive)
        pRecord->flLastLerp = flLerp;
    // While the plugin is off the baseline still follows the player. Someone who goes from 0.03 to
    // 0.1 in that time is compared with 0.1, not 0.03, once it is on again.
    if (!ctx.state.bActive)
    {
        pRecord->flLastLerp = flLerp;
        return;
    }

    ConVar *pMinRatio = g_ServerCvars.sv_client_min_interp_ratio;
    // If the server variable was not found, the ratio passed on is 0.
    float flMinRatio = pMinRatio ? pMinRatio->GetFloat() : 0.0f;
    switch (JudgeLerp(flLerp, pRecord->flLastLerp, pRecord->bChecksActive, IsAlive(pPlayer), flMinRatio))
    {
    // The kick cases return without touching flLastLerp. With checks active, a refused rise from
    // 0.05 to 0.1 leaves 0.05 as the baseline, so the refused value does not become the new
    // normal.
    case QX_LERP_RISING:
        ctx.banQueue.Kick(pPlayer, "[Qorvex] Increasing cl_interp whilst playing is forbidden");
        return;
    case QX_LERP_TOO_LOW:
        ctx.banQueue.Kick(pPlayer, "[Qorvex] Invalid interpolation value");
        return;
    case QX_LERP_TOO_HIGH:
        ctx.banQueue.Kick(pPlayer, "[Qorvex] Please lower your \"cl_interp\" value to play on this server (0.1 max)");
        return;
    case QX_LERP_ACCEPTED:
        pRecord->flLastLerp = flLerp;
        return;
    }
}

void CheckIllegalCharacters(const QXRuleContext &ctx, edict_t *pPlayer)
{
    // These settings are checked as the text the client sent, before any conversion to a number,
    // because stray characters are lost in the conversion.
    static const char *const s_Vars[] = {"cl_cmdrate", "cl_updaterate",   "rate",
                                         "cl_interp",  "cl_interp_ratio", "net_maxroutable"};
    if (!g_pEngine || !pPlayer)
        return;
    int iIndex = g_pEngine->IndexOfEdict(pPlayer);
    for (const char *pszVar : s_Vars)
    {
        const char *pszValue = g_pEngine->GetClientConVarValue(iIndex, pszVar);
        // A variable the client did not report, or reported as empty, is passed over and not held
        // against the player.
        if (!pszValue || !pszValue[0])
            continue;
        if (!ParsersDisagree(pszValue))
            continue;
        char szReason[100];
        // The variable's name goes into the reason so the player knows which setting to correct.
        // The longest, net_maxroutable, gives 50 characters, well within the buffer.
        V_snprintf(szReason, sizeof(szReason), "[Qorvex] Illegal character in %s cvar", pszVar);
        ctx.banQueue.Kick(pPlayer, szReason);
    }
}
