#include "engine/user_messages.h"

#include <string.h>

#include "eiface.h"
#include "tier0/dbg.h"

QXUserMessages g_QXUserMessages;

namespace
{
const char *const kNames[QX_UM_KINDS] = {"SayText", "TextMsg", "ShowMenu", "HintText"};
// The game before its 2010 update; its first fourteen numbers still hold today.
const int kFixedNumbers[QX_UM_KINDS] = {3, 5, 10, 22};
// A game registers a few dozen messages; a table that goes on past this is not read further.
const int kMaxMessages = 256;
// Only present in the table since the update that also changed HintText's layout.
const char kKeyHintText[] = "KeyHintText";
} // namespace

QXUserMessages::QXUserMessages()
{
    UseFixedNumbers();
    BeginTable();
}

void QXUserMessages::UseFixedNumbers()
{
    for (int i = 0; i < QX_UM_KINDS; i++)
        m_iNumbers[i] = kFixedNumbers[i];
    m_bHintLeadingByte = true;
    m_bFromGame = false;
}

const char *QXUserMessages::Name(QXUserMessage eKind)
{
    return (eKind >= 0 && eKind < QX_UM_KINDS) ? kNames[eKind] : "";
}

void QXUserMessages::BeginTable()
{
    for (int i = 0; i < QX_UM_KINDS; i++)
        m_iFound[i] = -1;
    m_iTableSize = 0;
    m_bHasKeyHintText = false;
}

void QXUserMessages::Add(int iNumber, const char *pszName)
{
    m_iTableSize++;
    if (!pszName)
        return;
    for (int i = 0; i < QX_UM_KINDS; i++)
    {
        // The first registration of a name is the one the client knows it by.
        if (m_iFound[i] < 0 && strcmp(pszName, kNames[i]) == 0)
            m_iFound[i] = iNumber;
    }
    if (strcmp(pszName, kKeyHintText) == 0)
        m_bHasKeyHintText = true;
}

void QXUserMessages::End()
{
    if (m_iTableSize == 0)
    {
        UseFixedNumbers();
        return;
    }
    for (int i = 0; i < QX_UM_KINDS; i++)
        m_iNumbers[i] = m_iFound[i];
    m_bHintLeadingByte = !m_bHasKeyHintText;
    m_bFromGame = true;
}

void QXUserMessages::ReadFrom(IServerGameDLL *pGameDLL)
{
    BeginTable();
    if (pGameDLL)
    {
        char szName[64];
        for (int i = 0; i < kMaxMessages; i++)
        {
            szName[0] = '\0';
            int iSize = 0;
            if (!pGameDLL->GetUserMessageInfo(i, szName, sizeof(szName), iSize))
                break;
            szName[sizeof(szName) - 1] = '\0';
            Add(i, szName);
        }
    }
    End();
    if (!m_bFromGame)
    {
        Msg("[Qorvex] The game lists no user messages: using the fixed message numbers\n");
        return;
    }
    for (int i = 0; i < QX_UM_KINDS; i++)
    {
        if (m_iNumbers[i] < 0)
            Msg("[Qorvex] The game has no user message %s: the plugin's %s messages are not sent\n", kNames[i],
                kNames[i]);
    }
}
