#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "core/interfaces.h"
#include "core/plugin.h"
#include "players/cvar_checker.h"

namespace
{
// The engine's file system, noting every file opened and under which search path.
class RecordingFileSystem : public CSimFileSystem
{
public:
    std::vector<std::string> opened;

    FileHandle_t Open(const char *pFileName, const char *pOptions, const char *pathID) override
    {
        opened.push_back(std::string(pFileName) + " @" + (pathID ? pathID : ""));
        return CSimFileSystem::Open(pFileName, pOptions, pathID);
    }
};

class RulesFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pPrevious = g_pFileSystem;
        g_pFileSystem = &files;
    }
    void TearDown() override
    {
        g_QXPlugin.m_CvarChecker.Shutdown();
        g_pFileSystem = m_pPrevious;
    }

    void WriteRules(const std::string &text)
    {
        std::ofstream(module.Path() + "qx_rules.txt", std::ios::binary) << text;
    }

    std::string SearchPath(const char *id)
    {
        char buffer[512];
        files.GetSearchPath(id, false, buffer, sizeof(buffer));
        return buffer;
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    RecordingFileSystem files;
    IFileSystem *m_pPrevious = nullptr;
};

// The rules file and the log line about it are the engine file system's business, reached by
// names relative to the module directory; the search path that makes this work is gone after.
TEST_F(RulesFileTest, rules_file_and_its_log_line_go_through_the_engine_file_system)
{
    WriteRules("\"rules\" { \"cl_showfps\" { \"kind\" \"cheat\" }");
    g_QXPlugin.m_CvarChecker.Init(module.Path().c_str());
    EXPECT_NE(module.ReadLog("qorvex.log").find("Ignoring qx_rules.txt"), std::string::npos) << console.Text();

    WriteRules("\"rules\" { \"cl_showfps\" { \"kind\" \"cheat\" \"expected\" \"0\" } }");
    g_QXPlugin.m_CvarChecker.Init(module.Path().c_str());
    EXPECT_GE(g_QXPlugin.m_CvarChecker.GetRules().Find("cl_showfps"), 0);
    EXPECT_NE(module.ReadLog("qorvex.log").find("Client cvar rules read from qx_rules.txt (51 rules)"),
              std::string::npos);

    int rulesReads = 0;
    for (const std::string &name : files.opened)
    {
        EXPECT_TRUE(name == "qx_rules.txt @QORVEX" || name == "qx_logs/qorvex.log @QORVEX") << name;
        rulesReads += name == "qx_rules.txt @QORVEX";
    }
    EXPECT_EQ(rulesReads, 2);
    EXPECT_EQ(SearchPath("QORVEX"), "");
}
} // namespace
