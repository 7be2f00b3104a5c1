/*
 * Judges client settings from the arguments alone: nothing is stored between calls and no player
 * is touched, so equal input gives an equal verdict. Callers pass in the mode and state flags that
 * decide whether a judgement applies. DirectXLevelOf turns a raw number into the level that
 * DirectXClassOf and DirectXViolates work on.
 */
#include "players/rule_judgements.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "players/client_rules.h"
#include "tier1/strtools.h"

QXRuleViolation RuleViolation(const QXCvarRule &rule, const char *pszText, float flNumber)
{
    if (rule.m_bHasMin && flNumber < rule.m_flMin)
        return QX_RULE_BELOW;
    if (rule.m_bHasMax && flNumber > rule.m_flMax)
        return QX_RULE_ABOVE;
    // A rule with either bound is settled here, so its expected value is never looked at.
    if (rule.m_bHasMin || rule.m_bHasMax)
        return QX_RULE_OK;
    // "!(a == b)" so that a NaN answer counts as different.
    if (rule.m_bExact)
        return !(flNumber == rule.m_flExpected) ? QX_RULE_NOT_EXPECTED : QX_RULE_OK;
    // Equal numbers are enough for a rule that is not exact: "1.0" passes where "1" is expected.
    // The texts are compared only when the numbers differ.
    if (flNumber == rule.m_flExpected)
        return QX_RULE_OK;
    const char *pszExpected = rule.m_pszExpected ? rule.m_pszExpected : "";
    return strcmp(pszText, pszExpected) != 0 ? QX_RULE_NOT_EXPECTED : QX_RULE_OK;
}

bool FpsMaxViolates(float flNumber)
{
    // Truncation toward zero: 65.9 is 65; NaN and huge values fall outside 1..65 by the float test.
    if (!(flNumber >= 1.0f && flNumber < 66.0f))
        return false;
    int iValue = (int)flNumber;
    return iValue >= 1 && iValue <= 65;
}

bool NetGraphViolates(float flNumber, bool bWarMode)
{
    return bWarMode && flNumber > 1.0f;
}

int DirectXLevelOf(float flNumber)
{
    static const int s_Levels[] = {80, 81, 90, 95, 98};
    for (int iLevel : s_Levels)
    {
        if (fabsf(flNumber - (float)iLevel) <= 0.001f)
            return iLevel;
    }
    return 0;
}

int DirectXClassOf(int iLevel)
{
    if (iLevel == 80 || iLevel == 81)
        return 8;
    if (iLevel == 90 || iLevel == 95 || iLevel == 98)
        return 9;
    return 0;
}

bool DirectXViolates(int iLevel, int iForceDx, bool bWarMode)
{
    if (iForceDx == 0 || !bWarMode)
        return false;
    // Mode 1 refuses 81 and passes 95. An unrecognised level arrives as 0 and violates mode 1 and
    // mode 2 alike.
    if (iForceDx == 1)
        return iLevel < 90;
    if (iForceDx == 2)
        return !(iLevel >= 80 && iLevel <= 89);
    return false;
}

bool LitMapZeroViolates(bool bMapLit, const char *pszText, float flNumber)
{
    return bMapLit && flNumber != 0.0f && strcmp(pszText, "0") != 0;
}

QXLerpVerdict JudgeLerp(float flLerp, float flLastLerp, bool bChecksActive, bool bAlive, float flMinInterpRatio)
{
    // Tested first, so a living player going from 0.05 to 0.12 is reported as rising, not as too
    // high.
    if (bChecksActive && flLerp > flLastLerp && bAlive)
        return QX_LERP_RISING;
    if (flLerp < 0.01f && flMinInterpRatio >= 1.0f)
        return QX_LERP_TOO_LOW;
    if (flLerp > 0.101f)
        return QX_LERP_TOO_HIGH;
    return QX_LERP_ACCEPTED;
}

bool ParsersDisagree(const char *pszText)
{
    float flEngine = V_atof(pszText);
    float flLibrary = (float)atof(pszText);
    // Written so that a NaN from either side counts as a disagreement.
    return !(fabsf(flEngine - flLibrary) <= 0.00001f);
}
