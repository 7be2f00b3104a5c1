// Scenario lines that depend on whether a client is still there. Long generated scenarios (the
// soak run) cannot know in advance which abuser the plugin has removed, so they guard what they
// do to him.
#include <ctype.h>

#include "simds.h"

void CSimServer::ScnIfClient(SimArgs &a)
{
    if (!a.need(3))
        return;
    bool bConnected = FindClient(a.w[1]) != nullptr;
    if (bConnected != (a.cmd == "sim_if_connected"))
        return;
    // The rest of the line as written: past the command and the name.
    size_t at = 0;
    for (int word = 0; word < 2; word++)
    {
        while (at < a.raw.size() && isspace((unsigned char)a.raw[at]))
            at++;
        while (at < a.raw.size() && !isspace((unsigned char)a.raw[at]))
            at++;
    }
    while (at < a.raw.size() && isspace((unsigned char)a.raw[at]))
        at++;
    RunConsoleLine(a.raw.substr(at));
}
