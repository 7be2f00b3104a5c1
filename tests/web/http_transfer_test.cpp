/*
 * Runs the transfer class against a local server and checks the result, the stored body or file,
 * and the console text for each way a transfer can end. The fixture starts the server before a
 * test and stops it afterwards. Tests set an answer for a path, begin a transfer and poll it until
 * it leaves the running state, apart from the synchronous mode, which ends inside Begin. Console
 * and log output is captured by the fixture, so messages can be counted.
 */
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "../support/test_env.h"
#include "http_server.h"
#include "web/http_transfer.h"

namespace
{
// A live server on the loopback address, answering from its own thread, and a transfer
// polled the way a frame tick polls it until it reports an end.
class HttpTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        server.RunInBackground(true);
    }
    void TearDown() override { server.Stop(); }

    std::string Url(const std::string &target) const
    {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + target;
    }

    SimHttpAnswer Body(const std::string &body, int status = 200)
    {
        SimHttpAnswer a;
        a.body = body;
        a.status = status;
        return a;
    }

    // Polls at least once and returns QX_HTTP_RUNNING if the limit passes, so a stuck transfer
    // fails the caller's comparison instead of hanging the test run. The steady clock keeps the
    // limit independent of changes to the system time.
    QXHttpResult PollToEnd(QXHttpTransfer &t, double limitSeconds = 20)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        QXHttpResult r = QX_HTTP_RUNNING;
        while ((r = t.Poll()) == QX_HTTP_RUNNING && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return r;
    }

    QXHttpResult Fetch(QXHttpTransfer &t, const std::string &target, const char *post = nullptr)
    {
        QXHttpResult r =
            t.Begin("AuthPlayer", Url(target).c_str(), post, QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
        // Begin can already return a final result, and then there is nothing to poll.
        return r == QX_HTTP_RUNNING ? PollToEnd(t) : r;
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CSimHttpServer server;
};

TEST_F(HttpTransferTest, body_arrives_whole_and_an_error_page_still_counts_as_an_answer)
{
    server.SetAnswer("/auth", Body("QUJD,REVG"));
    QXHttpTransfer t("QXAuthHost");
    ASSERT_EQ(Fetch(t, "/auth"), QX_HTTP_SUCCEEDED);
    EXPECT_STREQ(t.Response(), "QUJD,REVG");
    EXPECT_FALSE(t.IsInTransfer());

    // No answer was set for this path. Success speaks of the transfer alone, so a caller has to
    // look at the body to recognise an error page.
    ASSERT_EQ(Fetch(t, "/nowhere"), QX_HTTP_SUCCEEDED);
    EXPECT_NE(std::string(t.Response()).find("<html>"), std::string::npos);
}

TEST_F(HttpTransferTest, post_body_reaches_the_server_as_a_form_post)
{
    server.SetAnswer("/auth", Body("1"));
    QXHttpTransfer t("QXAuthHost");
    ASSERT_EQ(Fetch(t, "/auth", "uid=0:1:5&game=0&gameIP=1.2.3.4&gamePort=27015"), QX_HTTP_SUCCEEDED);
    auto reqs = server.Requests();
    // Exactly one request: the form is posted once, without a probe or a repeat.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, "uid=0:1:5&game=0&gameIP=1.2.3.4&gamePort=27015");
}

TEST_F(HttpTransferTest, hanging_peer_ends_after_the_time_out_with_libcurls_text)
{
    SimHttpAnswer hang;
    hang.mode = SimHttpAnswer::HANG;
    server.SetAnswer("/auth", hang);
    QXHttpTransfer t("QXAuthHost");
    t.SetTimeout(1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(t, "/auth"), QX_HTTP_FAILED);
    // The lower bound shows that the time-out ended the transfer and not an immediate connection
    // error; 900 of 1000 ms leaves room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(console.Count("[Qorvex] QXAuthHost returned - Operation timed out after"), 1) << console.Text();
    EXPECT_NE(module.ReadLog("qorvex.log").find("QXAuthHost returned - Operation timed out"), std::string::npos);
}

TEST_F(HttpTransferTest, slow_drip_is_cut_by_the_whole_transfer_time_out)
{
    SimHttpAnswer drip = Body("ABCDEFGHIJKLMNOP");
    drip.mode = SimHttpAnswer::DRIP;
    drip.dripSeconds = 0.2;
    server.SetAnswer("/auth", drip);
    QXHttpTransfer t("QXAuthHost");
    t.SetTimeout(1);
    // Bytes keep arriving here, so a limit on silence alone would not end the transfer; the second
    // set above covers its whole duration.
    EXPECT_EQ(Fetch(t, "/auth"), QX_HTTP_FAILED);
    EXPECT_EQ(console.Count("QXAuthHost returned - Operation timed out"), 1) << console.Text();
}

TEST_F(HttpTransferTest, a_gigabyte_answer_is_cut_at_the_memory_cap)
{
    SimHttpAnswer big;
    big.mode = SimHttpAnswer::STREAM;
    big.streamBytes = 1ull << 30;
    server.SetAnswer("/auth", big);
    QXHttpTransfer t("QXAuthHost");
    EXPECT_EQ(Fetch(t, "/auth"), QX_HTTP_FAILED);
    // The streamed answer has 2^30 bytes, yet what is held in memory stays within the cap even
    // after the failure.
    EXPECT_LE(t.ResponseLength(), QX_HTTP_MEMORY_CAP);
    EXPECT_EQ(console.Count("[Qorvex] QXAuthHost: the answer exceeds 65536 bytes, transfer stopped\n"), 1)
        << console.Text();
    // Two messages are expected: the class names the cap, and libcurl reports the write error that
    // results when its write callback does not take all the data.
    EXPECT_EQ(console.Count("QXAuthHost returned - Failure writing output"), 1) << console.Text();
}

TEST_F(HttpTransferTest, a_download_stops_one_byte_past_the_file_cap_and_a_full_one_is_kept)
{
    std::string target = module.Path() + "/download.part";
    SimHttpAnswer big;
    big.mode = SimHttpAnswer::STREAM;
    // The two sizes lie on either side of the limit: one byte above the cap must fail, exactly the
    // cap must succeed.
    big.streamBytes = QX_HTTP_FILE_CAP + 1;
    server.SetAnswer("/over", big);
    big.streamBytes = QX_HTTP_FILE_CAP;
    server.SetAnswer("/full", big);

    QXHttpTransfer t("QXUpdater");
    ASSERT_EQ(
        t.Begin("DownloadUpdate", Url("/over").c_str(), nullptr, QX_HTTP_TO_FILE, target.c_str(), QX_HTTP_NONBLOCKING),
        QX_HTTP_RUNNING);
    EXPECT_EQ(PollToEnd(t), QX_HTTP_FAILED);
    // The target is closed before stat, so the size read is the final one.
    t.CloseTarget();
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_LE((size_t)st.st_size, QX_HTTP_FILE_CAP);
    EXPECT_EQ(console.Count("[Qorvex] QXUpdater: the answer exceeds 67108864 bytes, transfer stopped\n"), 1)
        << console.Text();

    ASSERT_EQ(
        t.Begin("DownloadUpdate", Url("/full").c_str(), nullptr, QX_HTTP_TO_FILE, target.c_str(), QX_HTTP_NONBLOCKING),
        QX_HTTP_RUNNING);
    EXPECT_EQ(PollToEnd(t), QX_HTTP_SUCCEEDED);
    t.CloseTarget();
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The second download went to the same path. A size equal to the cap shows that nothing left
    // by the stopped one remains in front of the new data.
    EXPECT_EQ((size_t)st.st_size, QX_HTTP_FILE_CAP);
}

TEST_F(HttpTransferTest, a_peer_closing_midway_is_a_failed_transfer)
{
    SimHttpAnswer cut = Body("QUJD");
    cut.mode = SimHttpAnswer::DISCONNECT;
    server.SetAnswer("/auth", cut);
    QXHttpTransfer t("QXAuthHost");
    EXPECT_EQ(Fetch(t, "/auth"), QX_HTTP_FAILED);
    // The body has 4 bytes, but the server announces 1000 more than it sends; that is how libcurl
    // notices the early end.
    EXPECT_EQ(console.Count("[Qorvex] QXAuthHost returned - transfer closed with 1000 bytes remaining"), 1)
        << console.Text();
}

TEST_F(HttpTransferTest, only_http_and_https_are_spoken_and_redirects_are_not_followed)
{
    QXHttpTransfer t("QXAuthHost");
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "dict://127.0.0.1/x"})
    {
        // Cleared for each address, so the count of 1 below belongs to this one alone.
        console.Clear();
        QXHttpResult r = t.Begin("AuthPlayer", url, nullptr, QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
        // The refusal may come from Begin itself or from a later Poll; both ways are accepted.
        if (r == QX_HTTP_RUNNING)
            r = PollToEnd(t);
        EXPECT_EQ(r, QX_HTTP_FAILED) << url;
        EXPECT_EQ(console.Count("not supported or disabled in libcurl"), 1) << url << console.Text();
    }

    SimHttpAnswer moved = Body("moved", 302);
    moved.location = "/elsewhere";
    server.SetAnswer("/auth", moved);
    server.SetAnswer("/elsewhere", Body("followed"));
    // Earlier requests are forgotten, so a count of 1 proves that the new location was not asked
    // for. The body of the 302 answer is handed over as it came.
    server.ClearRequests();
    ASSERT_EQ(Fetch(t, "/auth"), QX_HTTP_SUCCEEDED);
    EXPECT_STREQ(t.Response(), "moved");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTransferTest, synchronous_mode_completes_inside_begin)
{
    server.SetAnswer("/io/update.php", Body("N"));
    QXHttpTransfer t("QXUpdater");
    EXPECT_EQ(t.Begin("CheckForUpdate", Url("/io/update.php?MD5=x").c_str(), nullptr, QX_HTTP_TO_MEMORY, nullptr,
                      QX_HTTP_SYNCHRONOUS),
              QX_HTTP_SUCCEEDED);
    EXPECT_STREQ(t.Response(), "N");
    EXPECT_FALSE(t.IsInTransfer());

    // Port 1 on the loopback address is expected to have no listener, so the connection fails
    // quickly. The check stops at "returned - " because the rest is libcurl's wording.
    EXPECT_EQ(t.Begin("CheckForUpdate", "http://127.0.0.1:1/io/update.php", nullptr, QX_HTTP_TO_MEMORY, nullptr,
                      QX_HTTP_SYNCHRONOUS),
              QX_HTTP_FAILED);
    EXPECT_EQ(console.Count("[Qorvex] QXUpdater returned - "), 1) << console.Text();
}

TEST_F(HttpTransferTest, abort_releases_a_running_transfer_without_an_end_message)
{
    SimHttpAnswer hang;
    hang.mode = SimHttpAnswer::HANG;
    server.SetAnswer("/auth", hang);
    QXHttpTransfer t("QXAuthHost");
    ASSERT_EQ(t.Begin("AuthPlayer", Url("/auth").c_str(), "uid=1", QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING),
              QX_HTTP_RUNNING);
    // One poll gets the transfer under way, so Abort has to release a connection in progress.
    t.Poll();
    t.Abort();
    EXPECT_FALSE(t.IsInTransfer());
    EXPECT_FALSE(t.HasResponse());
    // Ending a transfer on purpose is no error, so nothing with its name may reach the console.
    EXPECT_EQ(console.Count("QXAuthHost"), 0) << console.Text();
}
} // namespace
