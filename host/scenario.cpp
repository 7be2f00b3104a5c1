// The scenario language: console lines plus the sim_ commands that act as players and the
// world, and the expectations checked against the records.
#include <dirent.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "console_text.h"
#include "cvar_system.h"
#include "simds.h"
#include "tier0/vcrmode.h"
#include "tier1/convar.h"

namespace
{

bool ParseVector(const std::string &s, float out[3])
{
    return sscanf(s.c_str(), "%f,%f,%f", &out[0], &out[1], &out[2]) == 3;
}

std::map<std::string, std::string> KeyValuesOf(const std::vector<std::string> &w, size_t from)
{
    std::map<std::string, std::string> m;
    for (size_t i = from; i < w.size(); i++)
    {
        size_t eq = w[i].find('=');
        if (eq == std::string::npos)
            m[w[i]] = "";
        else
            m[w[i].substr(0, eq)] = simtext::Unescape(w[i].substr(eq + 1));
    }
    return m;
}

// The raw text after the first n words of a line: free text such as a chat line keeps its
// own spacing. One pair of surrounding quotes is removed and escapes are applied.
std::string RestAfter(const std::string &raw, int n)
{
    size_t i = 0;
    for (int k = 0; k < n; k++)
    {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            i++;
        if (i < raw.size() && raw[i] == '"')
        {
            i++;
            while (i < raw.size() && raw[i] != '"')
                i += (raw[i] == '\\' && i + 1 < raw.size()) ? 2 : 1;
            i++;
        }
        else
            while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t')
                i++;
    }
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
        i++;
    std::string rest = i < raw.size() ? raw.substr(i) : std::string();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    return simtext::Unescape(rest);
}

bool ReadFile(const std::string &path, std::string &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return true;
}

bool MakeParents(const std::string &path)
{
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
        {
            std::string d = path.substr(0, i);
            if (mkdir(d.c_str(), 0777) != 0 && access(d.c_str(), F_OK) != 0)
                return false;
        }
    return true;
}

} // namespace

void CSimServer::ScenarioError(const std::string &text)
{
    m_Failures++;
    ConPrintf("SCENARIO ERROR %s:%d: %s\n", m_ScriptFile.empty() ? "console" : m_ScriptFile.c_str(), m_ScriptLine,
              text.c_str());
}

void CSimServer::ScenarioFailure(const std::string &what, const std::string &channel, const std::string &record)
{
    m_Failures++;
    ConPrintf("FAIL %s:%d: %s\n--- record of \"%s\" ---\n%s\n--- end of record ---\n",
              m_ScriptFile.empty() ? "console" : m_ScriptFile.c_str(), m_ScriptLine, what.c_str(), channel.c_str(),
              simtext::Visible(record).c_str());
}

std::string CSimServer::ChannelText(const std::string &channel, bool &ok)
{
    ok = true;
    if (channel.compare(0, 5, "file ") == 0)
    {
        std::string text;
        ok = ReadFile(GamePath(channel.substr(5)), text);
        return text;
    }
    if (channel.compare(0, 5, "cvar ") == 0)
    {
        ConVar *v = m_Cvar->FindVar(channel.substr(5).c_str());
        ok = v != 0;
        return v ? v->GetString() : "";
    }
    if (channel == "entities")
        return m_EntitiesSeen;
    if (channel.compare(0, 12, "querytotals ") == 0)
    {
        const CRecords::QueryTotals &t = m_Records.m_QueryTotals[channel.substr(12)];
        return StrFormat("asked %ld refused %ld answered %ld intact %ld notfound %ld notacvar %ld protected %ld\n",
                         t.asked, t.refused, t.answered, t.byStatus[0], t.byStatus[1], t.byStatus[2], t.byStatus[3]);
    }
    return m_Records.Get(channel);
}

