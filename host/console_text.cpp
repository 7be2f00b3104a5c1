/*
 * Pure text helpers that keep no state between calls. Console input is first cut into commands,
 * with the double quotes left in, and one command can then be cut into words, which takes the
 * quotes off. Escapes are resolved as a separate step after that, so an escaped quote or line
 * break cannot influence the cutting. The opposite direction turns control bytes back into
 * readable escapes, either over several lines for reports or as a single line that can be
 * unescaped again.
 */
#include "console_text.h"

#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>

namespace simtext
{

// Strips blanks and tabs only. The second loop stops at b, so a text of nothing but blanks gives
// an empty string.
static std::string Trim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        b++;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        e--;
    return s.substr(b, e - b);
}

std::vector<std::string> SplitCommands(const std::string &text)
{
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    auto flush = [&]()
    {
        std::string t = Trim(cur);
        if (!t.empty())
            out.push_back(t);
        cur.clear();
        // An unterminated quote must not reach into the next command, so the quote state ends with
        // the command.
        quoted = false;
    };
    for (size_t i = 0; i < text.size(); i++)
    {
        char c = text[i];
        // A line break ends the command even inside quotes, as in the engine: that is what
        // makes an unfiltered line break in a kick reason start a second command.
        if (c == '\n' || c == '\r')
        {
            flush();
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        if (!quoted && c == ';')
        {
            flush();
            continue;
        }
        if (!quoted && c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            // Stops on the line break or at the end of the text, and the loop's own i++ then steps
            // over the break. "echo a // b" gives "echo a".
            while (i < text.size() && text[i] != '\n' && text[i] != '\r')
                i++;
            flush();
            continue;
        }
        cur += c;
    }
    flush();
    return out;
}

// A quote opens a quoted word only at the start of a word: say "a b" gives two words, while x"a b"
// gives x"a and b". An empty pair of quotes still counts as a word.
std::vector<std::string> Words(const std::string &command)
{
    std::vector<std::string> out;
    size_t i = 0, n = command.size();
    while (i < n)
    {
        while (i < n && (command[i] == ' ' || command[i] == '\t'))
            i++;
        if (i >= n)
            break;
        std::string w;
        if (command[i] == '"')
        {
            i++;
            while (i < n && command[i] != '"')
            {
                if (command[i] == '\\' && i + 1 < n && command[i + 1] == '"')
                {
                    // Keep the escape for Unescape, so the quote survives word splitting.
                    w += "\\\"";
                    i += 2;
                    continue;
                }
                w += command[i++];
            }
            if (i < n)
                i++;
        }
        else
        {
            while (i < n && command[i] != ' ' && command[i] != '\t')
                w += command[i++];
        }
        out.push_back(w);
    }
    return out;
}

// Returns -1 for anything that is not a hex digit, which Unescape uses to reject the escape.
static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string Unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
    {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size())
        {
            out += c;
            continue;
        }
        char d = text[i + 1];
        if (d == 'n')
            out += '\n', i++;
        else if (d == 't')
            out += '\t', i++;
        else if (d == '"')
            out += '"', i++;
        else if (d == '\\')
            out += '\\', i++;
        else if (d == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0)
        {
            // "\x41" gives 4 * 16 + 1 = 65, the letter A. With fewer than two hex digits the
            // backslash is copied and the rest follows as plain text.
            out += (char)(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        }
        else
            out += c;
    }
    return out;
}

namespace
{
// A control byte as \xNN, anything else as it is.
void AppendVisibleByte(std::string &out, unsigned char c)
{
    // The byte has to be unsigned here: as a negative char, every UTF-8 byte would count as a
    // control byte.
    if (c < 0x20 || c == 0x7f)
    {
        char b[8];
        snprintf(b, sizeof b, "\\x%02x", c);
        out += b;
    }
    else
        out += (char)c;
}
} // namespace

std::string Visible(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
    {
        // The visible "\n" is followed by a real break, so a report keeps its line layout.
        if (c == '\n')
            out += "\\n\n";
        else if (c == '\t')
            out += "\\t";
        else
            AppendVisibleByte(out, c);
    }
    return out;
}

std::string EscapeLine(const std::string &text)
{
    std::string out;
    for (unsigned char c : text)
    {
        // Doubling the backslash keeps a literal "\n" in the text distinct from an escaped line
        // break, so Unescape restores both.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            AppendVisibleByte(out, c);
    }
    return out;
}

int CountOccurrences(const std::string &hay, const std::string &needle)
{
    // An empty needle would be found at the same position forever.
    if (needle.empty())
        return 0;
    int n = 0;
    // Continues behind the whole match, so "aa" occurs twice in "aaaa".
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        n++;
    return n;
}

bool GlobMatch(const char *pattern, const char *name)
{
    // With FNM_PERIOD a leading dot must be written out in the pattern: "*.cfg" does not match
    // ".cfg".
    return fnmatch(pattern, name, FNM_PERIOD) == 0;
}

} // namespace simtext

bool simtext::ReadWholeFile(const std::string &path, std::string &out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    struct stat st;
    // Opening a directory for reading can succeed, so the type is checked on the open file. Up to
    // here out is untouched, so a false result leaves the caller's text as it was.
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))
    {
        fclose(f);
        return false;
    }
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return true;
}
