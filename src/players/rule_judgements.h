#ifndef QX_PLAYERS_RULE_JUDGEMENTS_H
#define QX_PLAYERS_RULE_JUDGEMENTS_H

// The judgements of client settings as plain functions of the values: what the unit tests pin
// down, apart from the routines that read a player's state and remove him.

class QXCvarRule;

enum QXRuleViolation
{
    QX_RULE_OK = 0,
    QX_RULE_NOT_EXPECTED = 1,
    QX_RULE_ABOVE = 2,
    QX_RULE_BELOW = 3,
};
QXRuleViolation RuleViolation(const QXCvarRule &rule, const char *pszText, float flNumber);

bool FpsMaxViolates(float flNumber);
bool NetGraphViolates(float flNumber, bool bWarMode);
// 80, 81, 90, 95 or 98 when the number is within 0.001 of one of them, else 0.
int DirectXLevelOf(float flNumber);
// 8 for levels 80 and 81, 9 for 90, 95 and 98, 0 for an unrecognised level.
int DirectXClassOf(int iLevel);
bool DirectXViolates(int iLevel, int iForceDx, bool bWarMode);
bool LitMapZeroViolates(bool bMapLit, const char *pszText, float flNumber);

enum QXLerpVerdict
{
    QX_LERP_ACCEPTED,
    QX_LERP_RISING,
    QX_LERP_TOO_LOW,
    QX_LERP_TOO_HIGH,
};
// The verdict while the plugin is active.
QXLerpVerdict JudgeLerp(float flLerp, float flLastLerp, bool bChecksActive, bool bAlive, float flMinInterpRatio);

// The engine's number parser and the C library's read the text differently: characters the
// engine skips or misreads are hiding in the value.
bool ParsersDisagree(const char *pszText);

#endif
