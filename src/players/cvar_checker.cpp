/*
 * Asks connected human clients for console variable values in a rolling cycle and acts on the
 * answers. Init fills two lists, rules and replicated variables. Tick then drives TimeoutPass,
 * which repeats or gives up on late questions, and SendPass, which adds at most one new question
 * per player. Both go through Send, and the engine's reply enters at OnQueryCvarValueFinished,
 * which matches it by cookie and hands the value to Evaluate or CompareReplicated. The passes and
 * the reply share the Outstanding array of each slot, whose entries point to rules and variables,
 * so questions must be dropped before the rules are freed.
 */
#include "players/cvar_checker.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "core/change_dispatcher.h"
#include "core/interfaces.h"
#include "core/module_files.h"
#include "core/switches.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "engine/player_util.h"
#include "engine/server_state.h"
#include "filesystem.h"
#include "game/server/iplayerinfo.h"
#include "icvar.h"
#include "inetchannelinfo.h"
#include "logs/ban_queue.h"
#include "logs/log_file.h"
#include "players/default_rules.h"
#include "players/player_registry.h"
#include "players/rule_enforcement.h"
#include "players/rules_file.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
// The checker whose replicated variables the change dispatcher reports: the first one made
// (the plugin's), not one a test makes beside it.
QXCvarChecker *s_pOwner = nullptr;

void LogRulesNote(const char *pszNote, void *)
{
    LogMessage(true, "%s", pszNote);
}

bool CheatsOn()
{
    ConVar *pCheats = g_ServerCvars.sv_cheats;
    return pCheats && pCheats->GetInt() != 0;
}

// One search path of the file system, "a;b;c", grown until it fits; null when memory ran out.
char *ReadSearchPath(const char *pszPathId)
{
    // The buffer grows by 1024 bytes until GetSearchPath reports a length below its size: a
    // reported length of 1500 fails at 1024 and is accepted at 2048. The caller frees the result.
    int iSize = 1024;
    for (;;)
    {
        char *pszBuffer = (char *)malloc((size_t)iSize);
        if (!pszBuffer)
            return nullptr;
        pszBuffer[0] = '\0';
        int iLen = g_pFileSystem->GetSearchPath(pszPathId, true, pszBuffer, iSize);
        if (iLen < iSize)
            return pszBuffer;
        free(pszBuffer);
        iSize += 1024;
    }
}

// True when one of the path ID's directories is pszDirectory (canonical, no trailing slash).
// The engine keeps its search paths as configured and dladdr gives a module's path as it was
// loaded (relative when the server was started by a relative path): only canonical forms compare.
bool SearchPathHolds(const char *pszPathId, const char *pszDirectory)
{
    char *pszPaths = ReadSearchPath(pszPathId);
    if (!pszPaths)
        return false;
    bool bFound = false;
    char *pszSave = nullptr;
    // strtok_r cuts the list in place, which works because ReadSearchPath returned a private copy.
    // It also skips empty entries, so "a;;b" yields a and b.
    for (char *pszEntry = strtok_r(pszPaths, ";", &pszSave); pszEntry && !bFound;
         pszEntry = strtok_r(nullptr, ";", &pszSave))
    {
        char szCanonical[PATH_MAX];
        bFound = realpath(pszEntry, szCanonical) && strcmp(szCanonical, pszDirectory) == 0;
    }
    free(pszPaths);
    return bFound;
}
} // namespace

const char *QXCvarQuery::GetName() const
{
    if (pRule)
        return pRule->m_szName;
    if (pVar)
        return pVar->GetName();
    return "";
}

