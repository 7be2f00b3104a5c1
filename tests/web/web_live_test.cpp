/*
 * Runs the auth-host and update code end to end against an HTTP server on the loopback address,
 * with a fake engine in place of the game. A test arranges the page's answer, starts an exchange,
 * lets simulated frames drive it, then checks chat, console, files and the requests the server
 * saw. The fixtures build on each other: the base one sets up engine, war mode, server and command
 * line, and the two derived ones add an auth host or a signed update service with its module
 * directory. The plugin state, command line, clock and status number are shared by the whole
 * process, so each test has to leave them as it found them.
 */
#include <openssl/evp.h>
#include <stdio.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/fake_engine.h"
#include "../support/test_env.h"
#include "core/module_info.h"
#include "core/plugin.h"
#include "core/switches.h"
#include "http_server.h"
#include "tier0/icommandline.h"
#include "tier0/platform.h"
#include "tier1/convar.h"
#include "web/auth_host_manager.h"
#include "web/updater.h"

namespace
{
using Lines = std::vector<std::string>;

// Nothing is put between the pieces, so a search can match text that was sent as several messages.
std::string Joined(const Lines &lines)
{
    std::string all;
    for (const std::string &l : lines)
        all += l;
    return all;
}

// A missing or unreadable file gives an empty string rather than an error, so comparing with
// non-empty expected text also proves that the file exists.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string &path, const std::string &text)
{
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the code under test opens it. Binary mode and the string's own length
    // keep zero bytes intact.
    std::ofstream(path, std::ios::binary) << text;
}

// Any failure of stat counts as absent, a missing directory on the way included.
bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A fake engine in war mode with the plugin active, and a live page on the loopback address.
class WebLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine.Install();
        // The switch is changed while the plugin is marked inactive and the mark is set again
        // afterwards. TearDown changes it back in the same way.
        g_QXPlugin.m_State.bActive = false;
        qx_warmode.SetValue(1);
        g_QXPlugin.m_State.bActive = true;
        // A failed assertion leaves only this function. A derived SetUp that called it carries on,
        // while the test body is skipped and TearDown still runs.
        ASSERT_TRUE(server.Start());
        server.RunInBackground(true);
        SetCommandLine("");
    }
    // Undoes the process-wide changes so that the next test starts clean. g_iQXStatus is not among
    // them, which is why the tests that move it set it back to 1 themselves.
    void TearDown() override
    {
        server.Stop();
        g_QXPlugin.m_State.bActive = false;
        qx_warmode.SetValue(0);
        g_QXPlugin.m_State.bActive = true;
        g_QXPlugin.m_BanQueue.Clear();
        CommandLine()->CreateCmdLine("test");
        Plat_SetClockOverride(0);
        FakeEngine::Uninstall();
    }

    // Replaces the whole command line, so options from an earlier call are gone. The one-second
    // time-out lets the cases with a silent or slow peer end well inside the ten seconds RunFrames
    // allows.
    void SetCommandLine(const std::string &extra)
    {
        CommandLine()->CreateCmdLine(("srcds -qx_http_timeout 1 " + extra).c_str());
    }

    // The port is known only once the server has started, so addresses have to be built after
    // SetUp's call to Start.
    std::string Url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    void Answer(const std::string &path, const std::string &body, SimHttpAnswer::Mode mode = SimHttpAnswer::BODY)
    {
        SimHttpAnswer a;
        a.body = body;
        a.mode = mode;
        server.SetAnswer(path, a);
    }

    // Frames at 66 ticks until the predicate holds or the wall-clock limit passes.
    template <typename Tick, typename Done> void RunFrames(Tick tick, Done done, double limitSeconds = 10)
    {
        // Two clocks run here: the limit is wall-clock time, while each frame adds 1/66 s (about
        // 15 ms) of game time and sleeps only 0.3 ms, so game time runs far ahead. The predicate
        // is tested before the first frame, so no frame runs if it already holds. Reaching the
        // limit is not reported, so the caller must check the outcome. A predicate that is always
        // false runs the frames for the full limit, which is how tests show that nothing more
        // happens.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            engine.globals.curtime += 1.0f / 66;
            engine.globals.framecount++;
            tick();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    ConsoleCapture console;
    ScratchModuleDir module;
    CvarEnv cvars;
    FakeEngine engine;
    CSimHttpServer server;
};

class AuthHostLive : public WebLiveTest
{
protected:
    void SetUp() override
    {
        WebLiveTest::SetUp();
        // Follows the base SetUp because the address needs the server's port. No player is
        // connected yet, so tests queue players themselves.
        hosts.SetHostFromText(Url("/auth").c_str());
    }
    // Waits for both conditions, since the host can be between two exchanges while a player is
    // still queued. It returns quietly after ten seconds if the exchange never ends, and the
    // checks that follow have to notice that.
    void AskAbout(edict_t *player)
    {
        hosts.QueuePlayer(player);
        RunFrames([this] { hosts.Tick(); },
                  [this] { return !hosts.CurrentHost()->IsAsking() && hosts.CurrentHost()->QueueLength() == 0; });
    }
    // Built before SetUp runs, so it has no host until SetHostFromText is called there.
    QXAuthHostManager hosts{g_QXPlugin.m_State, g_QXPlugin.m_BanQueue};
};

