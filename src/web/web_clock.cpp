#include "web/web_clock.h"

#include "tier0/platform.h"

time_t QXWallClockNow()
{
    // Through the engine's local-time export, so a host that steers the clock steers this too.
    time_t tSystem = time(nullptr);
    struct tm now;
    if (!Plat_localtime(&tSystem, &now))
        return 0;
    time_t t = mktime(&now);
    return t == (time_t)-1 ? 0 : t;
}