QXCvarChecker::QXCvarChecker(const QXServerState &state, QXBanQueue &banQueue, QXPlayerRegistry &registry,
                             QXChangeDispatcher &changeDispatcher)
    : m_flNextSend(0.0f), m_flNextTimeout(0.0f), m_ppReplicated(nullptr), m_iReplicated(0), m_iReplicatedCapacity(0),
      m_State(state), m_BanQueue(banQueue), m_PlayerRegistry(registry), m_ChangeDispatcher(changeDispatcher)
{
    memset(m_Players, 0, sizeof(m_Players));
    // OnReplicatedChanged is static and receives no object, so it finds its checker through
    // s_pOwner.
    if (!s_pOwner)
        s_pOwner = this;
}

QXCvarChecker::~QXCvarChecker()
{
    if (s_pOwner == this)
        s_pOwner = nullptr;
    free(m_ppReplicated);
}

void QXCvarChecker::Shutdown()
{
    // Reset comes first because open questions point at rules that Clear deletes.
    Reset();
    m_Rules.Clear();
    free(m_ppReplicated);
    m_ppReplicated = nullptr;
    m_iReplicated = 0;
    m_iReplicatedCapacity = 0;
}

void QXCvarChecker::Init(const char *pszModuleDir)
{
    // Starting from empty lists makes a repeated Init rebuild them rather than append the
    // replicated variables a second time.
    Shutdown();
    if (!BuildDefaultRules(m_Rules))
        LogMessage(true, "[Qorvex] Out of memory building the client cvar rules\n");

    if (pszModuleDir && pszModuleDir[0])
    {
        QXModuleFiles files(pszModuleDir);
        bool bFound = false;
        char szError[256];
        // A broken file must not leave the server half-checked: it is rejected as a whole.
        if (!ApplyRulesFile(m_Rules, QX_RULES_FILE, &bFound, szError, sizeof(szError), LogRulesNote, nullptr))
            LogMessage(true, "[Qorvex] Ignoring %s (%s), the built-in client cvar rules stay in force\n", QX_RULES_FILE,
                       szError);
        else if (bFound)
            LogMessage(true, "[Qorvex] Client cvar rules read from %s (%d rules)\n", QX_RULES_FILE, m_Rules.Count());
    }

    BuildReplicatedList();
}

bool QXCvarChecker::AddReplicated(ConVar *pVar)
{
    // Room is made before the watch is registered, so a failed allocation leaves neither an entry
    // nor a watch. Capacity runs 64, 128, 256.
    if (m_iReplicated == m_iReplicatedCapacity)
    {
        int iNew = m_iReplicatedCapacity ? m_iReplicatedCapacity * 2 : 64;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid and still owned by m_ppReplicated.
        ConVar **ppNew = (ConVar **)realloc(m_ppReplicated, (size_t)iNew * sizeof(ConVar *));
        if (!ppNew)
            return false;
        m_ppReplicated = ppNew;
        m_iReplicatedCapacity = iNew;
    }
    // Without its change watch an administrator's change would kick every honest player.
    if (!m_ChangeDispatcher.AddCallback(pVar, OnReplicatedChanged))
        return false;
    m_ppReplicated[m_iReplicated++] = pVar;
    return true;
}

void QXCvarChecker::BuildReplicatedList()
{
    // The module test costs a dladdr and two search-path reads; variables come in few modules.
    struct ModuleAnswer
    {
        CVarDLLIdentifier_t id;
        bool bEngine;
    };
    // Answers are cached by DLL identifier. A 33rd module is still tested, only again for each of
    // its variables, since there is no free entry to keep its answer.
    ModuleAnswer answers[32];
    int iAnswers = 0;

    for (ConCommandBase *pBase = g_pCVar ? g_pCVar->GetCommands() : nullptr; pBase; pBase = pBase->GetNext())
    {
        if (pBase->IsCommand() || !pBase->IsFlagSet(FCVAR_REPLICATED) || strstr(pBase->GetName(), "steamworks"))
            continue;
        CVarDLLIdentifier_t id = pBase->GetDLLIdentifier();
        int i = 0;
        while (i < iAnswers && answers[i].id != id)
            i++;
        bool bEngine;
        if (i < iAnswers)
            bEngine = answers[i].bEngine;
        else
        {
            // The object may live on its owner's heap; its virtual table is always in the
            // module whose code defines it, so the first slot is the code address to test.
            bEngine = IsEngineModule(**(void ***)pBase);
            if (iAnswers < 32)
            {
                answers[iAnswers].id = id;
                answers[iAnswers].bEngine = bEngine;
                iAnswers++;
            }
        }
        if (bEngine && !AddReplicated(static_cast<ConVar *>(pBase)))
            LogMessage(true, "[Qorvex] Out of memory watching replicated cvar \"%s\", it is not checked\n",
                       pBase->GetName());
    }
    if (m_iReplicated == 0)
        LogMessage(true, "[Qorvex] Failed to retrieve replicated cvars\n");
}