TEST_F(AuthHostLive, acceptance_with_one_and_six_lines_is_announced_to_everybody)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    edict_t *bob = engine.AddHuman("Bob", "STEAM_0:1:222");
    Answer("/auth", "VGVhbSBSZWQ=");
    AskAbout(alice);
    std::string host = "127.0.0.1:" + std::to_string(server.Port()) + "/auth";
    // Bob was not the one asked about, so his chat proves the announcement reaches the others. One
    // line of answer makes five messages: the header, the host, its line end, the text and its
    // line end.
    EXPECT_EQ(engine.Player(bob).chat,
              (Lines{"\x03Qorvex 4.73 [\x04 Alice - 0:1:111 \x03]\n", host, "\n", "Team Red", "\n"}));
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // The id is sent without its STEAM_ prefix.
    EXPECT_EQ(reqs[0].body, "uid=0:1:111&game=0&gameIP=unknown&gamePort=unknown");

    // Only Alice's chat is cleared because she is the observer for the second answer, which is
    // about Bob.
    engine.Player(alice).chat.clear();
    Answer("/auth", "MQ==,Mg==,Mw==,NA==,NQ==,Ng==");
    AskAbout(bob);
    // One header, two messages for the host, and two for each of the six lines: 1 + 2 + 12 = 15.
    EXPECT_EQ(engine.Player(alice).chat.size(), 1u + 2 + 12);
    EXPECT_EQ(hosts.CurrentHost()->AnswerCount(), 2);
    // Answers keep the order they came in, so index 1 is Bob's, and its last line sits at index 5.
    EXPECT_STREQ(hosts.CurrentHost()->Answer(1)->pszLines[5], "6");
}

TEST_F(AuthHostLive, refusal_shows_the_reason_and_kicks_without_keeping_an_answer)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    // The leading 1 is what makes this a refusal; the encoded field after it is the reason shown
    // to the players.
    Answer("/auth", "1,TGVhZ3VlIGJhbg==,");
    AskAbout(alice);
    // Three messages here against five for an acceptance: the host is not named in a refusal.
    EXPECT_EQ(engine.Player(alice).chat, (Lines{"\x03Qorvex 4.73 [\x04 Alice - 0:1:111 \x03]\n", "League ban", "\n"}));
    EXPECT_NE(Joined(engine.Player(alice).console).find("The Auth-Host refused your connection"), std::string::npos);
    // The kick goes through the ban queue, so being queued there is the sign of it. TearDown
    // empties the queue, as nothing here processes it.
    EXPECT_TRUE(g_QXPlugin.m_BanQueue.IsQueued(alice));
    EXPECT_EQ(hosts.CurrentHost()->AnswerCount(), 0);
}

TEST_F(AuthHostLive, unusable_answers_give_the_failure_line_and_no_kick)
{
    struct Case
    {
        const char *name;
        SimHttpAnswer::Mode mode;
        std::string body;
        const char *log;
    };
    // Six pieces are accepted in the test above, so seven is the first count past the limit. The
    // drip case keeps sending and still times out, which shows that the limit covers the whole
    // exchange and not just silence.
    const Case cases[] = {
        {"html page", SimHttpAnswer::BODY, "<html>down</html>", "The auth-host appears to be offline"},
        {"seven pieces", SimHttpAnswer::BODY, "QQ,QQ,QQ,QQ,QQ,QQ,QQ", "Invalid or unknown response"},
        {"empty body", SimHttpAnswer::BODY, "", "Invalid or unknown response"},
        {"zero", SimHttpAnswer::BODY, "0", "Invalid or unknown response"},
        {"hanging peer", SimHttpAnswer::HANG, "", "QXAuthHost returned - Operation timed out"},
        {"slow drip", SimHttpAnswer::DRIP, "QUJDREVGR0g=", "QXAuthHost returned - Operation timed out"},
        {"disconnect", SimHttpAnswer::DISCONNECT, "QUJD", "QXAuthHost returned - transfer closed"},
    };
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    for (const Case &c : cases)
    {
        engine.Player(alice).chat.clear();
        console.Clear();
        // Alice is the same player in every case, so the manager is reset before she is asked
        // about again.
        hosts.Reset();
        Answer("/auth", c.body, c.mode);
        AskAbout(alice);
        EXPECT_EQ(engine.Player(alice).chat.size(), 5u) << c.name << Joined(engine.Player(alice).chat);
        EXPECT_NE(Joined(engine.Player(alice).chat).find("Unable to authenticate with auth-host"), std::string::npos)
            << c.name;
        EXPECT_NE(console.Text().find(c.log), std::string::npos) << c.name << console.Text();
        // An unusable answer must not be mistaken for a refusal: a broken host would otherwise
        // empty the server.
        EXPECT_FALSE(g_QXPlugin.m_BanQueue.IsQueued(alice)) << c.name;
    }
}

