// What the stand-in for libcurl 7.74's curl_easy_setopt (old_curl_setopt.cpp) saw.
#ifndef QX_TESTS_OLD_CURL_SETOPT_H
#define QX_TESTS_OLD_CURL_SETOPT_H

#include <curl/curl.h>

#include <utility>
#include <vector>

// Options refused as unknown, in the order asked.
extern std::vector<CURLoption> g_OldCurlRefused;
// The bitmask protocol options set, with their values.
extern std::vector<std::pair<CURLoption, long>> g_OldCurlMasks;

#endif
