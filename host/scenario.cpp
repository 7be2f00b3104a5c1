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

// Turns scenario lines into actions on the simulated server and into checks of what was recorded.
// RunScript reads a file and hands its lines to RunConsoleLine, which passes a sim_ line to
// SimCommand and gives other text to the console buffer one command at a time. SimCommand looks
// the lower-cased name up in the command table and calls its handler with a SimArgs that carries
// the words and the raw line. Handlers act on players, files, time or packets, and several append
// what happened to m_Records, which the expectation handlers later read back through ChannelText.
// Errors and failed expectations add to m_Failures without stopping the script, and RunScript
// prints the totals after a last pass over the host errors.
bool ParseVector(const std::string &s, float out[3])
{
    // The three numbers must be joined by commas; text after the third is ignored. On a short
    // input such as "1,2" sscanf converts two values and the result is false, with out[0] and
    // out[1] already overwritten, so callers parse into a scratch array first.
    return sscanf(s.c_str(), "%f,%f,%f", &out[0], &out[1], &out[2]) == 3;
}

// Splits words from index `from` on at their first '=', so "a=b=c" gives key "a" and value "b=c".
// A word without '=' becomes a key with an empty value, which is how bare options such as
// breakable are found with count(). A key given twice keeps its last value. The result is a sorted
// map, so callers that loop over it see the keys in alphabetical order, not in the order typed.
std::map<std::string, std::string> KeyValuesOf(const std::vector<std::string> &w, size_t from)
{
    std::map<std::string, std::string> m;
    // A `from` past the last word simply yields an empty map, so optional arguments need no length
    // check in the callers.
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
    // Skips n words by position instead of using the split words, since splitting has already lost
    // the original spacing. For the line sim_say Bob "hi  there" and n = 2, the loop ends just
    // behind Bob, and the result is hi  there with both spaces kept.
    size_t i = 0;
    for (int k = 0; k < n; k++)
    {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            i++;
        if (i < raw.size() && raw[i] == '"')
        {
            i++;
            // A backslash steps over the character behind it, so an escaped quote inside a quoted
            // word does not end that word early.
            while (i < raw.size() && raw[i] != '"')
                i += (raw[i] == '\\' && i + 1 < raw.size()) ? 2 : 1;
            // Steps over the closing quote. When the quote was left open this moves past the end
            // of the line, which is why the code below tests i against raw.size() before it reads
            // or cuts.
            i++;
        }
        else
            while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t')
                i++;
    }
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
        i++;
    std::string rest = i < raw.size() ? raw.substr(i) : std::string();
    // Trailing blanks go before the quotes are tested, otherwise a closing quote followed by a
    // space would not be recognised. Blanks inside the quotes are untouched.
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.pop_back();
    // The size test keeps a lone quote character from being taken for both the opening and the
    // closing one.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    // Unescaping comes last, so quote characters that result from escapes are not mistaken for the
    // surrounding pair.
    return simtext::Unescape(rest);
}

// Reads the whole file in binary, appending by byte count so that zero bytes survive. When the
// file cannot be opened, the result is false and `out` keeps its old content.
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

// Creates the directories above a file, but not the last component: for "a/b/c.txt" it makes "a"
// and then "a/b". The order matters because mkdir creates one level at a time.
bool MakeParents(const std::string &path)
{
    // Starting at 1 skips a leading '/', which would otherwise ask mkdir for an empty name.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/')
        {
            // mkdir also fails when the directory is already there, so a failure counts only if
            // the path does not exist afterwards.
            std::string d = path.substr(0, i);
            if (mkdir(d.c_str(), 0777) != 0 && access(d.c_str(), F_OK) != 0)
                return false;
        }
    return true;
}

} // namespace

// Reports a line that could not be carried out as written. It adds to the failures but not to the
// expectations, so the summary can show more failures than expectations. The script goes on with
// the next line.
void CSimServer::ScenarioError(const std::string &text)
{
    m_Failures++;
    ConPrintf("SCENARIO ERROR %s:%d: %s\n", m_ScriptFile.empty() ? "console" : m_ScriptFile.c_str(), m_ScriptLine,
              text.c_str());
}

// Reports an expectation that did not hold, together with the record it was checked against, so
// the log alone shows what the channel held at that moment. The caller has already counted the
// expectation.
void CSimServer::ScenarioFailure(const std::string &what, const std::string &channel, const std::string &record)
{
    m_Failures++;
    ConPrintf("FAIL %s:%d: %s\n--- record of \"%s\" ---\n%s\n--- end of record ---\n",
              m_ScriptFile.empty() ? "console" : m_ScriptFile.c_str(), m_ScriptLine, what.c_str(), channel.c_str(),
              simtext::Visible(record).c_str());
}

// Resolves a channel name to its text. Names beginning with "file ", "cvar " or "querytotals "
// carry their subject behind the prefix, two fixed names have their own source, and everything
// else is looked up in m_Records. `ok` turns false only for a file that cannot be opened or a
// console variable that does not exist; a name that falls through to the records leaves it true.
std::string CSimServer::ChannelText(const std::string &channel, bool &ok)
{
    ok = true;
    // The prefix includes the space, so a channel merely starting with the letters "file" is not
    // taken for a path. The 5 is the prefix length in both the comparison and the substr.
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
    if (channel == "mapentities")
        return m_MapEnts.Record();
    if (channel.compare(0, 12, "querytotals ") == 0)
    {
        const CRecords::QueryTotals &t = m_Records.m_QueryTotals[channel.substr(12)];
        // The four byStatus counters are printed in index order, 0 to 3, under the names intact,
        // notfound, notacvar and protected. Scenarios compare this text literally, so a change of
        // wording or order changes what they must expect.
        return StrFormat("asked %ld refused %ld answered %ld intact %ld notfound %ld notacvar %ld protected %ld\n",
                         t.asked, t.refused, t.answered, t.byStatus[0], t.byStatus[1], t.byStatus[2], t.byStatus[3]);
    }
    return m_Records.Get(channel);
}

