// A small HTTP/1.1 server on the loopback address for scenarios and tests: the league's auth
// page and the update service the plugin talks to. Answers are set per path; the server is
// driven by Poll (non-blocking sockets), which simds calls once per frame so that a scenario
// sees the same exchange every run. While a plugin blocks inside a callback (the load-time
// update check), RunInBackground keeps it answering from a thread of its own.
#ifndef SIMDS_HTTP_SERVER_H
#define SIMDS_HTTP_SERVER_H

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SimHttpAnswer
{
    enum Mode
    {
        BODY,       // status line, Content-Length and the body
        HANG,       // reads the request and never answers
        DRIP,       // headers, then one body byte every dripSeconds of wall time
        DISCONNECT, // headers promising more than the body, then the connection closes
        STREAM,     // headers and streamBytes bytes of 'x', written as fast as the peer reads
    };
    Mode mode = BODY;
    int status = 200;
    std::string body;
    std::string location; // a Location header, for redirects
    double dripSeconds = 0.5;
    unsigned long long streamBytes = 0;
};

struct SimHttpRequest
{
    std::string method;
    std::string target; // path and query as sent
    std::string body;
};

class CSimHttpServer
{
public:
    CSimHttpServer();
    ~CSimHttpServer();

    // Listens on 127.0.0.1 on a free port; false with a reason on stderr.
    bool Start();
    void Stop();
    int Port() const { return m_Port; }
    bool IsRunning() const { return m_Listen >= 0; }

    // The answer for a path (the target without its query), or for one exact target when
    // the path given holds a query; that one is chosen first. Unknown paths get a 404 page.
    void SetAnswer(const std::string &path, const SimHttpAnswer &answer);
    // Every complete request in arrival order.
    std::vector<SimHttpRequest> Requests();
    void ClearRequests();
    // Connections still open (hanging peers included).
    int OpenConnections();

    // Accepts, reads and writes whatever can be done without waiting.
    void Poll();
    // Polls from a thread every millisecond until switched off again.
    void RunInBackground(bool on);

private:
    struct Connection
    {
        int fd = -1;
        std::string in;
        bool answered = false;
        SimHttpAnswer answer;
        std::string out;
        unsigned long long streamLeft = 0;
        size_t dripAt = 0;
        double nextDrip = 0;
        bool closeWhenSent = false;
    };

    void PollLocked();
    bool ReadRequest(Connection &c);
    void StartAnswer(Connection &c);
    // False when the connection is finished and should be closed.
    bool Advance(Connection &c);

    std::mutex m_Lock;
    int m_Listen = -1;
    int m_Port = 0;
    std::vector<Connection> m_Connections;
    std::map<std::string, SimHttpAnswer> m_Answers;
    std::vector<SimHttpRequest> m_Requests;
    std::thread m_Thread;
    bool m_Background = false;
};

#endif
