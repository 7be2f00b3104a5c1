// qxquery: asks a server on this machine what it answers to the Source query protocol, the
// way a server browser does (the challenge exchange included), and prints the answers
// readably. For administrators checking what their server shows, and for tests.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "console_text.h"
#include "net_socket.h"
#include "query_protocol.h"

namespace
{

void Usage()
{
    fputs("usage: qxquery -port N [-timeout MS] info|players|rules|all\n"
          "       qxquery -port N [-timeout MS] raw \"bytes\"   (\\xNN escapes; prints every answer)\n"
          "Asks the server on 127.0.0.1:N. Exit status: 0 when every query was answered, 1 when one\n"
          "got no answer within the time-out (default 1000 ms), 2 on a usage or socket error.\n",
          stderr);
}

class CQueryClient
{
public:
    CQueryClient(int port, int timeoutMs) : m_Port(port), m_TimeoutMs(timeoutMs) {}

    bool Open()
    {
        std::string error;
        if (m_Socket.Open(0, error))
            return true;
        fprintf(stderr, "qxquery: %s\n", error.c_str());
        return false;
    }

    // One request and the first answer to it; false when none came in time.
    bool Exchange(const std::string &request, std::string &answer)
    {
        if (!m_Socket.SendToPort(request, m_Port))
        {
            fprintf(stderr, "qxquery: send failed\n");
            return false;
        }
        return m_Socket.WaitReadable(m_TimeoutMs) && m_Socket.Receive(answer);
    }

    // A query as a browser makes it; prints what the server finally answered.
    bool Query(const std::string &kind)
    {
        std::string answer;
        if (!Exchange(simquery::Request(kind, simquery::NO_CHALLENGE), answer))
            return NoAnswer(kind);
        uint32_t challenge;
        if (simquery::ReadChallenge(answer, challenge) && !Exchange(simquery::Request(kind, challenge), answer))
            return NoAnswer(kind);
        fputs(simquery::Describe(answer).c_str(), stdout);
        return true;
    }

    bool Raw(const std::string &bytes)
    {
        std::string answer;
        if (!Exchange(bytes, answer))
            return NoAnswer("raw");
        fputs(simquery::Describe(answer).c_str(), stdout);
        // Anything more that arrives in the same wait, e.g. a reply in several parts.
        while (m_Socket.WaitReadable(m_TimeoutMs / 4) && m_Socket.Receive(answer))
            fputs(simquery::Describe(answer).c_str(), stdout);
        return true;
    }

private:
    bool NoAnswer(const std::string &kind)
    {
        printf("%s: no answer\n", kind.c_str());
        return false;
    }

    CSimUdpSocket m_Socket;
    int m_Port;
    int m_TimeoutMs;
};

} // namespace

int main(int argc, char **argv)
{
    int port = -1, timeoutMs = 1000;
    std::string kind, raw;
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        if ((a == "-port" || a == "-timeout") && i + 1 < argc)
            (a == "-port" ? port : timeoutMs) = atoi(argv[++i]);
        else if (a == "raw" && i + 1 < argc)
            kind = a, raw = simtext::Unescape(argv[++i]);
        else if (a == "info" || a == "players" || a == "rules" || a == "all")
            kind = a;
        else
        {
            Usage();
            return 2;
        }
    }
    if (port <= 0 || port > 65535 || kind.empty() || timeoutMs < 0)
    {
        Usage();
        return 2;
    }
    setvbuf(stdout, 0, _IOLBF, 0);
    CQueryClient client(port, timeoutMs);
    if (!client.Open())
        return 2;
    bool answered = true;
    if (kind == "raw")
        answered = client.Raw(raw);
    else if (kind == "all")
    {
        for (const char *k : {"info", "players", "rules"})
            answered = client.Query(k) && answered;
    }
    else
        answered = client.Query(kind);
    return answered ? 0 : 1;
}
