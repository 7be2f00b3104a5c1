// How modules hand each other interfaces: a module exports a factory that maps a versioned
// interface name (e.g. "VEngineCvar004") to an object pointer.
#ifndef TIER1_INTERFACE_H
#define TIER1_INTERFACE_H

typedef void* (*CreateInterfaceFn)(const char* pName, int* pReturnCode);
typedef void* (*InstantiateInterfaceFn)();

enum
{
    IFACE_OK = 0,
    IFACE_FAILED
};

#define CREATEINTERFACE_PROCNAME "CreateInterface"

#endif // TIER1_INTERFACE_H
