// UDP on the loopback address: the server's one socket, which the engine reads only through
// g_pVCR->Hook_recvfrom (so a plugin that replaces that entry sees every datagram), and a
// client socket for the query tools. Non-blocking throughout: a frame never waits on the
// network.
#ifndef SIMDS_NET_SOCKET_H
#define SIMDS_NET_SOCKET_H

#include <netinet/in.h>

#include <string>

class CSimUdpSocket
{
public:
    CSimUdpSocket() {}
    ~CSimUdpSocket() { Close(); }
    CSimUdpSocket(const CSimUdpSocket &) = delete;
    CSimUdpSocket &operator=(const CSimUdpSocket &) = delete;

    // Binds 127.0.0.1:port (0: a free port); on failure error says why.
    bool Open(int port, std::string &error);
    void Close();
    bool IsOpen() const { return m_Fd >= 0; }
    int Fd() const { return m_Fd; }
    int Port() const { return m_Port; }

    bool SendTo(const std::string &bytes, const sockaddr_in &to) const;
    bool SendToPort(const std::string &bytes, int port) const;
    // Waits up to milliseconds for something to read; false when nothing came.
    bool WaitReadable(int milliseconds) const;
    // The next datagram straight from the system (a client's read); false when none waits.
    bool Receive(std::string &bytes) const;

private:
    int m_Fd = -1;
    int m_Port = 0;
};

sockaddr_in LoopbackAddress(int port);

#endif
