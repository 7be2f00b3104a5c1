#ifndef QX_PLAYERS_CLIENT_RULES_H
#define QX_PLAYERS_CLIENT_RULES_H

// The rules that judge a player's client settings: the table of client variables the cvar
// checker keeps asking about, the routines that judge some of them, and the interpolation and
// network-setting checks the player registry runs when a player joins a team.

struct edict_t;
class QXCvarRule;

typedef void (*QXCvarCheckFn)(const QXCvarRule *pRule, edict_t *pPlayer, const char *pszText, float flNumber);

class QXCvarRule
{
public:
    QXCvarRule();
    ~QXCvarRule();

    void SetExpected(const char *pszText);

    char m_szName[64];
    bool m_bHasMin;
    float m_flMin;
    bool m_bHasMax;
    float m_flMax;
    char *m_pszExpected;
    float m_flExpected;
    bool m_bHasCheck;
    QXCvarCheckFn m_pfnCheck;
    bool m_bExact;
    bool m_bRequired;
    bool m_bCheat;

private:
    QXCvarRule(const QXCvarRule &);
    QXCvarRule &operator=(const QXCvarRule &);
};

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
