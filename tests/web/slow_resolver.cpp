// A name resolver that answers slowly, put in front of the C library's getaddrinfo (as an
// LD_PRELOAD library, or linked into a test program). Names ending in ".slow.test" resolve
// to 127.0.0.1, but only after QX_SLOW_DNS_SECONDS seconds when that variable is set, or else
// when the program opens the gate (qx_slow_dns_open_gate), at the latest after ten seconds.
// Every other name goes to the C library unchanged. The counters tell a test whether a
// lookup is still running: a stop that returned while started > finished did not wait.
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace
{
pthread_mutex_t s_Lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_Opened = PTHREAD_COND_INITIALIZER;
bool s_bGateOpen;
int s_iStarted;
int s_iFinished;

typedef int (*GetAddrInfo)(const char *, const char *, const struct addrinfo *, struct addrinfo **);

bool IsSlowName(const char *pszNode)
{
    static const char s_szSuffix[] = ".slow.test";
    size_t uLen = pszNode ? strlen(pszNode) : 0;
    return uLen >= sizeof(s_szSuffix) - 1 && strcmp(pszNode + uLen - (sizeof(s_szSuffix) - 1), s_szSuffix) == 0;
}

void WaitForAnswer()
{
    const char *pszSeconds = getenv("QX_SLOW_DNS_SECONDS");
    if (pszSeconds && *pszSeconds)
    {
        double flSeconds = atof(pszSeconds);
        struct timespec ts = {(time_t)flSeconds, (long)((flSeconds - (double)(time_t)flSeconds) * 1e9)};
        nanosleep(&ts, nullptr);
        return;
    }
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 10;
    pthread_mutex_lock(&s_Lock);
    while (!s_bGateOpen && pthread_cond_timedwait(&s_Opened, &s_Lock, &until) == 0)
    {
    }
    pthread_mutex_unlock(&s_Lock);
}
} // namespace

extern "C"
{
    __attribute__((visibility("default"))) int getaddrinfo(const char *pszNode, const char *pszService,
                                                           const struct addrinfo *pHints, struct addrinfo **ppResult)
    {
        static GetAddrInfo s_pReal = (GetAddrInfo)dlsym(RTLD_NEXT, "getaddrinfo");
        if (!IsSlowName(pszNode))
            return s_pReal(pszNode, pszService, pHints, ppResult);
        pthread_mutex_lock(&s_Lock);
        s_iStarted++;
        pthread_mutex_unlock(&s_Lock);
        WaitForAnswer();
        int iResult = s_pReal("127.0.0.1", pszService, pHints, ppResult);
        pthread_mutex_lock(&s_Lock);
        s_iFinished++;
        pthread_mutex_unlock(&s_Lock);
        return iResult;
    }

    __attribute__((visibility("default"))) int qx_slow_dns_started()
    {
        pthread_mutex_lock(&s_Lock);
        int i = s_iStarted;
        pthread_mutex_unlock(&s_Lock);
        return i;
    }

    __attribute__((visibility("default"))) int qx_slow_dns_finished()
    {
        pthread_mutex_lock(&s_Lock);
        int i = s_iFinished;
        pthread_mutex_unlock(&s_Lock);
        return i;
    }

    __attribute__((visibility("default"))) void qx_slow_dns_set_gate(int iOpen)
    {
        pthread_mutex_lock(&s_Lock);
        s_bGateOpen = iOpen != 0;
        if (s_bGateOpen)
            pthread_cond_broadcast(&s_Opened);
        pthread_mutex_unlock(&s_Lock);
    }
}
