/*
 * Keeps each slot's voice state and turns it into a yes or no for the engine per listener and
 * talker. ClientCommand stores what clients say, Frame gathers time until Update is due, and
 * Update joins that state with RulesAllow. Answers Update queues for a client take effect only
 * once they come back through ClientCommand.
 */
#include "sim_voice.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cvar_system.h"
#include "simds.h"
#include "tier1/convar.h"

void CSimVoiceGame::Reset()
{
    memset(m_ModEnabled, 0, sizeof m_ModEnabled);
    memset(m_Bans, 0, sizeof m_Bans);
    memset(m_AskState, 0, sizeof m_AskState);
    m_Accumulated = 0;
}

bool CSimVoiceGame::ClientCommand(int slot, const CCommand &args)
{
    const char *name = args.Arg(0);
    if (!strcasecmp(name, "vban"))
    {
        if (args.ArgC() < 2)
            return true;
        // Words left out count as 0, so a short command also unmutes: "vban 5" mutes slots 1 and 3
        // and clears the rest.
        for (int d = 0; d < 3; d++)
        {
            unsigned int word = 0;
            if (d + 1 < args.ArgC())
                sscanf(args.Arg(d + 1), "%x", &word);
            m_Bans[slot][d] = word;
        }
        return true;
    }
    if (!strcasecmp(name, "VModEnable"))
    {
        if (args.ArgC() < 2)
            return true;
        m_ModEnabled[slot] = atoi(args.Arg(1)) != 0;
        // Having spoken for himself, he need not be asked at the next update.
        m_AskState[slot] = false;
        return true;
    }
    return false;
}

bool CSimVoiceGame::Frame(float frametime)
{
    m_Accumulated += frametime;
    if (m_Accumulated < UPDATE_INTERVAL)
        return false;
    // Time past the interval is dropped, not carried over, so a long frame runs one update.
    m_Accumulated = 0;
    Update();
    return true;
}

bool CSimVoiceGame::RulesAllow(int listener, int talker) const
{
    SimClient *l = m_Sim.ClientAt(listener), *t = m_Sim.ClientAt(talker);
    if (!l || !t)
        return false;
    ConVar *alltalk = m_Sim.m_Cvar->FindVar("sv_alltalk");
    if (alltalk && alltalk->GetBool())
        return true;
    if (t->team >= 2 && t->alive)
        return l->team == t->team;
    return l->team == t->team && !l->alive;
}

void CSimVoiceGame::Update()
{
    m_Updates++;
    int n = m_Sim.m_MaxPlayers;
    for (int listener = 1; listener <= n; listener++)
    {
        SimClient *l = m_Sim.ClientAt(listener);
        if (!l)
            continue;
        if (m_AskState[listener])
        {
            // RequestState goes out once; the client answers with its next packet.
            m_AskState[listener] = false;
            if (!l->bot && !l->hltv)
            {
                l->pendingCommands.push_back(StrFormat("VModEnable %d", l->voiceEnabled ? 1 : 0));
                l->pendingCommands.push_back("vban 0 0 0");
            }
        }
        for (int talker = 1; talker <= n; talker++)
        {
            // Slot 33 is bit 32: word 1, bit 0.
            int bit = talker - 1;
            bool muted = (m_Bans[listener][bit / 32] >> (bit % 32)) & 1;
            bool listen = m_ModEnabled[listener] && RulesAllow(listener, talker) && !muted;
            m_Sim.m_pVoice->SetClientListening(listener, talker, listen);
            if (listen)
                m_Sim.m_pVoice->SetClientProximity(listener, talker, false);
            // The listener may be gone after the engine calls; the rest of his row is then
            // skipped.
            if (!m_Sim.ClientAt(listener))
                break;
        }
    }
}
