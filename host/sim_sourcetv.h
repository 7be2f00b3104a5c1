// SourceTV as the engine runs it: with tv_enable 1 its client joins at the next level start,
// and while it records, every line its client receives goes into a demo file in the game
// directory, as a real demo holds what the SourceTV client was sent.
//
// Demo file layout (text, one item per line, so that tests and people can read it):
//   HL2DEMO simds 1
//   map <map name>
//   start <YYYY-MM-DD HH:MM:SS local time> tick <server tick>
//   <ticks since start> <kind> <text>      one per line received: kind is chat, center, hint,
//                                          menu or pconsole; in the text a backslash is "\\",
//                                          a line break "\n", other control bytes "\xNN"
//   stop <seconds> <ticks>                 written when the recording ends
#ifndef SIMDS_SIM_SOURCETV_H
#define SIMDS_SIM_SOURCETV_H

#include <stdio.h>

#include <string>

class CCommand;
class CSimServer;
struct SimClient;

class CSimSourceTV
{
public:
    explicit CSimSourceTV(CSimServer &sim) : m_Sim(sim) {}
    ~CSimSourceTV() { Close(); }
    CSimSourceTV(const CSimSourceTV &) = delete;
    CSimSourceTV &operator=(const CSimSourceTV &) = delete;

    // At level start: the SourceTV client joins when tv_enable is set and none is there yet.
    void LevelStarted();
    // The recording ends with the level, and when the SourceTV client leaves.
    void LevelShutdown();
    void ClientLeft(const SimClient &c);

    // The engine's console commands.
    void RecordCommand(const CCommand &args);
    void StopRecordCommand();

    // A line a client received; kept in the demo when that client is SourceTV and recording.
    void Received(const SimClient &c, const char *kind, const std::string &text);

    bool IsRecording() const { return m_File != nullptr; }
    const std::string &DemoName() const { return m_Demo; }

private:
    void Stop();
    void Close();

    CSimServer &m_Sim;
    FILE *m_File = nullptr;
    std::string m_Demo; // relative to the game directory, ".dem" included
    double m_Start = 0; // server time when recording began
    long long m_StartTicks = 0;
};

#endif