bool QXCvarChecker::IsEngineModule(const void *pAddress)
{
    Dl_info info;
    if (!g_pFileSystem || !dladdr(pAddress, &info) || !info.dli_fname || !info.dli_fname[0])
        return false;
    char szDirectory[PATH_MAX];
    if (!realpath(info.dli_fname, szDirectory))
        return false;
    // The canonical path of a file always holds a '/' before its name.
    *strrchr(szDirectory, '/') = '\0';
    // A module at "/x.so" is cut to an empty string, which has to become "/" to equal what
    // realpath gives for the root.
    if (!szDirectory[0])
        V_strncpy(szDirectory, "/", sizeof(szDirectory));
    return SearchPathHolds("EXECUTABLE_PATH", szDirectory) || SearchPathHolds("GAMEBIN", szDirectory);
}

bool QXCvarChecker::IsRunning() const
{
    return m_State.bActive && !CheatsOn();
}

// Setting iOutstanding to 0 is enough to drop the questions: the loops read only the entries below
// it, and a later answer finds no cookie to match.
void QXCvarChecker::ClearPlayer(QXCheckerPlayer &player)
{
    player.iNextRule = 0;
    player.iNextReplicated = 0;
    player.iRulesSinceReplicated = 0;
    player.iOutstanding = 0;
}

void QXCvarChecker::ForgetPlayer(edict_t *pPlayer)
{
    int iSlot = QXPlayerRegistry::SlotOf(pPlayer);
    if (iSlot >= 0)
        ClearPlayer(m_Players[iSlot]);
}

void QXCvarChecker::Reset()
{
    // Zero makes both passes due at the next running Tick. Times kept from before would hold the
    // passes back if curtime had started over at a lower value.
    m_flNextSend = 0.0f;
    m_flNextTimeout = 0.0f;
    for (QXCheckerPlayer &player : m_Players)
        ClearPlayer(player);
}

// Closes the gap so the remaining questions stay in sending order. The next entry moves into index
// i, so a loop that removes must not advance i afterwards.
void QXCvarChecker::RemoveAt(QXCheckerPlayer &player, int i)
{
    for (int j = i + 1; j < player.iOutstanding; j++)
        player.Outstanding[j - 1] = player.Outstanding[j];
    player.iOutstanding--;
}

// Questions already sent about this variable may be answered with the value from before the
// change, which CompareReplicated would take for a mismatch. Once removed, their late answers
// match no cookie.
void QXCvarChecker::CancelQueriesFor(const ConVar *pVar)
{
    int iMax = QXMaxClients();
    for (int k = 1; k <= iMax; k++)
    {
        QXCheckerPlayer &player = m_Players[k - 1];
        int i = 0;
        while (i < player.iOutstanding)
        {
            if (player.Outstanding[i].pVar == pVar)
                RemoveAt(player, i);
            else
                i++;
        }
    }
}

void QXCvarChecker::OnReplicatedChanged(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (!s_pOwner)
        return;
    QXCvarChecker &checker = *s_pOwner;
    if (!checker.IsRunning())
        return;
    // The dispatcher only calls us for variables of the replicated list, all ConVars.
    ConVar *pConVar = static_cast<ConVar *>(pVar);
    // Only a numeric change needs the cancel: going from "1" to "1.0" leaves an old answer equal
    // as a number, and CompareReplicated accepts that.
    if (pConVar->GetFloat() != flOldValue)
        checker.CancelQueriesFor(pConVar);
}

