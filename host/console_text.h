// Text rules of the simulated server's console that need no engine: cutting console input
// into single commands, the escapes of scenario texts, shell-style name patterns and the
// scenario's "channel ... <n> text" argument shapes. Used by the command buffer and the
// scenario player, and tested on their own in tests/host.
#ifndef SIMDS_CONSOLE_TEXT_H
#define SIMDS_CONSOLE_TEXT_H

#include <string>
#include <vector>

namespace simtext
{

// Splits console text into commands the way the engine's command buffer does: ';' and line
// breaks end a command outside double quotes, "//" outside quotes starts a comment that runs
// to the end of the line. Commands are trimmed; empty ones are dropped.
std::vector<std::string> SplitCommands(const std::string &text);

// Words of one command: runs of non-blanks, or a double-quoted text (quotes removed, a
// backslash-escaped quote kept inside). Unterminated quotes run to the end.
std::vector<std::string> Words(const std::string &command);

// Replaces \x01..\xff (two hex digits), \n, \t, \", \\ by the bytes they stand for; any
// other backslash stays as it is.
std::string Unescape(const std::string &text);

// Makes control bytes visible (\x03, \n) so that failure reports can be read.
std::string Visible(const std::string &text);

// The text as one line that can be read back: a backslash as "\\", a line break as "\n",
// other control bytes as "\xNN".
std::string EscapeLine(const std::string &text);

// Number of non-overlapping occurrences of needle in hay (0 for an empty needle).
int CountOccurrences(const std::string &hay, const std::string &needle);

// Shell-style pattern with '*', '?' and [...] classes, matched against a whole file name.
bool GlobMatch(const char *pattern, const char *name);

// The whole content of a regular file; false when it cannot be opened or is a directory.
bool ReadWholeFile(const std::string &path, std::string &out);

} // namespace simtext

#endif
