#ifndef QX_TESTS_FAKE_ENGINE_H
#define QX_TESTS_FAKE_ENGINE_H

// A small in-process engine for unit tests of plugin classes: a few player slots with the
// player info, network ids, addresses and client variables the plugin reads, and a record of
// the server commands and user messages it issues. ServerExecute runs an optional hook so a
// test can disconnect a player inside it, as the real engine does on "kickid".

#include <stdlib.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "eiface.h"
#include "game/server/iplayerinfo.h"
#include "igameevents.h"
#include "igamemovement.h"
#include "inetchannelinfo.h"
#include "irecipientfilter.h"
#include "ivoiceserver.h"
#include "null_interfaces.h"
#include "tier1/bitbuf.h"

// A game event with integer and text fields; a field never set answers with the default.
class FakeEvent : public IGameEvent
{
public:
    explicit FakeEvent(const char *name) : m_Name(name) {}
    const char *GetName() const override { return m_Name.c_str(); }
    bool IsReliable() const override { return true; }
    bool IsLocal() const override { return false; }
    bool IsEmpty(const char *) override { return m_Values.empty() && m_Texts.empty(); }
    bool GetBool(const char *k, bool d) const override { return m_Values.count(k) ? m_Values.at(k) != 0 : d; }
    int GetInt(const char *k, int d) const override { return m_Values.count(k) ? m_Values.at(k) : d; }
    float GetFloat(const char *k, float d) const override { return m_Values.count(k) ? (float)m_Values.at(k) : d; }
    const char *GetString(const char *k, const char *d) const override
    {
        return m_Texts.count(k) ? m_Texts.at(k).c_str() : d;
    }
    void SetBool(const char *k, bool v) override { m_Values[k] = v ? 1 : 0; }
    void SetInt(const char *k, int v) override { m_Values[k] = v; }
    void SetFloat(const char *k, float v) override { m_Values[k] = (int)v; }
    void SetString(const char *k, const char *v) override { m_Texts[k] = v; }
    uint64_t GetUint64(const char *, uint64_t d) const override { return d; }
    const wchar_t *GetWString(const char *, const wchar_t *d) const override { return d; }
    const void *GetPtr(const char *, const void *d) const override { return d; }
    void SetUint64(const char *, uint64_t) override {}
    void SetWString(const char *, const wchar_t *) override {}
    void SetPtr(const char *, const void *) override {}
    KeyValues *GetDataKeys() const override { return nullptr; }
    bool ForEventData(IGameEventVisitor2 *) const override { return false; }

private:
    std::string m_Name;
    std::map<std::string, int> m_Values;
    std::map<std::string, std::string> m_Texts;
};

// Who hears whom, as the game last told the engine.
class FakeVoiceServer : public CNullVoiceServer
{
public:
    bool GetClientListening(int r, int s) override { return InRange(r, s) && listen[r][s]; }
    bool SetClientListening(int r, int s, bool b) override;

    static bool InRange(int r, int s) { return r >= 1 && r <= 64 && s >= 1 && s <= 64; }
    bool listen[65][65] = {};
    int calls = 0;
};

// Records every event fired with its broadcast flag; listeners are not kept.
class FakeGameEvents : public CNullGameEventManager
{
public:
    struct Fired
    {
        std::string name;
        bool dontBroadcast;
    };
    bool AddListener(IGameEventListener2 *, const char *, bool) override { return true; }
    bool FindListener(IGameEventListener2 *, const char *) override { return false; }
    void RemoveListener(IGameEventListener2 *) override {}
    IGameEvent *CreateEvent(const char *name, bool) override { return new FakeEvent(name); }
    bool FireEvent(IGameEvent *event, bool bDontBroadcast) override;
    void FreeEvent(IGameEvent *event) override { delete event; }

    std::vector<Fired> fired;
};

