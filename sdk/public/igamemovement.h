#ifndef SDK_IGAMEMOVEMENT_H
#define SDK_IGAMEMOVEMENT_H

#include "mathlib/vector.h"
#include "basehandle.h"

#define INTERFACENAME_GAMEMOVEMENT "GameMovement001"

class CBasePlayer;
typedef CBaseHandle EntityHandle_t;

// One user command's movement input and output.
class CMoveData
{
public:
    bool m_bFirstRunOfFunctions : 1;
    bool m_bGameCodeMovedPlayer : 1;
    EntityHandle_t m_nPlayerHandle;
    int m_nImpulseCommand;
    QAngle m_vecViewAngles;
    QAngle m_vecAbsViewAngles;
    int m_nButtons;
    int m_nOldButtons;
    float m_flForwardMove;
    // The current engine line keeps the previous command's forward move here, which moves every
    // later field (the velocity among them) four bytes on from the older line.
    float m_flOldForwardMove;
    float m_flSideMove;
    float m_flUpMove;
    float m_flMaxSpeed;
    float m_flClientMaxSpeed;
    Vector m_vecVelocity;
    QAngle m_vecAngles;
    QAngle m_vecOldAngles;
    float m_outStepHeight;
    Vector m_outWishVel;
    Vector m_outJumpVel;
    Vector m_vecConstraintCenter;
    float m_flConstraintRadius;
    float m_flConstraintWidth;
    float m_flConstraintSpeedFactor;
    Vector m_vecAbsOrigin;
};

class IGameMovement
{
public:
    virtual ~IGameMovement() {}
    virtual void ProcessMovement(CBasePlayer *pPlayer, CMoveData *pMove) = 0;
    virtual void StartTrackPredictionErrors(CBasePlayer *pPlayer) = 0;
    virtual void FinishTrackPredictionErrors(CBasePlayer *pPlayer) = 0;
    virtual void DiffPrint(const char *fmt, ...) = 0;
    virtual Vector GetPlayerMins(bool ducked) const = 0;
    virtual Vector GetPlayerMaxs(bool ducked) const = 0;
    virtual Vector GetPlayerViewOffset(bool ducked) const = 0;
};

#endif
