#define TIER0_DLL_EXPORT
#include <tier0/platform.h>

#include <atomic>
#include <time.h>

namespace {

double MonotonicSeconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// A small origin keeps the double's fractional precision high for long-running servers.
double Origin()
{
    static const double s_flOrigin = MonotonicSeconds();
    return s_flOrigin;
}

// Read by the server thread and by a module's worker threads.
std::atomic<time_t> s_ClockOverride{0};

// Nanoseconds Plat_FloatTime reads while steered; negative while it reads the monotonic clock.
// Whole nanoseconds in a 64-bit atomic: lock-free on both architectures.
std::atomic<long long> s_SteeredTime{-1};

} // namespace

double Plat_FloatTime()
{
    long long steered = s_SteeredTime.load();
    if (steered >= 0)
        return (double)steered * 1e-9;
    double origin = Origin();
    return MonotonicSeconds() - origin;
}

unsigned long Plat_MSTime()
{
    return (unsigned long)(Plat_FloatTime() * 1000.0);
}

struct tm* Plat_localtime(const time_t* timep, struct tm* result)
{
    if (!timep || !result)
        return NULL;
    // Modules only ever convert the present moment, so the steered clock stands in for it.
    time_t t = s_ClockOverride.load();
    if (!t)
        t = *timep;
    if (t == (time_t)-1)
        return NULL;
    return localtime_r(&t, result);
}

void Plat_SetClockOverride(time_t t)
{
    s_ClockOverride.store(t);
}

void Plat_SetFloatTime(double seconds)
{
    s_SteeredTime.store(seconds >= 0 ? (long long)(seconds * 1e9 + 0.5) : -1);
}