TEST_F(AuthHostLive, a_gigabyte_answer_is_cut_and_fails)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    SimHttpAnswer big;
    big.mode = SimHttpAnswer::STREAM;
    // 1ull << 30 is 1073741824 bytes, 16384 times the 65536 the log line names. The server is told
    // a size instead of being handed a body that large.
    big.streamBytes = 1ull << 30;
    server.SetAnswer("/auth", big);
    AskAbout(alice);
    EXPECT_NE(console.Text().find("QXAuthHost: the answer exceeds 65536 bytes"), std::string::npos);
    EXPECT_NE(Joined(engine.Player(alice).chat).find("Unable to authenticate"), std::string::npos);
}

TEST_F(AuthHostLive, player_leaving_while_asked_releases_the_transfer_and_the_next_is_asked)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    edict_t *bob = engine.AddHuman("Bob", "STEAM_0:1:222");
    // The hanging page keeps Alice's exchange open, so Bob is still waiting in the queue when she
    // leaves.
    Answer("/auth", "", SimHttpAnswer::HANG);
    hosts.QueuePlayer(alice);
    hosts.QueuePlayer(bob);
    EXPECT_TRUE(hosts.CurrentHost()->IsAsking());
    hosts.RemovePlayer(alice);
    engine.Disconnect(alice);
    // Checked before any frame runs: removing the player ends the exchange at once, and Bob's
    // starts only from a later Tick.
    EXPECT_FALSE(hosts.CurrentHost()->IsAsking());
    Answer("/auth", "Qm9i");
    // The page now answers, and the single answer must belong to Bob. Anything left of Alice's
    // exchange would show up as her name in his chat.
    RunFrames([this] { hosts.Tick(); }, [this] { return hosts.CurrentHost()->AnswerCount() == 1; });
    EXPECT_EQ(hosts.CurrentHost()->Answer(0)->pPlayer, bob);
    EXPECT_EQ(Joined(engine.Player(bob).chat).find("Alice"), std::string::npos);
}

