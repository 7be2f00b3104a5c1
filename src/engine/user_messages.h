#ifndef QX_ENGINE_USER_MESSAGES_H
#define QX_ENGINE_USER_MESSAGES_H

// The numbers and layouts of the user messages the plugin sends, as the game registered them.
// The game numbers its messages by registration order, which changed with its 2010 update
// (HintText moved from 22 to 23 and lost its leading byte), so the numbers are looked up by name
// at load. The fixed numbers of the older game remain only for a game that lists no messages.

class IServerGameDLL;

enum QXUserMessage
{
    QX_UM_SAYTEXT,
    QX_UM_TEXTMSG,
    QX_UM_SHOWMENU,
    QX_UM_HINTTEXT,
    QX_UM_KINDS
};

class QXUserMessages
{
public:
    QXUserMessages();

    // The older game's numbers and HintText layout.
    void UseFixedNumbers();

    // The game's table, given as its names by message number: Begin, then Add for each number
    // from 0 up, then End. A table with no names keeps the fixed numbers.
    void BeginTable();
    void Add(int iNumber, const char *pszName);
    void End();

    // Reads the game's table through GetUserMessageInfo, asking by number until it says no.
    void ReadFrom(IServerGameDLL *pGameDLL);

    // The number to send a message kind under; -1 when the game has no such message.
    int Number(QXUserMessage eKind) const { return m_iNumbers[eKind]; }
    // HintText carries a byte 1 before its text in the older layout; today's is the text alone.
    bool HintHasLeadingByte() const { return m_bHintLeadingByte; }
    // False when the game listed no messages and the fixed numbers are in use.
    bool FromGame() const { return m_bFromGame; }

    static const char *Name(QXUserMessage eKind);

private:
    int m_iNumbers[QX_UM_KINDS];
    bool m_bHintLeadingByte;
    bool m_bFromGame;
    // Table being read.
    int m_iFound[QX_UM_KINDS];
    int m_iTableSize;
    bool m_bHasKeyHintText;
};

// The table every message of the plugin is sent by.
extern QXUserMessages g_QXUserMessages;

#endif
