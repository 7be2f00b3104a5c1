#ifndef QX_MATCH_MATCH_UTIL_H
#define QX_MATCH_MATCH_UTIL_H

// Small helpers the match tools share: finding the SourceTV client and making outside text
// safe as one argument of a server command line.

#include <stddef.h>

struct edict_t;
struct QXServerState;

// The common refusal of the match commands: the plugin must be active and in war mode,
// otherwise the reason goes to the server console and the answer is false.
bool QXMatchCommandAllowed(const QXServerState &state);

// The first slot in use whose player is SourceTV, or null.
edict_t *QXFindSourceTV();

// pszText as a single quoted argument: quotes, ';' and line breaks are dropped so the text
// can neither end the argument nor start a second command. Cut to fit uSize (at least 3).
void QXQuoteArgument(char *pszOut, size_t uSize, const char *pszText);

#endif
