// The world's plain data: the game object a CBaseEntity pointer designates, the edict's
// server-side objects, one client slot with everything his client intends and holds, and the
// ban and wall records. The frame's components read and change these; the hub owns them.
#ifndef SIMDS_SIM_WORLD_H
#define SIMDS_SIM_WORLD_H

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datamap.h"
#include "edict.h"
#include "eiface.h"

class CSimVtableGuard;
struct SimEntity;

// Table slot of the player's FindUseEntity in the simulated game objects.
enum
{
    SIM_VT_FINDUSEENTITY = 415
};

// The raw game object that CBaseEntity pointers designate: a virtual table as its first
// word (the plugin calls into it by slot number) and the networked fields at the offsets
// the send tables and data maps announce.
struct SimGameObject
{
    void **vtable;
    SimEntity *owner;
    QAngle m_angRotation;
    unsigned char movetype;
    unsigned char pad0[3];
    int m_fFlags;
    int m_iAccount;
    float m_flFlashDuration;
    float m_flFlashMaxAlpha;
    CBaseHandle m_hRagdoll;
    Vector m_vecForce;
    Vector m_vecAbsOrigin;
    float m_fLerpTime;
    CBaseHandle m_hMoveChild;
    CBaseHandle m_hMovePeer;
    int m_iTeamNum;
};

// One used edict's server-side objects.
struct SimEntity : public IServerUnknown, public IServerNetworkable
{
    SimEntity(int index, const char *className);
    ~SimEntity() override {}

    void SetRefEHandle(const CBaseHandle &handle) override { m_Handle = handle; }
    const CBaseHandle &GetRefEHandle() const override { return m_Handle; }
    ICollideable *GetCollideable() override { return 0; }
    IServerNetworkable *GetNetworkable() override { return this; }
    CBaseEntity *GetBaseEntity() override { return reinterpret_cast<CBaseEntity *>(&m_Game); }

    IHandleEntity *GetEntityHandle() override { return this; }
    ServerClass *GetServerClass() override;
    edict_t *GetEdict() const override;
    const char *GetClassName() const override { return m_ClassName.c_str(); }
    void Release() override {}
    int AreaNum() const override { return 0; }
    CBaseNetworkable *GetBaseNetworkable() override { return 0; }
    PVSInfo_t *GetPVSInfo() override { return 0; }

    int m_Index;
    std::string m_ClassName;
    CBaseHandle m_Handle;
    SimGameObject m_Game;
};

// One client slot (entity index 1..maxplayers).
struct SimClient
{
    bool inUse = false;
    bool bot = false;
    bool hltv = false;
    std::string recName; // the name the scenario knows him by; records are kept under it
    std::string name;
    std::string steamId;
    std::string ip;
    int userid = 0;
    int team = 0;
    bool alive = false;
    bool validated = false;
    double authAt = -1;         // server time of Steam validation; < 0: never
    bool authAtConnect = false; // validated during the connection, before ClientPutInServer
    // Every variable his client has, by lower-case name: the stock client's (client_cvars.h)
    // as the scenario set them, and the keys he created with setinfo, which are user info.
    std::map<std::string, std::string> cvars;
    std::set<std::string> setinfoKeys;
    // Sets a variable of his client; a name the stock client lacks is a setinfo key.
    void SetVar(const std::string &var, const std::string &value);
    // The value his client holds, or null when it has no such variable.
    const std::string *Var(const std::string &var) const;
    // Whether the engine mirrors the variable to the server (GetClientConVarValue answers it).
    bool IsUserInfo(const std::string &var) const;
    float latency = 0.05f;
    float sinceReceived = 0.0f;
    float connectTime = 0.0f;
    // How his client treats cvar questions: answer | never | wrongname | notfound | notacvar |
    // protected; "fail" makes the engine refuse to start the question (invalid cookie).
    std::string queryMode = "answer";
    std::map<std::string, std::string> queryStatus; // the same, per variable
    const std::string &QueryModeFor(const std::string &var) const
    {
        auto it = queryStatus.find(var);
        return it != queryStatus.end() ? it->second : queryMode;
    }
    float cmdRate = -1; // user commands per second; < 0: one per tick
    double cmdCarry = 0;
    int buttons = 0;
    int lastButtons = 0;
    Vector velocity; // what his movement keys ask for; standing still until set
    QAngle angles;
    bool hasPrimary = true;
    float lastRatio = 1.0f;
    std::vector<int> attached; // entity indexes of weapons carried
    int usePresses = 0;        // +use presses his next user commands make
    double useHeldUntil = -1;  // server time until which his commands hold +use
    CBaseHandle defusing;      // the bomb he is defusing, while he is
    double defuseEnd = 0;
    bool voiceEnabled = true; // what he answers when the game asks for his voice state
    // Console commands his client sends on its own (answers to the game), delivered by the
    // next frame's network step.
    std::deque<std::string> pendingCommands;
    // Still connected across a level change but not yet put into the new level: his console
    // commands reach the server, he sends no user commands and gets no snapshots.
    bool signingOn = false;
};

struct SimBan
{
    std::string key; // Steam ID or address
    double until;    // server realtime; 0 = permanent
};

// Server classes and data maps of the simulated game.
ServerClass *SimServerClasses();
datamap_t *SimPlayerDataMap();
datamap_t *SimEntityDataMap();
// Takes a server class ("CCSRagdoll") or one property of its send table, nested tables
// included ("CCSPlayer.m_iAccount"), out of the game; false when there is no such thing.
bool SimRemoveProp(const std::string &what);
void SimInitGameObject(SimEntity *ent, bool player);
// Adds the game objects' virtual table (and the engine's VCR function table) to the guard.
void SimCaptureGameVtable(CSimVtableGuard &guard);

#endif
