/*
 * Finds how many leading characters to keep: "localhost:27015" gives 9, while a 16-character host
 * keeps everything.
 */
#include "engine/server_address.h"

#include <string.h>

size_t QXServerHostLength(const char *pszAddress)
{
    if (!pszAddress)
        return 0;
    const char *pszColon = strchr(pszAddress, ':');
    if (pszColon && pszColon - pszAddress <= 15)
        return (size_t)(pszColon - pszAddress);
    return strlen(pszAddress);
}
