#include "sim_console.h"

#include <ctype.h>

#include <iterator>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

void CSimConsole::AddCommandText(const std::string &text, bool atFront)
{
    std::vector<std::string> cmds = simtext::SplitCommands(text);
    // A deque takes commands at either end in constant time per command: an alias that
    // expands into itself grows the front by one command each run, and a vector would move
    // the whole buffer every time.
    if (atFront)
        m_Buffer.insert(m_Buffer.begin(), std::make_move_iterator(cmds.begin()), std::make_move_iterator(cmds.end()));
    else
        m_Buffer.insert(m_Buffer.end(), std::make_move_iterator(cmds.begin()), std::make_move_iterator(cmds.end()));
}

void CSimConsole::ExecuteBuffer()
{
    // A command that runs the buffer again (ServerExecute from inside a command) leaves the
    // work to this loop: the engine finishes each command before it starts the next.
    if (m_Executing)
        return;
    m_Executing = true;
    int guard = 0;
    while (!m_Buffer.empty() && !m_Sim.m_Quit)
    {
        std::string cmd = std::move(m_Buffer.front());
        m_Buffer.pop_front();
        ExecuteCommand(cmd);
        if (++guard > 100000)
        {
            m_Sim.HostError("command buffer runs away (alias loop?); buffer cleared");
            m_Buffer.clear();
        }
    }
    m_Executing = false;
}

void CSimConsole::ExecuteCommand(const std::string &command)
{
    CCommand args;
    if (!args.Tokenize(command.c_str()) || args.ArgC() == 0)
        return;
    std::string name = args.Arg(0);
    std::string lower = name;
    for (char &ch : lower)
        ch = (char)tolower((unsigned char)ch);

    if (lower.compare(0, 4, "sim_") == 0)
    {
        m_Sim.SimCommand(simtext::Words(command), command);
        return;
    }
    m_Sim.m_Records.Append("exec", command + "\n");
    auto alias = m_Aliases.find(lower);
    if (alias != m_Aliases.end())
    {
        AddCommandText(alias->second, true);
        return;
    }
    // The server console issues every command it runs as client "-1".
    m_Sim.ForEachPlugin([](IServerPluginCallbacks *p) { p->SetCommandClient(-1); });
    if (m_Sim.m_Cvar->Dispatch(args))
        return;
    ConPrintf("Unknown command \"%s\"\n", name.c_str());
}

bool CSimConsole::ExecuteConfig(const std::string &file, bool quiet)
{
    std::string name = file;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".cfg") != 0)
        name += ".cfg";
    std::string path = m_Sim.GamePath("cfg/" + name);
    std::string text;
    if (!simtext::ReadWholeFile(path, text))
    {
        if (!quiet)
            ConPrintf("exec: couldn't exec %s\n", file.c_str());
        return false;
    }
    if (!quiet)
        ConPrintf("execing %s\n", name.c_str());
    AddCommandText(text, true);
    return true;
}