class FakeNetChannel : public CNullNetChannelInfo
{
public:
    std::string address;
    const char *GetName() const override { return "client"; }
    const char *GetAddress() const override { return address.c_str(); }
    float GetTime() const override { return 0; }
    float GetTimeConnected() const override { return 0; }
    int GetBufferSize() const override { return 0; }
    int GetDataRate() const override { return 0; }
    bool IsLoopback() const override { return false; }
    bool IsTimingOut() const override { return false; }
    bool IsPlayback() const override { return false; }
    float GetLatency(int) const override { return 0; }
    float GetAvgLatency(int) const override { return 0; }
    float GetAvgLoss(int) const override { return 0; }
    float GetAvgChoke(int) const override { return 0; }
    float GetAvgData(int) const override { return 0; }
    float GetAvgPackets(int) const override { return 0; }
    int GetTotalData(int) const override { return 0; }
    int GetSequenceNr(int) const override { return 0; }
    bool IsValidPacket(int, int) const override { return true; }
    float GetPacketTime(int, int) const override { return 0; }
    int GetPacketBytes(int, int, int) const override { return 0; }
    bool GetStreamProgress(int, int *, int *) const override { return false; }
    float GetTimeSinceLastReceived() const override { return 0; }
    float GetCommandInterpolationAmount(int, int) const override { return 0; }
    void GetPacketResponseLatency(int, int, int *, int *) const override {}
    void GetRemoteFramerate(float *, float *) const override {}
    float GetTimeoutSeconds() const override { return 30; }
};

struct FakePlayer : public CNullPlayerInfo
{
    bool used = false;
    std::string name;
    std::string networkId;
    int userId = 0;
    int team = 0;
    bool fake = false;
    bool hltv = false;
    bool connected = true;
    bool dead = false;
    bool vehicle = false;
    Vector origin;
    bool observer = false; // watching others while on a team
    FakeNetChannel channel;
    bool hasChannel = true;
    std::map<std::string, std::string> cvars;
    std::vector<std::string> chat, center, hint, menu, console;

    const char *GetName() override { return name.c_str(); }
    int GetUserID() override { return userId; }
    const char *GetNetworkIDString() override { return networkId.c_str(); }
    int GetTeamIndex() override { return team; }
    void ChangeTeam(int t) override { team = t; }
    int GetFragCount() override { return 0; }
    int GetDeathCount() override { return 0; }
    bool IsConnected() override { return connected; }
    int GetArmorValue() override { return 0; }
    bool IsHLTV() override { return hltv; }
    bool IsPlayer() override { return true; }
    bool IsFakeClient() override { return fake || hltv; }
    bool IsDead() override { return dead; }
    bool IsInAVehicle() override { return vehicle; }
    bool IsObserver() override { return observer || team == 1; }
    const Vector GetAbsOrigin() override { return origin; }
    const QAngle GetAbsAngles() override { return QAngle(); }
    int GetHealth() override { return 100; }
    int GetMaxHealth() override { return 100; }
};

class FakeEngine;

// The game's objects behind the edicts are plain zeroed bytes here; a test sets the field
// offsets the plugin reads and writes the fields itself.
class FakeGameEnts : public CNullGameEnts
{
public:
    explicit FakeGameEnts(FakeEngine &engine) : m_Engine(engine) {}
    edict_t *BaseEntityToEdict(CBaseEntity *pEnt) override;
    CBaseEntity *EdictToBaseEntity(edict_t *pEdict) override;

private:
    FakeEngine &m_Engine;
};

// The game's movement code: counts the commands it simulates and keeps the last move data.
class FakeGameMovement : public CNullGameMovement
{
public:
    void ProcessMovement(CBasePlayer *, CMoveData *pMove) override
    {
        calls++;
        last = *pMove;
    }
    int calls = 0;
    CMoveData last{};
};

class FakeEngine : public CNullEngineServer, public CNullPlayerInfoManager
{
public:
    static const int kSlots = 8;
    // Edicts past the players' for weapons and other world objects.
    static const int kEdicts = 24;
    static const int kEntityBytes = 256;

    FakeEngine();