TEST_F(AuthHostLive, players_list_with_one_and_several_answers)
{
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    edict_t *bob = engine.AddHuman("Bob", "STEAM_0:1:222");
    // Carol is never asked about, so the list of players without an answer has an entry in both
    // printouts.
    engine.AddHuman("Carol", "STEAM_0:1:333");
    Answer("/auth", "UmVk");
    AskAbout(alice);
    hosts.PrintPlayers(bob);
    std::string one = Joined(engine.Player(bob).console);
    EXPECT_NE(one.find(">> Alice - 0:1:111\nRed\n"), std::string::npos) << one;
    // The divider stands between answers, so a single answer has none; with two it appears once,
    // between Alice and Bob.
    EXPECT_EQ(one.find("-----"), std::string::npos);
    EXPECT_NE(one.find("Qorvex (Auth-Host) Unauthed Players:\nUID  | Name                 | Steam ID      \n"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("#3   | Bob                  | 0:1:222       \n"), std::string::npos) << one;

    Answer("/auth", "Qmx1ZQ==");
    AskAbout(bob);
    // Cleared so that the second printout is judged alone; Bob's console still holds the first
    // one.
    engine.Player(bob).console.clear();
    hosts.PrintPlayers(bob);
    std::string two = Joined(engine.Player(bob).console);
    EXPECT_NE(two.find(">> Alice - 0:1:111\nRed\n-----\n>> Bob - 0:1:222\nBlue\n"), std::string::npos) << two;
    EXPECT_NE(two.find("Carol"), std::string::npos);
}

TEST_F(WebLiveTest, known_hosts_come_from_the_administrators_file)
{
    WriteFile(module.Path() + "/qx_authhosts.txt",
              "// alias url\nleague http://127.0.0.1:1/auth.php\nBad http://x\ncup ftp://x\n"
              "a2 http://a/2\na3 http://a/3\na4 http://a/4\na5 http://a/5\na6 http://a/6\na7 http://a/7\n");
    QXAuthHostManager hosts{g_QXPlugin.m_State, g_QXPlugin.m_BanQueue};
    hosts.LoadKnownHosts((module.Path() + "/").c_str());
    EXPECT_EQ(hosts.KnownCount(), 6);
    EXPECT_STREQ(hosts.Known(0)->DisplayName(), "league");
    EXPECT_NE(console.Text().find("qx_authhosts.txt line 3 ignored"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("more than 6 auth hosts, line 10"), std::string::npos) << console.Text();
    hosts.SetHostFromText("http://127.0.0.1:1/AUTH.php");
    // The pointers are compared: an address that differs only in letter case must select the known
    // entry rather than create a new host.
    EXPECT_EQ(hosts.CurrentHost(), hosts.Known(0));
    console.Clear();
    // Naming the current host once more, by its alias in capitals, is expected to print nothing.
    hosts.SetHostFromText("LEAGUE");
    EXPECT_EQ(console.Text(), "");
}

// A damaged file: a 1 MB line is one line, a zero byte refuses its line (cut there it would be
// a valid address), and past the first few bad lines only a count is logged.
TEST_F(WebLiveTest, a_damaged_hosts_file_is_reported_in_a_few_lines)
{
    std::string text = std::string(1 << 20, 'x') + "\n";
    // The zero byte is added as a character, because a string literal converted to std::string
    // would end at it and the rest of the line would be lost.
    text += std::string("cut http://127.0.0.1/auth") + '\0' + ".evil.example/\n";
    text += "cup http://c/auth\n";
    text += "Bad http://x\n";
    for (int i = 0; i < 500; i++)
        text += std::string("\x7f"
                            "ELF\x01\x02") +
                '\0' + "binary\n";
    text += "late http://d/auth\n";
    WriteFile(module.Path() + "/qx_authhosts.txt", text);
    QXAuthHostManager hosts{g_QXPlugin.m_State, g_QXPlugin.m_BanQueue};
    hosts.LoadKnownHosts((module.Path() + "/").c_str());
    ASSERT_EQ(hosts.KnownCount(), 2);
    EXPECT_STREQ(hosts.Known(0)->DisplayName(), "cup");
    // The host on the last line is still loaded, so bad lines do not stop the reading however many
    // there are.
    EXPECT_STREQ(hosts.Known(1)->DisplayName(), "late");
    const std::string log = console.Text();
    EXPECT_NE(log.find("qx_authhosts.txt line 1 ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("qx_authhosts.txt line 2 ignored: it holds a zero byte"), std::string::npos) << log;
    EXPECT_NE(log.find("qx_authhosts.txt line 4 ignored"), std::string::npos) << log;
    EXPECT_EQ(log.find("line 5 ignored"), std::string::npos) << log;
    EXPECT_NE(log.find("qx_authhosts.txt: 500 more bad line(s) ignored\n"), std::string::npos) << log;
    // The bound also proves that the megabyte line is not echoed into the log.
    EXPECT_LT(log.size(), 1000u) << log;
}

#if defined(__x86_64__)
// The architecture this test program is built for, the other one, and the name of the note that
// tells the next start which old module to delete. The note's name differs by architecture.
const char kArch[] = "x86_64", kOtherArch[] = "i386", kOldNote[] = "qorvexold_x64.txt";
#else
const char kArch[] = "i386", kOtherArch[] = "x86_64", kOldNote[] = "qorvexold.txt";
#endif

std::string Base64(const std::string &data)
{
    // EVP_EncodeBlock writes four characters for every three bytes begun, plus a terminating zero.
    // Five bytes give 4 * (5 / 3 + 1) + 1 = 9: eight characters and the zero. The output has no
    // line breaks, so it fits into one comma-separated field.
    std::vector<unsigned char> out(4 * (data.size() / 3 + 1) + 1);
    EVP_EncodeBlock(out.data(), (const unsigned char *)data.data(), (int)data.size());
    return (const char *)out.data();
}

std::string Sha256Hex(const std::string &data)
{
    unsigned char d[32];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
    // 32 bytes make 64 digits plus a terminator. Each snprintf ends its pair with a zero that the
    // next pair overwrites, and the last one lands on hex[64].
    char hex[65];
    for (int i = 0; i < 32; i++)
        snprintf(hex + i * 2, 3, "%02x", d[i]);
    return hex;
}

// Size and hash are computed from the module passed in, so the manifest is true for those bytes
// and a test makes a mismatch by serving different ones.
std::string ManifestOf(const std::string &version, const std::string &module, const std::string &arch = kArch)
{
    return "qorvex-update-manifest 1\nversion " + version + "\narch " + arch + "\nsize " +
           std::to_string(module.size()) + "\nsha256 " + Sha256Hex(module) + "\n";
}

const char kLoader[] = "\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex\"\n}\n";
// The loader file after an update to 4.74: the version is appended to the module's name without
// its dot.
const char kLoader474[] = "\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex474\"\n}\n";

// An update service with a real Ed25519 key pair made for this test.
class UpdaterLive : public WebLiveTest
{
protected:
    void SetUp() override
    {
        WebLiveTest::SetUp();
        dir = module.Path() + "/";
        WriteFile(dir + "qorvex.so", "old module");
        // The digest of the running module, which the update request carries as its MD5 parameter.
        ASSERT_TRUE(QXComputeFileMD5((dir + "qorvex.so").c_str(), runningMD5));
        WriteFile(dir + "qorvex.vdf", kLoader);
        // This loader names an already versioned module, so a 32-bit update must turn qorvex473
        // into qorvex474 as well as add a version to a plain name.
        WriteFile(dir + "qorvex_css.vdf", "\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex473\"\n}\n");
        WriteFile(dir + "qorvex_x64.vdf", kLoader);

        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        ASSERT_TRUE(ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1);
        EVP_PKEY_CTX_free(ctx);
        unsigned char pub[32];
        size_t len = sizeof pub;
        // An Ed25519 public key is 32 raw bytes; the -qx_update_key option is given them as 64 hex
        // digits.
        EVP_PKEY_get_raw_public_key(key, pub, &len);
        char hex[65];
        for (int i = 0; i < 32; i++)
            snprintf(hex + i * 2, 3, "%02x", pub[i]);
        keyHex = hex;
        // Starts with the four bytes that open an ELF file. The literal is split after \x7f
        // because the E would otherwise be read as another hex digit. With the 5000 filler letters
        // the module is 5016 bytes long.
        newModule = std::string("\x7f"
                                "ELF new module ") +
                    std::string(5000, 'm');
        Answer("/io/download.php", newModule);
    }
    void TearDown() override
    {
        // Also correct when SetUp failed before the key was made, since EVP_PKEY_free ignores a
        // null pointer.
        EVP_PKEY_free(key);
        WebLiveTest::TearDown();
    }

    std::string Sign(const std::string &data)
    {
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_MD_CTX *md = EVP_MD_CTX_new();
        // Ed25519 hashes the message itself, so the digest argument has to be null and the data
        // must be signed in one EVP_DigestSign call rather than fed in piecemeal.
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(md, sig, &len, (const unsigned char *)data.data(), data.size());
        EVP_MD_CTX_free(md);
        // A 64-byte signature becomes 88 characters plus the terminating zero, so 89 of the 100
        // bytes are used.
        unsigned char b64[100];
        EVP_EncodeBlock(b64, sig, 64);
        return (const char *)b64;
    }
    std::string MD5Of(const std::string &data)
    {
        // QXComputeFileMD5 takes a path, so the data goes through a scratch file, which is removed
        // again to keep the module directory as the test arranged it.
        WriteFile(dir + "scratch.bin", data);
        char md5[33];
        QXComputeFileMD5((dir + "scratch.bin").c_str(), md5);
        remove((dir + "scratch.bin").c_str());
        return md5;
    }
    // An answer whose signed manifest says what the test asks; the answer's own version text
    // is the manifest's unless told otherwise.
    std::string Offer(const std::string &version, const std::string &id = "build7", const std::string &arch = kArch,
                      const std::string &claimed = "")
    {
        // The fields are 1, build id, version text, MD5 of the module, encoded manifest and its
        // signature. Base64 contains no comma, so the last two cannot upset the splitting. The
        // signature covers the manifest's plain text, not its encoded form.
        std::string manifest = ManifestOf(version, newModule, arch);
        return "1," + id + "," + (claimed.empty() ? version : claimed) + "," + MD5Of(newModule) + "," +
               Base64(manifest) + "," + Sign(manifest);
    }
    void Start(bool withKey = true)
    {
        // The options are put in place before the updater is configured; withKey set to false
        // leaves a service that has no key to verify with.
        SetCommandLine("-qx_update_url " + Url("/") + (withKey ? " -qx_update_key " + keyHex : ""));
        updater.Configure(dir.c_str(), "qorvex.so", runningMD5);
    }

    std::string dir;
    char runningMD5[33];
    // Owned by the fixture: null until SetUp creates it, released in TearDown.
    EVP_PKEY *key = nullptr;
    std::string keyHex;
    std::string newModule;
    QXUpdater updater{g_QXPlugin.m_State};
};

TEST_F(UpdaterLive, a_signed_newer_build_is_installed_at_load_and_the_old_module_goes_next_load)
{
    // The id holds a space and an ampersand to show that it is escaped in the download address, as
    // %20 and %26. Unescaped, the ampersand would start a new parameter.
    Answer("/io/update.php", Offer("4.74", "b 7&x"));
    Start();
    // No frames run here: at load the check, the download and the installation all finish within
    // this one call.
    EXPECT_TRUE(updater.LoadTimeUpdate());
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].target, std::string("/io/update.php?MD5=") + runningMD5 + "&arch=" + kArch);
    EXPECT_EQ(reqs[1].target, std::string("/io/download.php?id=b%207%26x&ext=so&arch=") + kArch);
    EXPECT_EQ(ReadFile(dir + "qorvex474.so"), newModule);
    // The download is written under a .part name, so a leftover one would mean that it was not
    // moved into place.
    EXPECT_FALSE(Exists(dir + "qorvex474.so.part"));
    // Each architecture points only its own loader files at the new module.
#if defined(__x86_64__)
    EXPECT_EQ(ReadFile(dir + "qorvex_x64.vdf"), kLoader474);
    EXPECT_EQ(ReadFile(dir + "qorvex.vdf"), kLoader);
    EXPECT_FALSE(Exists(dir + "qorvexold.txt"));
    const char *pszRewritten = "[Qorvex] \"qorvex_x64.vdf\" successfully updated\n";
#else
    EXPECT_EQ(ReadFile(dir + "qorvex.vdf"), kLoader474);
    EXPECT_EQ(ReadFile(dir + "qorvex_css.vdf"), kLoader474);
    EXPECT_EQ(ReadFile(dir + "qorvex_x64.vdf"), kLoader);
    EXPECT_FALSE(Exists(dir + "qorvexold_x64.txt"));
    const char *pszRewritten = "[Qorvex] \"qorvex.vdf\" successfully updated\n";
#endif
    EXPECT_FALSE(Exists(dir + "qorvex.vdf.tmp"));
    EXPECT_EQ(ReadFile(dir + kOldNote), "qorvex.so");
    EXPECT_EQ(g_iQXStatus, 4);
    for (const char *line :
         {"[Qorvex] An update was found! (Version: 4.74)\n", "[Qorvex] Update Successfully Downloaded\n", pszRewritten,
          "[Qorvex] Updating Finished. Restart the game-server to complete the update!\n"})
        EXPECT_NE(console.Text().find(line), std::string::npos) << line << console.Text();
    g_iQXStatus = 1;

    // The next start runs the new module, which finds the note.
    QXUpdater next(g_QXPlugin.m_State);
    // Configured under the new file name, so the module named in the note is no longer the running
    // one and can be deleted.
    next.Configure(dir.c_str(), "qorvex474.so", runningMD5);
    EXPECT_TRUE(next.CompleteOldVersionRemoval());
    EXPECT_FALSE(Exists(dir + "qorvex.so"));
    EXPECT_FALSE(Exists(dir + kOldNote));
    EXPECT_TRUE(Exists(dir + "qorvex474.so"));
}

#if defined(__x86_64__)
// The layout a 64-bit server is given: the module in addons/qorvex/bin/linux64/, named by
// addons/qorvex_x64.vdf; the 32-bit module and its loader file in addons/ are not touched.
TEST_F(UpdaterLive, the_x86_64_module_rewrites_the_loader_file_above_its_own_directory)
{
    // The loader file lies three directories above the module, so the updater has to search
    // upwards from the directory it is given.
    std::string bin = dir + "qorvex/bin/linux64/";
    ASSERT_EQ(system(("mkdir -p " + bin).c_str()), 0);
    WriteFile(bin + "qorvex.so", "old module");
    const std::string loader = "\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex/bin/linux64/qorvex\"\n}\n";
    WriteFile(dir + "qorvex_x64.vdf", loader);
    Answer("/io/update.php", Offer("4.74"));
    SetCommandLine("-qx_update_url " + Url("/") + " -qx_update_key " + keyHex);
    // Start is not used because it would configure the updater with the loader's directory instead
    // of the module's.
    updater.Configure(bin.c_str(), "qorvex.so", runningMD5);
    EXPECT_TRUE(updater.LoadTimeUpdate()) << console.Text();
    EXPECT_EQ(ReadFile(bin + "qorvex474.so"), newModule);
    // Just the module's name changes; the path in front of it must survive. The old-module note,
    // in contrast, is kept beside the module.
    EXPECT_EQ(ReadFile(dir + "qorvex_x64.vdf"),
              "\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex/bin/linux64/qorvex474\"\n}\n");
    EXPECT_EQ(ReadFile(dir + "qorvex.vdf"), kLoader);
    EXPECT_EQ(ReadFile(bin + "qorvexold_x64.txt"), "qorvex.so");
    g_iQXStatus = 1;
}
#endif

TEST_F(UpdaterLive, nothing_is_installed_from_an_unusable_offer_or_download)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        bool withKey;
        std::string log;
    };
    // A complete, valid offer that many cases damage in one place, so that the log text can be
    // tied to a single check. Cutting at the last comma removes the signature field.
    std::string good = Offer("4.74");
    // Version 4.8 counts as older than the running 4.73, although it would be the larger of the
    // two as a decimal number.
    const Case cases[] = {
        {"up to date", [&] { Answer("/io/update.php", "N"); }, true, "Your plugin version is up-to-date"},
        {"odd", [&] { Answer("/io/update.php", "0,a,4.74,x"); }, true, "Odd update response"},
        {"invalid", [&] { Answer("/io/update.php", "1,a"); }, true, "Invalid response from update server"},
        {"page gone", [&] { Answer("/io/update.php", "<html>"); }, true, "update page has disappeared"},
        {"no signature", [&] { Answer("/io/update.php", good.substr(0, good.rfind(','))); }, true,
         "carries no signed manifest"},
        {"the older form: a signature over the module, no manifest",
         [&] { Answer("/io/update.php", "1,build7,4.74," + MD5Of(newModule) + "," + Sign(newModule)); }, true,
         "carries no signed manifest"},
        {"bad signature", [&] { Answer("/io/update.php", good.substr(0, good.rfind(',') + 1) + Sign("other")); }, true,
         "the manifest's signature does not verify"},
        {"signed text that is no manifest",
         [&]
         {
             // The signature over this text is genuine, so it is the manifest's format that has to
             // be refused.
             std::string text = "version 4.74\n";
             Answer("/io/update.php", "1,b,4.74," + MD5Of(newModule) + "," + Base64(text) + "," + Sign(text));
         },
         true, "the manifest is malformed"},
        {"a longer download",
         [&]
         {
             Answer("/io/update.php", good);
             Answer("/io/download.php", newModule + "!");
         },
         true, "larger than its manifest says"},
        {"a shorter download",
         [&]
         {
             Answer("/io/update.php", good);
             Answer("/io/download.php", newModule.substr(1));
         },
         true, "shorter than its manifest says"},
        {"other bytes of the same size",
         [&]
         {
             Answer("/io/update.php", good);
             std::string other = newModule;
             // Flips one bit among the filler letters: the size still matches and just the hash
             // can tell.
             other[100] ^= 1;
             Answer("/io/download.php", other);
         },
         true, "SHA-256 is not its manifest's"},
        {"the other architecture's module", [&] { Answer("/io/update.php", Offer("4.74", "b", kOtherArch)); }, true,
         (std::string("built for ") + kOtherArch + ", this server runs " + kArch).c_str()},
        // A signed old build under a made-up newer version: the signed version decides.
        {"rollback under a newer version text", [&] { Answer("/io/update.php", Offer("4.70", "b", kArch, "9.99")); },
         true, "the answer names version 9.99, its manifest 4.70"},
        {"rollback", [&] { Answer("/io/update.php", Offer("4.70")); }, true, "version 4.70 is not newer"},
        {"no key", [&] { Answer("/io/update.php", good); }, false, "reported, never installed"},
        {"equal version", [&] { Answer("/io/update.php", Offer("4.73")); }, true, "is not newer than the running"},
        {"older version", [&] { Answer("/io/update.php", Offer("4.8")); }, true, "is not newer than the running"},
        {"path in version", [&] { Answer("/io/update.php", Offer("../../4.74")); }, true,
         "version text or MD5 is unusable"},
    };
    for (const Case &c : cases)
    {
        console.Clear();
        // Restores the good module first, since earlier cases replaced the download page; arrange
        // may then replace it again.
        Answer("/io/download.php", newModule);
        c.arrange();
        // A new updater for every case, so that no check time or state carries over from the one
        // before.
        QXUpdater fresh(g_QXPlugin.m_State);
        SetCommandLine("-qx_update_url " + Url("/") + (c.withKey ? " -qx_update_key " + keyHex : ""));
        fresh.Configure(dir.c_str(), "qorvex.so", runningMD5);
        EXPECT_FALSE(fresh.LoadTimeUpdate()) << c.name;
        EXPECT_NE(console.Text().find(c.log), std::string::npos) << c.name << console.Text();
        EXPECT_FALSE(Exists(dir + "qorvex474.so")) << c.name;
        EXPECT_FALSE(Exists(dir + "qorvex474.so.part")) << c.name;
        EXPECT_FALSE(Exists(dir + kOldNote)) << c.name;
        EXPECT_EQ(ReadFile(dir + "qorvex.vdf"), kLoader) << c.name;
        EXPECT_EQ(ReadFile(dir + "qorvex_x64.vdf"), kLoader) << c.name;
        // A download that was started and refused says so; it never stays "downloading".
        EXPECT_NE(g_iQXStatus, 3) << c.name;
        g_iQXStatus = 1;
    }
}

