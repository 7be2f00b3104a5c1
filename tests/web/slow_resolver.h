// The controls of the slow resolver (slow_resolver.cpp) for programs linked with it.
#ifndef QX_TESTS_SLOW_RESOLVER_H
#define QX_TESTS_SLOW_RESOLVER_H

extern "C"
{
    int qx_slow_dns_started();
    int qx_slow_dns_finished();
    // 0: lookups of *.slow.test wait (ten seconds at most); 1: they answer.
    void qx_slow_dns_set_gate(int iOpen);
}

#endif
