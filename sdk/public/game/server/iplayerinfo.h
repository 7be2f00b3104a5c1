#ifndef SDK_IPLAYERINFO_H
#define SDK_IPLAYERINFO_H

#include "edict.h"

#define INTERFACEVERSION_PLAYERINFOMANAGER "PlayerInfoManager002"

// The game's view of one player slot.
class IPlayerInfo
{
public:
    virtual ~IPlayerInfo() {}
    virtual const char *GetName() = 0;
    virtual int GetUserID() = 0;
    virtual const char *GetNetworkIDString() = 0;
    virtual int GetTeamIndex() = 0;
    virtual void ChangeTeam(int iTeamNum) = 0;
    virtual int GetFragCount() = 0;
    virtual int GetDeathCount() = 0;
    virtual bool IsConnected() = 0;
    virtual int GetArmorValue() = 0;
    virtual bool IsHLTV() = 0;
    virtual bool IsPlayer() = 0;
    virtual bool IsFakeClient() = 0;
    virtual bool IsDead() = 0;
    virtual bool IsInAVehicle() = 0;
    virtual bool IsObserver() = 0;
    virtual const Vector GetAbsOrigin() = 0;
    virtual const QAngle GetAbsAngles() = 0;
    virtual int GetHealth() = 0;
    virtual int GetMaxHealth() = 0;
};

class IPlayerInfoManager
{
public:
    virtual ~IPlayerInfoManager() {}
    virtual IPlayerInfo *GetPlayerInfo(edict_t *pEdict) = 0;
    virtual CGlobalVars *GetGlobalVars() = 0;
};

#endif
