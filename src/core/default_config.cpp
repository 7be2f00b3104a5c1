/*
 * Builds a commented settings file from the plugin's registered variables and puts it in place
 * only when none exists. WriteDefaultConfig checks for the file, has WriteTempFile fill a
 * temporary one, checks again and then renames it. WriteTempFile gets its sorted list from
 * CollectConfigVars and turns one variable at a time into text with FormatConfigEntry, whose
 * pieces go through Append into a fixed buffer. A variable has to be registered before the call,
 * because the list is read from the engine's console variable registry.
 */
#include "core/default_config.h"

#include <stdlib.h>
#include <string.h>

#include "core/config_order.h"
#include "core/interfaces.h"
#include "core/switches.h"
#include "filesystem.h"
#include "icvar.h"
#include "tier1/convar.h"
#include "tier1/strtools.h"

namespace
{
const char s_szHeader[] =
    "// Qorvex settings, executed after every load of the plugin (\"exec qorvex.cfg\").\n"
    "// Written by the plugin with every setting at its default: change the values you need.\n"
    "// The plugin never overwrites this file; delete it to get the defaults of a newer version.\n"
    "\n";

// The last element of the array is left out, so ConfigOrderRank never compares a name with it.
const int s_iOrderCount = (int)(sizeof(s_QXConfigOrder) / sizeof(s_QXConfigOrder[0])) - 1;

// qsort passes pointers to the array's elements, which are themselves pointers. Variables outside
// the order list share one rank, so the name comparison puts them in strcmp order instead of
// leaving their order to qsort.
int CompareByOrder(const void *pA, const void *pB)
{
    const ConVar *a = *(const ConVar *const *)pA;
    const ConVar *b = *(const ConVar *const *)pB;
    int iRankA = ConfigOrderRank(a->GetName());
    int iRankB = ConfigOrderRank(b->GetName());
    if (iRankA != iRankB)
        return iRankA < iRankB ? -1 : 1;
    return strcmp(a->GetName(), b->GetName());
}

// Appends text at *piUsed; false (and nothing more written) once the buffer is full.
bool Append(char *pszOut, int iSize, int *piUsed, const char *pszText)
{
    int iLen = (int)strlen(pszText);
    // The >= keeps a byte for the terminator: with iSize 8 and 5 used, two characters fit and
    // three do not.
    if (*piUsed + iLen >= iSize)
        return false;
    memcpy(pszOut + *piUsed, pszText, (size_t)iLen + 1);
    *piUsed += iLen;
    return true;
}

// The help text as comment lines: a break in it must not end the comment.
bool AppendHelp(char *pszOut, int iSize, int *piUsed, const char *pszName, const char *pszHelp)
{
    char szLine[512];
    V_snprintf(szLine, sizeof(szLine), "// %s", pszName);
    if (!Append(pszOut, iSize, piUsed, szLine))
        return false;
    const char *p = pszHelp ? pszHelp : "";
    // The first non-empty line follows the name, later ones each start a new comment line, and
    // empty ones are dropped: help "a\n\nb" of qx_x becomes "// qx_x: a" and "//   b".
    const char *pszPrefix = ": ";
    while (*p)
    {
        const char *pEnd = strchr(p, '\n');
        int iLen = pEnd ? (int)(pEnd - p) : (int)strlen(p);
        if (iLen > 0)
        {
            V_snprintf(szLine, sizeof(szLine), "%s%.*s", pszPrefix, iLen, p);
            if (!Append(pszOut, iSize, piUsed, szLine))
                return false;
            pszPrefix = "\n//   ";
        }
        p += iLen;
        if (*p == '\n')
            p++;
    }
    return Append(pszOut, iSize, piUsed, "\n");
}

bool WriteAll(FileHandle_t hFile, const char *pszText)
{
    int iLen = (int)strlen(pszText);
    // A short write counts as a failure, so a partly written text is not taken for a complete one.
    return g_pFileSystem->Write(pszText, iLen, hFile) == iLen;
}

bool WriteTempFile(char *pszError, int iErrorSize)
{
    g_pFileSystem->CreateDirHierarchy("cfg", QX_CONFIG_PATH_ID);
    FileHandle_t hFile = g_pFileSystem->Open(QX_CONFIG_TEMP_FILE, "wb", QX_CONFIG_PATH_ID);
    if (hFile == FILESYSTEM_INVALID_HANDLE)
    {
        V_snprintf(pszError, iErrorSize, "cannot create %s", QX_CONFIG_TEMP_FILE);
        return false;
    }

    ConVar *pVars[QX_CONFIG_MAX_VARS];
    bool bTruncated = false;
    int iCount = CollectConfigVars(pVars, QX_CONFIG_MAX_VARS, &bTruncated);
    bool bOk = WriteAll(hFile, s_szHeader);
    char szEntry[2048];
    for (int i = 0; i < iCount && bOk; i++)
    {
        if (!FormatConfigEntry(*pVars[i], szEntry, sizeof(szEntry)))
        {
            V_snprintf(pszError, iErrorSize, "the entry of %s is too long", pVars[i]->GetName());
            bOk = false;
        }
        else if (!WriteAll(hFile, szEntry))
        {
            V_snprintf(pszError, iErrorSize, "cannot write %s", QX_CONFIG_TEMP_FILE);
            bOk = false;
        }
    }
    // Tested last and only while bOk holds, so an earlier error text is not overwritten. Too many
    // variables discard the whole file rather than leave some out unnoticed.
    if (bOk && bTruncated)
    {
        V_snprintf(pszError, iErrorSize, "more than %d variables", QX_CONFIG_MAX_VARS);
        bOk = false;
    }
    // The handle is closed before the file is removed here or renamed by WriteDefaultConfig, since
    // some systems refuse both on an open file.
    g_pFileSystem->Close(hFile);
    if (!bOk)
        g_pFileSystem->RemoveFile(QX_CONFIG_TEMP_FILE, QX_CONFIG_PATH_ID);
    return bOk;
}
} // namespace

