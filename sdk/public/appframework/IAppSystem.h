// The base of the engine's shared systems (console variables, file system): the five slots
// every such interface starts with.
#ifndef SDK_IAPPSYSTEM_H
#define SDK_IAPPSYSTEM_H

#include "tier1/interface.h"

enum InitReturnVal_t
{
    INIT_FAILED = 0,
    INIT_OK,
    INIT_LAST_VAL,
};

class IAppSystem
{
public:
    virtual bool Connect(CreateInterfaceFn factory) = 0;
    virtual void Disconnect() = 0;
    virtual void *QueryInterface(const char *pInterfaceName) = 0;
    virtual InitReturnVal_t Init() = 0;
    virtual void Shutdown() = 0;
};

#endif