// Shared by sim_expect, sim_expect_not and sim_expect_count. `count` arrives as a marker: -1 asks
// for a substring test, while 0 says that a number stands before the text, and the real number is
// then read from the words. `negate` turns the finished result round.
void CSimServer::Expect(const std::vector<std::string> &w, bool negate, int count, const std::string &raw)
{
    // Counted before the arguments are checked, so a malformed expectation appears in the summary
    // both as an expectation and as a failure.
    m_Expectations++;
    size_t need = count >= 0 ? 4 : 3;
    if (w.size() < need)
    {
        ScenarioError("expectation needs a channel and a text: " + raw);
        return;
    }
    std::string text = simtext::Unescape(w.back());
    // The channel is every word between the command and the trailing arguments, so a name with
    // spaces needs no quotes. With sim_expect_count query Bob 2 "x" there are 5 words, chEnd is 5
    // - 1 - 1 = 3, words 1 and 2 join to "query Bob", and the count comes from word 3.
    size_t chEnd = w.size() - 1 - (count >= 0 ? 1 : 0);
    std::string channel;
    for (size_t i = 1; i < chEnd; i++)
        channel += (i > 1 ? " " : "") + w[i];
    // From here on `count` is the number wanted, no longer the marker. It must be read after chEnd
    // was computed, which still relies on the marker.
    if (count >= 0)
        count = atoi(w[w.size() - 2].c_str());
    bool ok;
    std::string record = ChannelText(channel, ok);
    bool held;
    // A console variable is compared as a whole, not searched: a value of "10" does not satisfy an
    // expected "1". This branch comes first, so a variable is compared for equality in the
    // counting form too.
    if (channel.compare(0, 5, "cvar ") == 0)
        held = ok && record == text;
    else if (count >= 0)
        held = simtext::CountOccurrences(record, text) == count;
    else if (text.empty())
        held = !record.empty(); // "" asks whether anything at all was recorded
    else
        held = record.find(text) != std::string::npos;
    // A file that cannot be read has an empty record, in which any text occurs 0 times, so without
    // this line sim_expect_count with 0 would pass for a missing file.
    if (channel.compare(0, 5, "file ") == 0 && !ok)
        held = false;
    // The reversal comes after the missing-file rule, so sim_expect_not holds for a file or
    // console variable that does not exist.
    if (negate)
        held = !held;
    // An expectation that held also excuses the host errors it matches, so that
    // FailUnexpectedHostErrors passes over them at the end. This takes a positive expectation with
    // a text and a count other than 0: neither an empty text nor a negated one names a particular
    // error. The line break added to e.text lets an expected text that includes the end of the
    // line match. Several errors containing the same text are all marked.
    if (!held)
        ScenarioFailure(raw, channel, ok ? record : std::string("(no such ") + channel + ")");
    else if (!negate && count != 0 && !text.empty())
        for (HostErrorSeen &e : m_HostErrors)
            if (e.channel == channel && (e.text + "\n").find(text) != std::string::npos)
                e.expected = true;
}

// Makes host errors fail a scenario by default: each one that no successful expectation marked
// counts as a failure of its own. It must run after the last expectation, since an error may be
// named long after it happened, and before the summary prints m_Failures.
void CSimServer::FailUnexpectedHostErrors()
{
    for (const HostErrorSeen &e : m_HostErrors)
        if (!e.expected)
        {
            m_Failures++;
            ConPrintf("FAIL %s: %s no expectation names: %s\n", m_ScriptFile.empty() ? "console" : m_ScriptFile.c_str(),
                      e.channel == "hosterror" ? "host error" : e.channel.c_str(), e.text.c_str());
        }
}

// One sim_ command. Returns false for an unknown one.
// ---- the scenario commands: one handler per command, listed in kSimCommands below ----

bool CSimServer::SimArgs::need(size_t n)
{
    if (w.size() >= n)
        return true;
    sim.ScenarioError("too few arguments: " + raw);
    return false;
}

// Gives the word with its escapes applied, or an empty string when there is none. Handlers that
// use w[i] directly get the word without this step.
std::string CSimServer::SimArgs::text(size_t i) const
{
    return i < w.size() ? simtext::Unescape(w[i]) : std::string();
}

// Finds the connected client named by word i. It reports both a missing word and an unknown name
// itself, so handlers whose only required argument is a name can call it without need() and simply
// test for null.
SimClient *CSimServer::SimArgs::client(size_t i)
{
    SimClient *c = i < w.size() ? sim.FindClient(w[i]) : 0;
    if (!c)
        sim.ScenarioError("no connected client \"" + (i < w.size() ? w[i] : std::string()) + "\": " + raw);
    return c;
}

void CSimServer::ScnHttp(SimArgs &a)
{
    std::string error;
    if (!SimHttpCommand(this, a.w, error))
        ScenarioError(error + ": " + a.raw);
}

void CSimServer::ScnHttpFile(SimArgs &a)
{
    std::string error;
    if (!SimHttpFileCommand(this, a.w, error))
        ScenarioError(error + ": " + a.raw);
}

void CSimServer::ScnWaitReal(SimArgs &a)
{
    if (a.w.size() < 2)
    {
        ScenarioError("too few arguments: " + a.raw);
        return;
    }
    // Frames paced at the tick rate in wall-clock time, for peers whose time-outs are real.
    double seconds = atof(a.w[1].c_str());
    // Falls back to 66 ticks a second when the interval is not positive; with a step of 0 the loop
    // would make no progress.
    double tick = m_Globals.interval_per_tick > 0 ? m_Globals.interval_per_tick : 1.0 / 66;
    // Counts the time slept, not the time the frames take, so the wait lasts somewhat longer than
    // asked. At 1/66 s a tick, one second is about 66 frames. m_Quit ends it early.
    for (double spent = 0; spent < seconds && !m_Quit; spent += tick)
    {
        RunFrame();
        struct timespec ts = {0, (long)(tick * 1e9)};
        nanosleep(&ts, 0);
    }
}

void CSimServer::ScnConnect(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // Connect gets the name twice, as typed and with escapes applied. The two flags at the end are
    // both false for a human; sim_bot sets the first and sim_tv the second.
    if (a.need(2))
        Connect(w[1], a.text(1), KeyValuesOf(w, 2), false, false);
}

void CSimServer::ScnBot(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(2))
    {
        auto opts = KeyValuesOf(w, 2);
        // The options are not handed to Connect; team is the one read here, and it is applied
        // afterwards because there must be a client to put into the team. Connect may return null,
        // hence the test.
        SimClient *c = Connect(w[1], a.text(1), {}, true, false);
        if (c && opts.count("team"))
            SetTeam(c, atoi(opts["team"].c_str()));
    }
}

void CSimServer::ScnSourcebans(SimArgs &a)
{
    (void)a;
    EnableSourceBans();
}

void CSimServer::ScnGameCommand(SimArgs &a)
{
    if (a.need(2))
        RegisterLateGameCommand(a.w[1]);
}

// Reports how much four running counters grew since the last call. If his slot had run 100
// commands at the previous sim_netstats and 166 now, the record says "ran 66". The remembered
// values in m_NetstatsSeen belong to the slot, not to the client object.
void CSimServer::ScnNetstats(SimArgs &a)
{
    SimClient *c = a.need(2) ? a.client(1) : 0;
    if (!c)
        return;
    int slot = IndexOfClient(c);
    // The order of these four values is the order of the numbers in the format string and of the
    // remembered row, so all three must change together.
    long now[4] = {m_UserCmds.Ran(slot), m_UserCmds.Discarded(slot), m_Transmit.SentTo(slot), m_Transmit.Choked(slot)};
    long *seen = m_NetstatsSeen[slot];
    m_Records.Append("netstats " + c->recName,
                     StrFormat("usercmds ran %ld discarded %ld snapshots %ld choked %ld\n", now[0] - seen[0],
                               now[1] - seen[1], now[2] - seen[2], now[3] - seen[3]));
    // Stored after the record is written, since the differences above still need the old values.
    for (int i = 0; i < 4; i++)
        seen[i] = now[i];
}