// A refused download must not stick: the status says it failed, and the next check fetches the
// same build again instead of taking it for installed.
TEST_F(UpdaterLive, a_failed_download_is_reported_and_fetched_again_at_the_next_check)
{
    const time_t t0 = 1700000000;
    Plat_SetClockOverride(t0);
    Answer("/io/update.php", Offer("4.74"));
    Answer("/io/download.php", newModule + "junk");
    Start();
    EXPECT_FALSE(updater.LoadTimeUpdate());
    EXPECT_EQ(g_iQXStatus, 7);
    // Back to idle and not stuck in the download, otherwise the later check could not start.
    EXPECT_EQ(updater.State(), QX_UPDATER_IDLE);
    EXPECT_NE(console.Text().find("[Qorvex] Error downloading update, the download is larger than its manifest says\n"
                                  "[Qorvex] Update Failed\n"),
              std::string::npos)
        << console.Text();
    EXPECT_FALSE(Exists(dir + "qorvex474.so.part"));

    Answer("/io/download.php", newModule);
    // One second past the 1800 that must lie between manual checks.
    Plat_SetClockOverride(t0 + 1801);
    updater.UpdateCommand(nullptr, false);
    // Unlike the load-time call, a check asked for by command advances with the frames, from the
    // request through the download to the installation.
    RunFrames([this] { updater.Tick(true); }, [this] { return updater.State() == QX_UPDATER_UPDATED; });
    EXPECT_EQ(updater.State(), QX_UPDATER_UPDATED);
    EXPECT_EQ(ReadFile(dir + "qorvex474.so"), newModule);
    EXPECT_EQ(g_iQXStatus, 4);
    // Two checks and two downloads; four requests prove that the build was really fetched again.
    EXPECT_EQ(server.Requests().size(), 4u);

    // The build now installed is not fetched a third time.
    Plat_SetClockOverride(t0 + 2 * 1801);
    updater.UpdateCommand(nullptr, false);
    RunFrames([this] { updater.Tick(true); }, [this] { return server.Requests().size() == 5; });
    // One more second of frames gives an unwanted download time to show up as a sixth request.
    RunFrames([this] { updater.Tick(true); }, [] { return false; }, 1);
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(updater.State(), QX_UPDATER_UPDATED);
    EXPECT_EQ(g_iQXStatus, 4);
    g_iQXStatus = 1;
}

