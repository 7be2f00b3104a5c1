// The scenario language's command table: one sim_ line as its handler sees it, and the table
// row (name, arguments, usage, handler) every sim_ command is declared by. Handlers say what a
// client or the world does and leave the doing to the component that owns it; a client's own
// messages (connecting, commands, settings) reach the plugins at once, what the engine and
// the game do on their schedule only in the frame.
#ifndef SIMDS_SIM_SCENARIO_H
#define SIMDS_SIM_SCENARIO_H

#include <stddef.h>

#include <string>
#include <vector>

class CSimServer;
struct SimClient;

// One sim_ command line as its handler sees it.
struct SimArgs
{
    CSimServer &sim;
    const std::vector<std::string> &w; // the words; w[0] is the command
    const std::string &raw;            // the line as written
    std::string cmd;                   // w[0] in lower case
    bool need(size_t n);               // at least n words, else a scenario error
    std::string text(size_t i) const;  // word i with the language's escapes applied
    SimClient *client(size_t i);       // the client word i names, else a scenario error
};

struct SimCommandDef
{
    const char *name;
    const char *arguments;
    const char *usage;
    void (CSimServer::*handler)(SimArgs &);
};

#endif