void CSimServer::ScnTv(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // Both the name and its unescaped form fall back to "SourceTV", so the command works without
    // arguments and needs no need() check.
    Connect(w.size() > 1 ? w[1] : "SourceTV", w.size() > 1 ? a.text(1) : "SourceTV", {}, false, true);
}

void CSimServer::ScnDrop(SimArgs &a)
{
    const std::string &raw = a.raw;
    if (SimClient *c = a.client(1))
    {
        // The reason comes from the raw line, so it may hold several words with their spacing.
        // With none given, the usual text of a leaving player stands in.
        std::string reason = RestAfter(raw, 2);
        Disconnect(c, reason.empty() ? "Disconnect by user." : reason, false);
    }
}

void CSimServer::ScnTeam(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(3))
        if (SimClient *c = a.client(1))
            SetTeam(c, atoi(w[2].c_str()));
}

namespace
{
// The client's chat line: "say" or "say_team" with the rest of the line, as his client sends it.
void Say(CSimServer &sim, SimArgs &a, const char *command)
{
    // RestAfter has taken away a surrounding pair of quotes if there was one, and this puts one
    // pair back, so the client's line looks the same whether or not the scenario quoted the text.
    if (SimClient *c = a.client(1))
        sim.ClientCommandLine(c, std::string(command) + " \"" + RestAfter(a.raw, 2) + "\"", false);
}
} // namespace

void CSimServer::ScnSay(SimArgs &a)
{
    Say(*this, a, "say");
}

void CSimServer::ScnSayTeam(SimArgs &a)
{
    Say(*this, a, "say_team");
}

void CSimServer::ScnClient(SimArgs &a)
{
    const std::string &raw = a.raw;
    if (SimClient *c = a.client(1))
        ClientCommandLine(c, RestAfter(raw, 2));
}

void CSimServer::ScnSetinfo(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // A missing value sets the variable to an empty string; it is not an error.
    if (a.need(3))
        if (SimClient *c = a.client(1))
            SetClientVar(c, w[2], w.size() > 3 ? a.text(3) : std::string());
}

void CSimServer::ScnWait(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(2))
        AdvanceSeconds(atof(w[1].c_str()));
}

void CSimServer::ScnFrames(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // Counts down from the number given, so zero, a negative number or a word that is no number
    // runs no frame. m_Quit is tested before each one, so a quit during a frame stops the rest.
    if (a.need(2))
        for (int i = atoi(w[1].c_str()); i > 0 && !m_Quit; i--)
            RunFrame();
}

