// Platform basics shared by every module: fixed-width integer names, the export/import
// decoration of tier0's functions, and the process clock.
#ifndef TIER0_PLATFORM_H
#define TIER0_PLATFORM_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;
typedef unsigned int uint;
typedef unsigned char byte;

// tier0 is one shared object that the server program and every module load, so its
// functions keep C names and default visibility even in modules built -fvisibility=hidden.
#define DLL_EXPORT extern "C" __attribute__((visibility("default")))
#define DLL_IMPORT extern "C" __attribute__((visibility("default")))
#define DLL_CLASS_EXPORT __attribute__((visibility("default")))
#define DLL_CLASS_IMPORT __attribute__((visibility("default")))
#define DLL_GLOBAL_EXPORT extern __attribute__((visibility("default")))
#define DLL_GLOBAL_IMPORT extern __attribute__((visibility("default")))

#ifdef TIER0_DLL_EXPORT
#define PLATFORM_INTERFACE DLL_EXPORT
#define PLATFORM_CLASS DLL_CLASS_EXPORT
#else
#define PLATFORM_INTERFACE DLL_IMPORT
#define PLATFORM_CLASS DLL_CLASS_IMPORT
#endif
// A tier0 function exported under its C++ (mangled) name, for overloads of a C name.
#define PLATFORM_OVERLOAD __attribute__((visibility("default")))

#define CORRECT_PATH_SEPARATOR '/'
#define INCORRECT_PATH_SEPARATOR '\\'
#define CORRECT_PATH_SEPARATOR_S "/"
#define INCORRECT_PATH_SEPARATOR_S "\\"

#define MAX_PATH 260

#ifndef ARRAYSIZE
#define ARRAYSIZE(p) (sizeof(p) / sizeof((p)[0]))
#endif

// Seconds on a monotonic clock, counted from the first call in the process.
PLATFORM_INTERFACE double Plat_FloatTime();
// Milliseconds on the same clock.
PLATFORM_INTERFACE unsigned long Plat_MSTime();

// Thread-safe localtime: fills *result and returns it, or NULL when the time cannot be
// converted.
PLATFORM_INTERFACE struct tm* Plat_localtime(const time_t* timep, struct tm* result);

// Not in the engine's tier0, only in this stand-in, for the simulated server and the tests:
// from now on Plat_localtime converts this moment whatever time it is given, so that scripted
// runs get stable dates; 0 goes back to converting the given time. Modules must not call it.
PLATFORM_INTERFACE void Plat_SetClockOverride(time_t t);
// Also only in this stand-in: from now on Plat_FloatTime (and Plat_MSTime) read this many seconds,
// until the next call; a negative value goes back to the monotonic clock. The simulated server
// moves it with its frames, paused or not, so that scripted runs see the engine's clock run as
// real ones do. Modules must not call it.
PLATFORM_INTERFACE void Plat_SetFloatTime(double seconds);

#endif // TIER0_PLATFORM_H
