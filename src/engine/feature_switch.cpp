/*
 * Decides whether a change to an on/off variable matters and tells the players the result. Apply
 * in the header joins the steps: Passes, the owner's refresh, then Announce with the value from
 * IsOn.
 */
#include "engine/feature_switch.h"

#include "engine/messaging.h"
#include "engine/player_util.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
const int QX_SWITCH_LINE_SIZE = 128;
} // namespace

QXFeatureSwitch::QXFeatureSwitch(const QXServerState &state, const char *pszTitle, Gate eGate)
    : m_State(state), m_pszTitle(pszTitle), m_eGate(eGate)
{
}

bool QXFeatureSwitch::Passes(IConVar *pVar, const char *pszOldValue) const
{
    // kChangedOnly skips the activity test, so it passes even while the plugin is inactive.
    // kActiveOnly skips the text test, so setting the same value again passes too.
    if (m_eGate != kChangedOnly && !m_State.bActive)
        return false;
    return m_eGate == kActiveOnly || QXTextChanged(pVar, pszOldValue);
}

void QXFeatureSwitch::Announce(bool bOn) const
{
    char szLine[QX_SWITCH_LINE_SIZE];
    V_snprintf(szLine, sizeof(szLine), "\x03Qorvex:\x04 %s %s\n", m_pszTitle, bOn ? "Enabled" : "Disabled");
    ChatToAll(szLine);
}

bool QXFeatureSwitch::IsOn(IConVar *pVar)
{
    // The cast is unchecked, so pVar must really be a ConVar. The integer value counts: "0.5" is
    // off.
    return static_cast<const ConVar *>(pVar)->GetInt() != 0;
}
