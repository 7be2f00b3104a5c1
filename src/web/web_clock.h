#ifndef QX_WEB_WEB_CLOCK_H
#define QX_WEB_WEB_CLOCK_H

// Wall-clock seconds for the updater's rate limit, read through tier0's clock so that a
// scripted server can set the date. 0 when the time cannot be read.

#include <time.h>

time_t QXWallClockNow();

#endif
