/*
 * Builds and sends the user messages that put text on players' screens. The chat, centre, hint and
 * menu calls choose recipients with a QXRecipientFilter and pass it to Send, the one place that
 * opens a message, writes its fields and closes it. Clients read the fields back in the order
 * written, so each case in Send has to keep its message's layout. ConsoleToPlayer uses neither
 * filter nor message and prints through the engine directly.
 */
#include "engine/messaging.h"

#include "core/interfaces.h"
#include "eiface.h"
#include "engine/player_util.h"
#include "game/server/iplayerinfo.h"
#include "tier1/bitbuf.h"

namespace
{
bool HaveEngine()
{
    return g_pPlayerInfoManager && g_pEngine && gpGlobals;
}

// Uses g_pPlayerInfoManager unchecked; callers must have passed HaveEngine first.
bool IsSourceTV(edict_t *pEdict)
{
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    return pInfo && pInfo->IsHLTV();
}

void Send(QXRecipientFilter &filter, QXUserMessage eKind, const char *pszText, int iHeader)
{
    // A message the game does not have is not sent: under another number it would reach the
    // clients as some other message.
    int iNumber = g_QXUserMessages.Number(eKind);
    if (iNumber < 0)
        return;
    bf_write *pBuf = g_pEngine->UserMessageBegin(&filter, iNumber);
    if (!pBuf)
        return;
    {
        switch (eKind)
        {
        case QX_UM_SAYTEXT:
            pBuf->WriteByte(0); // no sending player
            pBuf->WriteString(pszText);
            pBuf->WriteByte(0); // not a player's chat line
            break;
        case QX_UM_TEXTMSG:
            pBuf->WriteByte(QX_HUD_PRINTCENTER);
            pBuf->WriteString(pszText);
            break;
        case QX_UM_HINTTEXT:
            // Whether this byte belongs to the layout is for g_QXUserMessages to say; a wrong
            // answer would shift the text by one byte.
            if (g_QXUserMessages.HintHasLeadingByte())
                pBuf->WriteByte(1);
            pBuf->WriteString(pszText);
            break;
        case QX_UM_SHOWMENU:
            pBuf->WriteShort(-1); // every option key is valid
            // ShowMenu's display seconds arrive here and are written as one signed byte, so they
            // must lie between -128 and 127.
            pBuf->WriteChar(iHeader);
            pBuf->WriteByte(0); // no further part
            pBuf->WriteString(pszText);
            break;
        case QX_UM_KINDS:
            break;
        }
    }
    // Ends what UserMessageBegin opened. A case above must leave by break, not return, or the
    // message would stay open when the next one begins.
    g_pEngine->MessageEnd();
}

void SendToAll(QXUserMessage eKind, const char *pszText)
{
    if (!HaveEngine())
        return;
    // Filled afresh for each message, so it reflects who is connected now. With nobody to receive
    // it, the message is still begun and ended with an empty filter.
    QXRecipientFilter filter;
    filter.AddAllPlayers();
    Send(filter, eKind, pszText, 0);
}

void SendToPlayer(edict_t *pEdict, QXUserMessage eKind, const char *pszText)
{
    if (!HaveEngine() || !pEdict)
        return;
    QXRecipientFilter filter;
    filter.AddPlayer(pEdict);
    Send(filter, eKind, pszText, 0);
}
} // namespace

// The index array is left unset; only its first m_iCount entries hold meaning, which is why
// GetRecipientIndex checks against the count.
QXRecipientFilter::QXRecipientFilter() : m_iCount(0), m_bReliable(true) {}

int QXRecipientFilter::GetRecipientIndex(int slot) const
{
    if (slot < 0 || slot >= m_iCount)
        return -1;
    return m_iIndexes[slot];
}

void QXRecipientFilter::AddRecipient(int iIndex)
{
    for (int i = 0; i < m_iCount; i++)
    {
        if (m_iIndexes[i] == iIndex)
            return;
    }
    // The array holds 64 indexes; a further one is dropped silently instead of being written past
    // the end.
    if (m_iCount < (int)(sizeof(m_iIndexes) / sizeof(m_iIndexes[0])))
        m_iIndexes[m_iCount++] = iIndex;
}

void QXRecipientFilter::AddAllPlayers()
{
    RemoveAll();
    if (!HaveEngine())
        return;
    QXForEachPlayerSlot(
        [this](int i, edict_t *pEdict)
        {
            // SourceTV needs its own test because IsConnectedHuman turns it away.
            if ((IsSourceTV(pEdict) || IsConnectedHuman(pEdict)))
                AddRecipient(i);
        });
}

void QXRecipientFilter::AddHumans()
{
    RemoveAll();
    if (!HaveEngine())
        return;
    QXForEachPlayerSlot(
        [this](int i, edict_t *pEdict)
        {
            if (IsConnectedHuman(pEdict))
                AddRecipient(i);
        });
}

void QXRecipientFilter::AddPlayer(edict_t *pTarget)
{
    RemoveAll();
    if (!HaveEngine() || !pTarget)
        return;
    QXForEachPlayerSlot(
        [this, pTarget](int i, edict_t *pEdict)
        {
            // Finding the target by walking the slots yields its client index and applies the same
            // test as AddAllPlayers, so a bot as target leaves the filter empty.
            if (pEdict == pTarget && (IsSourceTV(pEdict) || IsConnectedHuman(pEdict)))
                AddRecipient(i);
        });
}

bool IsConnectedHuman(edict_t *pEdict)
{
    if (!pEdict || pEdict->IsFree() || !g_pPlayerInfoManager || !g_pEngine)
        return false;
    IPlayerInfo *pInfo = g_pPlayerInfoManager->GetPlayerInfo(pEdict);
    if (!pInfo || !pInfo->IsPlayer() || !pInfo->IsConnected() || pInfo->IsFakeClient() || pInfo->IsHLTV())
        return false;
    const char *pszId = g_pEngine->GetPlayerNetworkIDString(pEdict);
    // Bots carry the network id "BOT", so a leading 'B' marks one, while an id such as
    // "STEAM_0:1:23" passes.
    return pszId && pszId[0] != 'B';
}

void ChatToAll(const char *pszText)
{
    SendToAll(QX_UM_SAYTEXT, pszText);
}

void ChatToPlayer(edict_t *pEdict, const char *pszText)
{
    SendToPlayer(pEdict, QX_UM_SAYTEXT, pszText);
}

void CenterToAll(const char *pszText)
{
    SendToAll(QX_UM_TEXTMSG, pszText);
}

void CenterToPlayer(edict_t *pEdict, const char *pszText)
{
    SendToPlayer(pEdict, QX_UM_TEXTMSG, pszText);
}

void HintToAll(const char *pszText)
{
    SendToAll(QX_UM_HINTTEXT, pszText);
}

void ShowMenu(QXMenuRecipients eWho, edict_t *pEdict, int iDisplaySeconds, const char *pszText)
{
    if (!HaveEngine())
        return;
    QXRecipientFilter filter;
    switch (eWho)
    {
    case QX_MENU_ALL_PLAYERS:
        filter.AddAllPlayers();
        break;
    case QX_MENU_HUMANS:
        filter.AddHumans();
        break;
    case QX_MENU_ONE_PLAYER:
        // Without a target nothing is sent at all.
        if (!pEdict)
            return;
        filter.AddPlayer(pEdict);
        break;
    }
    Send(filter, QX_UM_SHOWMENU, pszText, iDisplaySeconds);
}

void ConsoleToPlayer(edict_t *pEdict, const char *pszText)
{
    if (g_pEngine && pEdict)
        g_pEngine->ClientPrintf(pEdict, pszText);
}
