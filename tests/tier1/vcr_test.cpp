// The VCR table's datagram entry reads real datagrams when nobody replaced it.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tier0/vcrmode.h>
#include <unistd.h>

namespace
{

class LoopbackSockets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Receiver = socket(AF_INET, SOCK_DGRAM, 0);
        m_Sender = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(m_Receiver, 0);
        ASSERT_GE(m_Sender, 0);
        // Port 0 lets the kernel pick a free port for each socket, so parallel runs do not
        // collide. getsockname then reads back the ports chosen.
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(m_Receiver, (sockaddr *)&addr, sizeof(addr)), 0);
        ASSERT_EQ(bind(m_Sender, (sockaddr *)&addr, sizeof(addr)), 0);
        socklen_t len = sizeof(m_ReceiverAddr);
        ASSERT_EQ(getsockname(m_Receiver, (sockaddr *)&m_ReceiverAddr, &len), 0);
        // getsockname overwrites the length, so it is set again before the second call.
        len = sizeof(m_SenderAddr);
        ASSERT_EQ(getsockname(m_Sender, (sockaddr *)&m_SenderAddr, &len), 0);
    }
    void TearDown() override
    {
        close(m_Receiver);
        close(m_Sender);
    }

    // If SetUp stops early, TearDown still runs, and close on -1 merely fails.
    int m_Receiver = -1;
    int m_Sender = -1;
    sockaddr_in m_ReceiverAddr = {};
    sockaddr_in m_SenderAddr = {};
};

TEST_F(LoopbackSockets, the_default_entry_returns_the_datagram_and_its_sender)
{
    // Four 0xff bytes and the 7 letters make 11; the literal's terminator is not sent.
    ASSERT_EQ(sendto(m_Sender, "\xff\xff\xff\xffTSource", 11, 0, (sockaddr *)&m_ReceiverAddr, sizeof(m_ReceiverAddr)),
              11);

    char buf[64];
    sockaddr_in from = {};
    int fromlen = sizeof(from);
    int n = g_pVCR->Hook_recvfrom(m_Receiver, buf, sizeof(buf), 0, (sockaddr *)&from, &fromlen);

    ASSERT_EQ(n, 11);
    EXPECT_EQ(memcmp(buf, "\xff\xff\xff\xffTSource", 11), 0);
    EXPECT_EQ(fromlen, (int)sizeof(sockaddr_in));
    // The kernel-chosen port identifies the sending socket; both sides are in network byte order,
    // so no conversion is needed.
    EXPECT_EQ(from.sin_port, m_SenderAddr.sin_port);
}

TEST_F(LoopbackSockets, the_default_entry_reports_errors_like_recvfrom)
{
    char buf[8];
    // Nothing was sent, so MSG_DONTWAIT turns the empty queue into an error instead of a wait.
    EXPECT_EQ(g_pVCR->Hook_recvfrom(m_Receiver, buf, sizeof(buf), MSG_DONTWAIT, nullptr, nullptr), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
    // As an unsigned size, -1 would be a huge length. The entry has to refuse it with EINVAL; with
    // flags 0, a real receive on the empty queue could block.
    EXPECT_EQ(g_pVCR->Hook_recvfrom(m_Receiver, buf, -1, 0, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
