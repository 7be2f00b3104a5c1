/*
 * Exercises the log writer against real files in a temporary directory, with the clock fixed so
 * that time stamps and rotated names can be compared exactly. Tests prepare a log of a chosen
 * size, write one line through QXLogFile, then read the directory back. They cover the stamp,
 * appending, the size at which a log is moved aside, name clashes within a minute, and a missing
 * directory.
 */
#include <dirent.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "logs/log_file.h"
#include "tier0/platform.h"

namespace
{
// A module directory of our own on disk, with the clock held at a known minute.
class LogFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char tmpl[] = "/tmp/qxlogtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The trailing slash matters, because LogDir appends the folder name directly.
        m_Dir = std::string(tmpl) + "/";
        SetClock(2009, 3, 5, 7, 4);
    }

    void TearDown() override
    {
        Plat_SetClockOverride(0);
        std::string cmd = "rm -rf '" + m_Dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    static void SetClock(int year, int mon, int day, int hour, int min)
    {
        struct tm t = {};
        // struct tm counts years from 1900 and months from 0, so March 2009 is stored as 109 and
        // 2.
        t.tm_year = year - 1900;
        t.tm_mon = mon - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = min;
        // Lets mktime work out daylight saving itself, so the local hour stays as given.
        t.tm_isdst = -1;
        Plat_SetClockOverride(mktime(&t));
    }

    std::string LogDir() const { return m_Dir + "qx_logs/"; }

    // A file that cannot be opened reads as an empty string.
    std::string Read(const std::string &name) const
    {
        std::ifstream in(LogDir() + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void Fill(const std::string &name, size_t bytes) const
    {
        // The result is ignored because the directory may already exist. Opening the stream below
        // truncates, so Fill replaces earlier contents.
        mkdir(LogDir().c_str(), 0755);
        std::ofstream out(LogDir() + name, std::ios::binary);
        out << std::string(bytes, 'x');
    }

    // Names come in directory order, which is unspecified, so check their number and not their
    // positions.
    std::vector<std::string> Matching(const char *pattern) const
    {
        std::vector<std::string> names;
        DIR *d = opendir(LogDir().c_str());
        if (!d)
            return names;
        while (dirent *e = readdir(d))
        {
            if (fnmatch(pattern, e->d_name, 0) == 0)
                names.push_back(e->d_name);
        }
        closedir(d);
        return names;
    }

    // The logs are reached through the engine's file system.
    FileSystemEnv m_Files;
    std::string m_Dir;
    QXLogFile m_Main{"qorvex.log", "qx"};
};

TEST_F(LogFileTest, first_write_creates_directory_and_stamps_line)
{
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "[Qorvex] hello\n"));
    EXPECT_EQ(Read("qorvex.log"), "[05/03/09-07:04] [Qorvex] hello\n");
}

TEST_F(LogFileTest, writes_append_and_keep_player_text_verbatim)
{
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "one\n"));
    // The percent sequences must come out unchanged, which shows the text is not used as a format
    // string.
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "name %s%n%x\n"));
    EXPECT_EQ(Read("qorvex.log"), "[05/03/09-07:04] one\n[05/03/09-07:04] name %s%n%x\n");
}

struct RotationCase
{
    size_t existing;
    bool rotated;
};

// LogFileTest already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LogRotationTest : public LogFileTest, public ::testing::WithParamInterface<RotationCase>
{
};

TEST_P(LogRotationTest, full_log_is_moved_aside_under_dated_name)
{
    Fill("qorvex.log", GetParam().existing);
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "next\n"));
    if (GetParam().rotated)
    {
        EXPECT_EQ(Read("qorvex.log"), "[05/03/09-07:04] next\n");
        EXPECT_EQ(Read("qx090305_0704.log").size(), GetParam().existing);
    }
    else
    {
        // The line adds 22 bytes: 16 for the bracketed stamp, a space, and 5 for "next" with its
        // line break.
        EXPECT_EQ(Read("qorvex.log").size(), GetParam().existing + 22);
        EXPECT_TRUE(Matching("qx0*.log").empty());
    }
}

// The size before the write decides: 409599 bytes stays in place although the new line takes it to
// 409621, while 409600 is moved.
INSTANTIATE_TEST_SUITE_P(Boundary, LogRotationTest,
                         ::testing::Values(RotationCase{409599, false}, RotationCase{409600, true},
                                           RotationCase{500000, true}));

TEST_F(LogFileTest, second_rotation_in_same_minute_keeps_both_files)
{
    Fill("qorvex.log", 409600);
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "first\n"));
    // One byte more than the first log, so the size check below tells which of the two holds the
    // plain dated name.
    Fill("qorvex.log", 409601);
    ASSERT_TRUE(m_Main.Write(m_Dir.c_str(), "second\n"));

    EXPECT_EQ(Read("qx090305_0704.log").size(), 409600u);
    // The wildcard accepts whatever the second file's name adds after the minute.
    std::vector<std::string> rotated = Matching("qx090305_0704*.log");
    ASSERT_EQ(rotated.size(), 2u);
    EXPECT_EQ(Read("qorvex.log"), "[05/03/09-07:04] second\n");
}

TEST_F(LogFileTest, ban_log_rotates_under_its_own_prefix)
{
    QXLogFile bans("qx_bans.log", "qx_bans");
    Fill("qx_bans.log", 409600);
    ASSERT_TRUE(bans.Write(m_Dir.c_str(), "ban\n"));
    EXPECT_EQ(Read("qx_bans090305_0704.log").size(), 409600u);
    EXPECT_EQ(Read("qx_bans.log"), "[05/03/09-07:04] ban\n");
}

TEST_F(LogFileTest, unknown_module_directory_writes_nothing)
{
    EXPECT_FALSE(m_Main.Write(nullptr, "x\n"));
    EXPECT_FALSE(m_Main.Write("", "x\n"));
}
} // namespace
