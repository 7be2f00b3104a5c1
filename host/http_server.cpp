/*
 * Answers HTTP requests on the loopback address with prepared replies, some of them slow, silent
 * or cut short, over non-blocking sockets. Each pass, run by a caller of Poll or by the background
 * thread, accepts waiting peers, then takes each connection through reading the request, choosing
 * the answer and sending what the socket will take. Whatever is unfinished stays in the connection
 * for the next pass. Answers, recorded requests and the connection list are shared between threads
 * and used under m_Lock, which PollLocked expects its caller to hold.
 */
#include "http_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace
{
// Seconds on the monotonic clock, so a change of the system time neither hurries nor stalls a
// drip.
double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

const char *Reason(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

std::string Headers(const SimHttpAnswer &a, unsigned long long length)
{
    char head[256];
    snprintf(head, sizeof head,
             "HTTP/1.1 %d %s\r\nContent-Type: text/plain\r\nContent-Length: %llu\r\n"
             "Connection: close\r\n",
             a.status, Reason(a.status), length);
    // The fixed lines fit the buffer; the location is added to the string instead, as its length
    // has no bound.
    std::string text = head;
    if (!a.location.empty())
        text += "Location: " + a.location + "\r\n";
    return text + "\r\n";
}

bool SetNonBlocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}
} // namespace

CSimHttpServer::CSimHttpServer() {}

CSimHttpServer::~CSimHttpServer()
{
    Stop();
}

bool CSimHttpServer::Start()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_Listen >= 0)
        return true;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
    {
        perror("simds http: socket");
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below writes the chosen one back into
    // addr, where m_Port is read from.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, (struct sockaddr *)&addr, &len) != 0 || !SetNonBlocking(fd))
    {
        perror("simds http: listen");
        close(fd);
        return false;
    }
    m_Listen = fd;
    m_Port = ntohs(addr.sin_port);
    return true;
}

void CSimHttpServer::Stop()
{
    // The thread must be stopped before m_Lock is taken: it needs that lock to see the flag, so
    // joining it with the lock held would never end.
    RunInBackground(false);
    std::lock_guard<std::mutex> hold(m_Lock);
    for (Connection &c : m_Connections)
        close(c.fd);
    m_Connections.clear();
    if (m_Listen >= 0)
        close(m_Listen);
    m_Listen = -1;
}

void CSimHttpServer::SetAnswer(const std::string &path, const SimHttpAnswer &answer)
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Answers[path] = answer;
}

std::vector<SimHttpRequest> CSimHttpServer::Requests()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return m_Requests;
}

void CSimHttpServer::ClearRequests()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    m_Requests.clear();
}

int CSimHttpServer::OpenConnections()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    return (int)m_Connections.size();
}

void CSimHttpServer::Poll()
{
    std::lock_guard<std::mutex> hold(m_Lock);
    PollLocked();
}

