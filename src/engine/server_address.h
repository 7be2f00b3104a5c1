#ifndef QX_ENGINE_SERVER_ADDRESS_H
#define QX_ENGINE_SERVER_ADDRESS_H

// The server's own address as the "server_spawn" event gives it.

#include <stddef.h>

// How much of the event's address text is the host to keep: "host:port" with a host that fits
// a dotted quad (15 characters at most) keeps the host alone, 0 when it is empty; any other
// text is kept whole.
size_t QXServerHostLength(const char *pszAddress);

#endif