void CSimServer::ScnClock(SimArgs &a)
{
    const std::string &raw = a.raw;
    struct tm tm;
    // Clears the fields that the format does not fill, the seconds among them, before mktime reads
    // them.
    memset(&tm, 0, sizeof tm);
    std::string when = RestAfter(raw, 1);
    // The test is on the number of fields read, not on their ranges; mktime carries values outside
    // a range over into the next field.
    if (sscanf(when.c_str(), "%d-%d-%d %d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min) != 5)
    {
        ScenarioError("sim_clock wants YYYY-MM-DD HH:MM: " + raw);
        return;
    }
    // struct tm counts years from 1900 and months from 0, so year 2000 and month 3 become 100 and
    // 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether daylight saving time applies at that local
    // time. The 0 left by memset would claim that it does not.
    tm.tm_isdst = -1;
    // The wall time is stored together with the server time at which it was set, so that the clock
    // can advance with curtime. UpdateClock comes after all three members are set, which puts the
    // new time in force at once.
    m_ClockBase = (long long)mktime(&tm);
    m_ClockBaseTime = m_Globals.curtime;
    m_ClockSet = true;
    UpdateClock();
}

void CSimServer::ScnMkmap(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    // Without a version the map is written as version 20. need() comes first in the condition, so
    // a short line reports the missing arguments and does not try to write.
    if (a.need(3) && !WriteMap(w[1], w[2], w.size() > 3 ? atoi(w[3].c_str()) : 20))
        ScenarioError("cannot write map: " + raw);
}

void CSimServer::ScnWritefile(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    if (a.need(2))
    {
        std::string path = GamePath(w[1]);
        // The parent directories are made first, because fopen does not create them. An existing
        // file is emptied, and binary mode writes the bytes as they are.
        FILE *f = MakeParents(path) ? fopen(path.c_str(), "wb") : 0;
        if (!f)
            ScenarioError("cannot write " + w[1]);
        else
        {
            // Taken from the raw line, not from the words, so the text keeps its spacing and may
            // contain escapes such as line breaks.
            std::string text = RestAfter(raw, 2);
            fwrite(text.data(), 1, text.size(), f);
            fclose(f);
        }
    }
}

void CSimServer::ScnFillfile(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // Filler of an exact size, for size limits such as log rotation.
    if (a.need(3))
    {
        std::string path = GamePath(w[1]);
        long size = atol(w[2].c_str());
        // A negative size is refused before fopen, so an existing file is not emptied by a bad
        // argument. Size 0 is allowed and gives an empty file.
        FILE *f = MakeParents(path) && size >= 0 ? fopen(path.c_str(), "wb") : 0;
        if (!f)
            ScenarioError("cannot write " + w[1]);
        else
        {
            // Every 64th byte is a line break, to keep the filler in short lines. The breaks are
            // part of the size: 130 bytes are 128 bytes in two full lines and two '#' after them.
            for (long i = 0; i < size; i++)
                fputc(i % 64 == 63 ? '\n' : '#', f);
            fclose(f);
        }
    }
}

void CSimServer::ScnRmfile(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // The result is not looked at, so removing a file that is not there is no error and a scenario
    // can clean up before it starts.
    if (a.need(2))
        unlink(GamePath(w[1]).c_str());
}

void CSimServer::ScnInterval(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(2))
        m_IntervalOverride = (float)atof(w[1].c_str());
}

void CSimServer::ScnExpect(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    Expect(w, false, -1, raw);
}

void CSimServer::ScnExpectNot(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    Expect(w, true, -1, raw);
}

void CSimServer::ScnExpectCount(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    // The 0 only selects the counting form; Expect replaces it with the number from the line.
    Expect(w, false, 0, raw);
}

// Both file checks end here, differing in `wanted`. stat follows symbolic links and succeeds for
// directories too, so "exists" does not mean a regular file.
void CSimServer::ExpectFile(SimArgs &a, bool wanted)
{
    m_Expectations++;
    if (a.need(2))
    {
        struct stat st;
        bool exists = stat(GamePath(a.w[1]).c_str(), &st) == 0;
        if (exists != wanted)
            ScenarioFailure(a.raw, "file " + a.w[1], exists ? "(file exists)" : "(no such file)");
    }
}

void CSimServer::ScnExpectFileExists(SimArgs &a)
{
    ExpectFile(a, true);
}

void CSimServer::ScnExpectNoFile(SimArgs &a)
{
    ExpectFile(a, false);
}

void CSimServer::ScnExpectGlob(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    m_Expectations++;
    if (a.need(4))
    {
        int n = 0;
        std::string names;
        // A directory that cannot be opened counts as having no matches, so an expected 0 also
        // holds when the directory does not exist.
        if (DIR *d = opendir(GamePath(w[1]).c_str()))
        {
            while (dirent *e = readdir(d))
            {
                // Collects every entry, matching or not, so that a failure shows the names the
                // pattern missed. readdir also returns "." and "..", which go through the matcher
                // like the rest.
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

void CSimServer::ScnClear(SimArgs &a)
{
    (void)a;
    m_Records.Clear();
}

void CSimServer::ScnQuerykeep(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(2))
        m_Records.m_QueryLinesKept = (size_t)atol(w[1].c_str());
}

void CSimServer::ScnNetkeep(SimArgs &a)
{
    if (a.need(2))
        m_Records.m_NetLinesKept = (size_t)atol(a.w[1].c_str());
}

void CSimServer::ScnExit(SimArgs &a)
{
    (void)a;
    // Sets a flag that RunScript and RunConsoleLine test before their next step. The rest of the
    // script is skipped, but the check for unexpected host errors and the summary still run.
    m_ScriptExit = true;
}

void CSimServer::ScnEvent(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(2))
    {
        IGameEvent *ev = NewEvent(w[1].c_str());
        if (!ev)
            ScenarioError("unknown game event " + w[1]);
        else
        {
            // All values are set as strings, because the scenario line carries no types. They must
            // be in place before FireEvent, when the listeners read them.
            for (auto &kv : KeyValuesOf(w, 2))
                ev->SetString(kv.first.c_str(), kv.second.c_str());
            FireEvent(ev);
        }
    }
}

void CSimServer::ScnRound(SimArgs &a)
{
    (void)a;
    StartRound(true);
}

void CSimServer::ScnInventory(SimArgs &a)
{
    SimClient *c = a.client(1);
    if (!c)
        return;
    SimEntity *e = EntityAt(IndexOfClient(c));
    // The weapon is looked up only for a living player who has a primary and at least one attached
    // entity; the first entry of the attached list is then the entity's index. The emptiness test
    // must come before front().
    SimEntity *w = c->alive && c->hasPrimary && !c->attached.empty() ? EntityAt(c->attached.front()) : 0;
    // An account of -1 means that the player has no entity.
    m_Records.Append("inventory " + c->recName,
                     StrFormat("$%d %s\n", e ? e->m_Game.m_iAccount : -1, w ? w->m_ClassName.c_str() : "none"));
}

void CSimServer::ScnSpawn(SimArgs &a)
{
    if (SimClient *c = a.client(1))
        Spawn(c);
}

void CSimServer::ScnKill(SimArgs &a)
{
    // Positional words, then key=value options anywhere after the name.
    std::vector<std::string> w;
    Vector force;
    bool forceGiven = false;
    // Takes force= out wherever it stands and keeps the other words in order, so sim_kill Bob
    // force=0,0,500 Al headshot leaves sim_kill, Bob, Al, headshot. The first two words are
    // exempt, so a player whose name begins with "force=" can still be named.
    for (size_t i = 0; i < a.w.size(); i++)
    {
        if (i >= 2 && a.w[i].compare(0, 6, "force=") == 0)
        {
            float f[3];
            if (!ParseVector(a.w[i].substr(6), f))
            {
                ScenarioError("sim_kill: force wants X,Y,Z: " + a.raw);
                return;
            }
            force.Init(f[0], f[1], f[2]);
            // A flag of its own, because a force of 0,0,0 is a valid request and must differ from
            // giving none.
            forceGiven = true;
        }
        else
            w.push_back(a.w[i]);
    }
    if (SimClient *c = a.client(1))
    {
        // "world" or no third word means no attacker. headshot is recognised only as the fourth
        // positional word, so a headshot without an attacker is written as "world headshot".
        SimClient *attacker = w.size() > 2 && w[2] != "world" ? FindClient(w[2]) : 0;
        Kill(c, attacker, w.size() > 3 && w[3] == "headshot", forceGiven ? &force : nullptr);
    }
}

void CSimServer::ScnLifestate(SimArgs &a)
{
    if (!a.need(2))
        return;
    // Checked before anything is stored, so a misspelt word leaves the current setting in place
    // instead of counting as dead.
    if (a.w[1] != "dying" && a.w[1] != "dead")
    {
        ScenarioError("sim_lifestate wants dying or dead: " + a.raw);
        return;
    }
    m_Deaths.SetDyingKept(a.w[1] == "dying");
}

namespace
{

// One key of sim_set: what it changes. An apply that returns false leaves the key unknown to
// the player as he stands (an entity setting while he has no entity, a vector that does not
// parse).
struct SetKey
{
    const char *key;
    bool prefix; // the key starts with this text, the rest names the thing set
    bool (*apply)(CSimServer &sim, SimClient &c, SimEntity *e, const std::string &key, const std::string &v);
};

// Parses into a local array first, so `out` keeps its old value when the text is not a full
// vector.
bool SetVector(Vector &out, const std::string &v)
{
    float vec[3];
    if (!ParseVector(v, vec))
        return false;
    out.Init(vec[0], vec[1], vec[2]);
    return true;
}

// ScnSet takes the first row that matches, so a prefix row must not stand before a longer key that
// begins with its text. "query." ends in a dot and therefore does not catch "queries". An apply
// function gets the entity as it is, possibly null, and must test it before use.
const SetKey kSetKeys[] = {
    {"origin", false,
     [](CSimServer &, SimClient &, SimEntity *e, const std::string &, const std::string &v)
     { return e && SetVector(e->m_Game.m_vecAbsOrigin, v); }},
    {"angles", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         float vec[3];
         if (!ParseVector(v, vec))
             return false;
         c.angles.Init(vec[0], vec[1], vec[2]);
         return true;
     }},
    {"velocity", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     { return SetVector(c.velocity, v); }},
    {"buttons", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.buttons = atoi(v.c_str());
         return true;
     }},
    {"cmdrate", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.cmdRate = (float)atof(v.c_str());
         return true;
     }},
    {"movetype", false,
     [](CSimServer &sim, SimClient &, SimEntity *e, const std::string &, const std::string &v)
     {
         if (!e)
             return false;
         // An unknown move type is reported here and the function still returns true. Returning
         // false would make ScnSet add a second, misleading message about an unknown setting.
         if (!CSimUserCommands::ParseMoveType(v, e->m_Game.movetype))
             sim.ScenarioError("sim_set: unknown move type " + v);
         return true;
     }},
    {"cash", false,
     [](CSimServer &, SimClient &, SimEntity *e, const std::string &, const std::string &v)
     {
         // Without an entity there is nowhere to store the amount, so the key is refused and
         // ScnSet reports it.
         if (e)
             e->m_Game.m_iAccount = atoi(v.c_str());
         return e != nullptr;
     }},
    {"lerp", false,
     [](CSimServer &, SimClient &, SimEntity *e, const std::string &, const std::string &v)
     {
         if (e)
             e->m_Game.m_fLerpTime = (float)atof(v.c_str());
         return e != nullptr;
     }},
    {"primary", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.hasPrimary = atoi(v.c_str()) != 0;
         return true;
     }},
    {"latency", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.latency = (float)atof(v.c_str());
         return true;
     }},
    {"silence", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.sinceReceived = (float)atof(v.c_str());
         return true;
     }},
    {"queries", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.queryMode = v;
         return true;
     }},
    {"query.", true,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &k, const std::string &v)
     {
         // Drops the six characters of "query.", so query.cl_interp=never stores "never" under
         // "cl_interp". The queries key above sets the mode that is not tied to one variable.
         c.queryStatus[k.substr(6)] = v;
         return true;
     }},
    {"voice", false,
     [](CSimServer &, SimClient &c, SimEntity *, const std::string &, const std::string &v)
     {
         c.voiceEnabled = atoi(v.c_str()) != 0;
         return true;
     }},
    {"validate", false,
     [](CSimServer &sim, SimClient &c, SimEntity *, const std::string &, const std::string &)
     {
         // The value is not looked at; naming the key is enough.
         sim.ValidateClient(&c);
         return true;
     }},
    {"flash", false,
     [](CSimServer &sim, SimClient &c, SimEntity *e, const std::string &, const std::string &v)
     {
         if (!e)
             return false;
         float d = 0, a = 0;
         if (sscanf(v.c_str(), "%f,%f", &d, &a) == 2)
             sim.m_Grenades.Blind(c, d, a);
         return true;
     }},
};

} // namespace