int ConfigOrderRank(const char *pszName)
{
    for (int i = 0; i < s_iOrderCount; i++)
    {
        if (strcmp(s_QXConfigOrder[i], pszName) == 0)
            return i;
    }
    return s_iOrderCount;
}

int CollectConfigVars(ConVar **ppOut, int iMax, bool *pbTruncated)
{
    *pbTruncated = false;
    if (!g_pCVar)
        return 0;
    // Every object of this module carries the identifier the engine gave it at registration.
    CVarDLLIdentifier_t ownId = qx_version.GetDLLIdentifier();
    int iCount = 0;
    for (ConCommandBase *pBase = g_pCVar->GetCommands(); pBase; pBase = pBase->GetNext())
    {
        if (pBase->IsCommand() || pBase->GetDLLIdentifier() != ownId || strncmp(pBase->GetName(), "qx_", 3) != 0)
            continue;
        // Tested only once another matching variable turns up, so exactly iMax matches do not
        // count as truncated.
        if (iCount == iMax)
        {
            *pbTruncated = true;
            break;
        }
        // The cast is valid because commands were skipped above.
        ppOut[iCount++] = static_cast<ConVar *>(pBase);
    }
    // Sorting comes after the cut: when truncated, the array holds the first iMax matches in
    // registry order, not the first in README order.
    qsort(ppOut, (size_t)iCount, sizeof(ConVar *), CompareByOrder);
    return iCount;
}

bool FormatConfigEntry(const ConVar &var, char *pszOut, int iSize)
{
    if (iSize <= 0)
        return false;
    // Append copies a piece whole or not at all, so a false result from here on leaves terminated
    // but incomplete text in pszOut; WriteTempFile does not write it.
    pszOut[0] = '\0';
    int iUsed = 0;
    if (!AppendHelp(pszOut, iSize, &iUsed, var.GetName(), var.GetHelpText()))
        return false;

    char szLine[256];
    float flMin = 0.0f;
    float flMax = 0.0f;
    bool bMin = var.GetMin(flMin);
    bool bMax = var.GetMax(flMax);
    V_snprintf(szLine, sizeof(szLine), "// Default \"%s\"", var.GetDefault());
    if (!Append(pszOut, iSize, &iUsed, szLine))
        return false;
    if (bMin)
    {
        V_snprintf(szLine, sizeof(szLine), ", minimum %g", (double)flMin);
        if (!Append(pszOut, iSize, &iUsed, szLine))
            return false;
    }
    if (bMax)
    {
        V_snprintf(szLine, sizeof(szLine), ", maximum %g", (double)flMax);
        if (!Append(pszOut, iSize, &iUsed, szLine))
            return false;
    }
    // The plugin keeps its cheat-protected variables (version, status) itself and sets any other
    // value back, so the file shows them without setting them.
    bool bReadOnly = var.IsFlagSet(FCVAR_CHEAT);
    // Ends the Default line, then adds the setting itself. With default 1 and bounds 0 and 3, qx_a
    // gives // Default "1", minimum 0, maximum 3 and below it qx_a "1"; a read-only variable gets
    // // before its name.
    V_snprintf(szLine, sizeof(szLine), "%s\n%s%s \"%s\"\n\n", bReadOnly ? ", read-only" : "", bReadOnly ? "// " : "",
               var.GetName(), var.GetDefault());
    return Append(pszOut, iSize, &iUsed, szLine);
}

QXConfigResult WriteDefaultConfig(char *pszError, int iErrorSize)
{
    if (!g_pFileSystem)
    {
        V_snprintf(pszError, iErrorSize, "no file system");
        return QX_CONFIG_FAILED;
    }
    if (g_pFileSystem->FileExists(QX_CONFIG_FILE, QX_CONFIG_PATH_ID))
        return QX_CONFIG_KEPT;
    if (!WriteTempFile(pszError, iErrorSize))
        return QX_CONFIG_FAILED;
    // Someone may have put a file there meanwhile; his wins.
    if (g_pFileSystem->FileExists(QX_CONFIG_FILE, QX_CONFIG_PATH_ID))
    {
        g_pFileSystem->RemoveFile(QX_CONFIG_TEMP_FILE, QX_CONFIG_PATH_ID);
        return QX_CONFIG_KEPT;
    }
    if (!g_pFileSystem->RenameFile(QX_CONFIG_TEMP_FILE, QX_CONFIG_FILE, QX_CONFIG_PATH_ID))
    {
        g_pFileSystem->RemoveFile(QX_CONFIG_TEMP_FILE, QX_CONFIG_PATH_ID);
        V_snprintf(pszError, iErrorSize, "cannot rename %s to %s", QX_CONFIG_TEMP_FILE, QX_CONFIG_FILE);
        return QX_CONFIG_FAILED;
    }
    return QX_CONFIG_WRITTEN;
}
