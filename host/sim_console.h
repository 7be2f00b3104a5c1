// The console and its command buffer: console text is split into commands and queued;
// each pass runs them in order, aliases first, then the registered commands and variables
// (through ConCommand::Dispatch, after SetCommandClient(-1)), sim_ lines to the scenario.
// The frame runs the buffer at its start; ServerExecute and exec run it at once.
#ifndef SIMDS_SIM_CONSOLE_H
#define SIMDS_SIM_CONSOLE_H

#include <deque>
#include <map>
#include <string>
#include <vector>

class CSimServer;

class CSimConsole
{
public:
    explicit CSimConsole(CSimServer &sim) : m_Sim(sim) {}
    void AddCommandText(const std::string &text, bool atFront = false);
    void ExecuteBuffer();
    void ExecuteCommand(const std::string &command);
    bool ExecuteConfig(const std::string &file, bool quiet);

    bool m_Executing = false;
    std::deque<std::string> m_Buffer;
    std::map<std::string, std::string> m_Aliases; // lower-case name -> text
    std::vector<std::string> m_AliasOrder;

private:
    CSimServer &m_Sim;
};

#endif
