/*
 * Lets a plugin read the game's state of a player without knowing the game's own player class. The
 * manager turns an edict into an IPlayerInfo, whose calls then report on that player; the manager
 * also leads to the global variables. CBotCmd carries a user command across this boundary by
 * value, so its field layout has to match the game's.
 */
#ifndef SDK_IPLAYERINFO_H
#define SDK_IPLAYERINFO_H

#include "edict.h"

#define INTERFACEVERSION_PLAYERINFOMANAGER "PlayerInfoManager002"

// One user command as the game keeps the last one of each player; returned by value.
class CBotCmd
{
public:
    // The view angles are missing from the list because QAngle's own constructor zeroes them.
    CBotCmd()
        : command_number(0), tick_count(0), forwardmove(0), sidemove(0), upmove(0), buttons(0), impulse(0),
          weaponselect(0), weaponsubtype(0), random_seed(0), mousedx(0), mousedy(0), hasbeenpredicted(false)
    {
    }
    // Being virtual, the destructor puts a table pointer in front of command_number. Removing it
    // would shift all fields.
    virtual ~CBotCmd() {}

    int command_number;
    int tick_count;
    QAngle viewangles;
    float forwardmove;
    float sidemove;
    float upmove;
    int buttons;
    // One byte wide, so the compiler pads three bytes before the next int.
    unsigned char impulse;
    int weaponselect;
    int weaponsubtype;
    int random_seed;
    short mousedx;
    short mousedy;
    bool hasbeenpredicted;
};

// The game's view of one player slot.
class IPlayerInfo
{
public:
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
    virtual const Vector GetPlayerMins() = 0;
    virtual const Vector GetPlayerMaxs() = 0;
    virtual const char *GetWeaponName() = 0;
    virtual const char *GetModelName() = 0;
    virtual int GetHealth() = 0;
    virtual int GetMaxHealth() = 0;
    // The result is a copy and does not follow later commands.
    virtual CBotCmd GetLastUserCommand() = 0;
    virtual bool IsReplay() = 0;
};

class IPlayerInfoManager
{
public:
    virtual IPlayerInfo *GetPlayerInfo(edict_t *pEdict) = 0;
    virtual CGlobalVars *GetGlobalVars() = 0;
};

#endif