// On a repeat the new cookie replaces the old one, so an answer to the earlier attempt no longer
// matches.
bool QXCvarChecker::Send(QXCvarQuery &query, float flNow)
{
    if (!query.pPlayer || query.pPlayer->IsFree())
        return false;
    IPlayerInfo *pInfo = g_pPlayerInfoManager ? g_pPlayerInfoManager->GetPlayerInfo(query.pPlayer) : nullptr;
    if (pInfo && !pInfo->IsConnected())
        return false;
    query.flDeadline = flNow + QX_CHECKER_ANSWER_TIME;
    // Remembered for each attempt because the answer may arrive after cheats were switched off,
    // and a cheat or replicated value asked for while they were on must not be judged.
    query.bSentWithCheats = CheatsOn();
    if (!query.pRule && !query.pVar)
        return false;
    query.iCookie =
        g_pHelpers ? g_pHelpers->StartQueryCvarValue(query.pPlayer, query.GetName()) : InvalidQueryCvarCookie;
    if (query.iCookie != InvalidQueryCvarCookie)
        return true;
    // Refused: an open question is sent again at the next pass instead of waiting for an answer.
    query.flDeadline = flNow;
    return false;
}

void QXCvarChecker::Tick()
{
    if (!IsRunning() || !gpGlobals || !g_pEngine)
        return;
    float flNow = gpGlobals->curtime;
    if (flNow >= m_flNextTimeout)
    {
        // The next time is counted from now, not from the time that was due, so a long pause is
        // followed by one pass and not a burst of them.
        m_flNextTimeout = flNow + QX_CHECKER_TIMEOUT_INTERVAL;
        TimeoutPass(flNow);
    }
    if (flNow >= m_flNextSend)
    {
        m_flNextSend = flNow + QX_CHECKER_SEND_INTERVAL;
        SendPass(flNow);
    }
}

void QXCvarChecker::TimeoutPass(float flNow)
{
    int iMax = QXMaxClients();
    for (int k = 1; k <= iMax; k++)
    {
        QXCheckerPlayer &player = m_Players[k - 1];
        int i = 0;
        while (i < player.iOutstanding)
        {
            QXCvarQuery &query = player.Outstanding[i];
            // A deadline equal to flNow has not passed yet. A repeat that the engine refused,
            // whose deadline Send sets to flNow, is therefore taken up by the next pass, at least
            // half a second later.
            if (!(query.flDeadline < flNow))
            {
                i++;
                continue;
            }
            INetChannelInfo *pChannel = g_pEngine->GetPlayerNetInfo(k);
            // A question the engine refused to send never reached the client: nothing to answer.
            if (query.iCookie == InvalidQueryCvarCookie ||
                (pChannel && pChannel->GetTimeSinceLastReceived() > QX_CHECKER_SILENCE))
            {
                // A lagging connection is asked again without using up a retry. With a question
                // sent at 100 and a deadline of 112, a pass at 112.5 gets here if nothing was
                // heard since 101.4, a silence of 11.1 seconds.
                Send(query, flNow);
                i++;
            }
            else if (query.iRetries <= QX_CHECKER_MAX_RETRIES)
            {
                query.iRetries++;
                Send(query, flNow);
                i++;
            }
            else
            {
                // The retries are used up. i stays where it is because RemoveAt moves the next
                // question into this index.
                m_BanQueue.Kick(query.pPlayer, "[Qorvex] Not responding to cvar queries");
                RemoveAt(player, i);
            }
        }
    }
}

