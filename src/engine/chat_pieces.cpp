#include "engine/chat_pieces.h"

#include <string.h>

#include "engine/messaging.h"

namespace
{
bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes of the UTF-8 sequence its lead byte announces; 1 for anything that is no lead byte.
size_t SequenceLength(unsigned char c)
{
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    if (c >= 0xE0)
        return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2)
        return 2;
    return 1;
}
} // namespace

size_t QXChatPieceLength(const char *pszText, size_t uLen, size_t uMax)
{
    if (uLen <= uMax)
        return uLen;

    // Walk whole characters: a lead byte counts with its continuation bytes only when they
    // are really there; a stray byte is a character of its own.
    size_t uCut = 0;
    size_t uLastSpaceEnd = 0;
    while (uCut < uLen)
    {
        const unsigned char *p = (const unsigned char *)pszText + uCut;
        size_t uChar = SequenceLength(p[0]);
        if (uChar > uLen - uCut)
            uChar = 1;
        for (size_t i = 1; i < uChar; i++)
        {
            if (!IsContinuationByte(p[i]))
            {
                uChar = 1;
                break;
            }
        }
        if (uCut + uChar > uMax)
            break;
        uCut += uChar;
        if (p[0] == ' ')
            uLastSpaceEnd = uCut;
    }
    if (uLastSpaceEnd > 0 && uLastSpaceEnd < uCut && uLastSpaceEnd >= uMax - uMax / 4)
        return uLastSpaceEnd;
    return uCut;
}

void ChatToAllInPieces(const char *pszText)
{
    size_t uLeft = strlen(pszText);
    if (uLeft <= QX_CHAT_PIECE_BYTES)
    {
        ChatToAll(pszText);
        return;
    }
    char szPiece[QX_CHAT_PIECE_BYTES + 1];
    while (uLeft > 0)
    {
        size_t uPiece = QXChatPieceLength(pszText, uLeft, QX_CHAT_PIECE_BYTES);
        memcpy(szPiece, pszText, uPiece);
        szPiece[uPiece] = '\0';
        ChatToAll(szPiece);
        pszText += uPiece;
        uLeft -= uPiece;
    }
}
