#ifndef QX_TESTS_TEST_ENV_H
#define QX_TESTS_TEST_ENV_H

// Shared test plumbing: console capture, a scratch module directory for the logs, and the
// engine's console-variable registry with the plugin's own variables registered in it.

#include <string>
#include <vector>

#include "../../host/cvar_system.h"
#include "../../host/simds.h"

// Everything printed through tier0's Msg while alive.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::string &Text() const;
    void Clear();
    int Count(const std::string &needle) const;
};

// The engine's file system over real directories, installed as the plugin's while alive (the
// one installed before comes back afterwards).
class FileSystemEnv
{
public:
    FileSystemEnv();
    ~FileSystemEnv();
    CSimFileSystem &FileSystem() { return m_FileSystem; }

private:
    CSimFileSystem m_FileSystem;
    IFileSystem *m_pPrevious;
};

// A temporary module directory with the engine's file system to reach it; the plugin's logs
// land in <dir>/qx_logs/.
class ScratchModuleDir
{
public:
    ScratchModuleDir();
    ~ScratchModuleDir();
    const std::string &Path() const { return m_Path; }
    std::string ReadLog(const std::string &name) const;

private:
    FileSystemEnv m_Files;
    std::string m_Path;
};

// A command as the engine or game registers it: not one of the plugin's objects, so the
// plugin's unregistering leaves it in place. Records the arguments of every run.
class FakeEngineCommand : public ConCommand, public ICommandCallback
{
public:
    explicit FakeEngineCommand(const char *name);
    CVarDLLIdentifier_t GetDLLIdentifier() const override { return -2; }
    void CommandCallback(const CCommand &command) override;

    std::vector<std::string> runs; // each run's whole command text
};

// The engine registry with the plugin's console variables registered; unregisters on exit.
class CvarEnv
{
public:
    CvarEnv();
    ~CvarEnv();
    CSimCvar &Cvar() { return m_Cvar; }
    // Creates an engine-side variable (owned here) as the server would have it.
    ConVar *AddServerVar(const char *name, const char *value, int flags = 0);
    // Registers an engine command (owned here), then registers the plugin's objects again, so
    // that commands replacing engine commands find it as they would at load.
    FakeEngineCommand *AddEngineCommand(const char *name);
    // Runs one console line through the registry, as the server console does.
    bool Run(const char *line);

private:
    CSimCvar m_Cvar;
    std::vector<ConVar *> m_Owned;
    std::vector<FakeEngineCommand *> m_OwnedCommands;
};

#endif
