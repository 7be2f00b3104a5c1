#include "sim_network.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "simds.h"
#include "tier0/vcrmode.h"

void CSimNetwork::ReceiveDatagrams(CRecords &records)
{
    while (!m_Waiting.empty())
    {
        std::string data = m_Waiting.front();
        m_Waiting.pop_front();
        // A datagram socket pair stands in for the server's port: the read goes through the
        // same function table entry as the engine's.
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, sv) != 0)
        {
            records.Append("net", "socketpair failed\n");
            continue;
        }
        fcntl(sv[1], F_SETFL, O_NONBLOCK);
        if (send(sv[0], data.data(), data.size(), 0) < 0)
            records.Append("net", "send failed\n");
        char buf[2048];
        struct sockaddr_storage from;
        int fromlen = (int)sizeof from;
        int n = g_pVCR->Hook_recvfrom(sv[1], buf, (int)sizeof buf, 0, (struct sockaddr *)&from, &fromlen);
        records.Append("net", n > 0 ? StrFormat("received %d bytes\n", n) : StrFormat("nothing received (%d)\n", n));
        close(sv[0]);
        close(sv[1]);
    }
}
