// The records of a run: everything the console and every player would see, kept by channel
// name so that scenarios can check it, and the console sink that feeds the "console" channel.
// Every component writes here; only scenario expectations read.
#ifndef SIMDS_SIM_RECORDS_H
#define SIMDS_SIM_RECORDS_H

#include <stddef.h>

#include <deque>
#include <map>
#include <string>

// Console sink: stdout for the person watching, plus the "console" record.
void ConPrint(const char *text);
void ConPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormat(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Everything observable, by channel name ("console", "chat Bob", "exec", ...).
class CRecords
{
public:
    // Player-facing channels are also shown on stdout, so a person watching sees what
    // players see; they stay out of the console record.
    void Append(const std::string &channel, const std::string &text);
    std::string Get(const std::string &channel) const;
    void Clear()
    {
        m_Records.clear();
        m_Recent.clear();
        m_QueryTotals.clear();
    }
    // Questions per player over the whole run, whatever the query channel still shows.
    struct QueryTotals
    {
        long asked = 0, refused = 0, answered = 0;
        long byStatus[4] = {}; // answers per EQueryCvarValueStatus
    };
    std::map<std::string, QueryTotals> m_QueryTotals; // by the name records are kept under
    // Query channels ("query NAME") grow by two lines per question for as long as a player
    // stays, so they keep only their most recent lines; 0 keeps everything.
    size_t m_QueryLinesKept = 1000;
    // The datagram channels ("net", "datagrams") grow by a line per datagram, without end in a
    // real-time run under a flood; they keep their most recent lines the same way.
    size_t m_NetLinesKept = 1000;

private:
    // The line limit of a channel kept as recent lines only, or null for a channel kept whole.
    const size_t *LinesKept(const std::string &channel) const;
    struct Recent
    {
        std::deque<std::string> lines; // complete lines, newline included
        std::string partial;           // text after the last newline
    };
    std::map<std::string, std::string> m_Records;
    std::map<std::string, Recent> m_Recent;
};

#endif
