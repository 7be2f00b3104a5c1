// Feeds arbitrary datagrams to the network protection's judgement with every flag setting: it
// must read nothing past the datagram, and pass on everything that is not empty, 'l' or 'U'.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "protections/net_datagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65535)
        return 0;
    // Exactly the datagram's bytes on the heap, so a read past them is caught.
    std::vector<unsigned char> datagram(data, data + size);
    int iLength = (int)size;
    bool bConnectionless = size > 4 && memcmp(data, "\xFF\xFF\xFF\xFF", 4) == 0;
    for (int flags = 0; flags < 4; flags++)
    {
        bool bDropL = (flags & 1) != 0, bDropU = (flags & 2) != 0;
        bool bDiscard = QXShouldDiscardDatagram(datagram.data(), iLength, bDropL, bDropU);
        bool bWanted =
            (size == 0 && bDropL) || (bConnectionless && ((data[4] == 'l' && bDropL) || (data[4] == 'U' && bDropU)));
        if (bDiscard != bWanted)
            __builtin_trap();
    }
    return 0;
}
