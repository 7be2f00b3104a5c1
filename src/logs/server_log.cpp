/*
 * Builds one-line log records in fixed buffers and hands them to the engine. The engine half
 * checks the engine pointer and the switch, turns a player into a quoted identity where there is
 * one, has QXFormatLogTrigger assemble the line, and sends it through WriteLine. Names, network
 * ids and property values go through QXLogEscape on the way, while subjects, targets, event words
 * and property keys are copied as they stand, so callers must pass those already in log form. The
 * formatting functions keep no state and need no engine.
 */
#include "logs/server_log.h"

#include <stdio.h>
#include <string.h>

#include "core/interfaces.h"
#include "eiface.h"
#include "game/server/iplayerinfo.h"
#include "tier1/convar.h"

ConVar qx_serverlog("qx_serverlog", "1", 0,
                    "Write kicks, bans, detections and match events to the server's log (log on)", true, 0.0f, true,
                    1.0f);

namespace
{
// Appends pszText to the line at *puLen, never past uSize - 1; false when it was cut.
bool Append(char *pszOut, size_t uSize, size_t *puLen, const char *pszText)
{
    size_t uNeed = strlen(pszText);
    // The text goes in whole or not at all. The >= keeps a byte for the terminator: with uSize 8
    // and 5 bytes used, 2 more fit and 3 are refused.
    if (*puLen + uNeed >= uSize)
        return false;
    // The extra byte copies the terminator, so the line is a valid string after each successful
    // append.
    memcpy(pszOut + *puLen, pszText, uNeed + 1);
    *puLen += uNeed;
    return true;
}

void WriteLine(const char *pszLine)
{
    if (g_pEngine && qx_serverlog.GetInt() != 0)
        g_pEngine->LogPrint(pszLine);
}

void FormatPlayerOf(edict_t *pPlayer, char *pszOut, size_t uSize)
{
    IPlayerInfo *pInfo = g_pPlayerInfoManager ? g_pPlayerInfoManager->GetPlayerInfo(pPlayer) : nullptr;
    if (!pInfo)
    {
        // With no player info the line is still written, with the placeholder identity
        // "<-1><><Unassigned>".
        QXFormatLogPlayer(pszOut, uSize, "", -1, "", 0);
        return;
    }
    QXFormatLogPlayer(pszOut, uSize, pInfo->GetName(), pInfo->GetUserID(), pInfo->GetNetworkIDString(),
                      pInfo->GetTeamIndex());
}
} // namespace

size_t QXLogEscape(char *pszOut, size_t uSize, const char *pszText)
{
    if (uSize == 0)
        return 0;
    size_t uLen = 0;
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative and do not fall under the
    // control-byte test below.
    for (const unsigned char *p = (const unsigned char *)(pszText ? pszText : ""); *p; p++)
    {
        char szPiece[5];
        size_t uPiece;
        if (*p == '"' || *p == '\\')
        {
            szPiece[0] = '\\';
            szPiece[1] = (char)*p;
            uPiece = 2;
        }
        else if (*p < 0x20 || *p == 0x7F)
        {
            static const char s_Hex[] = "0123456789abcdef";
            szPiece[0] = '\\';
            szPiece[1] = 'x';
            // The high half of the byte comes first: a newline, 0x0A, becomes the four characters
            // \x0a.
            szPiece[2] = s_Hex[*p >> 4];
            szPiece[3] = s_Hex[*p & 0xF];
            uPiece = 4;
        }
        else
        {
            szPiece[0] = (char)*p;
            uPiece = 1;
        }
        // The piece must leave room for the terminator. With uSize 4 and "ab" written, an escaped
        // quote needs 2 more bytes, 2 + 2 reaches 4, and the copy ends at "ab".
        if (uLen + uPiece >= uSize)
            break;
        memcpy(pszOut + uLen, szPiece, uPiece);
        uLen += uPiece;
    }
    pszOut[uLen] = '\0';
    return uLen;
}

const char *QXLogTeamName(int iTeam)
{
    switch (iTeam)
    {
    case 1:
        return "Spectator";
    case 2:
        return "TERRORIST";
    case 3:
        return "CT";
    default:
        return "Unassigned";
    }
}

