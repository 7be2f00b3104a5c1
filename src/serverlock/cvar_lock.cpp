/*
 * Keeps a fixed table of server variables at forced values, under ceilings or under small
 * routines, and remembers for each the value to hand back. LockAll fills one record per table row,
 * saves the current value, forces the wanted one and then starts listening; Refresh reapplies or
 * gives back after a mode change; ReleaseAll ends the hold. A change reaches OnLockedChanged
 * through the dispatcher, which saves the new value unless the lock made it, then has Enforce
 * correct it and sends the record's message. The bChangedByLock flag is what separates the lock's
 * own changes from everyone else's.
 */
#include "serverlock/cvar_lock.h"

#include <stdlib.h>
#include <string.h>

#include "core/heap_text.h"
#include "core/interfaces.h"
#include "core/change_dispatcher.h"
#include "core/switches.h"
#include "engine/messaging.h"
#include "icvar.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier1/strtools.h"

namespace
{
// The lock the dispatcher's context-free callback reaches: the first one built, the plugin's.
QXCvarLock *s_pOwner = nullptr;

const char *const FORCED_FORMAT = "\x03Qorvex:\x04 \"%s\" forced to %s\n";

void BuildMessage(QXLockedCvar &record, const char *pszValue)
{
    V_snprintf(record.szMessage, sizeof(record.szMessage), FORCED_FORMAT, record.szName, pszValue);
}

// Forces a text when it differs; the common part of the routines.
bool ForceText(QXLockedCvar &record, const char *pszWanted)
{
    if (strcmp(CvarText(record.pVar), pszWanted) == 0)
        return false;
    QXCvarLock::SetByLock(record, pszWanted);
    BuildMessage(record, pszWanted);
    return true;
}

// Looked up by name at each call; a variable that does not exist counts as off.
bool FeatureOn(const char *pszVar)
{
    ConVar *pVar = g_pCVar ? g_pCVar->FindVar(pszVar) : nullptr;
    return pVar && pVar->GetInt() != 0;
}

// Held only while the feature variable is on; otherwise the variable is the administrator's.
bool FeatureRoutine(QXLockedCvar &record, const char *pszFeature, const char *pszWanted)
{
    if (!FeatureOn(pszFeature))
    {
        if (record.pszRestore && strcmp(CvarText(record.pVar), record.pszRestore) != 0)
            QXCvarLock::SetByLock(record, record.pszRestore);
        // Giving the value back is reported as no change, so no forced message goes out.
        return false;
    }
    return ForceText(record, pszWanted);
}

bool MaxInterpRatioRoutine(QXLockedCvar &record)
{
    // Without sv_lan the server counts as not on a LAN, so the ratio is held at 2.
    bool bLan = g_ServerCvars.sv_lan && g_ServerCvars.sv_lan->GetInt() != 0;
    return ForceText(record, bLan ? "1" : "2");
}

bool DuckRoutine(QXLockedCvar &record)
{
    return FeatureRoutine(record, "qx_crouchfix", "0.25");
}

bool FadeToBlackRoutine(QXLockedCvar &record)
{
    return FeatureRoutine(record, "qx_fadetoblack", "1");
}

// Keeps the value within 0 to 30 and leaves it alone in between: -5 becomes 0, 45 becomes 30, 12
// stays.
bool ClockCorrectionRoutine(QXLockedCvar &record)
{
    float flValue = record.pVar->GetFloat();
    if (flValue < 0.0f)
    {
        QXCvarLock::SetByLock(record, "0");
        BuildMessage(record, "0");
        return true;
    }
    if (flValue > 30.0f)
    {
        // The number is set directly instead of through SetByLock, which takes text, so the flag
        // has to be raised and cleared here as well.
        record.bChangedByLock = true;
        record.pVar->SetValue(30);
        record.bChangedByLock = false;
        V_snprintf(record.szMessage, sizeof(record.szMessage), "\x03Qorvex:\x04 \"%s\" forced to %i\n", record.szName,
                   30);
        return true;
    }
    return false;
}

struct TableRow
{
    const char *pszName;
    const char *pszForced;  // exact value, or null
    const char *pszMaximum; // ceiling, or null
    int iMode;
    QXLockRoutine fnRoutine;
};

const int A = QX_LOCK_ACTIVE;
const int W = QX_LOCK_WARMODE;

// LockAll writes one record per row without a bounds check, so this size and that of m_Records
// must change together.
const TableRow s_Table[47] = {
    {"mp_show_voice_icons", "0", nullptr, W, nullptr},
    {"sv_mincmdrate", nullptr, "66", A, nullptr},
    {"sv_maxcmdrate", nullptr, "66", A, nullptr},
    {"sv_minupdaterate", nullptr, "66", A, nullptr},
    {"sv_maxupdaterate", nullptr, "66", A, nullptr},
    {"sv_client_min_interp_ratio", "1", nullptr, A, nullptr},
    {"sv_client_max_interp_ratio", nullptr, nullptr, A, MaxInterpRatioRoutine},
    {"sv_client_cmdrate_difference", "0", nullptr, A, nullptr},
    {"sv_client_predict", "1", nullptr, A, nullptr},
    {"sv_pure_kick_clients", "1", nullptr, A, nullptr},
    {"phys_timescale", "1", nullptr, W, nullptr},
    {"sv_allow_wait_command", "0", nullptr, A, nullptr},
    {"sv_allow_color_correction", "0", nullptr, A, nullptr},
    {"sv_allow_voice_from_file", "0", nullptr, A, nullptr},
    {"sv_allowupload", "0", nullptr, W, nullptr},
    {"sv_allowminmodels", "1", nullptr, W, nullptr},
    {"sv_disablefreezecam", "1", nullptr, W, nullptr},
    {"sv_max_usercmd_future_ticks", nullptr, "2", A, nullptr},
    {"sv_nonemesis", "1", nullptr, W, nullptr},
    {"sv_nomvp", "1", nullptr, W, nullptr},
    {"sv_nowinpanel", "1", nullptr, W, nullptr},
    {"sv_timebetweenducks", nullptr, nullptr, A, DuckRoutine},
    {"mp_ignore_round_win_conditions", "0", nullptr, W, nullptr},
    {"mp_fadetoblack", nullptr, nullptr, A, FadeToBlackRoutine},
    {"mp_round_restart_delay", "5", nullptr, W, nullptr},
    {"sv_competitive_minspec", "1", nullptr, W, nullptr},
    {"sv_enableboost", "0", nullptr, W, nullptr},
    {"sv_enablebunnyhopping", "0", nullptr, W, nullptr},
    {"sv_hudhint_sound", "0", nullptr, W, nullptr},
    {"sv_ladder_dampen", "1", nullptr, W, nullptr},
    {"sv_ladder_angle", "-0.707", nullptr, W, nullptr},
    {"sv_legacy_grenade_damage", "0", nullptr, W, nullptr},
    {"sv_restrict_aspect_ratio_fov", "2", nullptr, W, nullptr},
    {"ammo_hegrenade_max", "1", nullptr, W, nullptr},
    {"ammo_smokegrenade_max", "1", nullptr, W, nullptr},
    {"ammo_flashbang_max", "2", nullptr, W, nullptr},
    {"ammo_50AE_max", "35", nullptr, W, nullptr},
    {"ammo_762mm_max", "90", nullptr, W, nullptr},
    {"ammo_556mm_max", "90", nullptr, W, nullptr},
    {"ammo_556mm_box_max", "200", nullptr, W, nullptr},
    {"ammo_338mag_max", "30", nullptr, W, nullptr},
    {"ammo_9mm_max", "120", nullptr, W, nullptr},
    {"ammo_buckshot_max", "32", nullptr, W, nullptr},
    {"ammo_45acp_max", "100", nullptr, W, nullptr},
    {"ammo_357sig_max", "52", nullptr, W, nullptr},
    {"ammo_57mm_max", "100", nullptr, W, nullptr},
    {"sv_clockcorrection_msecs", nullptr, nullptr, A, ClockCorrectionRoutine},
};
} // namespace