void CSimServer::Expect(const std::vector<std::string> &w, bool negate, int count, const std::string &raw)
{
    m_Expectations++;
    size_t need = count >= 0 ? 4 : 3;
    if (w.size() < need)
    {
        ScenarioError("expectation needs a channel and a text: " + raw);
        return;
    }
    std::string text = simtext::Unescape(w.back());
    size_t chEnd = w.size() - 1 - (count >= 0 ? 1 : 0);
    std::string channel;
    for (size_t i = 1; i < chEnd; i++)
        channel += (i > 1 ? " " : "") + w[i];
    if (count >= 0)
        count = atoi(w[w.size() - 2].c_str());
    bool ok;
    std::string record = ChannelText(channel, ok);
    bool held;
    if (channel.compare(0, 5, "cvar ") == 0)
        held = ok && record == text;
    else if (count >= 0)
        held = simtext::CountOccurrences(record, text) == count;
    else if (text.empty())
        held = !record.empty(); // "" asks whether anything at all was recorded
    else
        held = record.find(text) != std::string::npos;
    if (channel.compare(0, 5, "file ") == 0 && !ok)
        held = false;
    if (negate)
        held = !held;
    if (!held)
        ScenarioFailure(raw, channel, ok ? record : std::string("(no such ") + channel + ")");
}

