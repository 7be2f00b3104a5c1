#ifndef QX_WEB_AUTH_HOST_MANAGER_H
#define QX_WEB_AUTH_HOST_MANAGER_H

// The auth page in use: a member of the plugin that holds the current QXAuthHost and the
// administrator's table of known pages, read from "qx_authhosts.txt" beside the module, and
// answers the qx_authhost and qx_players commands.

#include "web/auth_host.h"

class CCommand;

class QXAuthHostManager
{
public:
    QXAuthHostManager(const QXServerState &state, QXBanQueue &banQueue);
    ~QXAuthHostManager();

    // Reads "qx_authhosts.txt" from the module directory: "alias url" per line, "//" comments,
    // at most six rows. A missing file leaves the table empty.
    void LoadKnownHosts(const char *pszModuleDir);
    // The qx_authhost command's work on its (already unquoted) argument: "none", a known alias
    // or URL, or a whole http(s) URL; anything else is refused with a line saying to quote it.
    void SetHostFromText(const char *pszText);
    void SetHost(QXAuthHost *pHost);
    QXAuthHost *CurrentHost() const { return m_pCurrent; }
    int KnownCount() const { return m_iKnown; }
    QXAuthHost *Known(int i) { return &m_Known[i]; }

    // Frame tick, level reset and disconnects, routed to the current host.
    void Tick();
    void Reset();
    void RemovePlayer(edict_t *pPlayer);
    void QueuePlayer(edict_t *pPlayer);
    void PrintPlayers(edict_t *pTo) const;

    // The engine's callbacks for qx_authhost and qx_players.
    static void AuthHostCommand(const CCommand &args);
    static void PlayersCommand(const CCommand &args);

private:
    // The plugin is active and in war mode.
    bool AuthEnabled() const;

    const QXServerState &m_State;
    QXAuthHost m_Known[QX_AUTH_KNOWN_HOSTS];
    int m_iKnown;
    // A host made from a typed URL; it lives until another host replaces it.
    QXAuthHost m_Typed;
    QXAuthHost *m_pCurrent;
};

#endif