QXCvarLock::QXCvarLock(const QXServerState &state, QXChangeDispatcher &dispatcher)
    : m_State(state), m_ChangeDispatcher(dispatcher), m_iCount(0), m_Claim(s_pOwner, this)
{
    memset(m_Records, 0, sizeof(m_Records));
}

QXCvarLock::~QXCvarLock()
{
    for (int i = 0; i < m_iCount; i++)
        free(m_Records[i].pszRestore);
}

// War mode counts only while the plugin is active, and an unknown mode holds nothing.
bool QXCvarLock::ModeHolds(int iMode) const
{
    switch (iMode)
    {
    case QX_LOCK_ALWAYS:
        return true;
    case QX_LOCK_ACTIVE:
        return m_State.bActive;
    case QX_LOCK_WARMODE:
        return m_State.bActive && IsWarMode();
    default:
        return false;
    }
}

void QXCvarLock::SetRestore(QXLockedCvar &record, const char *pszValue)
{
    // Copied before the old text is freed, so a failed allocation keeps the previous restore
    // value.
    char *pszCopy = QXCopyText(pszValue, strlen(pszValue));
    if (!pszCopy)
        return;
    free(record.pszRestore);
    record.pszRestore = pszCopy;
}

void QXCvarLock::SetByLock(QXLockedCvar &record, const char *pszValue)
{
    // Raised before the set because the notification arrives during it; without the flag
    // OnLockedChanged would save the forced value as the restore value.
    record.bChangedByLock = true;
    record.pVar->SetValue(pszValue);
    // The engine reports only real changes; a value it clamps back to the old one must not
    // leave the flag set for someone else's next change.
    record.bChangedByLock = false;
}

