#include "engine/hooks.h"

#include <string.h>

#include "core/plugin.h"
#include "tier0/dbg.h"

bool QXFeatureSettingChanged(IConVar *pVar, const char *pszOldValue)
{
    const ConVar *pConVar = static_cast<const ConVar *>(pVar);
    return g_QXPlugin.m_State.bActive && strcmp(pConVar->GetString(), pszOldValue ? pszOldValue : "") != 0;
}

void QXHookState::Announce(bool bInstalled) const
{
    const char *pszLine = bInstalled ? m_pszOnInstall : m_pszOnRemoval;
    if (pszLine)
        Msg("%s", pszLine);
}
