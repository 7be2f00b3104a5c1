// The game's user messages: the table it registers (and answers through
// IServerGameDLL::GetUserMessageInfo), and what a client makes of a message it receives. Two
// tables: today's, and the one the game had before its 2010 update (no Rumble, no KeyHintText,
// so everything after VGUIMenu sat lower and HintText carried a leading byte).
#ifndef SIMDS_SIM_USERMESSAGES_H
#define SIMDS_SIM_USERMESSAGES_H

#include <string>

struct SimUserMessageType
{
    const char *name;
    int size; // bytes, -1 when the length varies
};

// What a client read from one user message.
struct SimUserMessageReading
{
    std::string name;    // the message's name in the table; empty for a number the table lacks
    std::string channel; // chat, center, menu or hint when the client shows it there; else empty
    std::string text;    // the text shown in that channel
    std::string fields;  // the message by name with the fields as read, one line
    std::string error;   // why the client could not read it as its layout says; empty when it could
};

class CSimUserMessages
{
public:
    enum Table
    {
        TODAY,
        PRE2010,
    };

    // "today" or "pre2010"; false for anything else.
    bool Select(const std::string &table);
    Table Selected() const { return m_Table; }

    int Count() const;
    // Null past the end of the table.
    const SimUserMessageType *At(int index) const;

    // Reads the payload as a client of this game would, for a server of maxClients slots.
    SimUserMessageReading Read(int index, const unsigned char *data, int len, int maxClients) const;

private:
    Table m_Table = TODAY;
};

#endif
