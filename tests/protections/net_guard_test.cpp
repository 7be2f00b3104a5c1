// Hostile datagrams are read past before the engine sees them, and the engine's receive entry
// comes back exactly as it was.
#include "protection_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protections/net_datagram.h"
#include "protections/net_guard.h"

namespace
{
struct DatagramCase
{
    const char *what;
    std::string bytes;
    int length; // the receive result; differs from the byte count only for errors
    bool dropEmptyAndL, dropPlayerQueries;
    bool discarded;
};

std::string Connectionless(char type, const std::string &rest = "")
{
    return std::string("\xFF\xFF\xFF\xFF", 4) + type + rest;
}

TEST(NetDatagramFilter, discards_exactly_the_datagrams_its_flags_name)
{
    const std::string split = std::string("\xFE\xFF\xFF\xFF", 4) + "l\x01\x00\x00\x00";
    const DatagramCase cases[] = {
        {"empty, protection on", "", 0, true, false, true},
        {"empty, protection off", "", 0, false, true, false},
        {"receive error", "", -1, true, true, false},
        {"four 0xFF bytes only", std::string("\xFF\xFF\xFF\xFF", 4), 4, true, true, false},
        {"'l' on its own", Connectionless('l'), 5, true, false, true},
        {"'l' with more bytes", Connectionless('l', "junk"), 9, true, false, true},
        {"'l', protection off", Connectionless('l'), 5, false, true, false},
        {"player query, hidden", Connectionless('U', "\xFF\xFF\xFF\xFF"), 9, false, true, true},
        {"player query, not hidden", Connectionless('U', "\xFF\xFF\xFF\xFF"), 9, true, false, false},
        {"info query", Connectionless('T', std::string("Source Engine Query\0", 20)), 25, true, true, false},
        {"rules query", Connectionless('V', "\xFF\xFF\xFF\xFF"), 9, true, true, false},
        {"upper-case 'L'", Connectionless('L'), 5, true, true, false},
        {"split packet carrying 'l'", split, (int)split.size(), true, true, false},
        {"game traffic", std::string("\x01\x00\x00\x00l\x55", 6), 6, true, true, false},
        {"three 0xFF then 'l'", std::string("\xFF\xFF\xFFlU", 5), 5, true, true, false},
    };
    for (const DatagramCase &c : cases)
        EXPECT_EQ(QXShouldDiscardDatagram(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.length,
                                          c.dropEmptyAndL, c.dropPlayerQueries),
                  c.discarded)
            << c.what;
}

// A real UDP socket on loopback, read as the engine reads it: through g_pVCR.
class NetGuardTest : public ProtectionTest
{
protected:
    void SetUp() override
    {
        ProtectionTest::SetUp();
        m_Server = Bind();
        m_Client = Bind();
        fcntl(m_Server, F_SETFL, O_NONBLOCK);
        socklen_t len = sizeof m_ServerAddr;
        getsockname(m_Server, (sockaddr *)&m_ServerAddr, &len);
    }
    void TearDown() override
    {
        close(m_Server);
        close(m_Client);
        qx_dosprotect.SetValue(1);
        qx_ignoreplayerqueries.SetValue(0);
        ProtectionTest::TearDown();
    }
    static int Bind()
    {
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, (sockaddr *)&a, sizeof a);
        return s;
    }
    void Send(const std::string &bytes)
    {
        ASSERT_EQ(sendto(m_Client, bytes.data(), bytes.size(), 0, (sockaddr *)&m_ServerAddr, sizeof m_ServerAddr),
                  (ssize_t)bytes.size());
    }
    // Every read the engine's network step makes until nothing is waiting: the datagrams it is
    // handed, by their type byte (or "empty", or the first byte in hex for other traffic).
    std::vector<std::string> EngineReads()
    {
        std::vector<std::string> seen;
        char buf[2048];
        for (;;)
        {
            sockaddr_in from = {};
            int fromlen = (int)sizeof from;
            int n = g_pVCR->Hook_recvfrom(m_Server, buf, (int)sizeof buf, 0, (sockaddr *)&from, &fromlen);
            if (n < 0)
                return seen;
            EXPECT_EQ(fromlen, (int)sizeof from);
            if (n == 0)
                seen.push_back("empty");
            else if (n > 4 && (unsigned char)buf[0] == 0xFF)
                seen.push_back(std::string(1, buf[4]));
            else
                seen.push_back(std::to_string((unsigned char)buf[0]));
        }
    }
    void SendAll()
    {
        Send("");
        Send(Connectionless('l'));
        Send(Connectionless('T', std::string("Source Engine Query\0", 20)));
        Send("");
        Send(Connectionless('U', "\xFF\xFF\xFF\xFF"));
        Send(Connectionless('V', "\xFF\xFF\xFF\xFF"));
        Send(std::string("\xFE\xFF\xFF\xFF\x01\x00\x00\x00", 8));
        Send(Connectionless('l', "ong"));
        Send(std::string("\x07\x00\x00\x00", 4));
    }

    int m_Server = -1, m_Client = -1;
    sockaddr_in m_ServerAddr = {};
};

using Reads = std::vector<std::string>;

TEST_F(NetGuardTest, defaults_read_past_empty_and_l_datagrams_only)
{
    ASSERT_TRUE(g_QXPlugin.m_NetGuard.RefreshHook());
    EXPECT_EQ(console.Text(), "[Qorvex] Net Hook Enabled\n");
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"T", "U", "V", "254", "7"}));
}

