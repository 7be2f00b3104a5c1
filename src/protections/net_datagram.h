#ifndef QX_PROTECTIONS_NET_DATAGRAM_H
#define QX_PROTECTIONS_NET_DATAGRAM_H

// The network protection's judgement of one received datagram, apart from the engine so that
// it can be checked on crafted bytes. A connectionless datagram begins with four 0xFF bytes
// and a type byte.

// Whether a datagram of iLength bytes (the receive result: negative for an error or nothing
// waiting) is to be read past instead of handed to the engine: empty datagrams and type 'l'
// when bDropEmptyAndL, type 'U' (the player-list query) when bDropPlayerQueries. Reads at most
// five bytes, and none beyond iLength.
bool QXShouldDiscardDatagram(const unsigned char *pData, int iLength, bool bDropEmptyAndL, bool bDropPlayerQueries);

#endif