// Brings one record's variable in line and returns whether it had to be changed, which tells
// OnLockedChanged to send szMessage. A routine replaces the other rules, and limits come before a
// forced value.
bool QXCvarLock::Enforce(QXLockedCvar &record) const
{
    if (!record.bLocked || !record.pVar || !ModeHolds(record.iMode))
        return false;
    if (record.fnRoutine)
        return record.fnRoutine(record);

    float flValue = record.pVar->GetFloat();
    if (record.bHasMinimum && flValue < record.flMinimum)
    {
        SetByLock(record, record.pszMinimum);
        BuildMessage(record, record.pszMinimum);
        return true;
    }
    // Limits compare as numbers: with a maximum of 66, a value of 100 is set to 66 and 50 is left
    // alone.
    if (record.bHasMaximum && flValue > record.flMaximum)
    {
        SetByLock(record, record.pszMaximum);
        BuildMessage(record, record.pszMaximum);
        return true;
    }
    if (record.bHasMinimum || record.bHasMaximum)
        return false;
    if (!record.pszForced)
        return false;
    // Compared as text, so "1.0" is rewritten to "1" although the numbers are equal.
    return ForceText(record, record.pszForced);
}

void QXCvarLock::LockAll()
{
    // Variables still held from an earlier call get their own values back first; otherwise
    // SetRestore below would save forced values.
    ReleaseAll();
    for (int i = 0; i < m_iCount; i++)
        free(m_Records[i].pszRestore);
    // Clears the freed pointers too: SetRestore frees the old text, and a stale pointer would be
    // freed twice.
    memset(m_Records, 0, sizeof(m_Records));
    m_iCount = 0;

    for (const TableRow &row : s_Table)
    {
        QXLockedCvar &record = m_Records[m_iCount++];
        V_strncpy(record.szName, row.pszName, sizeof(record.szName));
        record.bReportFailure = true;
        record.pszForced = row.pszForced;
        if (row.pszMaximum)
        {
            record.bHasMaximum = true;
            record.pszMaximum = row.pszMaximum;
            record.flMaximum = (float)V_atof(row.pszMaximum);
        }
        record.iOutput = QX_OUT_CONSOLE | QX_OUT_CHAT | QX_OUT_LOG;
        record.iMode = row.iMode;
        record.fnRoutine = row.fnRoutine;

        record.pVar = g_pCVar ? g_pCVar->FindVar(record.szName) : nullptr;
        if (!record.pVar)
        {
            if (record.bReportFailure)
                LogMessage(true, "[Qorvex] Unable to lock cvar \"%s\"\n", record.szName);
            // The record stays in the table with bLocked false, which Enforce, Refresh, ReleaseAll
            // and FindRecord check before using it.
            continue;
        }
        // Saved before Enforce changes it, and the callback is added only afterwards, so the first
        // forcing sends no message.
        SetRestore(record, CvarText(record.pVar));
        record.bLocked = true;
        Enforce(record);
        if (!m_ChangeDispatcher.AddCallback(record.pVar, OnChange))
            LogMessage(true, "[Qorvex] Out of memory watching locked cvar \"%s\", its changes are not set back\n",
                       record.szName);
    }
}

