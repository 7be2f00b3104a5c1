// simds entry: the command line, start-up in the engine's order, and the three ways of
// running (a scenario, an interactive console in real time, or piped console input).
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "cvar_system.h"
#include "simds.h"
#include "tier0/dbg.h"
#include "tier0/icommandline.h"
#include "tier0/platform.h"
#include "tier1/convar.h"

namespace
{

// Spew of every type prints alike, and SPEW_CONTINUE tells tier0 to carry on without a break or an
// abort.
SpewRetval_t SpewToConsole(SpewType_t type, const char *msg)
{
    ConPrint(msg ? msg : "");
    return SPEW_CONTINUE;
}

void Usage()
{
    fputs("usage: simds [-game DIR] [-tickrate N] [-maxplayers N] [-insecure] [-listen] [-notv]\n"
          "             [-withhold NAME]... [-ifaceversion NAME=NNN]... [-gamedesc TEXT]\n"
          "             [-pluginversions NNN[,NNN]...] [-usermessages today|pre2010]\n"
          "             [-removecvar NAME]... [-removeprop CLASS[.PROP]]... [-ip ADDR] [-port N]\n"
          "             [-console] [-script FILE] [-signondelay SECONDS]\n"
          "             [-snapshotbytes N] [-netbypassvcr]\n"
          "             [+command args]...\n"
          "       simds -prepare DIR -plugin PATH\n",
          stderr);
}

// The slash is kept so that a file name can be appended directly: "/a/b/simds" gives "/a/b/", and
// a bare name gives "./".
std::string DirOf(const std::string &path)
{
    size_t s = path.rfind('/');
    return s == std::string::npos ? std::string("./") : path.substr(0, s + 1);
}

// Puts the current directory in front of a relative path without tidying it: "./" in /srv becomes
// "/srv/./". If getcwd fails, the path comes back unchanged.
std::string Absolute(const std::string &p)
{
    if (!p.empty() && p[0] == '/')
        return p;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        return p;
    return std::string(cwd) + "/" + p;
}

} // namespace