TEST_F(UpdaterLive, a_download_an_earlier_run_left_half_written_is_removed_at_load)
{
    WriteFile(dir + "qorvex474.so.part", "half");
    WriteFile(dir + "qorvex5b.so.part", "half");
    // The two files that stay each miss one half of the pattern: notes.so.part has another
    // beginning, qorvex474.so.partial another ending. Deleting by ending alone would remove a
    // stranger's file.
    WriteFile(dir + "notes.so.part", "kept");
    WriteFile(dir + "qorvex474.so.partial", "kept");
    // No update address is on the command line, so the clean-up has to happen even when there is
    // no service to ask.
    updater.Configure(dir.c_str(), "qorvex.so", runningMD5);
    EXPECT_FALSE(updater.LoadTimeUpdate());
    EXPECT_FALSE(Exists(dir + "qorvex474.so.part"));
    EXPECT_FALSE(Exists(dir + "qorvex5b.so.part"));
    EXPECT_TRUE(Exists(dir + "notes.so.part"));
    EXPECT_TRUE(Exists(dir + "qorvex474.so.partial"));
    EXPECT_EQ(console.Count("a download an earlier run did not finish"), 2);
}

TEST_F(UpdaterLive, unloading_mid_download_leaves_no_half_file)
{
    Plat_SetClockOverride(1700000000);
    SimHttpAnswer drip;
    drip.mode = SimHttpAnswer::DRIP;
    drip.body = newModule;
    // Slow enough for the frames to catch the download while the .part file exists.
    drip.dripSeconds = 0.05;
    server.SetAnswer("/io/download.php", drip);
    Answer("/io/update.php", Offer("4.74"));
    Start();
    // The updater is driven by frames instead of LoadTimeUpdate, which would return only after the
    // download had ended. Having no earlier check, it starts one by itself.
    RunFrames([this] { updater.Tick(true); }, [this] { return Exists(dir + "qorvex474.so.part"); });
    ASSERT_EQ(updater.State(), QX_UPDATER_DOWNLOADING);
    updater.Shutdown();
    EXPECT_FALSE(Exists(dir + "qorvex474.so.part"));
    g_iQXStatus = 1;
}

