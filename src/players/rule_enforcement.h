#ifndef QX_PLAYERS_RULE_ENFORCEMENT_H
#define QX_PLAYERS_RULE_ENFORCEMENT_H

// The edict-level half of every judgement: reads the player's state, applies the rule's action
// and removes him. The cvar checker hands answers to Evaluate; the player registry runs the
// interpolation and network-setting checks when a player joins a team. Both hand in the
// services they were built with and the player's record they already hold.

#include "players/client_rules.h"

class QXBanQueue;
class QXOffsets;
struct QXServerState;

struct QXRuleContext
{
    const QXServerState &state;
    QXBanQueue &banQueue;
};

// The line written (main log and console) when a rule with the "log" action is broken;
// pszWhat says how.
void LogRuleViolation(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszWhat);

// Judges an intact answer to a rule query.
void Evaluate(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
              const char *pszText, float flNumber);

void CheckFpsMax(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                 const char *pszText, float flNumber);
void CheckNetGraph(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                   const char *pszText, float flNumber);
void CheckDirectXLevel(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                       const char *pszText, float flNumber);
void CheckLitMapZero(const QXRuleContext &ctx, const QXCvarRule *pRule, edict_t *pPlayer, QXPlayerRecord *pRecord,
                     const char *pszText, float flNumber);

// Called by the player registry when a player joins a playing team and in its settings pass.
// The lerp rule reads the player's m_fLerpTime through the offsets; a null record is skipped.
void CheckLerp(const QXRuleContext &ctx, QXOffsets &offsets, edict_t *pPlayer, QXPlayerRecord *pRecord);
void CheckIllegalCharacters(const QXRuleContext &ctx, edict_t *pPlayer);

#endif
