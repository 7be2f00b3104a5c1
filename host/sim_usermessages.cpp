#include "sim_usermessages.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tier1/bitbuf.h"

namespace
{
// Kept apart from the server's own formatting helper, so the table stands alone in tests.
__attribute__((format(printf, 1, 2))) std::string Format(const char *fmt, ...)
{
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// The game registers its messages in this order; a message's number is its place. The
// messages a plugin sends (SayText 3, TextMsg 5, ShowMenu 10, HintText) and their neighbours
// are where the game has them; the 2010 update added Rumble after VGUIMenu and KeyHintText
// after HintText and moved everything behind them.
const SimUserMessageType kToday[] = {
    {"Geiger", 1},       {"Train", 1},        {"HudText", -1},         {"SayText", -1},
    {"SayText2", -1},    {"TextMsg", -1},     {"HudMsg", -1},          {"ResetHUD", 1},
    {"GameTitle", 0},    {"ItemPickup", -1},  {"ShowMenu", -1},        {"Shake", 13},
    {"Fade", 10},        {"VGUIMenu", -1},    {"Rumble", 3},           {"CloseCaption", -1},
    {"SendAudio", -1},   {"RawAudio", -1},    {"VoiceMask", 17},       {"RequestState", 0},
    {"BarTime", -1},     {"Damage", -1},      {"RadioText", -1},       {"HintText", -1},
    {"KeyHintText", -1}, {"ReloadEffect", 2}, {"PlayerAnimEvent", -1}, {"AmmoDenied", 2},
    {"UpdateRadar", -1}, {"KillCam", -1},
};

const SimUserMessageType kPre2010[] = {
    {"Geiger", 1},     {"Train", 1},        {"HudText", -1},   {"SayText", -1},     {"SayText2", -1},
    {"TextMsg", -1},   {"HudMsg", -1},      {"ResetHUD", 1},   {"GameTitle", 0},    {"ItemPickup", -1},
    {"ShowMenu", -1},  {"Shake", 13},       {"Fade", 10},      {"VGUIMenu", -1},    {"CloseCaption", -1},
    {"SendAudio", -1}, {"RawAudio", -1},    {"VoiceMask", 17}, {"RequestState", 0}, {"BarTime", -1},
    {"Damage", -1},    {"RadioText", -1},   {"HintText", -1},  {"ReloadEffect", 2}, {"PlayerAnimEvent", -1},
    {"AmmoDenied", 2}, {"UpdateRadar", -1}, {"KillCam", -1},
};

// The client's buffers for these texts hold 255 characters and the terminator.
const int kClientText = 256;

const int kHudPrintTalk = 3;
const int kHudPrintCenter = 4;
} // namespace

bool CSimUserMessages::Select(const std::string &table)
{
    if (table == "today")
        m_Table = TODAY;
    else if (table == "pre2010")
        m_Table = PRE2010;
    else
        return false;
    return true;
}

int CSimUserMessages::Count() const
{
    return m_Table == TODAY ? (int)(sizeof kToday / sizeof kToday[0]) : (int)(sizeof kPre2010 / sizeof kPre2010[0]);
}

const SimUserMessageType *CSimUserMessages::At(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_Table == TODAY ? &kToday[index] : &kPre2010[index];
}

SimUserMessageReading CSimUserMessages::Read(int index, const unsigned char *data, int len, int maxClients) const
{
    SimUserMessageReading r;
    const SimUserMessageType *type = At(index);
    if (!type)
    {
        r.fields = Format("#%d, %d bytes\n", index, len);
        r.error = Format("no user message %d in the game's table", index);
        return r;
    }
    r.name = type->name;
    bf_read rd(data, len);
    char str[kClientText];
    auto isSlot = [&](int i) { return i >= 1 && i <= maxClients; };
    if (r.name == "SayText")
    {
        int sender = rd.ReadByte();
        rd.ReadString(str, sizeof str);
        int chat = rd.ReadByte();
        r.channel = "chat";
        r.text = str;
        r.fields = Format("SayText %d \"%s\" %d\n", sender, str, chat);
        if (sender != 0 && !isSlot(sender))
            r.error = Format("sender %d is neither 0 nor a client slot", sender);
    }
    else if (r.name == "TextMsg")
    {
        int dest = rd.ReadByte();
        rd.ReadString(str, sizeof str);
        r.text = str;
        r.channel = dest == kHudPrintCenter ? "center" : dest == kHudPrintTalk ? "chat" : "pconsole";
        r.fields = Format("TextMsg %d \"%s\"", dest, str);
        // Up to four parameters follow; the client takes the ones present.
        for (int i = 0; i < 4 && rd.GetNumBytesLeft() > 0; i++)
        {
            rd.ReadString(str, sizeof str);
            r.fields += Format(" \"%s\"", str);
        }
        r.fields += "\n";
        if (dest < 1 || dest > kHudPrintCenter)
            r.error = Format("destination %d is not one of 1-4", dest);
    }
    else if (r.name == "ShowMenu")
    {
        int keys = rd.ReadShort();
        int seconds = rd.ReadChar();
        int more = rd.ReadByte();
        rd.ReadString(str, sizeof str);
        r.channel = "menu";
        r.text = str;
        r.fields = Format("ShowMenu %d %d %d \"%s\"\n", keys, seconds, more, str);
    }
    else if (r.name == "HintText")
    {
        if (m_Table == PRE2010)
        {
            int lead = rd.ReadByte();
            rd.ReadString(str, sizeof str);
            r.fields = Format("HintText %d \"%s\"\n", lead, str);
            if (lead != 1)
                r.error = Format("leading byte %d where this game wants 1", lead);
        }
        else
        {
            rd.ReadString(str, sizeof str);
            r.fields = Format("HintText \"%s\"\n", str);
            // Today's layout is the string alone; a byte 1 in front is the old layout, which this
            // client shows as a control character before the text.
            if (str[0] == 1)
                r.error = "starts with byte 1: the layout of the game before 2010";
        }
        r.channel = "hint";
        r.text = str;
    }
    else if (r.name == "KeyHintText")
    {
        int count = rd.ReadByte();
        rd.ReadString(str, sizeof str);
        r.fields = Format("KeyHintText %d \"%s\"\n", count, str);
        if (count != 1)
            r.error = Format("count %d where the client takes 1", count);
    }
    else if (r.name == "RadioText")
    {
        int dest = rd.ReadByte();
        int sender = rd.ReadByte();
        rd.ReadString(str, sizeof str);
        std::string token = str;
        r.fields = Format("RadioText %d %d \"%s\"", dest, sender, str);
        for (int i = 0; i < 4 && rd.GetNumBytesLeft() > 0; i++)
        {
            rd.ReadString(str, sizeof str);
            r.fields += Format(" \"%s\"", str);
        }
        r.fields += "\n";
        // The client names the sender and looks the line up among its localised texts.
        if (!isSlot(sender))
            r.error = Format("sender %d is not a client slot", sender);
        else if (token.empty() || token[0] != '#')
            r.error = Format("message \"%s\" is not a localised text (#...)", token.c_str());
    }
    else
    {
        r.fields = Format("%s, %d bytes\n", type->name, len);
    }
    if (rd.IsOverflowed() && r.error.empty())
        r.error = Format("%d bytes, shorter than its fields", len);
    return r;
}
