// The transfer driver against a libcurl older than 7.85 (Debian 11 ships 7.74), which knows
// only the bitmask protocol options. This program puts its own curl_easy_setopt in front of
// the real one: the named protocol options are refused exactly as such a libcurl refuses an
// option it does not know, everything else goes through unchanged.
#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <dlfcn.h>
#include <stdarg.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "http_server.h"
#include "web/http_transfer.h"

namespace
{
std::vector<CURLoption> s_Refused;
std::vector<std::pair<CURLoption, long>> s_Masks;
} // namespace

// Every option the driver sets takes one long, pointer or function pointer, all of which
// travel as one machine word here.
extern "C" CURLcode curl_easy_setopt(CURL *pHandle, CURLoption eOption, ...)
{
    va_list ap;
    va_start(ap, eOption);
    void *pArg = va_arg(ap, void *);
    va_end(ap);
    if (eOption == CURLOPT_PROTOCOLS_STR || eOption == CURLOPT_REDIR_PROTOCOLS_STR)
    {
        s_Refused.push_back(eOption);
        return CURLE_UNKNOWN_OPTION;
    }
    if (eOption == CURLOPT_PROTOCOLS || eOption == CURLOPT_REDIR_PROTOCOLS)
        s_Masks.push_back({eOption, (long)(intptr_t)pArg});
    typedef CURLcode (*SetOpt)(CURL *, CURLoption, ...);
    static SetOpt s_pReal = (SetOpt)dlsym(RTLD_NEXT, "curl_easy_setopt");
    return s_pReal(pHandle, eOption, pArg);
}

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
    EXPECT_EQ(s_Refused, (std::vector<CURLoption>{CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}));
    const long mask = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    EXPECT_EQ(s_Masks, (std::vector<std::pair<CURLoption, long>>{{CURLOPT_PROTOCOLS, mask},
                                                                 {CURLOPT_REDIR_PROTOCOLS, mask}}));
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