void CSimServer::ScnSet(SimArgs &a)
{
    SimClient *c = a.client(1);
    if (!c)
        return;
    // May be null. The lookup is done once, and each row that needs the entity tests it.
    SimEntity *e = EntityAt(IndexOfClient(c));
    // The settings are applied in alphabetical order of their keys, not as typed: angles comes
    // before origin. One that fails is reported and the rest are still applied.
    for (auto &kv : KeyValuesOf(a.w, 2))
    {
        const std::string &k = kv.first;
        const SetKey *found = nullptr;
        // A prefix row compares just the length of its own key, while the other rows need the
        // whole key to match.
        for (const SetKey &row : kSetKeys)
            if (row.prefix ? k.compare(0, strlen(row.key), row.key) == 0 : k == row.key)
            {
                found = &row;
                break;
            }
        if (!found || !found->apply(*this, *c, e, k, kv.second))
            ScenarioError("sim_set: unknown setting " + k);
    }
}

void CSimServer::ScnSmoke(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (a.need(5))
        if (SimClient *c = a.client(1))
            m_Grenades.Smoke(*c, w[2], w[3], w[4]);
}

void CSimServer::ScnSnapshot(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    // What the next snapshot sent to him held.
    if (SimClient *c = a.client(1))
    {
        int slot = IndexOfClient(c);
        // The count is taken before any frame runs, and Watch is set before them too, so the
        // snapshot that ends the wait is the one being watched. A client that gets no snapshots,
        // such as a bot, ends in the error after one second.
        long before = m_Transmit.SentTo(slot);
        m_Transmit.Watch(slot);
        if (!RunFramesUntil(1.0, [&] { return m_Transmit.SentTo(slot) > before; }))
            ScenarioError("no snapshot was sent to " + w[1] + " within 1 s");
    }
}

void CSimServer::ScnVoice(SimArgs &a)
{
    // What the game's next voice update decided, as the engine holds it afterwards.
    if (a.need(3))
    {
        SimClient *r = a.client(1), *s2 = a.client(2);
        if (r && s2)
        {
            // The slots are noted now because either client may leave while the frames run.
            // Afterwards the pointers are compared with the slots' present clients before they are
            // used; if one has gone, nothing is recorded.
            int ri = IndexOfClient(r), si = IndexOfClient(s2);
            long before = m_VoiceGame.m_Updates;
            if (!RunFramesUntil(1.0, [&] { return m_VoiceGame.m_Updates > before; }))
                ScenarioError("no voice update within 1 s");
            else if (ClientAt(ri) == r && ClientAt(si) == s2)
                m_Records.Append("voice " + r->recName,
                                 StrFormat("%s %s\n", m_Voice.GetClientListening(ri, si) ? "hears" : "deaf to",
                                           s2->recName.c_str()));
        }
    }
}

void CSimServer::ScnBomb(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    if (!a.need(4))
        return;
    // An option that is left out keeps the value from the previous sim_bomb, since the members are
    // written only when the key is given.
    auto opts = KeyValuesOf(w, 4);
    if (opts.count("range"))
        m_BombSite.m_UseRange = (float)atof(opts["range"].c_str());
    if (opts.count("cone"))
        m_BombSite.m_UseCone = (float)atof(opts["cone"].c_str());
    if (opts.count("defusetime"))
        m_BombSite.m_DefuseTime = (float)atof(opts["defusetime"].c_str());
    m_BombSite.Plant(Vector((float)atof(w[1].c_str()), (float)atof(w[2].c_str()), (float)atof(w[3].c_str())));
}

namespace
{
// Six numbers from word `from` on (two opposite corners), then the options: a solid of that
// class, or with none given a world brush (a func_breakable when the options say breakable).
bool AddSolidFromWords(CSimBombSite &site, const std::vector<std::string> &w, size_t from, const char *className)
{
    // Reads six words without checking, so the caller must have made sure that from + 6 words
    // exist: sim_wall starts at 1 and asks for 7, sim_solid starts at 2 and asks for 8.
    Vector c1((float)atof(w[from].c_str()), (float)atof(w[from + 1].c_str()), (float)atof(w[from + 2].c_str()));
    Vector c2((float)atof(w[from + 3].c_str()), (float)atof(w[from + 4].c_str()), (float)atof(w[from + 5].c_str()));
    auto opts = KeyValuesOf(w, from + 6);
    // A breakable wall is a func_breakable entity: only traces that hit such entities see it.
    if (!className && opts.count("breakable"))
        className = "func_breakable";
    // Base 0 lets strtol accept 0x10 as well as 16; a leading 0 alone makes the number octal.
    int contents = opts.count("contents") ? (int)strtol(opts["contents"].c_str(), 0, 0) : CONTENTS_SOLID;
    return site.AddSolid(className, c1, c2, contents);
}
} // namespace

void CSimServer::ScnWall(SimArgs &a)
{
    if (a.need(7) && !AddSolidFromWords(m_BombSite, a.w, 1, 0))
        ScenarioError("no free edict for the wall");
}

void CSimServer::ScnSolid(SimArgs &a)
{
    if (a.need(8) && !AddSolidFromWords(m_BombSite, a.w, 2, a.w[1].c_str()))
        ScenarioError("no free edict for the solid");
}