// Walks the arguments once, storing settings for Run and queueing the + commands. False means a
// bad or missing value, with the reason already on stderr; main then prints the usage. The help
// and prepare switches end the process from in here, so Run is not reached for them.
bool CSimServer::ParseCommandLine(int argc, char **argv)
{
    std::string prepareDir, plugin;
    bool prepare = false;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        // Takes the next argument, whatever it begins with, and moves i past it so the loop does
        // not read it as a switch. Every caller must return false when it fails.
        auto value = [&](std::string &out)
        {
            if (i + 1 >= argc)
            {
                fprintf(stderr, "simds: %s needs a value\n", a.c_str());
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-game")
        {
            if (!value(v))
                return false;
            m_GameDir = v;
        }
        else if (a == "-tickrate")
        {
            if (!value(v))
                return false;
            m_TickRate = atoi(v.c_str());
            // atoi gives 0 for text that is not a number, so this range check turns that away too.
            if (m_TickRate < 10 || m_TickRate > 1000)
            {
                fprintf(stderr, "simds: -tickrate must be between 10 and 1000\n");
                return false;
            }
        }
        else if (a == "-maxplayers")
        {
            if (!value(v))
                return false;
            m_MaxPlayers = atoi(v.c_str());
            if (m_MaxPlayers < 1 || m_MaxPlayers > 64)
            {
                fprintf(stderr, "simds: -maxplayers must be between 1 and 64\n");
                return false;
            }
        }
        else if (a == "-withhold")
        {
            if (!value(v))
                return false;
            m_Withheld.insert(v);
        }
        else if (a == "-ifaceversion")
        {
            if (!value(v))
                return false;
            size_t eq = v.find('=');
            // Exactly three characters must follow the first '='. For "Abc=004" the size is 7 and
            // eq is 3, so 7 - 3 - 1 = 3 passes and 4 is stored under "Abc".
            if (eq == std::string::npos || v.size() - eq - 1 != 3)
            {
                fprintf(stderr, "simds: -ifaceversion wants NAME=NNN\n");
                return false;
            }
            m_IfaceVersions[v.substr(0, eq)] = atoi(v.c_str() + eq + 1);
        }
        else if (a == "-pluginversions")
        {
            if (!value(v))
                return false;
            std::string error;
            if (!m_PluginHost.SetCallbackVersions(v, error))
            {
                fprintf(stderr, "simds: -pluginversions: %s\n", error.c_str());
                return false;
            }
        }
        else if (a == "-usermessages")
        {
            if (!value(v))
                return false;
            if (!m_UserMessages.Select(v))
            {
                fprintf(stderr, "simds: -usermessages wants today or pre2010\n");
                return false;
            }
        }
        else if (a == "-gamedesc")
        {
            if (!value(m_GameDesc))
                return false;
        }
        else if (a == "-removecvar")
        {
            if (!value(v))
                return false;
            m_RemovedCvars.insert(v);
        }
        else if (a == "-removeprop")
        {
            if (!value(v))
                return false;
            // The removal is carried out during parsing, ahead of anything Run does, and an
            // unknown name stops the start.
            if (!SimRemoveProp(v))
            {
                fprintf(stderr, "simds: -removeprop: no server class or property %s\n", v.c_str());
                return false;
            }
        }
        else if (a == "-ip")
        {
            if (!value(m_Ip))
                return false;
        }
        else if (a == "-port")
        {
            if (!value(v))
                return false;
            m_Port = atoi(v.c_str());
            // Kept apart from the number, which alone cannot tell a port asked for from the
            // default.
            m_PortGiven = true;
        }
        else if (a == "-script")
        {
            if (!value(m_Script))
                return false;
        }
        else if (a == "-prepare")
        {
            if (!value(prepareDir))
                return false;
            prepare = true;
        }
        else if (a == "-plugin")
        {
            if (!value(plugin))
                return false;
        }
        else if (a == "-sv_pure")
        {
            // The level is optional: "-sv_pure 2" sets 2, while "-sv_pure -console" leaves the
            // level alone and reads -console as the next switch.
            if (i + 1 < argc && argv[i + 1][0] != '-' && argv[i + 1][0] != '+')
                m_PureLevel = atoi(argv[++i]);
        }
        else if (a == "-listen")
            m_Listen = true;
        else if (a == "-notv")
            m_NoTv = true;
        else if (a == "-netbypassvcr")
            m_NetBypassVCR = true;
        else if (a == "-saylocal")
            m_SayBroadcast = false;
        else if (a == "-settingsonactive")
            m_SettingsOnActive = true;
        else if (a == "-restartnoroundend")
            m_Rounds.m_RestartEndsRound = false;
        else if (a == "-snapshotbytes")
        {
            if (!value(v))
                return false;
            m_Transmit.m_SnapshotBytes = atoi(v.c_str());
        }
        else if (a == "-signondelay")
        {
            if (!value(v))
                return false;
            m_SignOnDelay = atof(v.c_str());
        }
        else if (a == "-console")
            m_ForceConsole = true;
        else if (a == "-noplugins")
            m_NoPlugins = true;
        else if (a == "-help" || a == "--help")
        {
            Usage();
            exit(0);
        }
        else if (!a.empty() && a[0] == '+')
        {
            // "+name args...": the arguments run up to the next switch or command.
            std::string cmd = a.substr(1);
            // A word starting with '-' ends the arguments as well, so a negative number cannot be
            // passed to a command this way.
            while (i + 1 < argc && argv[i + 1][0] != '+' && argv[i + 1][0] != '-')
            {
                std::string arg = argv[++i];
                // The shell has already removed its quotes, so a word holding a space, tab or
                // semicolon gets new ones: the two arguments +say and "a b" become say "a b".
                cmd += arg.find_first_of(" \t;") != std::string::npos ? " \"" + arg + "\"" : " " + arg;
            }
            // "sv_pure " is 8 characters long, so in "sv_pure 2" the number starts at index 8. A
            // bare +sv_pure has only 7 and leaves the level as it was. The command is still queued
            // below.
            if (a == "+sv_pure" && cmd.size() > 8)
                m_PureLevel = atoi(cmd.c_str() + 8);
            m_PlusCommands.push_back(cmd);
        }
        // Other switches belong to the engine or the plugins; they stay on the command line.
    }
    // Waits for the end of the loop so that -prepare and -plugin may come in either order.
    if (prepare)
    {
        if (!Prepare(prepareDir, plugin))
            exit(1);
        exit(0);
    }
    return true;
}

// Brings the server up, runs it in one of three ways and takes it down again. Returns 1 if the
// game directory or the network cannot be set up, or if a script fails; these set-up failures
// return before anything that the closing steps undo, apart from the spew function.
int CSimServer::Run()
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink does not end the text with a null, so the string is built from the returned length.
    m_BinDir = n > 0 ? DirOf(std::string(exe, (size_t)n)) : Absolute("./");

    if (m_GameDir.empty())
    {
        m_GameDir = Absolute("run/cstrike");
        struct stat st;
        // The default directory is prepared only when it does not exist; one that is there is used
        // as it stands. A directory given with -game skips this block.
        if (stat(m_GameDir.c_str(), &st) != 0)
        {
            // A fresh checkout's build: the plugin lies beside the host's build folder.
            std::string plugin = m_BinDir + "../src/qorvex.so";
            if (stat(plugin.c_str(), &st) != 0)
                plugin.clear();
            printf("simds: preparing %s\n", m_GameDir.c_str());
            if (!Prepare(m_GameDir, plugin))
                return 1;
        }
    }
    m_GameDir = Absolute(m_GameDir);
    // The directory ends in exactly the form the search paths below receive: "-game cstrike"
    // started in /srv becomes "/srv/cstrike/".
    if (m_GameDir.back() != '/')
        m_GameDir += '/';

    SpewOutputFunc(SpewToConsole);
    if (!OpenNetwork())
        return 1;
    m_FileSystem.AddSearchPath(m_GameDir.c_str(), "MOD");
    m_FileSystem.AddSearchPath(m_GameDir.c_str(), "GAME");
    m_FileSystem.AddSearchPath(m_BinDir.c_str(), "EXECUTABLE_PATH");
    m_FileSystem.AddSearchPath(m_BinDir.c_str(), "GAMEBIN");

    // The tier1 variable code works through this global, so it is set before variables are
    // registered and plugins are loaded.
    g_pCVar = m_Cvar;
    RegisterEngineVariablesAndCommands();
    m_Globals.maxClients = m_MaxPlayers;
    // Seconds per tick: a tick rate of 100 gives 0.01.
    m_Globals.interval_per_tick = 1.0f / (float)m_TickRate;
    Plat_SetFloatTime(m_EngineSeconds);

    ConPrintf("simds: Counter-Strike: Source dedicated server simulation, game directory %s\n", m_GameDir.c_str());
    // Done before the first plugin is loaded, while no plugin code has run yet.
    CaptureVtables();
    if (!m_NoPlugins)
        LoadPluginsFromAddons();
    ExecuteBuffer();
    for (const std::string &cmd : m_PlusCommands)
    {
        // A quit from one command keeps the remaining ones from running.
        if (m_Quit)
            break;
        RunConsoleLine(cmd);
    }
    ExecuteBuffer();
    ProcessPendingLevel();

    int rc = 0;
    // A script wins over -console and over a terminal on stdin. The exit code is 1 both when it
    // cannot be run through and when it ran but counted failures.
    if (!m_Script.empty())
    {
        if (!RunScript(m_Script))
            rc = 1;
        if (m_Failures > 0)
            rc = 1;
    }
    else if (m_ForceConsole || isatty(0))
    {
        std::string pending;
        double interval = m_Globals.interval_per_tick > 0 ? m_Globals.interval_per_tick : 1.0 / 66;
        struct timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // The time the next frame is due, on the monotonic clock. Input is served in the gap
        // before it.
        double next = ts.tv_sec + ts.tv_nsec * 1e-9 + interval;
        bool eof = false;
        while (!m_Quit && !eof)
        {
            clock_gettime(CLOCK_MONOTONIC, &ts);
            double now = ts.tv_sec + ts.tv_nsec * 1e-9;
            double wait = next - now;
            if (wait > 0)
            {
                fd_set rd;
                FD_ZERO(&rd);
                FD_SET(0, &rd);
                struct timeval tv;
                tv.tv_sec = (time_t)wait;
                tv.tv_usec = (suseconds_t)((wait - (double)tv.tv_sec) * 1e6);
                // Sleeps until the frame is due or input arrives. After input the loop works out
                // the wait anew: with 15 ms to go and a line after 5 ms, it sleeps about 10 ms
                // more, so typing does not shift the frames.
                int r = select(1, &rd, 0, 0, &tv);
                if (r > 0)
                {
                    char buf[1024];
                    ssize_t got = read(0, buf, sizeof buf);
                    if (got <= 0)
                        eof = true;
                    else
                        pending.append(buf, (size_t)got);
                    size_t nl;
                    // One read may bring several lines or part of one; an unfinished line stays in
                    // pending until its newline comes.
                    while ((nl = pending.find('\n')) != std::string::npos && !m_Quit)
                    {
                        RunConsoleLine(pending.substr(0, nl));
                        pending.erase(0, nl + 1);
                    }
                    continue;
                }
                // A signal only cuts the wait short, while another select error ends the loop and
                // leads to the normal shutdown. On a timeout r is 0 and the next round runs the
                // frame.
                if (r < 0 && errno != EINTR)
                    break;
                continue;
            }
            RunFrame();
            // Read again after each frame, since the interval may have changed; 1/66 stands in for
            // a value that is not positive.
            interval = m_Globals.interval_per_tick > 0 ? m_Globals.interval_per_tick : 1.0 / 66;
            next += interval;
            // Adding to next lets short delays be caught up by frames run back to back. More than
            // a second behind, the backlog is dropped: with next at 100.045 and now at 103.015, it
            // restarts at 103.030 for a 0.015 interval.
            if (next < now - 1.0)
                next = now + interval;
        }
    }
    else
    {
        char buf[4096];
        std::string line;
        while (!m_Quit && fgets(buf, sizeof buf, stdin))
        {
            line += buf;
            // fgets returns at most 4095 characters, so a longer line arrives in pieces and is
            // joined here before it runs.
            if (line.empty() || line.back() != '\n')
                continue;
            RunConsoleLine(line);
            line.clear();
            // One frame per input line, with no clock involved, so the same input gives the same
            // number of frames at any speed.
            RunFrame();
        }
        // The last line may lack its newline; it still runs, but no frame follows it.
        if (!line.empty() && !m_Quit)
            RunConsoleLine(line);
    }

    // Shutting down as the engine does: clients leave, the level ends, plugins unload.
    for (int i = 1; i <= m_MaxPlayers; i++)
        if (ClientAt(i))
            Disconnect(&m_Clients[i], "Server shutting down", false);
    ShutdownLevel();
    UnloadAllPlugins();
    // Comes after the plugins are unloaded, so the variables and commands exist for as long as
    // plugin code can use them.
    ReleaseEngineVariablesAndCommands();
    // With null, tier0 goes back to its own output, so later messages no longer reach
    // SpewToConsole.
    SpewOutputFunc(0);
    return rc;
}

// Exits with 2 for a bad command line, otherwise with the result of Run.
int main(int argc, char **argv)
{
    // Line buffering makes each line appear at once even when stdout is a pipe or a file.
    setvbuf(stdout, 0, _IOLBF, 0);
    SimHttpPrepareCommandLine(argc, argv);
    // Gives tier0 the arguments too, so switches that ParseCommandLine passes over can still be
    // looked up there.
    CommandLine()->CreateCmdLine(argc, argv);
    CSimServer *server = new CSimServer();
    if (!server->ParseCommandLine(argc, argv))
    {
        Usage();
        delete server;
        return 2;
    }
    int rc = server->Run();
    delete server;
    return rc;
}
