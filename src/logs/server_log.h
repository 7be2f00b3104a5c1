#ifndef QX_LOGS_SERVER_LOG_H
#define QX_LOGS_SERVER_LOG_H

// Lines for the server's own log (IVEngineServer::LogPrint), where administrators' stats and
// ban tools read them. They take the player-action form of the Half-Life log standard:
//   "Name<userid><networkid><TEAM>" triggered "qx_what" (key "value")
//   "Console<0><Console><Console>" triggered "qx_ban" against "Name<…>" (reason "…")
//   World triggered "qx_live"
// The engine stamps each line ("L MM/DD/YYYY - HH:MM:SS: "). Names and values are player data:
// they are escaped so that no quote or control byte can end a field or forge a line. The
// ban queue, the detections and the match events call the engine half; the formatting half
// takes only values.

#include <stddef.h>

struct edict_t;

// A property written as (key "value"); the value is escaped, the key is the plugin's own word.
struct QXLogProperty
{
    const char *pszKey;
    const char *pszValue;
};

// Longest line handed to the engine, newline included.
static const size_t QX_SERVERLOG_LINE_MAX = 1024;

// Copies pszText into the buffer with '"' and '\' preceded by '\' and control bytes (below
// 0x20, and 0x7F) written as \xNN; other bytes, UTF-8 included, pass unchanged. The copy ends
// before an escape that would not fit whole. Returns the length written.
size_t QXLogEscape(char *pszOut, size_t uSize, const char *pszText);

// The log standard's team word for a team index: 2 "TERRORIST", 3 "CT", 1 "Spectator",
// anything else "Unassigned".
const char *QXLogTeamName(int iTeam);

// "Name<userid><networkid><TEAM>", quotes included. A missing name or network id is empty.
void QXFormatLogPlayer(char *pszOut, size_t uSize, const char *pszName, int iUserId, const char *pszNetworkId,
                       int iTeam);

// SUBJECT triggered "qx_WHAT"[ against TARGET][ (key "value")…] and a newline. Subject and
// target are already formatted (QXFormatLogPlayer, or the bare word World). A line too long
// for the buffer is cut before the property that does not fit, and still ends in a newline.
void QXFormatLogTrigger(char *pszOut, size_t uSize, const char *pszSubject, const char *pszWhat, const char *pszTarget,
                        const QXLogProperty *pProperties, int iCount);

// Engine half: nothing is written while qx_serverlog is 0 or the engine is absent.
// A detection about a player ("qx_" is put before pszWhat).
void QXServerLogPlayer(edict_t *pPlayer, const char *pszWhat, const QXLogProperty *pProperties, int iCount);
// A kick or ban carried out by the plugin: the console acts against the player.
void QXServerLogRemoval(edict_t *pPlayer, bool bBan, const char *pszReason);
// A match event with no player behind it.
void QXServerLogWorld(const char *pszWhat, const QXLogProperty *pProperties, int iCount);

#endif
