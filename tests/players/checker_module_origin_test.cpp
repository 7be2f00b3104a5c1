/*
 * Loads a probe library under differently spelled paths and checks whether the cvar checker takes
 * its code for the engine's. A case opens the library, looks up a function in it and registers one
 * search path under a path ID before asking. The working directory is moved for the relative
 * spellings and put back afterwards, as it belongs to the whole process.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "players/cvar_checker.h"

namespace
{
// Where a variable's code lives decides whether it is the engine's: the module path the loader
// reports is compared with the engine's module directories however either is spelled.
struct OriginCase
{
    const char *label;
    // How the module is opened, from within its own directory.
    std::string openPath;
    const char *pathId;
    std::string searchPath;
    bool engine;
};

void PrintTo(const OriginCase &c, std::ostream *os)
{
    *os << c.label;
}

class ModuleOriginTest : public ::testing::TestWithParam<OriginCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(getcwd(m_Cwd, sizeof(m_Cwd))); }
    void TearDown() override { ASSERT_EQ(chdir(m_Cwd), 0); }

    FileSystemEnv files;
    char m_Cwd[PATH_MAX];
};

const std::string kDir = QX_PROBE_MODULE_DIR;
const std::string kName = QX_PROBE_MODULE_NAME;
// For a directory "/a/b" this gives "b", and kParent gives "/a".
const std::string kDirName = kDir.substr(kDir.rfind('/') + 1);
const std::string kParent = kDir.substr(0, kDir.rfind('/'));

TEST_P(ModuleOriginTest, module_in_an_engine_directory_is_recognised_by_its_canonical_path)
{
    const OriginCase &c = GetParam();
    ASSERT_EQ(chdir(kDir.c_str()), 0);
    void *handle = dlopen(c.openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle) << dlerror();
    void *code = dlsym(handle, "qx_probe_module_function");
    ASSERT_TRUE(code);
    files.FileSystem().AddSearchPath(c.searchPath.c_str(), c.pathId);

    // Asked while the library is loaded, since an unloaded address belongs to no module.
    EXPECT_EQ(QXCvarChecker::IsEngineModule(code), c.engine) << c.label;
    // A library left loaded would be handed to the next case under its earlier path.
    dlclose(handle);
}

// A registered parent directory does not cover the directories below it, and the right directory
// under "GAME" does not count either.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleOriginTest,
    ::testing::Values(
        OriginCase{"opened relative to the working directory", "./" + kName, "EXECUTABLE_PATH", kDir, true},
        OriginCase{"opened through the parent directory", "../" + kDirName + "/" + kName, "GAMEBIN", kDir + "/", true},
        OriginCase{"search path with a dot segment", kDir + "/" + kName, "GAMEBIN", kDir + "/./", true},
        OriginCase{"module outside every engine directory", "./" + kName, "EXECUTABLE_PATH", kParent, false},
        OriginCase{"module directory under another path ID", "./" + kName, "GAME", kDir, false}));
} // namespace
