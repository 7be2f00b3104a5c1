/*
 * Sends and receives UDP datagrams on a loopback port, one string for each datagram. Open must
 * succeed first, as the other calls use m_Fd as it stands. The socket does not block, so a reader
 * waits in WaitReadable and then calls Receive until it returns false.
 */
#include "net_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    return a;
}

bool CSimUdpSocket::Open(int port, std::string &error)
{
    // Frees the earlier socket first, so the same port can be opened again; if opening fails, the
    // object is left closed.
    Close();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
    {
        error = std::string("socket: ") + strerror(errno);
        return false;
    }
    sockaddr_in a = LoopbackAddress(port);
    if (bind(fd, (sockaddr *)&a, sizeof a) != 0)
    {
        error = "UDP port " + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof a;
    // For port 0 this fetches the port the kernel chose.
    getsockname(fd, (sockaddr *)&a, &len);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_Fd = fd;
    m_Port = ntohs(a.sin_port);
    return true;
}

void CSimUdpSocket::Close()
{
    if (m_Fd >= 0)
        close(m_Fd);
    m_Fd = -1;
    m_Port = 0;
}

bool CSimUdpSocket::SendTo(const std::string &bytes, const sockaddr_in &to) const
{
    return sendto(m_Fd, bytes.data(), bytes.size(), 0, (const sockaddr *)&to, sizeof to) == (ssize_t)bytes.size();
}

bool CSimUdpSocket::SendToPort(const std::string &bytes, int port) const
{
    return SendTo(bytes, LoopbackAddress(port));
}

bool CSimUdpSocket::WaitReadable(int milliseconds) const
{
    pollfd p = {m_Fd, POLLIN, 0};
    int r;
    // A signal restarts the wait with the full time.
    do
        r = poll(&p, 1, milliseconds);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

bool CSimUdpSocket::Receive(std::string &bytes) const
{
    char buf[65536];
    ssize_t n = recv(m_Fd, buf, sizeof buf, 0);
    // Zero is an empty datagram and counts as received.
    if (n < 0)
        return false;
    bytes.assign(buf, (size_t)n);
    return true;
}