void CSimServer::ScnUse(SimArgs &a)
{
    SimClient *c = a.client(1);
    if (!c)
        return;
    int slot = IndexOfClient(c);
    // The number of commands run so far. If it has not moved by the end of a hold, no command of
    // his carried the +use, and the record says "nothing".
    long before = m_UserCmds.Ran(slot);
    auto opts = KeyValuesOf(a.w, 2);
    if (opts.count("hold"))
    {
        // His commands hold +use for that long; the next one lets go.
        m_UserCmds.HoldUse(c, atof(opts["hold"].c_str()));
        // Runs up to the moment the hold ends, read from the client before any frame can remove
        // him.
        AdvanceSeconds(c->useHeldUntil - m_Globals.curtime);
        // Waits for one more command after the hold time before letting go. The wait is limited to
        // a second, as a dead player's commands may not run at all.
        long atEnd = m_UserCmds.Ran(slot);
        RunFramesUntil(1.0, [&] { return m_UserCmds.Ran(slot) > atEnd; });
        // He may have left during the frames, and `c` must then not be touched again.
        if (ClientAt(slot) != c)
            return;
        m_UserCmds.ReleaseUse(c);
        if (m_UserCmds.Ran(slot) == before)
            m_Records.Append("use " + c->recName, "nothing\n");
        return;
    }
    // The game answers the press in the frame that sends it.
    m_UserCmds.PressUse(c);
    // The wait ends when the press has been dealt with or when he has left. The slot is compared
    // first, so UsePressPending is not asked about a client who is gone. In that case the
    // condition is true and nothing is recorded.
    if (!RunFramesUntil(1.0, [&] { return ClientAt(slot) != c || !m_UserCmds.UsePressPending(c); }))
    {
        // A press that was not answered in time is withdrawn; left pending, it could be carried
        // out during a later, unrelated line.
        m_UserCmds.CancelUsePresses(c);
        m_Records.Append("use " + c->recName, "nothing\n");
    }
}

void CSimServer::ScnPacket(SimArgs &a)
{
    const std::string &raw = a.raw;
    // A real datagram to the server's own socket, read by the network step through g_pVCR.
    SimPacket(RestAfter(raw, 1));
}

void CSimServer::ScnQuery(SimArgs &a)
{
    SimQuery(a.w, RestAfter(a.raw, 2));
}

void CSimServer::ScnVcr(SimArgs &a)
{
    (void)a;
    m_Records.Append("vcr", DescribeVCR());
}

void CSimServer::ScnExpectVtablesPristine(SimArgs &a)
{
    const std::string &raw = a.raw;
    m_Expectations++;
    // Skips the command word. SimCommand returns early for an empty word list, so begin() + 1 is
    // valid here; with no table named, an empty list goes to Differences.
    std::string diff = m_VtableGuard.Differences(std::vector<std::string>(a.w.begin() + 1, a.w.end()));
    if (!diff.empty())
        ScenarioFailure(raw, "virtual tables", diff);
}

void CSimServer::ScnExpectVtablesChanged(SimArgs &a)
{
    const std::vector<std::string> &w = a.w;
    const std::string &raw = a.raw;
    // Proof that the pristine check sees hooks: each named table has a patched slot.
    m_Expectations++;
    std::string diff = m_VtableGuard.Differences();
    // Each table without a patched slot is a failure of its own, though the line counts as one
    // expectation. The " slot " behind the name keeps similar names apart: "PlayerInfo slot " is
    // not found in "PlayerInfoManager slot 3".
    for (size_t i = 1; i < w.size(); i++)
        if (diff.find(w[i] + " slot ") == std::string::npos)
            ScenarioFailure(raw + " (" + w[i] + " unchanged)", "virtual tables", diff);
}

void CSimServer::ScnHelp(SimArgs &a)
{
    (void)a;
    for (const SimCommandDef &d : SimCommandTable())
        ConPrintf("%s %s\n    %s\n", d.name, d.arguments, d.usage);
}

