#ifndef QX_PLAYERS_RULE_ENFORCEMENT_H
#define QX_PLAYERS_RULE_ENFORCEMENT_H

// The edict-level half of every judgement: reads the player's state, applies the rule's action
// and removes him. The cvar checker hands answers to Evaluate; the player registry runs the
// interpolation and network-setting checks when a player joins a team.

#include "players/client_rules.h"

// The line written (main log and console) when a rule with the "log" action is broken;
// pszWhat says how.
void LogRuleViolation(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszWhat);

// Judges an intact answer to a rule query.
void Evaluate(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

void CheckFpsMax(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckNetGraph(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckDirectXLevel(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);
void CheckLitMapZero(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

// Called by the player registry when a player joins a playing team and in its settings pass.
void CheckLerp(edict_t *pPlayer);
void CheckIllegalCharacters(edict_t *pPlayer);

#endif