void QXCvarChecker::SendPass(float flNow)
{
    int iMax = QXMaxClients();
    for (int k = 1; k <= iMax; k++)
    {
        edict_t *pPlayer = g_pEngine->PEntityOfEntIndex(k);
        QXCheckerPlayer &player = m_Players[k - 1];
        // A player with all five places taken waits until an answer, a cancel or a timeout frees
        // one; this keeps the append below inside Outstanding.
        if (!IsConnectedHuman(pPlayer) || player.iOutstanding >= QX_CHECKER_MAX_OUTSTANDING)
            continue;

        QXCvarQuery query;
        // Clears iRetries and leaves whichever of pRule and pVar is not chosen below null; the
        // answer handler tells the two sorts of question apart by pRule.
        memset(&query, 0, sizeof(query));
        query.iCookie = InvalidQueryCvarCookie;
        query.pPlayer = pPlayer;
        query.iPlayerIndex = k;

        // Without replicated variables (reported at load) every turn goes to the rules.
        bool bRuleTurn = player.iRulesSinceReplicated < QX_CHECKER_RULES_PER_REPLICATED || m_iReplicated == 0;
        // After four accepted rule questions comes one replicated variable. With a pass every 0.25
        // seconds that is at most about four new questions a second, 0.8 of them replicated.
        if (bRuleTurn)
        {
            int iRule = NextAskedRule(player.iNextRule);
            if (iRule < 0)
                continue;
            query.pRule = m_Rules.Get(iRule);
            query.iKind = query.pRule->m_bCheat ? QX_QUERY_CHEAT_RULE : QX_QUERY_RULE;
            // The cursor moves on before the send, so a question refused below waits for its next
            // round instead of blocking the ones after it.
            player.iNextRule = (iRule + 1) % m_Rules.Count();
        }
        else
        {
            player.iRulesSinceReplicated = 0;
            if (player.iNextReplicated >= m_iReplicated)
                player.iNextReplicated = 0;
            query.pVar = m_ppReplicated[player.iNextReplicated];
            query.iKind = QX_QUERY_REPLICATED;
            player.iNextReplicated = (player.iNextReplicated + 1) % m_iReplicated;
        }

        if (!Send(query, flNow))
            continue;
        player.Outstanding[player.iOutstanding++] = query;
        if (query.pRule)
            player.iRulesSinceReplicated++;
    }
}

int QXCvarChecker::NextAskedRule(int iFrom) const
{
    // Tries each index once. With three rules, the last one off and iFrom 2, index 2 is skipped
    // and (2 + 1) % 3 gives 0. An empty list never enters the loop, so there is no division by
    // zero.
    int iCount = m_Rules.Count();
    if (iFrom < 0 || iFrom >= iCount)
        iFrom = 0;
    // Rules the administrator switched off keep their place in the list but are passed over.
    for (int n = 0; n < iCount; n++)
    {
        int i = (iFrom + n) % iCount;
        if (m_Rules.Get(i)->m_eAction != QX_ACTION_OFF)
            return i;
    }
    return -1;
}

void QXCvarChecker::CompareReplicated(const QXCvarQuery &query, edict_t *pPlayer, const char *pszValue, float flNumber)
{
    // Numbers are compared first so that "1" and "1.0" agree; equal text then lets through a value
    // such as "nan", which never equals itself.
    const char *pszServer = CvarText(query.pVar);
    float flServer = (float)atof(pszServer);
    // "!(a == b)": a NaN on either side is a difference.
    if ((flNumber == flServer) || strcmp(pszValue, pszServer) == 0)
        return;
    // One mismatch is enough: a player already waiting to be removed gets no second kick and no
    // second chat line.
    if (m_BanQueue.IsQueued(pPlayer))
        return;
    char szReason[200];
    V_snprintf(szReason, sizeof(szReason), "[Qorvex] Cvar value does not match server \"%s %.2f\" (%s)",
               query.pVar->GetName(), (double)flNumber, pszServer);
    m_BanQueue.Kick(pPlayer, szReason);

    const char *pszName = g_pEngine->GetClientConVarValue(g_pEngine->IndexOfEdict(pPlayer), "name");
    char szChat[256];
    V_snprintf(szChat, sizeof(szChat), "\x03[Qorvex]\x04 %s - Kicked for cvar mismatch \"%s %.2f\"\n",
               pszName ? pszName : "", query.pVar->GetName(), (double)flNumber);
    ChatToAll(szChat);
}