namespace
{

// Every scenario command: name (lower case), arguments, what it does, handler. README.md's
// scenario table is the full description.
const CSimServer::SimCommandDef kSimCommands[] = {
    {"sim_http", "PATH [status=N] [mode=body|hang|drip|disconnect|stream] [drip=SECONDS] [bytes=N] [\"body\"]",
     "what the page PATH (without query) answers from now on (needs -http): a body (default 200), no "
     "answer at all, the body one byte every drip seconds of wall time, headers promising 1000 more bytes "
     "than sent, or bytes bytes of x; in the body {b64:TEXT}, {md5:FILE} and {sig:FILE} (Base64 Ed25519 "
     "signature) are replaced, FILE under the game directory. Unknown paths answer a 404 HTML page",
     &CSimServer::ScnHttp},
    {"sim_http_file", "PATH FILE", "the page answers the bytes of FILE (under the game directory)",
     &CSimServer::ScnHttpFile},
    {"sim_wait_real", "SECONDS", "run frames paced in wall-clock time, for peers whose time-outs are real (libcurl's)",
     &CSimServer::ScnWaitReal},
    {"sim_connect",
     "NAME [steamid=ID] [ip=A.B.C.D] [auth=SECONDS|never|connect] [queries=MODE] [latency=S] [CVAR=VALUE…]",
     "a human connects: ID default STEAM_0:1:<n>, address 10.0.0.<n>, Steam validation after 1 s "
     "(STEAM_ID_PENDING until then, STEAM_ID_LAN with sv_lan 1), or with auth=connect while he is still "
     "connecting (NetworkIDValidated between ClientConnect and ClientPutInServer); client variables have "
     "stock defaults; a CVAR the stock client lacks is a key he created with setinfo (user info)",
     &CSimServer::ScnConnect},
    {"sim_bot", "NAME [team=N]", "a bot (BOT, fake client)", &CSimServer::ScnBot},
    {"sim_sourcebans", "",
     "pose as the SourceBans plugin: sb_version exists; sm_addban and sm_banip record their command lines "
     "in the sourcebans channel",
     &CSimServer::ScnSourcebans},
    {"sim_tv", "[NAME]", "the SourceTV client", &CSimServer::ScnTv},
    {"sim_drop", "NAME [reason…]", "the client leaves", &CSimServer::ScnDrop},
    {"sim_team", "NAME 0-3", "player_team (teams 2 and 3 spawn)", &CSimServer::ScnTeam},
    {"sim_say", "NAME text…", "the client's say: plugins' ClientCommand first, then chat to everyone and player_say",
     &CSimServer::ScnSay},
    {"sim_say_team", "NAME text…",
     "the client's say_team: plugins' ClientCommand first, then chat to his team and player_say",
     &CSimServer::ScnSayTeam},
    {"sim_client", "NAME command line",
     "a client console command: game commands (ent_fire…) run as the client's; others go to the plugins' "
     "ClientCommand, then to the game (gamecmd NAME channel)",
     &CSimServer::ScnClient},
    {"sim_setinfo", "NAME CVAR VALUE",
     "change a client variable (a name the stock client lacks becomes a setinfo key), then the settings "
     "change: the plugins' ClientSettingsChanged first, then the game's handler, which recomputes "
     "m_fLerpTime and takes a new name (firing player_changename)",
     &CSimServer::ScnSetinfo},
    {"sim_wait", "SECONDS", "run frames at the tick rate for that much server time", &CSimServer::ScnWait},
    {"sim_frames", "N", "run N frames at the tick rate", &CSimServer::ScnFrames},
    {"sim_clock", "YYYY-MM-DD HH:MM", "the local time the plugin reads (Plat_GetLocalTime), advancing with server time",
     &CSimServer::ScnClock},
    {"sim_mkmap", "NAME lit|unlit|bad [VERSION]", "write maps/NAME.bsp", &CSimServer::ScnMkmap},
    {"sim_writefile", "PATH \"text\"", "write the text to the file PATH under the game directory",
     &CSimServer::ScnWritefile},
    {"sim_fillfile", "PATH BYTES", "write a file of that many bytes to PATH under the game directory",
     &CSimServer::ScnFillfile},
    {"sim_rmfile", "PATH", "remove the file PATH under the game directory", &CSimServer::ScnRmfile},
    {"sim_interval", "SECONDS", "interval_per_tick from the next level on", &CSimServer::ScnInterval},
    {"sim_expect", "CHANNEL \"text\"",
     "the text is a substring of the channel's record; \"\" asks whether anything was recorded",
     &CSimServer::ScnExpect},
    {"sim_expect_not", "CHANNEL \"text\"",
     "the text is not a substring of the channel's record; \"\" asks whether nothing was recorded",
     &CSimServer::ScnExpectNot},
    {"sim_expect_count", "CHANNEL N \"text\"", "the text occurs exactly N times in the channel's record",
     &CSimServer::ScnExpectCount},
    {"sim_expect_file_exists", "PATH", "the file PATH exists under the game directory",
     &CSimServer::ScnExpectFileExists},
    {"sim_expect_no_file", "PATH", "no file PATH exists under the game directory", &CSimServer::ScnExpectNoFile},
    {"sim_expect_glob", "DIR PATTERN N", "N files in DIR match the shell pattern", &CSimServer::ScnExpectGlob},
    {"sim_clear", "", "empty every record (query totals included)", &CSimServer::ScnClear},
    {"sim_querykeep", "N",
     "each query NAME record keeps its most recent N lines (default 1000; 0 keeps all); querytotals NAME "
     "still counts everything",
     &CSimServer::ScnQuerykeep},
    {"sim_netkeep", "N",
     "the net and datagrams records keep their most recent N lines each (default 1000; 0 keeps all)",
     &CSimServer::ScnNetkeep},
    {"sim_exit", "", "end the scenario here", &CSimServer::ScnExit},
    {"sim_event", "NAME [key=value…]", "fire any known game event", &CSimServer::ScnEvent},
    {"sim_round", "", "round_end, then a new round (round_start, spawns)", &CSimServer::ScnRound},
    {"sim_spawn", "NAME", "player_spawn: the player spawns", &CSimServer::ScnSpawn},
    {"sim_kill", "NAME [ATTACKER|world] [headshot] [force=X,Y,Z]",
     "player_death; a kill first throws the victim's ragdoll with the shot's force (force=, else 3000 "
     "along the killer's aim), channel ragdoll NAME",
     &CSimServer::ScnKill},
    {"sim_set", "NAME key=value…",
     "origin=x,y,z, angles=p,y,r, velocity=x,y,z (what his movement keys ask for, units per second; "
     "standing still until set), buttons=N, cmdrate=N (user commands per second; default one per tick), "
     "movetype=N|walk|ladder|noclip|observer|none, cash=N, lerp=F (m_fLerpTime by hand, until the next "
     "settings change recomputes it), primary=0|1, latency=S, silence=S (time since last packet), "
     "queries=answer|never|wrongname|notfound|notacvar|protected|fail (fail: the engine refuses to start "
     "the question, StartQueryCvarValue returns -1), query.CVAR=… (same, one variable), "
     "flash=DURATION,ALPHA (fires player_blind), validate=1, voice=0|1 (what his client answers when the "
     "game asks for his voice state)",
     &CSimServer::ScnSet},
    {"sim_smoke", "NAME X Y Z", "smokegrenade_detonate", &CSimServer::ScnSmoke},
    {"sim_travel", "NAME SECONDS",
     "run frames for that long, then channel travel NAME: <units> units in <seconds> s, <n> commands sent, "
     "<m> run (how far the game moved him, rounded to whole units, and how many of the commands his client "
     "sent the engine let through to the game)",
     &CSimServer::ScnTravel},
    {"sim_attach", "NAME CLASS",
     "a new entity of that class attached to the player as the game's LinkChild does: his first move "
     "child, the former first child its move peer (a hat, weapon_c4…); listed in his snapshots' hidden: "
     "part when hidden",
     &CSimServer::ScnAttach},
    {"sim_follow", "NAME [off]",
     "from now on every snapshot sent to him that differs from the one before is written, with its server "
     "time, to channel snapshots NAME (<time> sees: … | hidden: …)",
     &CSimServer::ScnFollow},
    {"sim_snapshot", "NAME",
     "what the next snapshot sent to that client held: frames run until the engine's CheckTransmit for him "
     "(channel snapshot NAME: who is still sent, who is hidden); a bot gets no snapshots",
     &CSimServer::ScnSnapshot},
    {"sim_voice", "RECEIVER SENDER",
     "what the game's next voice update decided: frames run until it, then the engine's listening flag for "
     "the pair (channel voice RECEIVER: hears SENDER / deaf to SENDER)",
     &CSimServer::ScnVoice},
    {"sim_bomb", "X Y Z [range=UNITS] [cone=DOT] [defusetime=SECONDS]",
     "a planted bomb there; from now on how far from his eyes (default 80) and how close to his view line "
     "(cosine, default 0.8) the use search finds it, and how long a defuse takes (default 10)",
     &CSimServer::ScnBomb},
    {"sim_wall", "X1 Y1 Z1 X2 Y2 Z2 [breakable] [contents=N]",
     "a box that blocks traces: a world brush with contents N (decimal or 0x…, default 1 CONTENTS_SOLID; "
     "e.g. 2 a window, which MASK_OPAQUE looks through); breakable makes it a func_breakable entity "
     "instead, seen only by traces whose filter hits that entity",
     &CSimServer::ScnWall},
    {"sim_solid", "CLASS X1 Y1 Z1 X2 Y2 Z2 [contents=N]",
     "a new entity of that class (func_breakable, func_brush, prop_physics, func_door, …) whose collision "
     "box fills the box, its origin at the centre; traces hit it as sim_wall describes",
     &CSimServer::ScnSolid},
    {"sim_use", "NAME [hold=SECONDS]",
     "a +use press in the player's next user command, answered by his FindUseEntity (channel use NAME: the "
     "class found, or nothing; nothing also when no command of his runs within 1 s, e.g. he is dead); "
     "hold= keeps +use held for that long, then one command lets go",
     &CSimServer::ScnUse},
    {"sim_packet", "\"bytes\"",
     "one datagram sent from a client socket to the server's UDP port; the server's network step runs at "
     "once and reads it through g_pVCR->Hook_recvfrom (channel net: received N bytes, nothing received (0) "
     "for an empty datagram, nothing received (-1) when the network step read nothing at all)",
     &CSimServer::ScnPacket},
    {"sim_query", "info|players|rules|raw [\"bytes\"]",
     "a server browser's query over UDP from a client socket, the challenge exchange included (A2S_INFO "
     "without a challenge unless the server asks for one; A2S_PLAYER and A2S_RULES first with challenge "
     "-1, then with the one answered), or with raw one datagram of exactly those bytes; each request is "
     "read by the server's network step at once; every answer, or no answer after 100 ms, goes to channel "
     "queryanswers",
     &CSimServer::ScnQuery},
    {"sim_vcr", "",
     "channel vcr: pristine when every entry of the engine's g_pVCR table holds the bytes it held before "
     "any plugin loaded, otherwise changed: and the entries that differ ( Hook_recvfrom,  entry N)",
     &CSimServer::ScnVcr},
    {"sim_expect_vtables_pristine", "[TABLE…]",
     "every virtual table the server handed out (or each named one) is byte-identical to its copy taken "
     "before any plugin loaded (channel virtual tables on failure: <table> slot <n> per patched slot)",
     &CSimServer::ScnExpectVtablesPristine},
    {"sim_expect_vtables_changed", "TABLE…",
     "each named table has a patched slot (proof that hooks are seen): VEngineServer, "
     "ISERVERPLUGINHELPERS, VoiceServer, EngineTraceServer, ServerGameDLL, PlayerInfoManager, PlayerInfo, "
     "GameMovement, ServerGameEnts, GAMEEVENTSMANAGER, VFileSystem, VEngineCvar, ConCommand, ConVar, "
     "CCSPlayer (the game objects' table), g_pVCR",
     &CSimServer::ScnExpectVtablesChanged},
    {"sim_help", "", "the scenario commands with their arguments, on the console", &CSimServer::ScnHelp},
    {"sim_inventory", "NAME",
     "what the game holds for the player now, in channel inventory NAME: $ACCOUNT WEAPON with his account "
     "and the class of his slot-0 weapon, none without one (or while dead)",
     &CSimServer::ScnInventory},
    {"sim_lifestate", "dying|dead",
     "what IPlayerInfo::IsDead answers for a killed player until he respawns or changes team: dying "
     "(false, the default) or dead (true)",
     &CSimServer::ScnLifestate},
    {"sim_if_connected", "NAME LINE…",
     "run the rest of the line (a scenario or console line) only while the client NAME is connected",
     &CSimServer::ScnIfConnected},
    {"sim_if_absent", "NAME LINE…",
     "run the rest of the line (a scenario or console line) only while the client NAME is not connected",
     &CSimServer::ScnIfAbsent},
    {"sim_if_arch", "i386|x86_64 LINE…",
     "runs the scenario or console line only in a simds built for that architecture (each engine loads its own module)",
     &CSimServer::ScnIfArch},
    {"sim_gamecommand", "NAME",
     "the game registers the client command NAME now, long after start-up and after plugins walked the "
     "command list (a crash block installed earlier does not cover it); running it prints NAME: ARGS on "
     "the console",
     &CSimServer::ScnGameCommand},
    {"sim_netstats", "NAME",
     "channel netstats NAME: usercmds ran R discarded D snapshots S choked C and a line break, counted for "
     "his slot since the previous sim_netstats of that client (since start for the first)",
     &CSimServer::ScnNetstats},
    {"sim_heap", "",
     "prints heap in use: N bytes (…): the bytes the program holds on the heap now by the allocator's own "
     "count (AddressSanitizer's in a sanitizer build; otherwise malloc's main arena and its separately "
     "mapped blocks)",
     &CSimServer::ScnHeap},
};

} // namespace

