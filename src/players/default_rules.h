#ifndef QX_PLAYERS_DEFAULT_RULES_H
#define QX_PLAYERS_DEFAULT_RULES_H

// The rules the checker asks when no rules file says otherwise.

#include "players/client_rules.h"

// The built-in table, in asking order. False (and the list left empty) only when memory ran out.
bool BuildDefaultRules(QXCvarRuleList &list);

// The routine a routine rule names (fps_max, net_graph, dxlevel, litmap_zero; any case), or null.
QXCvarCheckFn FindRuleRoutine(const char *pszName);

#endif
