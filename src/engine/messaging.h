#ifndef QX_ENGINE_MESSAGING_H
#define QX_ENGINE_MESSAGING_H

// Every text the plugin shows players goes through here: chat, centre, hint and menu user
// messages of Counter-Strike: Source (numbered and laid out as g_QXUserMessages says), and
// client console prints. Who counts as a real player
// is decided by IsConnectedHuman, which every "all players" action uses.

#include "engine/player_util.h"
#include "engine/user_messages.h"
#include "irecipientfilter.h"

struct edict_t;

static const int QX_HUD_PRINTCENTER = 4;

class QXRecipientFilter : public IRecipientFilter
{
public:
    QXRecipientFilter();

    bool IsReliable() const override { return m_bReliable; }
    bool IsInitMessage() const override { return false; }
    int GetRecipientCount() const override { return m_iCount; }
    int GetRecipientIndex(int slot) const override;

    // Adds a client index unless already present.
    void AddRecipient(int iIndex);
    void RemoveAll() { m_iCount = 0; }

    // Humans plus the SourceTV client.
    void AddAllPlayers();
    // Humans only: SourceTV left out.
    void AddHumans();
    // The target when "all players" would take it.
    void AddPlayer(edict_t *pEdict);

private:
    // 64 players fit without any allocation on the message path.
    int m_iIndexes[64];
    int m_iCount;
    bool m_bReliable;
};

void ChatToAll(const char *pszText);
void ChatToPlayer(edict_t *pEdict, const char *pszText);
void CenterToAll(const char *pszText);
void CenterToPlayer(edict_t *pEdict, const char *pszText);
void HintToAll(const char *pszText);

enum QXMenuRecipients
{
    QX_MENU_ALL_PLAYERS,
    QX_MENU_HUMANS,
    QX_MENU_ONE_PLAYER,
};
// The ShowMenu message with every option key valid. pEdict is used for QX_MENU_ONE_PLAYER.
void ShowMenu(QXMenuRecipients eWho, edict_t *pEdict, int iDisplaySeconds, const char *pszText);

// Text to one client's console, unchanged.
void ConsoleToPlayer(edict_t *pEdict, const char *pszText);

#endif