void CSimHttpServer::RunInBackground(bool on)
{
    if (on == m_Background)
        return;
    m_Background = on;
    if (on)
    {
        m_Thread = std::thread(
            [this]
            {
                for (;;)
                {
                    {
                        std::lock_guard<std::mutex> hold(m_Lock);
                        if (!m_Background)
                            return;
                        PollLocked();
                    }
                    // Sleeps with the lock released, so other threads can set answers or read
                    // requests between passes.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    else
    {
        {
            std::lock_guard<std::mutex> hold(m_Lock);
            m_Background = false;
        }
        m_Thread.join();
    }
}

void CSimHttpServer::PollLocked()
{
    if (m_Listen < 0)
        return;
    for (;;)
    {
        int fd = accept(m_Listen, 0, 0);
        if (fd < 0)
            break;
        // On Linux an accepted socket does not inherit O_NONBLOCK from the listening one, and one
        // silent peer would block the whole pass.
        SetNonBlocking(fd);
        Connection c;
        c.fd = fd;
        m_Connections.push_back(c);
    }
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection &c = m_Connections[i];
        bool keep = true;
        if (!c.answered)
        {
            keep = ReadRequest(c);
            if (keep && c.answered)
                StartAnswer(c);
        }
        if (keep && c.answered)
            keep = Advance(c);
        if (keep)
        {
            i++;
            continue;
        }
        close(c.fd);
        // The next connection moves into slot i, so i is not advanced here.
        m_Connections.erase(m_Connections.begin() + (long)i);
    }
}

bool CSimHttpServer::ReadRequest(Connection &c)
{
    char buf[4096];
    for (;;)
    {
        ssize_t got = recv(c.fd, buf, sizeof buf, 0);
        if (got == 0)
            return false;
        if (got < 0)
            break;
        c.in.append(buf, (size_t)got);
        // A request that grows past 1 MiB (1048576 bytes), headers included, costs the peer its
        // connection.
        if (c.in.size() > (1u << 20))
            return false;
    }
    size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos)
        return true;
    size_t bodyLen = 0;
    size_t cl = c.in.find("Content-Length:");
    // Only a match within the headers counts, and the name is matched in exactly this case. 15 is
    // the length of "Content-Length:"; strtoul skips the space after it.
    if (cl != std::string::npos && cl < end)
        bodyLen = (size_t)strtoul(c.in.c_str() + cl + 15, 0, 10);
    // The 4 is the blank line's "\r\n\r\n". With end at 60 and a length of 5, the request is
    // complete at 69 bytes; until then the connection waits for a later pass.
    if (c.in.size() < end + 4 + bodyLen)
        return true;

    SimHttpRequest req;
    size_t sp1 = c.in.find(' ');
    size_t sp2 = c.in.find(' ', sp1 + 1);
    req.method = c.in.substr(0, sp1);
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the 6 characters "/a?b=1".
    req.target = c.in.substr(sp1 + 1, sp2 - sp1 - 1);
    req.body = c.in.substr(end + 4, bodyLen);
    m_Requests.push_back(req);

    // An answer set for the whole target (path and query) comes before the path's own.
    std::string path = req.target.substr(0, req.target.find('?'));
    auto it = m_Answers.find(req.target);
    if (it == m_Answers.end())
        it = m_Answers.find(path);
    if (it != m_Answers.end())
    {
        // The connection keeps its own copy, so a later SetAnswer does not alter an exchange under
        // way.
        c.answer = it->second;
    }
    else
    {
        c.answer = SimHttpAnswer();
        c.answer.status = 404;
        c.answer.body = "<html><body><h1>404 Not Found</h1></body></html>";
    }
    c.answered = true;
    return true;
}

void CSimHttpServer::StartAnswer(Connection &c)
{
    const SimHttpAnswer &a = c.answer;
    switch (a.mode)
    {
    case SimHttpAnswer::BODY:
        c.out = Headers(a, a.body.size()) + a.body;
        c.closeWhenSent = true;
        break;
    case SimHttpAnswer::HANG:
        // Nothing to send and closeWhenSent still false: Advance keeps the connection until the
        // peer leaves.
        break;
    case SimHttpAnswer::DRIP:
        c.out = Headers(a, a.body.size());
        // The first body byte also waits a full dripSeconds after the headers.
        c.nextDrip = Now() + a.dripSeconds;
        break;
    case SimHttpAnswer::DISCONNECT:
        // A 200-byte body is announced as 1200 bytes, so the peer sees the close before it has all
        // it was promised.
        c.out = Headers(a, a.body.size() + 1000) + a.body;
        c.closeWhenSent = true;
        break;
    case SimHttpAnswer::STREAM:
        c.out = Headers(a, a.streamBytes);
        c.streamLeft = a.streamBytes;
        c.closeWhenSent = true;
        break;
    }
}

bool CSimHttpServer::Advance(Connection &c)
{
    // A peer that gave up is gone; what it would have read no longer matters.
    char probe[256];
    // Anything the peer sends after its request is read and thrown away; the call serves to notice
    // a close or an error.
    ssize_t got = recv(c.fd, probe, sizeof probe, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        return false;

    if (c.answer.mode == SimHttpAnswer::DRIP && c.dripAt < c.answer.body.size() && Now() >= c.nextDrip)
    {
        c.out += c.answer.body[c.dripAt++];
        c.nextDrip = Now() + c.answer.dripSeconds;
        // The close is allowed only once the last byte is queued, or the connection would end as
        // soon as the headers were sent.
        if (c.dripAt == c.answer.body.size())
            c.closeWhenSent = true;
    }
    static char s_Filler[65536];
    if (!s_Filler[0])
        memset(s_Filler, 'x', sizeof s_Filler);
    for (;;)
    {
        // Filler waits until out is empty, so the headers go first. If the socket takes
        // everything, 70000 bytes leave as 65536 and then 4464.
        if (c.out.empty() && c.streamLeft > 0)
        {
            size_t n = c.streamLeft < sizeof s_Filler ? (size_t)c.streamLeft : sizeof s_Filler;
            ssize_t sent = send(c.fd, s_Filler, n, MSG_NOSIGNAL);
            if (sent < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
            c.streamLeft -= (unsigned long long)sent;
            continue;
        }
        if (c.out.empty())
            break;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return, where SIGPIPE would
        // end the process.
        ssize_t sent = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        // A send may take only part of the text; the rest stays at the front for the next try.
        c.out.erase(0, (size_t)sent);
    }
    return !(c.closeWhenSent && c.out.empty() && c.streamLeft == 0);
}
