// What one frame pays for an open web exchange. The auth host starts a non-blocking transfer
// and its frame tick polls it; here the peer is the loopback page in two bad moods: HANG
// (accepts, reads the request and never answers) and DRIP (headers, then one body byte every
// 5 ms). Every call is timed on its own: the reported time is the mean call, max_call_us the
// slowest single one, and worst_share_of_tick / mean_share_of_tick put both against the
// 15.15 ms frame of a 66-tick server. waits counts the times a call put the thread to sleep
// (it must stay 0: a frame that sleeps is a frame waiting on the network); a call during which
// the scheduler took the processor away is left out of max_unpreempted_us, which is then the
// slowest call of the plugin's own work.
//
// With a slow name lookup (the slow resolver of tests/web is linked in: *.slow.test names
// wait until it lets them answer): BM_PollDuringLookup polls an exchange whose lookup does
// not end, BM_StopDuringLookup times the stop of such an exchange (what a player leaving, a
// level change or a time-out costs the frame), and BM_ServiceParked the frame's step over a
// stopped exchange whose lookup still runs.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "http_server.h"
#include "slow_resolver.h"
#include "web/http_transfer.h"

namespace
{
const double s_flTickSeconds = 1.0 / 66;
const char s_szPost[] = "uid=0:1:5&game=0&gameIP=127.0.0.1&gamePort=27015";

// Far more body than a run can drip, so the transfer is still open when the run ends.
const size_t s_uDripBody = 60000;

struct ThreadSwitches
{
    long voluntary;
    long involuntary;

    static ThreadSwitches Now()
    {
        struct rusage usage;
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw};
    }
};

// The figures of one kind of frame work, call by call.
class CallCost
{
public:
    template <typename Call> QXHttpResult Time(benchmark::State &state, Call call)
    {
        ThreadSwitches before = ThreadSwitches::Now();
        auto start = std::chrono::steady_clock::now();
        QXHttpResult result = call();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ThreadSwitches after = ThreadSwitches::Now();
        state.SetIterationTime(seconds);
        m_Calls++;
        m_Total += seconds;
        if (seconds > m_Max)
            m_Max = seconds;
        m_Waits += after.voluntary - before.voluntary;
        if (after.involuntary != before.involuntary)
            m_Preempted++;
        else if (seconds > m_MaxOwn)
            m_MaxOwn = seconds;
        return result;
    }

    void Report(benchmark::State &state) const
    {
        double mean = m_Calls > 0 ? m_Total / (double)m_Calls : 0;
        state.counters["max_call_us"] = m_Max * 1e6;
        state.counters["worst_share_of_tick"] = m_Max / s_flTickSeconds;
        state.counters["mean_share_of_tick"] = mean / s_flTickSeconds;
        state.counters["max_unpreempted_us"] = m_MaxOwn * 1e6;
        state.counters["preempted"] = (double)m_Preempted;
        state.counters["waits"] = (double)m_Waits;
    }

private:
    long m_Calls = 0;
    double m_Total = 0;
    double m_Max = 0;
    double m_MaxOwn = 0;
    long m_Waits = 0;
    long m_Preempted = 0;
};

// The page answering from a thread of its own, as a remote server would.
class LoopbackPage
{
public:
    LoopbackPage(benchmark::State &state, const SimHttpAnswer &answer)
    {
        if (!m_Server.Start())
        {
            state.SkipWithError("loopback server did not start");
            return;
        }
        m_Server.SetAnswer("/auth", answer);
        m_Server.RunInBackground(true);
        m_Url = "http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/auth";
    }
    ~LoopbackPage() { m_Server.Stop(); }
    bool Ready() const { return !m_Url.empty(); }
    const char *Url() const { return m_Url.c_str(); }

private:
    CSimHttpServer m_Server;
    std::string m_Url;
};

QXHttpResult BeginAuth(QXHttpTransfer &transfer, const char *url)
{
    return transfer.Begin("AuthPlayer", url, s_szPost, QX_HTTP_TO_MEMORY, nullptr, QX_HTTP_NONBLOCKING);
}

// The frames after the one that started the exchange: one Poll each.
void PollOpenTransfer(benchmark::State &state, const SimHttpAnswer &answer)
{
    LoopbackPage page(state, answer);
    if (!page.Ready())
        return;
    QXHttpTransfer transfer("QXAuthHost");
    if (BeginAuth(transfer, page.Url()) != QX_HTTP_RUNNING)
    {
        state.SkipWithError("transfer did not start");
        return;
    }
    CallCost cost;
    for (auto _ : state)
    {
        // An ended exchange would make the remaining polls free and the figures a lie.
        if (cost.Time(state, [&] { return transfer.Poll(); }) != QX_HTTP_RUNNING)
        {
            state.SkipWithError("the transfer ended while it should still be open");
            break;
        }
    }
    cost.Report(state);
    state.counters["body_bytes"] = (double)transfer.ResponseLength();
}