TEST_F(NetGuardTest, hidden_player_list_with_dos_protection_off_passes_empty_and_l)
{
    qx_dosprotect.SetValue(0);
    qx_ignoreplayerqueries.SetValue(1); // the change callbacks refresh by themselves
    EXPECT_TRUE(g_QXPlugin.m_NetGuard.IsHookInstalled());
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"empty", "l", "T", "empty", "V", "254", "l", "7"}));
}

// What the wrapper drops follows the variables at once, without reinstalling.
TEST_F(NetGuardTest, a_second_variable_changes_what_is_dropped_without_a_message)
{
    g_QXPlugin.m_NetGuard.RefreshHook();
    console.Clear();
    qx_ignoreplayerqueries.SetValue(1);
    EXPECT_EQ(console.Text(), "");
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"T", "V", "254", "7"}));
}

TEST_F(NetGuardTest, both_variables_off_restores_the_entry_with_one_message)
{
    g_QXPlugin.m_NetGuard.RefreshHook();
    qx_ignoreplayerqueries.SetValue(1);
    console.Clear();
    qx_ignoreplayerqueries.SetValue(0);
    qx_dosprotect.SetValue(0);
    EXPECT_EQ(console.Text(), "[Qorvex] Net Hook Disabled\n");
    EXPECT_TRUE(VCRUnchanged());
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"empty", "l", "T", "empty", "U", "V", "254", "l", "7"}));
}

TEST_F(NetGuardTest, an_inactive_plugin_drops_nothing_whatever_the_variables)
{
    g_QXPlugin.m_NetGuard.RefreshHook();
    g_QXPlugin.m_State.bActive = false;
    console.Clear();
    qx_ignoreplayerqueries.SetValue(1);
    EXPECT_EQ(console.Text(), "[Qorvex] Net Hook Disabled\n");
    EXPECT_TRUE(VCRUnchanged());
    EXPECT_FALSE(g_QXPlugin.m_NetGuard.RefreshHook());
    g_QXPlugin.m_State.bActive = true;
}

// The wrapper saves whatever was in the entry, even another module's function, and puts that back.
TEST_F(NetGuardTest, removal_restores_the_entry_found_at_installation)
{
    int (*const previous)(int, char *, int, int, sockaddr *, int *) = g_pVCR->Hook_recvfrom;
    static int s_Calls;
    s_Calls = 0;
    auto other = [](int s, char *buf, int len, int flags, sockaddr *from, int *fromlen)
    {
        s_Calls++;
        return (int)recvfrom(s, buf, (size_t)len, flags, from, (socklen_t *)fromlen);
    };
    g_pVCR->Hook_recvfrom = other;
    g_QXPlugin.m_NetGuard.RefreshHook();
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"T", "U", "V", "254", "7"}));
    EXPECT_EQ(s_Calls, 10); // nine datagrams and the empty queue, each read through the saved entry
    g_QXPlugin.m_NetGuard.RemoveHook();
    EXPECT_TRUE(g_pVCR->Hook_recvfrom == +other);
    EXPECT_EQ(console.Text(), "[Qorvex] Net Hook Enabled\n"); // removal at unload is silent
    g_pVCR->Hook_recvfrom = previous;
}

// Another module wrapped the entry after Qorvex. Removal must not drop its wrapper (which would
// also keep calling into Qorvex): the entry stays, one line says so, Qorvex's filter behind it
// lets everything through, and switching on again filters without chaining a second time.
TEST_F(NetGuardTest, removal_leaves_a_later_module_s_wrapper_in_place)
{
    g_QXPlugin.m_NetGuard.RefreshHook();
    static int (*s_Found)(int, char *, int, int, sockaddr *, int *);
    static int s_Calls;
    s_Found = g_pVCR->Hook_recvfrom;
    s_Calls = 0;
    auto later = [](int s, char *buf, int len, int flags, sockaddr *from, int *fromlen)
    {
        s_Calls++;
        return s_Found(s, buf, len, flags, from, fromlen);
    };
    g_pVCR->Hook_recvfrom = later;
    console.Clear();
    qx_dosprotect.SetValue(0);
    EXPECT_FALSE(g_QXPlugin.m_NetGuard.IsHookInstalled());
    EXPECT_TRUE(g_pVCR->Hook_recvfrom == +later);
    EXPECT_EQ(console.Text(), "[Qorvex] Another module replaced the engine's datagram entry after Qorvex: left in "
                              "place, Qorvex's filter stays behind it and lets everything through\n"
                              "[Qorvex] Net Hook Disabled\n");
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"empty", "l", "T", "empty", "U", "V", "254", "l", "7"}));
    EXPECT_EQ(s_Calls, 10);
    qx_dosprotect.SetValue(1);
    EXPECT_TRUE(g_pVCR->Hook_recvfrom == +later);
    SendAll();
    EXPECT_EQ(EngineReads(), (Reads{"T", "U", "V", "254", "7"}));
    // The later module leaves, putting back what it found; now the engine's entry comes back.
    g_pVCR->Hook_recvfrom = s_Found;
    g_QXPlugin.m_NetGuard.RemoveHook();
    EXPECT_TRUE(VCRUnchanged());
}
} // namespace