// Gives access to kSimCommands, which is private to this source, as a vector built on the first
// call. Its order is both the order of sim_help and the order in which SimCommand searches.
const std::vector<CSimServer::SimCommandDef> &CSimServer::SimCommandTable()
{
    static const std::vector<SimCommandDef> table(std::begin(kSimCommands), std::end(kSimCommands));
    return table;
}

// Runs one command that is already split into words. The result tells whether the command is
// known, not whether it succeeded: a handler's complaints go through ScenarioError or
// ScenarioFailure, and the result is still true.
bool CSimServer::SimCommand(const std::vector<std::string> &w, const std::string &raw)
{
    if (w.empty())
        return true;
    std::string cmd = w[0];
    // Only this copy is lower-cased, so names in the table must be lower case to be found, while w
    // keeps the spelling typed. The cast is needed because tolower is undefined for negative char
    // values.
    for (char &ch : cmd)
        ch = (char)tolower((unsigned char)ch);
    for (const SimCommandDef &d : SimCommandTable())
        if (cmd == d.name)
        {
            SimArgs args{*this, w, raw, cmd};
            (this->*d.handler)(args);
            // A level change that the handler caused is carried out before the next line runs, so
            // that line already meets the new level.
            ProcessPendingLevel();
            return true;
        }
    ScenarioError("unknown command " + w[0]);
    return false;
}

// Runs the first line of the text it is given; anything behind a line break is dropped. A carriage
// return at the end is removed as well, so files with Windows line ends work.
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
    // An ordinary line may hold several commands. A sim_ command can also be one of them: "status;
    // sim_wait 1" reaches SimCommand with the second piece, which, unlike a line that begins with
    // sim_, has then been cut at the ';'.
    for (const std::string &cmd : simtext::SplitCommands(line))
    {
        // Tested before each piece, because an earlier one on the same line may have quit or ended
        // the scenario.
        if (m_Quit || m_ScriptExit)
            return;
        if (strncasecmp(cmd.c_str(), "sim_", 4) == 0)
            SimCommand(simtext::Words(cmd), cmd);
        else
        {
            // Added and executed piece by piece, so the effects of one command, a level change
            // included, are complete before the next one starts.
            AddCommandText(SimHttpExpand(cmd), false);
            ExecuteBuffer();
        }
        ProcessPendingLevel();
    }
}

// Runs a scenario file to its end, to sim_exit or to a quit. False means that the file could not
// be read; failed expectations still give true and show in m_Failures. The counters are not reset
// here, so the summary covers whatever was counted before as well.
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
    // A last line without a line break sets pos to size + 1, which ends the loop. For "a\nb", of
    // size 3, pos goes 0, 2, 4. A file that ends in a line break gives one more, empty line, which
    // is skipped.
    while (pos <= text.size() && !m_ScriptExit && !m_Quit)
    {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        // Counted before blank lines and comments are skipped, so the number in a message is the
        // one an editor shows.
        m_ScriptLine++;
        size_t b = line.find_first_not_of(" \t\r");
        // A comment must start the line; "//" further along is part of the command, as in a URL.
        if (b == std::string::npos || line.compare(b, 2, "//") == 0)
            continue;
        RunConsoleLine(line.substr(b));
    }
    // Also reached after sim_exit or a quit, and it must come before the summary, whose failure
    // count includes what it finds.
    FailUnexpectedHostErrors();
    ConPrintf("scenario %s: %d expectations, %d failed\n", file.c_str(), m_Expectations, m_Failures);
    return true;
}