void BM_PollHanging(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.mode = SimHttpAnswer::HANG;
    PollOpenTransfer(state, answer);
}

void BM_PollDripping(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.mode = SimHttpAnswer::DRIP;
    answer.dripSeconds = 0.005;
    answer.body.assign(s_uDripBody, 'x');
    PollOpenTransfer(state, answer);
}

// The frame that starts an exchange with a page that will hang; the abort is not timed.
void BM_BeginHanging(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.mode = SimHttpAnswer::HANG;
    LoopbackPage page(state, answer);
    if (!page.Ready())
        return;
    QXHttpTransfer transfer("QXAuthHost");
    CallCost cost;
    for (auto _ : state)
    {
        if (cost.Time(state, [&] { return BeginAuth(transfer, page.Url()); }) != QX_HTTP_RUNNING)
        {
            state.SkipWithError("transfer did not start");
            break;
        }
        transfer.Abort();
    }
    cost.Report(state);
}
std::string SlowUrl(const LoopbackPage &page)
{
    std::string url = page.Url();
    return url.replace(url.find("127.0.0.1"), 9, "auth.slow.test");
}

bool WaitForLookups(int count)
{
    for (int i = 0; i < 5000 && qx_slow_dns_started() < count; i++)
        usleep(1000);
    return qx_slow_dns_started() >= count;
}

// Lets every held lookup answer and the parked exchanges go, untimed.
void ReleaseLookups()
{
    qx_slow_dns_set_gate(1);
    for (int i = 0; i < 5000 && (QXHttpParkedCount() > 0 || qx_slow_dns_finished() < qx_slow_dns_started()); i++)
    {
        QXHttpServiceParked();
        usleep(1000);
    }
    qx_slow_dns_set_gate(0);
}

// Starts an exchange whose name lookup the slow resolver holds; false (the run skipped, the
// lookups released) when the lookup never started.
bool BeginHeldInLookup(benchmark::State &state, QXHttpTransfer &transfer, const LoopbackPage &page)
{
    qx_slow_dns_set_gate(0);
    int before = qx_slow_dns_started();
    if (BeginAuth(transfer, SlowUrl(page).c_str()) == QX_HTTP_RUNNING && WaitForLookups(before + 1))
        return true;
    state.SkipWithError("the lookup did not start");
    ReleaseLookups();
    return false;
}

void BM_PollDuringLookup(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.body = "QUJD";
    LoopbackPage page(state, answer);
    if (!page.Ready())
        return;
    QXHttpTransfer transfer("QXAuthHost");
    if (!BeginHeldInLookup(state, transfer, page))
        return;
    CallCost cost;
    for (auto _ : state)
    {
        if (cost.Time(state, [&] { return transfer.Poll(); }) != QX_HTTP_RUNNING)
        {
            state.SkipWithError("the exchange ended during its lookup");
            break;
        }
    }
    cost.Report(state);
    transfer.Abort();
    ReleaseLookups();
}

void BM_StopDuringLookup(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.body = "QUJD";
    LoopbackPage page(state, answer);
    if (!page.Ready())
        return;
    QXHttpTransfer transfer("QXAuthHost");
    CallCost cost;
    for (auto _ : state)
    {
        if (!BeginHeldInLookup(state, transfer, page))
            break;
        cost.Time(state,
                  [&]
                  {
                      transfer.Abort();
                      return QX_HTTP_RUNNING;
                  });
        // Only a stop that left the lookup running measured what it should.
        if (qx_slow_dns_finished() == qx_slow_dns_started())
        {
            state.SkipWithError("the stop waited for the lookup");
            break;
        }
        ReleaseLookups();
    }
    cost.Report(state);
    ReleaseLookups();
}

void BM_ServiceParked(benchmark::State &state)
{
    SimHttpAnswer answer;
    answer.body = "QUJD";
    LoopbackPage page(state, answer);
    if (!page.Ready())
        return;
    QXHttpTransfer transfer("QXAuthHost");
    if (!BeginHeldInLookup(state, transfer, page))
        return;
    transfer.Abort();
    CallCost cost;
    for (auto _ : state)
    {
        cost.Time(state,
                  []
                  {
                      QXHttpServiceParked();
                      return QX_HTTP_RUNNING;
                  });
    }
    cost.Report(state);
    state.counters["parked"] = (double)QXHttpParkedCount();
    ReleaseLookups();
}
} // namespace

// Each poll run opens its own exchange and stays well inside the 15 s transfer time-out.
BENCHMARK(BM_PollHanging)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PollDripping)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMicrosecond);
// A fixed count: every start leaves a closed connection behind in the kernel for a while.
BENCHMARK(BM_BeginHanging)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// The held lookups wait ten seconds at most: fixed counts keep each run well inside that
// even on a loaded machine.
BENCHMARK(BM_PollDuringLookup)->UseManualTime()->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StopDuringLookup)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServiceParked)->UseManualTime()->Iterations(200000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
