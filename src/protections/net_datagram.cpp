#include "protections/net_datagram.h"

namespace
{
const unsigned char CONNECTIONLESS_BYTE = 0xFF;
const int CONNECTIONLESS_HEADER = 4;
const unsigned char TYPE_L = 'l';
const unsigned char TYPE_PLAYER_QUERY = 'U';
} // namespace

bool QXShouldDiscardDatagram(const unsigned char *pData, int iLength, bool bDropEmptyAndL, bool bDropPlayerQueries)
{
    if (iLength == 0)
        return bDropEmptyAndL;
    // Errors, "nothing waiting" and datagrams too short to carry a type all go to the engine.
    if (iLength <= CONNECTIONLESS_HEADER)
        return false;
    for (int i = 0; i < CONNECTIONLESS_HEADER; i++)
        if (pData[i] != CONNECTIONLESS_BYTE)
            return false;
    unsigned char type = pData[CONNECTIONLESS_HEADER];
    if (type == TYPE_L)
        return bDropEmptyAndL;
    if (type == TYPE_PLAYER_QUERY)
        return bDropPlayerQueries;
    return false;
}