TEST_F(UpdaterLive, without_a_service_the_updater_stays_idle)
{
    updater.Configure(dir.c_str(), "qorvex.so", runningMD5);
    EXPECT_FALSE(updater.LoadTimeUpdate());
    EXPECT_EQ(console.Count("No update service is configured (-qx_update_url), the updater stays idle"), 1);
    console.Clear();
    // The command gives its own answer, different from the line logged at load, and neither of
    // them sends a request.
    updater.UpdateCommand(nullptr, false);
    EXPECT_EQ(console.Text(), "[Qorvex] No update service is configured (start the server with -qx_update_url)\n");
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdaterLive, manual_checks_wait_thirty_minutes_and_automatic_ones_six_hours)
{
    const time_t t0 = 1700000000;
    Plat_SetClockOverride(t0);
    Answer("/io/update.php", "N");
    Start();
    EXPECT_FALSE(updater.LoadTimeUpdate());
    EXPECT_EQ(updater.LastCheckTime(), t0);

    // 1799 of the 1800 seconds have passed, which leaves 0 minutes and 1 second. The refused
    // command must not restart the wait: the automatic check below is still counted from t0.
    Plat_SetClockOverride(t0 + 1799);
    console.Clear();
    updater.UpdateCommand(nullptr, false);
    EXPECT_NE(console.Text().find("Insufficient time between update queries, please try again later\n[Qorvex] 0 "
                                  "minutes 1 seconds remain...\n"),
              std::string::npos)
        << console.Text();

    // Exactly six hours is still too early; the check comes one second later. The short run before
    // that shows that no request is sent.
    Plat_SetClockOverride(t0 + 21600);
    RunFrames([this] { updater.Tick(true); }, [] { return false; }, 0.3);
    EXPECT_EQ(server.Requests().size(), 1u);
    Plat_SetClockOverride(t0 + 21601);
    RunFrames([this] { updater.Tick(true); }, [this] { return server.Requests().size() == 2; }, 5);
    ASSERT_EQ(server.Requests().size(), 2u);
    // Lets the answer be dealt with before the next command, so that the updater is free again.
    RunFrames([this] { updater.Tick(true); }, [this] { return updater.State() == QX_UPDATER_IDLE; }, 5);

    // The wait is counted from the latest check, here the automatic one at t0 + 21601.
    Plat_SetClockOverride(t0 + 21601 + 1801);
    // The second argument asks for beta builds, which adds beta=1 to the request.
    updater.UpdateCommand(nullptr, true);
    RunFrames([this] { updater.Tick(true); }, [this] { return updater.State() == QX_UPDATER_IDLE; }, 5);
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].target,
              std::string("/io/update.php?MD5=") + runningMD5 + "&arch=" + kArch + "&beta=1");
}

TEST_F(UpdaterLive, an_update_found_with_players_waits_until_the_last_one_leaves)
{
    Plat_SetClockOverride(1700000000);
    Answer("/io/update.php", Offer("4.74"));
    Start();
    // Alice joins before the first frame, so the offer is found while the server is occupied.
    edict_t *alice = engine.AddHuman("Alice", "STEAM_0:1:111");
    RunFrames([this] { updater.Tick(true); }, [this] { return updater.State() == QX_UPDATER_FOUND; });
    ASSERT_EQ(updater.State(), QX_UPDATER_FOUND);
    // With a player present the offer is held, however many frames pass.
    RunFrames([this] { updater.Tick(true); }, [] { return false; }, 0.3);
    EXPECT_EQ(updater.State(), QX_UPDATER_FOUND);
    engine.Disconnect(alice);
    // The offer already found is used once the server is empty, and the same frames carry out the
    // download and the installation.
    RunFrames([this] { updater.Tick(true); }, [this] { return updater.State() == QX_UPDATER_UPDATED; });
    EXPECT_EQ(updater.State(), QX_UPDATER_UPDATED);
    EXPECT_EQ(ReadFile(dir + "qorvex474.so"), newModule);
    g_iQXStatus = 1;
}
} // namespace