void QXCvarChecker::OnQueryCvarValueFinished(QueryCvarCookie_t iCookie, edict_t *pPlayer, EQueryCvarValueStatus eStatus,
                                             const char *pszName, const char *pszValue)
{
    int iSlot = QXPlayerRegistry::SlotOf(pPlayer);
    if (iSlot < 0)
        return;
    QXCheckerPlayer &player = m_Players[iSlot];
    // The engine answers no question it refused to send; a stored refusal is never matched.
    if (iCookie == InvalidQueryCvarCookie)
        return;
    int i = 0;
    while (i < player.iOutstanding && player.Outstanding[i].iCookie != iCookie)
        i++;
    // Late answers (to a question asked again since) and foreign ones end here.
    if (i == player.iOutstanding)
        return;
    // This is a copy because RemoveAt shifts the array and would put another question behind a
    // reference.
    QXCvarQuery query = player.Outstanding[i];
    RemoveAt(player, i);

    if (!IsConnectedHuman(pPlayer))
        return;
    if (!pszName)
        pszName = "";
    if (!pszValue)
        pszValue = "";
    QXBanQueue &queue = m_BanQueue;

    if (strcmp(query.GetName(), pszName) != 0)
    {
        if (!queue.IsQueued(pPlayer))
            queue.Kick(pPlayer, "[Qorvex] Corrupted cvar responses. Please restart your game (Code 1)");
        return;
    }

    // With cheats on, the cheat variables and the replicated ones may legally differ.
    if (query.iKind != QX_QUERY_RULE && (query.bSentWithCheats || CheatsOn()))
        return;

    switch (eStatus)
    {
    case eQueryCvarValueStatus_CvarNotFound:
        if (queue.IsQueued(pPlayer))
            break;
        if (query.pRule)
        {
            if (!query.pRule->m_bRequired)
                break;
            // Only the log action changes the outcome here; a missing required variable is
            // otherwise a kick, even where the rule's action is a ban.
            if (query.pRule->m_eAction == QX_ACTION_LOG)
            {
                char szWhat[128];
                V_snprintf(szWhat, sizeof(szWhat), "client missing cvar \"%s\"", query.GetName());
                LogRuleViolation(query.pRule, pPlayer, szWhat);
            }
            else
                queue.Kick(pPlayer,
                           "[Qorvex] Corrupted cvar responses. Please restart your game or update plugin (Code 2b)");
        }
        else
        {
            char szLog[200];
            V_snprintf(szLog, sizeof(szLog), "Client missing cvar: \"%s\"", query.GetName());
            queue.KickWithLog(pPlayer,
                              "[Qorvex] Corrupted cvar responses. Please restart your game or update plugin (Code 2a)",
                              szLog);
        }
        break;
    case eQueryCvarValueStatus_NotACvar:
    case eQueryCvarValueStatus_CvarProtected:
        if (!queue.IsQueued(pPlayer))
            queue.Kick(pPlayer,
                       "[Qorvex] Corrupted cvar responses. Please restart your game or update plugin (Code 3)");
        break;
    case eQueryCvarValueStatus_ValueIntact:
    {
        float flNumber = (float)atof(pszValue);
        if (query.pRule)
        {
            QXRuleContext ctx = {m_State, m_BanQueue};
            Evaluate(ctx, query.pRule, pPlayer, m_PlayerRegistry.GetRecord(pPlayer), pszValue, flNumber);
        }
        else
            CompareReplicated(query, pPlayer, pszValue, flNumber);
        break;
    }
    default:
        break;
    }
}
