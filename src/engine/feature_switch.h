#ifndef QX_ENGINE_FEATURE_SWITCH_H
#define QX_ENGINE_FEATURE_SWITCH_H

// What the change callback of a feature's on/off variable shares with every other one: a gate
// that lets only a change that matters through, and the players' "<title> Enabled/Disabled"
// line. The owner keeps one switch per variable and does its own refresh between the two.

#include "engine/server_state.h"

class IConVar;

class QXFeatureSwitch
{
public:
    // Which changes pass. Most switches act only while the plugin is active and only on a real
    // change of the text; a few were documented to skip one of the two questions.
    enum Gate
    {
        kActiveAndChanged,
        kActiveOnly,
        kChangedOnly,
    };

    // pszTitle names the feature in the players' line ("CrouchFix" gives "... CrouchFix Enabled").
    QXFeatureSwitch(const QXServerState &state, const char *pszTitle, Gate eGate = kActiveAndChanged);

    bool Passes(IConVar *pVar, const char *pszOldValue) const;
    // "\x03Qorvex:\x04 <title> Enabled\n" or "... Disabled\n" in every player's chat.
    void Announce(bool bOn) const;

    // The common order: when the change passes, fnRefresh() runs, then the line for the
    // variable's new value goes out. True when it passed.
    template <class Refresh> bool Apply(IConVar *pVar, const char *pszOldValue, Refresh fnRefresh) const
    {
        if (!Passes(pVar, pszOldValue))
            return false;
        fnRefresh();
        Announce(IsOn(pVar));
        return true;
    }

    // The variable's integer value is not 0.
    static bool IsOn(IConVar *pVar);

private:
    const QXServerState &m_State;
    const char *m_pszTitle;
    Gate m_eGate;
};

#endif
