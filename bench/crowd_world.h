// A full server for the costs that grow with the player count: 64 human players on two teams,
// each carrying a rifle attached through m_hMoveChild, standing 100 units apart on a line. The
// game objects are zeroed bytes as in the unit tests' fake engine; the field offsets the
// plugin reads are set by the benchmark. The game's CheckTransmit sends everything listed
// (one open room), so the plugin's filter works on a full transmit set.
#ifndef QX_BENCH_CROWD_WORLD_H
#define QX_BENCH_CROWD_WORLD_H

#include <string>

#include "../tests/support/fake_engine.h"
#include "core/interfaces.h"

class CrowdWorld;

class CrowdEnts : public CNullGameEnts
{
public:
    explicit CrowdEnts(CrowdWorld &world) : m_World(world) {}
    edict_t *BaseEntityToEdict(CBaseEntity *pEnt) override;
    CBaseEntity *EdictToBaseEntity(edict_t *pEdict) override;
    void CheckTransmit(CCheckTransmitInfo *pInfo, const unsigned short *pEdictIndices, int nEdicts) override
    {
        for (int i = 0; i < nEdicts; i++)
            pInfo->m_pTransmitEdict->Set(pEdictIndices[i]);
    }

private:
    CrowdWorld &m_World;
};

class CrowdWorld : public CNullEngineServer, public CNullPlayerInfoManager
{
public:
    static const int kPlayers = 64;
    static const int kEdicts = 2 * kPlayers + 1; // the world, the players, one rifle each
    static const int kEntityBytes = 128;

    // Byte offsets of the fields in the game objects, for the plugin's offset table.
    static const int kMoveType = 40;
    static const int kFlashDuration = 60;
    static const int kFlashMaxAlpha = 64;
    static const int kMoveChild = 80;
    static const int kMovePeer = 96;

    CrowdWorld()
    {
        globals.maxClients = kPlayers;
        globals.interval_per_tick = 1.0f / 66.0f;
        globals.mapname = MAKE_STRING("de_dust2");
        m_Edicts[0].ClearFree();
        for (int i = 1; i <= kPlayers; i++)
        {
            FakePlayer &p = m_Players[i];
            p.used = true;
            p.name = "P" + std::to_string(i);
            p.networkId = "STEAM_0:1:" + std::to_string(i);
            p.userId = i + 1;
            p.team = 2 + i % 2;
            p.origin = Vector(100.0f * (float)i, 0.0f, 0.0f);
            m_Edicts[i].ClearFree();
            m_Entities[i][kMoveType] = 2; // walking
            int iRifle = kPlayers + i;
            m_Edicts[iRifle].ClearFree();
            Handle(i, kMoveChild).Init(iRifle, 1);
            Handle(iRifle, kMovePeer).Term();
        }
        for (int i = 0; i < kEdicts; i++)
            m_Indices[i] = (unsigned short)i;
    }

    void Install()
    {
        g_pEngine = this;
        g_pPlayerInfoManager = this;
        gpGlobals = &globals;
        g_pGameEvents = &events;
        g_pGameEnts = &ents;
        g_pGameMovement = &movement;
    }
    static void Uninstall() { FakeEngine::Uninstall(); }

    edict_t *Edict(int index) { return &m_Edicts[index]; }
    unsigned char *Entity(int index) { return m_Entities[index]; }
    FakePlayer &Player(int index) { return m_Players[index]; }
    CBaseHandle &Handle(int index, int offset) { return *reinterpret_cast<CBaseHandle *>(m_Entities[index] + offset); }
    float &Field(int index, int offset) { return *reinterpret_cast<float *>(m_Entities[index] + offset); }
    // Every used edict, as the engine lists them for CheckTransmit.
    const unsigned short *Indices() const { return m_Indices; }

    CGlobalVars globals;
    FakeGameEvents events;
    CrowdEnts ents{*this};
    FakeGameMovement movement;

    int IndexOfEdict(const edict_t *pEdict) override { return pEdict ? (int)(pEdict - m_Edicts) : -1; }
    edict_t *PEntityOfEntIndex(int i) override { return (i >= 0 && i < kEdicts) ? &m_Edicts[i] : nullptr; }
    int GetPlayerUserId(const edict_t *e) override
    {
        int i = IndexOfEdict(e);
        return (i > 0 && i <= kPlayers) ? m_Players[i].userId : -1;
    }
    const char *GetPlayerNetworkIDString(const edict_t *e) override
    {
        int i = IndexOfEdict(e);
        return (i > 0 && i <= kPlayers) ? m_Players[i].networkId.c_str() : nullptr;
    }
    IPlayerInfo *GetPlayerInfo(edict_t *pEdict) override
    {
        int i = IndexOfEdict(pEdict);
        return (i > 0 && i <= kPlayers) ? &m_Players[i] : nullptr;
    }
    CGlobalVars *GetGlobalVars() override { return &globals; }

private:
    edict_t m_Edicts[kEdicts];
    unsigned char m_Entities[kEdicts][kEntityBytes] = {};
    FakePlayer m_Players[kPlayers + 1];
    unsigned short m_Indices[kEdicts];
};

inline edict_t *CrowdEnts::BaseEntityToEdict(CBaseEntity *pEnt)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(pEnt);
    const unsigned char *first = m_World.Entity(0);
    if (!p || p < first || p >= first + CrowdWorld::kEdicts * CrowdWorld::kEntityBytes)
        return nullptr;
    return m_World.Edict((int)((p - first) / CrowdWorld::kEntityBytes));
}

inline CBaseEntity *CrowdEnts::EdictToBaseEntity(edict_t *pEdict)
{
    int i = m_World.IndexOfEdict(pEdict);
    if (i < 0 || i >= CrowdWorld::kEdicts || pEdict->IsFree())
        return nullptr;
    return reinterpret_cast<CBaseEntity *>(m_World.Entity(i));
}

#endif
