/*
 * Checks how a module's path is split into directory and file name, how a file's contents become
 * an MD5 digest, and how unusable paths are refused. The digest tests write a temporary file, run
 * the code on it and unlink it themselves; the last test starts from the running code instead of a
 * given path.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "core/module_info.h"

namespace
{
std::string WriteTemp(const std::string &content)
{
    // mkstemp overwrites the six X characters in place, so the returned string is the name of the
    // created file.
    char tmpl[] = "/tmp/qxmodXXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), (ssize_t)content.size());
    close(fd);
    return tmpl;
}

TEST(ModuleInfo, splits_path_and_digests_file_across_blocks)
{
    // 2500 bytes: more than two read blocks, so the digest must span them.
    std::string path = WriteTemp(std::string(2500, 'a'));
    QXModuleInfo info;
    ASSERT_TRUE(info.FillFromPath(path.c_str()));
    EXPECT_STREQ(info.GetDirectory(), "/tmp/");
    EXPECT_EQ(std::string("/tmp/") + info.GetFileName(), path);
    // Room for 32 hex digits and the terminator.
    char expected[33];
    ASSERT_TRUE(QXComputeFileMD5(path.c_str(), expected));
    EXPECT_STREQ(info.GetMD5(), expected);
    unlink(path.c_str());
}

TEST(ModuleInfo, digest_matches_known_vector)
{
    std::string path = WriteTemp("abc");
    char md5[33];
    ASSERT_TRUE(QXComputeFileMD5(path.c_str(), md5));
    EXPECT_STREQ(md5, "900150983cd24fb0d6963f7d28e17f72");
    unlink(path.c_str());
}

TEST(ModuleInfo, unusable_paths_fail_and_leave_nothing)
{
    QXModuleInfo info;
    for (const char *path : {"/tmp/", "noslash.so", "/nonexistent/dir/qorvex.so"})
    {
        EXPECT_FALSE(info.FillFromPath(path)) << path;
        EXPECT_EQ(info.GetDirectory(), nullptr) << path;
    }
}

TEST(ModuleInfo, finds_the_module_holding_its_code)
{
    QXModuleInfo info;
    ASSERT_TRUE(info.Fill());
    EXPECT_EQ(strlen(info.GetMD5()), 32u);
    EXPECT_EQ(info.GetDirectory()[strlen(info.GetDirectory()) - 1], '/');
}
} // namespace
