// The transfer driver against a libcurl older than 7.85 (Debian 11 ships 7.74), which knows
// only the bitmask protocol options (old_curl_setopt.cpp stands in front of libcurl here).
#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "http_server.h"
#include "web/http_transfer.h"

#include "old_curl_setopt.h"

namespace
{
QXHttpResult PollToEnd(QXHttpTransfer &t)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QXHttpResult r = QX_HTTP_RUNNING;
    while ((r = t.Poll()) == QX_HTTP_RUNNING && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return r;
}

QXHttpResult Fetch(QXHttpTransfer &t, const std::string &url)
{
    QXHttpResult r = t.Begin("AuthPlayer", url.c_str(), "uid=1", QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
    return r == QX_HTTP_RUNNING ? PollToEnd(t) : r;
}

// Exchanges still work, and the same rules hold through the older options: http and https
// only, for the request and for redirects, and no redirect followed.
TEST(OldLibcurl, the_bitmask_options_keep_the_protocol_rules_when_the_named_ones_are_refused)
{
    ConsoleCapture console;
    ScratchModuleDir module;
    CSimHttpServer server;
    ASSERT_TRUE(server.Start());
    server.RunInBackground(true);
    SimHttpAnswer moved;
    moved.body = "moved";
    moved.status = 302;
    moved.location = "/elsewhere";
    server.SetAnswer("/auth", moved);
    SimHttpAnswer other;
    other.body = "followed";
    server.SetAnswer("/elsewhere", other);

    QXHttpTransfer t("QXAuthHost");
    ASSERT_EQ(Fetch(t, "http://127.0.0.1:" + std::to_string(server.Port()) + "/auth"), QX_HTTP_SUCCEEDED)
        << console.Text();
    EXPECT_STREQ(t.Response(), "moved");
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(g_OldCurlRefused,
              (std::vector<CURLoption>{CURLOPT_QUICK_EXIT, CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}));
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    EXPECT_EQ(g_OldCurlMasks,
              (std::vector<std::pair<CURLoption, long>>{{CURLOPT_PROTOCOLS, mask}, {CURLOPT_REDIR_PROTOCOLS, mask}}));
    EXPECT_EQ(console.Count("Failed to configure"), 0) << console.Text();

    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "dict://127.0.0.1/x"})
    {
        console.Clear();
        EXPECT_EQ(Fetch(t, url), QX_HTTP_FAILED) << url;
        EXPECT_EQ(console.Count("not supported or disabled in libcurl"), 1) << url << console.Text();
    }
    server.Stop();
}
} // namespace
