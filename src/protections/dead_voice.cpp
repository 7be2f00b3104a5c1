#include "protections/dead_voice.h"

#include "core/perf_meter.h"

#include <stdlib.h>
#include <string.h>

#include "core/interfaces.h"
#include "edict.h"
#include "eiface.h"
#include "engine/messaging.h"
#include "game/server/iplayerinfo.h"
#include "tier1/strtools.h"

using namespace SourceHook;

namespace
{
// The instance qx_deadvoice's callback reaches: the first one built, the plugin's. Instances a
// test builds beside it never take the callback over.
QXDeadVoice *s_pOwner = nullptr;

bool TestBit(const unsigned int words[2], int iBit)
{
    return (words[iBit / 32] & (1u << (iBit % 32))) != 0;
}

// As the C library's "%x" reads it; text that does not parse is 0.
unsigned int ParseHexWord(const char *pszText)
{
    return (unsigned int)strtoul(pszText, nullptr, 16);
}

// The player info behind an entity index while its edict is in use; connected or not.
IPlayerInfo *PlayerInfoAt(int iIndex)
{
    edict_t *pEdict = g_pEngine->PEntityOfEntIndex(iIndex);
    if (!pEdict || pEdict->IsFree())
        return nullptr;
    return g_pPlayerInfoManager->GetPlayerInfo(pEdict);
}
} // namespace

ConVar qx_deadvoice("qx_deadvoice", "1", 0, "Enable/Disable voice communication with dead players", true, 0.0f, true,
                    1.0f, QXForwardChange<QXDeadVoice, s_pOwner, &QXDeadVoice::OnSwitchChanged>);

QXDeadVoice::QXDeadVoice(const QXServerState &state)
    // Documented to act on every change while active, the same text again included.
    : m_State(state), m_Switch(state, "Deadvoice", QXFeatureSwitch::kActiveOnly),
      m_Hook("[Qorvex] Voice Hook Enabled\n", "[Qorvex] Voice Hook Disabled\n"), m_pHooked(nullptr), m_iMaxClients(0),
      m_Claim(s_pOwner, this)
{
    memset(m_MuteMasks, 0, sizeof(m_MuteMasks));
    memset(m_VoiceEnabled, 0, sizeof(m_VoiceEnabled));
}

void QXDeadVoice::OnSwitchChanged(IConVar *pVar, const char *pszOldValue)
{
    m_Switch.Apply(pVar, pszOldValue, [this] { RefreshHook(); });
}

void QXDeadVoice::SetMaxClients(int iCount)
{
    m_iMaxClients = iCount < QX_MAX_PLAYER_SLOTS ? iCount : QX_MAX_PLAYER_SLOTS;
}

void QXDeadVoice::SetHooked(bool bAdd)
{
    QX_SET_MEMBER_HOOK(bAdd, m_pHooked, g_pVoiceServer, IVoiceServer, SetClientListening,
                       &QXDeadVoice::OnSetClientListening, false);
}

bool QXDeadVoice::RefreshHook()
{
    bool bWanted = m_State.bActive && qx_deadvoice.GetInt() != 0;
    return m_Hook.Refresh(bWanted, [this](bool bAdd) { SetHooked(bAdd); });
}

void QXDeadVoice::RemoveHook()
{
    m_Hook.RemoveSilently([this](bool bAdd) { SetHooked(bAdd); });
}

bool QXDeadVoice::HasMuted(int iReceiverSlot, int iSenderSlot) const
{
    return TestBit(m_MuteMasks[iReceiverSlot], iSenderSlot);
}

bool QXDeadVoice::HasVoiceEnabled(int iSlot) const
{
    return TestBit(m_VoiceEnabled, iSlot);
}

void QXDeadVoice::OnVoiceCommand(const char *pszName, edict_t *pEdict, const CCommand &args)
{
    if (!g_pEngine || args.ArgC() < 2)
        return;
    int iSlot = g_pEngine->IndexOfEdict(pEdict) - 1;
    if (V_stricmp(pszName, "vban") == 0)
    {
        if (iSlot < 0 || iSlot >= m_iMaxClients)
            return;
        m_MuteMasks[iSlot][0] = ParseHexWord(args.Arg(1));
        if (args.ArgC() > 2)
            m_MuteMasks[iSlot][1] = ParseHexWord(args.Arg(2));
        return;
    }
    if (V_stricmp(pszName, "VModEnable") == 0)
    {
        if (iSlot < 0 || iSlot >= QX_MAX_PLAYER_SLOTS)
            return;
        unsigned int uBit = 1u << (iSlot % 32);
        if (atoi(args.Arg(1)) != 0)
            m_VoiceEnabled[iSlot / 32] |= uBit;
        else
            m_VoiceEnabled[iSlot / 32] &= ~uBit;
    }
}

bool QXDeadVoice::OnSetClientListening(int iReceiver, int iSender, bool bListen)
{
    QXPerfScope perf(g_QXPerf, QXPerfMeter::kVoicePair);
    // This runs for every pair of slots on every voice update, so the answers that need no engine
    // call come first. A "yes" of the game is what this hook would turn a "no" into: the engine
    // gets the same flag whether the hook supersedes or not, and half the pairs of a match (the
    // living of one team) end here.
    if (bListen || iReceiver == iSender || (unsigned)(iReceiver - 1) >= (unsigned)QX_MAX_PLAYER_SLOTS ||
        (unsigned)(iSender - 1) >= (unsigned)QX_MAX_PLAYER_SLOTS)
        RETURN_META_VALUE(MRES_IGNORED, false);
    // A listener whose client turned voice off hears nobody by the game's own rule; so does one
    // who muted the speaker, or a speaker with voice off.
    if (HasMuted(iReceiver - 1, iSender - 1) || !HasVoiceEnabled(iSender - 1) || !HasVoiceEnabled(iReceiver - 1))
        RETURN_META_VALUE(MRES_IGNORED, false);
    if (!g_pEngine || !g_pPlayerInfoManager)
        RETURN_META_VALUE(MRES_IGNORED, false);

    // Teams before the connection: the other half of a match's pairs are of two teams, and the
    // answer is "leave it" whatever the connection says.
    IPlayerInfo *pReceiver = PlayerInfoAt(iReceiver);
    IPlayerInfo *pSender = pReceiver ? PlayerInfoAt(iSender) : nullptr;
    if (!pSender || pReceiver->GetTeamIndex() != pSender->GetTeamIndex() || !pReceiver->IsConnected() ||
        !pSender->IsConnected())
        RETURN_META_VALUE(MRES_IGNORED, false);

    IVoiceServer *pVoice = META_IFACEPTR(IVoiceServer);
    bool bResult = SH_CALL(pVoice, &IVoiceServer::SetClientListening)(iReceiver, iSender, true);
    RETURN_META_VALUE(MRES_SUPERCEDE, bResult);
}