void QXFormatLogPlayer(char *pszOut, size_t uSize, const char *pszName, int iUserId, const char *pszNetworkId,
                       int iTeam)
{
    if (uSize == 0)
        return;
    char szId[64];
    QXLogEscape(szId, sizeof(szId), pszNetworkId);
    char szTail[128];
    // The tail cannot be cut here: 13 bytes for the longest user id, 65 for the network id, 12 for
    // "Unassigned" and the closing quote make 91 of 128.
    snprintf(szTail, sizeof(szTail), "<%d><%s><%s>\"", iUserId, szId, QXLogTeamName(iTeam));
    // The identity after the name always fits; the name is cut to the room left, escapes whole.
    size_t uTail = strlen(szTail);
    // Room for the name and its terminator once the opening quote and the tail are counted. With
    // uSize 64 and a tail of 30 it is 33, so 32 name bytes: 1 + 32 + 30 and the terminator fill
    // the 64 exactly. A smaller buffer gives 1, an empty name, which also keeps the subtraction
    // from wrapping.
    size_t uRoom = uSize > uTail + 2 ? uSize - uTail - 1 : 1;
    char szName[256];
    QXLogEscape(szName, uRoom < sizeof(szName) ? uRoom : sizeof(szName), pszName);
    size_t uLen = 0;
    pszOut[0] = '\0';
    if (Append(pszOut, uSize, &uLen, "\"") && Append(pszOut, uSize, &uLen, szName))
        Append(pszOut, uSize, &uLen, szTail);
}

void QXFormatLogTrigger(char *pszOut, size_t uSize, const char *pszSubject, const char *pszWhat, const char *pszTarget,
                        const QXLogProperty *pProperties, int iCount)
{
    if (uSize < 2)
    {
        if (uSize == 1)
            pszOut[0] = '\0';
        return;
    }
    // One byte is kept back for the newline, whatever is cut.
    size_t uBody = uSize - 1;
    size_t uLen = 0;
    pszOut[0] = '\0';
    // The chain stops at the first piece that does not fit, and bWhole then keeps the target and
    // properties from being added after a gap.
    bool bWhole = Append(pszOut, uBody, &uLen, pszSubject ? pszSubject : "World") &&
                  Append(pszOut, uBody, &uLen, " triggered \"qx_") && Append(pszOut, uBody, &uLen, pszWhat) &&
                  Append(pszOut, uBody, &uLen, "\"");
    if (bWhole && pszTarget)
        bWhole = Append(pszOut, uBody, &uLen, " against ") && Append(pszOut, uBody, &uLen, pszTarget);
    for (int i = 0; bWhole && i < iCount; i++)
    {
        char szValue[512];
        QXLogEscape(szValue, sizeof(szValue), pProperties[i].pszValue);
        // A property is added in five pieces, so a failure can leave half of it behind. Going back
        // to this mark removes the half, and the loop ends there even if a later, shorter property
        // would fit.
        size_t uMark = uLen;
        bWhole = Append(pszOut, uBody, &uLen, " (") && Append(pszOut, uBody, &uLen, pProperties[i].pszKey) &&
                 Append(pszOut, uBody, &uLen, " \"") && Append(pszOut, uBody, &uLen, szValue) &&
                 Append(pszOut, uBody, &uLen, "\")");
        if (!bWhole)
        {
            uLen = uMark;
            pszOut[uLen] = '\0';
        }
    }
    // Append kept uLen at uSize - 2 or less, so the newline and the terminator both fit.
    pszOut[uLen++] = '\n';
    pszOut[uLen] = '\0';
}

void QXServerLogPlayer(edict_t *pPlayer, const char *pszWhat, const QXLogProperty *pProperties, int iCount)
{
    // The switch is tested here as well as in WriteLine, so that no formatting is done for a line
    // that would be dropped.
    if (!g_pEngine || qx_serverlog.GetInt() == 0 || !pPlayer)
        return;
    char szSubject[384];
    FormatPlayerOf(pPlayer, szSubject, sizeof(szSubject));
    char szLine[QX_SERVERLOG_LINE_MAX];
    QXFormatLogTrigger(szLine, sizeof(szLine), szSubject, pszWhat, nullptr, pProperties, iCount);
    WriteLine(szLine);
}

void QXServerLogRemoval(edict_t *pPlayer, bool bBan, const char *pszReason)
{
    if (!g_pEngine || qx_serverlog.GetInt() == 0 || !pPlayer)
        return;
    char szTarget[384];
    FormatPlayerOf(pPlayer, szTarget, sizeof(szTarget));
    QXLogProperty reason = {"reason", pszReason ? pszReason : ""};
    char szLine[QX_SERVERLOG_LINE_MAX];
    // The console identity is passed as finished text, quotes included, because the subject is not
    // escaped.
    QXFormatLogTrigger(szLine, sizeof(szLine), "\"Console<0><Console><Console>\"", bBan ? "ban" : "kick", szTarget,
                       &reason, 1);
    WriteLine(szLine);
}

void QXServerLogWorld(const char *pszWhat, const QXLogProperty *pProperties, int iCount)
{
    if (!g_pEngine || qx_serverlog.GetInt() == 0)
        return;
    char szLine[QX_SERVERLOG_LINE_MAX];
    QXFormatLogTrigger(szLine, sizeof(szLine), "World", pszWhat, nullptr, pProperties, iCount);
    WriteLine(szLine);
}
