#ifndef QX_ENGINE_SERVER_COMMAND_H
#define QX_ENGINE_SERVER_COMMAND_H

// Command lines for IVEngineServer::ServerCommand. The engine runs a buffered line only once its
// newline arrives, so a line cut at a fixed size must lose part of its text, never the newline:
// without it the command would be glued to whatever is queued next.

#include <stddef.h>

// Formats the line (pszFormat without the newline) into a buffer of uSize bytes (at least 2),
// cut so that "\n" still ends it.
void QXFormatServerCommand(char *pszLine, size_t uSize, const char *pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

// True for the name (ignoring case) of a command the plugin itself puts into the server's buffer.
// The buffer looks a name up among the aliases first, so an alias from a configuration file would
// silently run in place of any of them; the alias guard refuses these names. The list lives beside
// the formatting every such line goes through: a new command issued belongs here.
bool QXIsIssuedCommandName(const char *pszName);

#endif