// One sim_ command. Returns false for an unknown one.
bool CSimServer::SimCommand(const std::vector<std::string> &w, const std::string &raw)
{
    if (w.empty())
        return true;
    std::string cmd = w[0];
    for (char &ch : cmd)
        ch = (char)tolower((unsigned char)ch);
    auto need = [&](size_t n) {
        if (w.size() < n)
        {
            ScenarioError("too few arguments: " + raw);
            return false;
        }
        return true;
    };
    // A word as the text it stands for: the escapes of the scenario language applied.
    auto text = [&](size_t i) { return i < w.size() ? simtext::Unescape(w[i]) : std::string(); };
    auto client = [&](size_t i) -> SimClient * {
        SimClient *c = i < w.size() ? FindClient(w[i]) : 0;
        if (!c)
            ScenarioError("no connected client \"" + (i < w.size() ? w[i] : std::string()) + "\": " + raw);
        return c;
    };

    if (cmd == "sim_http" || cmd == "sim_http_file" || cmd == "sim_wait_real")
    {
        std::string error;
        if (!SimHttpCommand(this, w, error))
            ScenarioError(error + ": " + raw);
    }
    else if (cmd == "sim_connect")
    {
        if (need(2))
            Connect(w[1], text(1), KeyValuesOf(w, 2), false, false);
    }
    else if (cmd == "sim_bot")
    {
        if (need(2))
        {
            auto opts = KeyValuesOf(w, 2);
            SimClient *c = Connect(w[1], text(1), {}, true, false);
            if (c && opts.count("team"))
                SetTeam(c, atoi(opts["team"].c_str()));
        }
    }
    else if (cmd == "sim_sourcebans")
        EnableSourceBans();
    else if (cmd == "sim_tv")
        Connect(w.size() > 1 ? w[1] : "SourceTV", w.size() > 1 ? text(1) : "SourceTV", {}, false, true);
    else if (cmd == "sim_drop")
    {
        if (SimClient *c = client(1))
        {
            std::string reason = RestAfter(raw, 2);
            Disconnect(c, reason.empty() ? "Disconnect by user." : reason, false);
        }
    }
    else if (cmd == "sim_team")
    {
        if (need(3))
            if (SimClient *c = client(1))
                SetTeam(c, atoi(w[2].c_str()));
    }
    else if (cmd == "sim_say" || cmd == "sim_say_team")
    {
        if (SimClient *c = client(1))
        {
            std::string text = RestAfter(raw, 2);
            ClientCommandLine(c, (cmd == "sim_say" ? "say \"" : "say_team \"") + text + "\"", false);
        }
    }
    else if (cmd == "sim_client")
    {
        if (SimClient *c = client(1))
            ClientCommandLine(c, RestAfter(raw, 2));
    }
    else if (cmd == "sim_setinfo")
    {
        if (need(3))
            if (SimClient *c = client(1))
                SetClientVar(c, w[2], w.size() > 3 ? text(3) : std::string());
    }
    else if (cmd == "sim_wait")
    {
        if (need(2))
            AdvanceSeconds(atof(w[1].c_str()));
    }
    else if (cmd == "sim_frames")
    {
        if (need(2))
            for (int i = atoi(w[1].c_str()); i > 0 && !m_Quit; i--)
                RunFrame();
    }
    else if (cmd == "sim_clock")
    {
        struct tm tm;
        memset(&tm, 0, sizeof tm);
        std::string when = RestAfter(raw, 1);
        if (sscanf(when.c_str(), "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min) != 5)
        {
            ScenarioError("sim_clock wants YYYY-MM-DD HH:MM: " + raw);
            return true;
        }
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_isdst = -1;
        m_ClockBase = (long long)mktime(&tm);
        m_ClockBaseTime = m_Globals.curtime;
        m_ClockSet = true;
        UpdateClock();
    }
    else if (cmd == "sim_mkmap")
    {
        if (need(3) && !WriteMap(w[1], w[2], w.size() > 3 ? atoi(w[3].c_str()) : 20))
            ScenarioError("cannot write map: " + raw);
    }
    else if (cmd == "sim_writefile")
    {
        if (need(2))
        {
            std::string path = GamePath(w[1]);
            FILE *f = MakeParents(path) ? fopen(path.c_str(), "wb") : 0;
            if (!f)
                ScenarioError("cannot write " + w[1]);
            else
            {
                std::string text = RestAfter(raw, 2);
                fwrite(text.data(), 1, text.size(), f);
                fclose(f);
            }
        }
    }
    else if (cmd == "sim_fillfile")
    {
        // Filler of an exact size, for size limits such as log rotation.
        if (need(3))
        {
            std::string path = GamePath(w[1]);
            long size = atol(w[2].c_str());
            FILE *f = MakeParents(path) && size >= 0 ? fopen(path.c_str(), "wb") : 0;
            if (!f)
                ScenarioError("cannot write " + w[1]);
            else
            {
                for (long i = 0; i < size; i++)
                    fputc(i % 64 == 63 ? '\n' : '#', f);
                fclose(f);
            }
        }
    }
    else if (cmd == "sim_rmfile")
    {
        if (need(2))
            unlink(GamePath(w[1]).c_str());
    }
    else if (cmd == "sim_interval")
    {
        if (need(2))
            m_IntervalOverride = (float)atof(w[1].c_str());
    }
    else if (cmd == "sim_expect")
        Expect(w, false, -1, raw);
    else if (cmd == "sim_expect_not")
        Expect(w, true, -1, raw);
    else if (cmd == "sim_expect_count")
        Expect(w, false, 0, raw);
    else if (cmd == "sim_expect_file_exists" || cmd == "sim_expect_no_file")
    {
        m_Expectations++;
        if (need(2))
        {
            struct stat st;
            bool exists = stat(GamePath(w[1]).c_str(), &st) == 0;
            if (exists != (cmd == "sim_expect_file_exists"))
                ScenarioFailure(raw, "file " + w[1], exists ? "(file exists)" : "(no such file)");
        }
    }
    else if (cmd == "sim_expect_glob")
    {
        m_Expectations++;
        if (need(4))
        {
            int n = 0;
            std::string names;
            if (DIR *d = opendir(GamePath(w[1]).c_str()))
            {
                while (dirent *e = readdir(d))
                {
                    names += std::string(e->d_name) + "\n";
                    if (simtext::GlobMatch(w[2].c_str(), e->d_name))
                        n++;
                }
                closedir(d);
            }
            if (n != atoi(w[3].c_str()))
                ScenarioFailure(raw + StrFormat(" (found %d)", n), "directory " + w[1], names);
        }
    }
    else if (cmd == "sim_clear")
        m_Records.Clear();
    else if (cmd == "sim_querykeep")
    {
        if (need(2))
            m_Records.m_QueryLinesKept = (size_t)atol(w[1].c_str());
    }
    else if (cmd == "sim_exit")
        m_ScriptExit = true;
    else if (cmd == "sim_event")
    {
        if (need(2))
        {
            IGameEvent *ev = NewEvent(w[1].c_str());
            if (!ev)
                ScenarioError("unknown game event " + w[1]);
            else
            {
                for (auto &kv : KeyValuesOf(w, 2))
                    ev->SetString(kv.first.c_str(), kv.second.c_str());
                FireEvent(ev);
            }
        }
    }
    else if (cmd == "sim_round")
        StartRound(true);
    else if (cmd == "sim_spawn")
    {
        if (SimClient *c = client(1))
            Spawn(c);
    }
    else if (cmd == "sim_kill")
    {
        if (SimClient *c = client(1))
        {
            SimClient *attacker = w.size() > 2 && w[2] != "world" ? FindClient(w[2]) : 0;
            Kill(c, attacker, w.size() > 3 && w[3] == "headshot");
        }
    }
    else if (cmd == "sim_set")
    {
        SimClient *c = client(1);
        if (!c)
            return true;
        SimEntity *e = EntityAt(IndexOfClient(c));
        for (auto &kv : KeyValuesOf(w, 2))
        {
            const std::string &k = kv.first, &v = kv.second;
            float vec[3];
            if (k == "origin" && e && ParseVector(v, vec))
                e->m_Game.m_vecAbsOrigin.Init(vec[0], vec[1], vec[2]);
            else if (k == "angles" && ParseVector(v, vec))
                c->angles.Init(vec[0], vec[1], vec[2]);
            else if (k == "velocity" && ParseVector(v, vec))
                c->velocity.Init(vec[0], vec[1], vec[2]);
            else if (k == "buttons")
                c->buttons = atoi(v.c_str());
            else if (k == "cmdrate")
                c->cmdRate = (float)atof(v.c_str());
            else if (k == "movetype" && e)
                e->m_Game.movetype = (unsigned char)atoi(v.c_str());
            else if (k == "cash" && e)
                e->m_Game.m_iAccount = atoi(v.c_str());
            else if (k == "lerp" && e)
                e->m_Game.m_fLerpTime = (float)atof(v.c_str());
            else if (k == "primary")
                c->hasPrimary = atoi(v.c_str()) != 0;
            else if (k == "latency")
                c->latency = (float)atof(v.c_str());
            else if (k == "silence")
                c->sinceReceived = (float)atof(v.c_str());
            else if (k == "queries")
                c->queryMode = v;
            else if (k.compare(0, 6, "query.") == 0)
                c->queryStatus[k.substr(6)] = v;
            else if (k == "validate")
                ValidateClient(c);
            else if (k == "flash" && e)
            {
                float d = 0, a = 0;
                if (sscanf(v.c_str(), "%f,%f", &d, &a) == 2)
                {
                    e->m_Game.m_flFlashDuration = d;
                    e->m_Game.m_flFlashMaxAlpha = a;
                    IGameEvent *ev = NewEvent("player_blind");
                    if (ev)
                    {
                        ev->SetInt("userid", c->userid);
                        FireEvent(ev);
                    }
                }
            }
            else
                ScenarioError("sim_set: unknown setting " + k);
        }
    }
    else if (cmd == "sim_smoke")
    {
        if (need(5))
            if (SimClient *c = client(1))
            {
                IGameEvent *ev = NewEvent("smokegrenade_detonate");
                if (ev)
                {
                    ev->SetInt("userid", c->userid);
                    ev->SetString("x", w[2].c_str());
                    ev->SetString("y", w[3].c_str());
                    ev->SetString("z", w[4].c_str());
                    FireEvent(ev);
                }
            }
    }
    else if (cmd == "sim_snapshot")
    {
        if (SimClient *c = client(1))
            Snapshot(c);
    }
    else if (cmd == "sim_voice")
    {
        if (need(3))
        {
            SimClient *r = client(1), *s = client(2);
            if (r && s)
            {
                int ri = IndexOfClient(r), si = IndexOfClient(s);
                // The game's rule: teammates hear each other, the living do not hear the dead.
                bool listen = r->team == s->team && (s->alive || !r->alive);
                m_pVoice->SetClientListening(ri, si, listen);
                m_Records.Append("voice " + r->recName,
                                 StrFormat("%s %s\n", m_Voice.GetClientListening(ri, si) ? "hears" : "deaf to",
                                           s->recName.c_str()));
            }
        }
    }
    else if (cmd == "sim_bomb")
    {
        if (need(4))
        {
            edict_t *b = AllocEntity("planted_c4");
            if (b)
            {
                m_Bomb = m_Ents[m_Engine.IndexOfEdict(b)].get();
                m_Bomb->m_Game.m_vecAbsOrigin.Init((float)atof(w[1].c_str()), (float)atof(w[2].c_str()),
                                                   (float)atof(w[3].c_str()));
                IGameEvent *ev = NewEvent("bomb_planted");
                if (ev)
                    FireEvent(ev);
            }
        }
    }
    else if (cmd == "sim_wall")
    {
        if (need(7))
        {
            SimBox b;
            b.mins.Init((float)atof(w[1].c_str()), (float)atof(w[2].c_str()), (float)atof(w[3].c_str()));
            b.maxs.Init((float)atof(w[4].c_str()), (float)atof(w[5].c_str()), (float)atof(w[6].c_str()));
            for (int a = 0; a < 3; a++)
                if (b.mins[a] > b.maxs[a])
                    std::swap(b.mins[a], b.maxs[a]);
            b.breakable = w.size() > 7 && w[7] == "breakable";
            m_Walls.push_back(b);
        }
    }
    else if (cmd == "sim_use")
    {
        if (SimClient *c = client(1))
        {
            SimEntity *e = EntityAt(IndexOfClient(c));
            SimGameObject *found = 0;
            if (e)
            {
                // Called through the object's table, where hooks on it are placed.
                typedef SimGameObject *(*FindUseFn)(SimGameObject *);
                FindUseFn fn = reinterpret_cast<FindUseFn>(e->m_Game.vtable[408]);
                found = fn(&e->m_Game);
            }
            m_Records.Append("use " + c->recName, found ? found->owner->m_ClassName + "\n" : std::string("nothing\n"));
        }
    }
    else if (cmd == "sim_packet")
        SimPacket(RestAfter(raw, 1));
    else if (cmd == "sim_query")
        SimQuery(w, RestAfter(raw, 2));
    else if (cmd == "sim_vcr")
        m_Records.Append("vcr", DescribeVCR());
    else
    {
        ScenarioError("unknown command " + w[0]);
        return false;
    }
    ProcessPendingLevel();
    return true;
}

void CSimServer::RunConsoleLine(const std::string &lineIn)
{
    std::string line = lineIn.substr(0, lineIn.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::vector<std::string> words = simtext::Words(line);
    if (words.empty())
        return;
    if (strncasecmp(words[0].c_str(), "sim_", 4) == 0)
    {
        // A simulator line is one command: its texts may hold ';' and quotes.
        SimCommand(words, line);
        return;
    }
    for (const std::string &cmd : simtext::SplitCommands(line))
    {
        if (m_Quit || m_ScriptExit)
            return;
        if (strncasecmp(cmd.c_str(), "sim_", 4) == 0)
            SimCommand(simtext::Words(cmd), cmd);
        else
        {
            AddCommandText(cmd, false);
            ExecuteBuffer();
        }
        ProcessPendingLevel();
    }
}

bool CSimServer::RunScript(const std::string &file)
{
    std::string text;
    if (!ReadFile(file, text))
    {
        ConPrintf("simds: cannot read scenario %s\n", file.c_str());
        return false;
    }
    m_ScriptFile = file;
    size_t pos = 0;
    m_ScriptLine = 0;
    while (pos <= text.size() && !m_ScriptExit && !m_Quit)
    {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        m_ScriptLine++;
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line.compare(b, 2, "//") == 0)
            continue;
        RunConsoleLine(line.substr(b));
    }
    ConPrintf("scenario %s: %d expectations, %d failed\n", file.c_str(), m_Expectations, m_Failures);
    return true;
}
