#ifndef QX_ENGINE_CHAT_PIECES_H
#define QX_ENGINE_CHAT_PIECES_H

// A chat line travels in one user message, which the engine drops whole when its payload
// passes 255 bytes. Text that other people wrote (a league's answer lines, its refusal
// reasons, a typed host address) can be longer, so it goes to chat in pieces that each fit,
// cut only between characters. Console and log always get the whole text.

#include <stddef.h>

// The engine's user-message payload limit less SayText's sender byte, chat flag and the text's
// terminating NUL.
static const size_t QX_CHAT_PIECE_BYTES = 255 - 3;

// Length of the next piece of a text of uLen bytes that may be at most uMax bytes long (uMax
// of at least 4). The whole text when it fits; otherwise the cut never falls inside a UTF-8
// sequence and, where a space lies in the piece's last quarter, falls just after it, so
// words stay whole. Bytes that are no valid UTF-8 are cut like single characters.
size_t QXChatPieceLength(const char *pszText, size_t uLen, size_t uMax);

// ChatToAll of the whole text, as several messages when it is longer than one can carry.
void ChatToAllInPieces(const char *pszText);

#endif
