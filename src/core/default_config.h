#ifndef QX_CORE_DEFAULT_CONFIG_H
#define QX_CORE_DEFAULT_CONFIG_H

// The administrator's cfg/qorvex.cfg, written once when a server loads the plugin without one:
// every plugin variable with its help, default and bounds as comments and its default value, in
// the order the README documents them. Called from the plugin's load after its variables are
// registered and before "exec qorvex.cfg" is queued. An existing file is never touched.

class ConVar;

#define QX_CONFIG_FILE "cfg/qorvex.cfg"
// Written first and renamed into place, so the engine never executes half a file.
#define QX_CONFIG_TEMP_FILE "cfg/qorvex.cfg.tmp"
#define QX_CONFIG_PATH_ID "MOD"
// More plugin variables than this are not written (and the writer says so).
#define QX_CONFIG_MAX_VARS 256

enum QXConfigResult
{
    QX_CONFIG_KEPT,    // the file was there and stays as it is
    QX_CONFIG_WRITTEN, // a new file holds the defaults
    QX_CONFIG_FAILED,  // nothing was written; the reason is in the error text
};

// Writes QX_CONFIG_FILE through the engine's file system when it does not exist.
QXConfigResult WriteDefaultConfig(char *pszError, int iErrorSize);

// Position of a variable in the README's list; names the README does not list come after all of
// those it does.
int ConfigOrderRank(const char *pszName);

// The plugin's own registered variables named qx_ (commands left out), in README order.
// Returns how many were stored; *pbTruncated tells whether some did not fit.
int CollectConfigVars(ConVar **ppOut, int iMax, bool *pbTruncated);

// One variable's block of the file: comments, then "name "default"" (itself a comment for a
// variable that only the plugin sets). False when the buffer is too small.
bool FormatConfigEntry(const ConVar &var, char *pszOut, int iSize);

#endif
