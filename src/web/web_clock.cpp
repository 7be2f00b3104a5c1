#include "web/web_clock.h"

#include "tier0/platform.h"

time_t QXWallClockNow()
{
    struct tm now;
    if (!Plat_GetLocalTime(&now))
        return 0;
    time_t t = mktime(&now);
    return t == (time_t)-1 ? 0 : t;
}