    // Occupies the next free slot; returns its edict.
    edict_t *AddHuman(const std::string &name, const std::string &networkId, const std::string &ip = "10.0.0.1");
    edict_t *AddBot(const std::string &name);
    edict_t *AddSourceTV();
    void Disconnect(edict_t *pEdict);
    FakePlayer &Player(edict_t *pEdict)
    {
        int i = IndexOfEdict(pEdict);
        if (i < 0 || i > kSlots)
            abort(); // a test asked for a player it never added
        return m_Players[i];
    }

    // The game object of an edict, as its bytes.
    unsigned char *Entity(int index)
    {
        if (index < 0 || index >= kEdicts)
            abort(); // a test asked for an entity outside the edict table
        return m_Entities[index];
    }
    edict_t *WorldEdict(int index)
    {
        if (index <= kSlots || index >= kEdicts)
            abort();
        m_Edicts[index].ClearFree();
        return &m_Edicts[index];
    }

    // Installs this engine, its globals, player info manager, voice server, event manager, game
    // entities and movement as the plugin's interfaces.
    void Install();
    static void Uninstall();

    struct Fade
    {
        int index;
        float percent, fadeOut, hold, fadeIn;
    };
    std::vector<std::string> commands; // every ServerCommand line
    std::string mapEntities;           // the loaded map's entity lump
    std::vector<Fade> fades;           // every FadeClientVolume call
    struct SentMessage
    {
        int type;
        std::string bytes; // the payload as written
    };
    std::vector<SentMessage> sent;                      // every user message, in order
    std::function<void(const std::string &)> onExecute; // runs once per pending command
    CGlobalVars globals;
    FakeVoiceServer voice;
    FakeGameEvents events;
    FakeGameEnts ents{*this};
    FakeGameMovement movement;

    // IVEngineServer
    void ChangeLevel(const char *, const char *) override {}
    int IsMapValid(const char *) override { return 1; }
    bool IsDedicatedServer() override { return true; }
    int IsInEditMode() override { return 0; }
    int GetEntityCount() override { return kSlots + 1; }
    int IndexOfEdict(const edict_t *pEdict) override { return pEdict ? (int)(pEdict - m_Edicts) : -1; }
    edict_t *PEntityOfEntIndex(int i) override { return (i >= 0 && i < kEdicts) ? &m_Edicts[i] : nullptr; }
    int GetPlayerUserId(const edict_t *e) override;
    const char *GetPlayerNetworkIDString(const edict_t *e) override;
    INetChannelInfo *GetPlayerNetInfo(int i) override;
    void ServerCommand(const char *str) override;
    void ServerExecute() override;
    void ClientCommand(edict_t *, const char *, ...) override {}
    void ClientPrintf(edict_t *pEdict, const char *szMsg) override;
    bf_write *UserMessageBegin(IRecipientFilter *filter, int msg_type) override;
    void MessageEnd() override;
    const char *GetClientConVarValue(int clientIndex, const char *name) override;
    const char *GetMapEntitiesString() override { return mapEntities.c_str(); }
    void FadeClientVolume(const edict_t *e, float percent, float fadeOut, float hold, float fadeIn) override
    {
        fades.push_back({IndexOfEdict(e), percent, fadeOut, hold, fadeIn});
    }
    void LogPrint(const char *) override {}
    void GetGameDir(char *dir, int maxlength) override { dir[0] = 0; }
    float Time() override { return 0; }
    bool IsPaused() override { return false; }

    // IPlayerInfoManager
    IPlayerInfo *GetPlayerInfo(edict_t *pEdict) override;
    CGlobalVars *GetGlobalVars() override { return &globals; }

private:
    edict_t *Occupy(FakePlayer &&player);

    edict_t m_Edicts[kEdicts];
    unsigned char m_Entities[kEdicts][kEntityBytes] = {};
    FakePlayer m_Players[kSlots + 1];
    std::vector<std::string> m_Pending;
    int m_NextUserId = 2;

    IRecipientFilter *m_pFilter = nullptr;
    int m_MsgType = 0;
    unsigned char m_MsgData[256];
    bf_write m_MsgBuf;
};

#endif
