/*
 * Prints a hook's install or removal line, if it has one.
 */
#include "engine/hooks.h"

#include "tier0/dbg.h"

void QXHookState::Announce(bool bInstalled) const
{
    const char *pszLine = bInstalled ? m_pszOnInstall : m_pszOnRemoval;
    if (pszLine)
        Msg("%s", pszLine);
}
