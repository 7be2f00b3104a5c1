// SourceTV: its client, and demo recording into a readable file (layout in sim_sourcetv.h).
#include "sim_sourcetv.h"

#include <stdio.h>
#include <time.h>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier0/platform.h"
#include "tier1/convar.h"

namespace
{
SimClient *FindSourceTV(CSimServer &sim)
{
    for (int i = 1; i <= sim.m_MaxPlayers; i++)
        if (SimClient *c = sim.ClientAt(i))
            if (c->hltv)
                return c;
    return nullptr;
}
} // namespace

void CSimSourceTV::LevelStarted()
{
    ConVar *tv = m_Sim.m_Cvar->FindVar("tv_enable");
    if (tv && tv->GetBool() && !FindSourceTV(m_Sim))
        m_Sim.Connect("SourceTV", "SourceTV", {}, false, true);
}

void CSimSourceTV::LevelShutdown()
{
    if (IsRecording())
        Stop();
}

void CSimSourceTV::ClientLeft(const SimClient &c)
{
    if (c.hltv && IsRecording())
        Stop();
}

// The checks come before the file is opened, since opening it for writing empties an earlier demo
// of the same name.
void CSimSourceTV::RecordCommand(const CCommand &args)
{
    if (!FindSourceTV(m_Sim))
    {
        ConPrint("SourceTV not active.\n");
        return;
    }
    if (args.ArgC() < 2)
    {
        ConPrint("tv_record <filename> : starts a SourceTV demo recording.\n");
        return;
    }
    if (IsRecording())
    {
        ConPrint("Already recording SourceTV demo.\n");
        return;
    }
    std::string name = args.Arg(1);
    // The length test keeps the subtraction from wrapping on short names. The suffix must match in
    // case: match and match.dem both give match.dem, but match.DEM becomes match.DEM.dem.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".dem") != 0)
        name += ".dem";
    FILE *f = fopen(m_Sim.GamePath(name).c_str(), "wb");
    if (!f)
    {
        ConPrintf("Couldn't open demo file %s.\n", name.c_str());
        return;
    }
    time_t now = time(nullptr);
    struct tm local;
    char when[32] = "unknown";
    if (Plat_localtime(&now, &local))
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    fprintf(f, "HL2DEMO simds 1\nmap %s\nstart %s tick %lld\n", m_Sim.m_Map.c_str(), when, m_Sim.m_Ticks);
    fflush(f);
    // Setting the handle is what makes IsRecording true. The header is already written, so no
    // received line can come before it.
    m_File = f;
    m_Demo = name;
    m_Start = m_Sim.m_Globals.curtime;
    m_StartTicks = m_Sim.m_Ticks;
    ConPrintf("Recording to %s...\n", name.c_str());
}

void CSimSourceTV::StopRecordCommand()
{
    if (!IsRecording())
    {
        ConPrint("Not recording SourceTV demo.\n");
        return;
    }
    Stop();
}

// Needs an open file, so callers test IsRecording first. A recording from time 10, tick 660 to
// time 25, tick 1650 ends with "stop 15.000 990".
void CSimSourceTV::Stop()
{
    double seconds = m_Sim.m_Globals.curtime - m_Start;
    long long ticks = m_Sim.m_Ticks - m_StartTicks;
    fprintf(m_File, "stop %.3f %lld\n", seconds, ticks);
    Close();
    ConPrintf("Completed demo, recording time %.1f, game frames %d.\n", seconds, (int)ticks);
}

void CSimSourceTV::Close()
{
    if (m_File)
        fclose(m_File);
    // Null marks the recording as over and lets the destructor call this again after Stop. Closing
    // this way alone writes no stop line.
    m_File = nullptr;
}

void CSimSourceTV::Received(const SimClient &c, const char *kind, const std::string &text)
{
    if (!c.hltv || !IsRecording())
        return;
    // Escaping keeps a message with line breaks on one line of the file, as the layout requires.
    fprintf(m_File, "%lld %s %s\n", m_Sim.m_Ticks - m_StartTicks, kind, simtext::EscapeLine(text).c_str());
    // Flushed per line: the file is read while the recording still runs.
    fflush(m_File);
}
