#ifndef QX_PLAYERS_RULES_FILE_H
#define QX_PLAYERS_RULES_FILE_H

// The administrator's rules file: entries that override or extend the built-in table.

#include "players/client_rules.h"

// File in the plugin's directory that overrides or extends the built-in table.
#define QX_RULES_FILE "qx_rules.txt"

// Problems that do not reject the file (an unknown action: the rule keeps its default one)
// are handed over one line at a time.
typedef void (*QXRulesNoteFn)(const char *pszNote, void *pContext);

// Reads a rules file text: every entry must be well formed, else nothing is changed and the
// first problem is written to pszError. An entry naming a variable already in the list takes
// that rule's place; a new one is appended.
bool ApplyRulesText(QXCvarRuleList &list, const char *pszText, char *pszError, int iErrorSize,
                    QXRulesNoteFn pfnNote = nullptr, void *pNoteContext = nullptr);
// Same for a file of the module directory, read through the engine's file system while a
// QXModuleFiles is alive; a missing file is no error and changes nothing (*pbFound tells).
bool ApplyRulesFile(QXCvarRuleList &list, const char *pszFileName, bool *pbFound, char *pszError, int iErrorSize,
                    QXRulesNoteFn pfnNote = nullptr, void *pNoteContext = nullptr);

#endif
