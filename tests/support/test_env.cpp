/*
 * Sets up and tears down the process-wide state that plugin tests lean on: the tier0 output hook,
 * the log module directory, the plugin's file system pointer and the console variable registry.
 * Each environment class installs its piece in the constructor and restores or clears it in the
 * destructor, so a test gets it by keeping an object in scope. The captured console text is one
 * string at file level, so all ConsoleCapture objects read and clear the same text.
 */
#include "test_env.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core/interfaces.h"
#include "icvar.h"
#include "logs/log_file.h"
#include "tier0/dbg.h"
#include "tier1/convar.h"

namespace
{
std::string s_Console;
SpewOutputFunc_t s_Previous = nullptr;

SpewRetval_t Capture(SpewType_t, const char *pMsg)
{
    s_Console += pMsg;
    return SPEW_CONTINUE;
}
} // namespace

ConsoleCapture::ConsoleCapture()
{
    s_Console.clear();
    // The current hook has to be read before Capture replaces it; the destructor hands it back.
    s_Previous = GetSpewOutputFunc();
    SpewOutputFunc(Capture);
}

ConsoleCapture::~ConsoleCapture()
{
    SpewOutputFunc(s_Previous);
}

const std::string &ConsoleCapture::Text() const
{
    return s_Console;
}

void ConsoleCapture::Clear()
{
    s_Console.clear();
}

int ConsoleCapture::Count(const std::string &needle) const
{
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t pos = s_Console.find(needle); pos != std::string::npos; pos = s_Console.find(needle, pos + 1))
        n++;
    return n;
}

ScratchModuleDir::ScratchModuleDir()
{
    char tmpl[] = "/tmp/qxmoduleXXXXXX";
    if (mkdtemp(tmpl))
        m_Path = std::string(tmpl) + "/";
    QXLog_SetModuleDirectory(m_Path.c_str());
}

ScratchModuleDir::~ScratchModuleDir()
{
    QXLog_SetModuleDirectory(nullptr);
    std::string cmd = "rm -rf '" + m_Path + "'";
    if (system(cmd.c_str()) != 0)
        return;
}

std::string ScratchModuleDir::ReadLog(const std::string &name) const
{
    // A log that does not exist reads as an empty string, not as an error.
    std::ifstream in(m_Path + "qx_logs/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

CvarEnv::CvarEnv()
{
    g_pCVar = &m_Cvar;
    ConVar_Register(0, nullptr);
}

CvarEnv::~CvarEnv()
{
    // A variable's destructor takes it out of the registry.
    for (ConVar *pVar : m_Owned)
        delete pVar;
    for (FakeEngineCommand *pCommand : m_OwnedCommands)
        delete pCommand;
    ConVar_Unregister();
    g_pCVar = nullptr;
}

ConVar *CvarEnv::AddServerVar(const char *name, const char *value, int flags)
{
    // Built after registration, so it registers itself at once, as the server's own would be.
    ConVar *pVar = new ConVar(name, value, flags);
    m_Owned.push_back(pVar);
    return pVar;
}

FakeEngineCommand::FakeEngineCommand(const char *name)
    : ConCommand(name, static_cast<ICommandCallback *>(this), "", FCVAR_UNREGISTERED)
{
    // Kept out of the module's own list; the test registers it with the registry directly.
    RemoveFlags(FCVAR_UNREGISTERED);
}

void FakeEngineCommand::CommandCallback(const CCommand &command)
{
    runs.push_back(command.GetCommandString());
}

FakeEngineCommand *CvarEnv::AddEngineCommand(const char *name)
{
    FakeEngineCommand *pCommand = new FakeEngineCommand(name);
    m_OwnedCommands.push_back(pCommand);
    // The plugin's objects step out first and return last, so on registering they meet the engine
    // command already in place.
    ConVar_Unregister();
    m_Cvar.RegisterConCommand(pCommand);
    ConVar_Register(0, nullptr);
    return pCommand;
}

bool CvarEnv::Run(const char *line)
{
    CCommand args;
    // A line that Tokenize refuses is never dispatched and gives false.
    return args.Tokenize(line) && m_Cvar.Dispatch(args);
}

FileSystemEnv::FileSystemEnv() : m_pPrevious(g_pFileSystem)
{
    g_pFileSystem = &m_FileSystem;
}

FileSystemEnv::~FileSystemEnv()
{
    g_pFileSystem = m_pPrevious;
}