// Enforce's result is dropped here, so a mode change sets variables without console, chat or log
// messages.
void QXCvarLock::Refresh()
{
    for (int i = 0; i < m_iCount; i++)
    {
        QXLockedCvar &record = m_Records[i];
        if (!record.bLocked)
            continue;
        if (ModeHolds(record.iMode))
            Enforce(record);
        else if (record.pszRestore && strcmp(CvarText(record.pVar), record.pszRestore) != 0)
            SetByLock(record, record.pszRestore);
    }
}

void QXCvarLock::ReleaseAll()
{
    for (int i = 0; i < m_iCount; i++)
    {
        QXLockedCvar &record = m_Records[i];
        if (!record.bLocked)
            continue;
        // Listening stops before the value is set, so handing it back is not taken for a new
        // change and forced again.
        m_ChangeDispatcher.RemoveCallback(record.pVar, OnChange);
        // Let go for good: a later load builds the table afresh, and nothing may touch the
        // engine's variables from here on.
        record.bLocked = false;
        if (record.pszRestore)
            record.pVar->SetValue(record.pszRestore);
    }
}

QXLockedCvar *QXCvarLock::FindRecord(const char *pszName)
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_Records[i].bLocked && strcmp(m_Records[i].szName, pszName) == 0)
            return &m_Records[i];
    }
    return nullptr;
}

void QXCvarLock::OnChange(IConVar *pVar, const char *pszOldValue, float flOldValue)
{
    if (s_pOwner)
        s_pOwner->OnLockedChanged(pVar);
}

// Example: with the plugin active, someone sets sv_maxcmdrate to 100. The text "100" becomes the
// restore value, Enforce sets 66, and that set calls back in here with the flag raised: the flag
// is cleared, 66 passes, and the inner call sends nothing. The outer call then sends the one
// message. When the plugin goes inactive, Refresh puts 100 back.
void QXCvarLock::OnLockedChanged(IConVar *pVar)
{
    QXLockedCvar *pRecord = FindRecord(pVar->GetName());
    if (!pRecord)
        return;
    if (pRecord->bChangedByLock)
        pRecord->bChangedByLock = false;
    else
        SetRestore(*pRecord, CvarText(pRecord->pVar));

    if (!Enforce(*pRecord))
        return;
    if (pRecord->iOutput & QX_OUT_CONSOLE)
        Msg("%s", pRecord->szMessage);
    if (pRecord->iOutput & QX_OUT_CHAT)
        ChatToAll(pRecord->szMessage);
    if (pRecord->iOutput & QX_OUT_LOG)
        LogMessage(false, "%s", pRecord->szMessage);
}
