// The map clean-up's cut read the slow, plain way, token by token as the game reads a lump: the
// unit tests and the fuzz target hold every walk of the filter to it. Quoted text runs from a
// quote to the next one; braces and the word model inside it are text.
#ifndef QX_TESTS_ENTITY_FILTER_REFERENCE_H
#define QX_TESTS_ENTITY_FILTER_REFERENCE_H

#include <stddef.h>

#include <string>

namespace qx_reference
{
// The first ch at or after from that stands outside quoted text (from lies outside), or npos.
inline size_t FindOutsideQuotes(const std::string &in, size_t from, char ch)
{
    for (size_t i = from; i < in.size(); i++)
    {
        if (in[i] == ch)
            return i;
        if (in[i] == '"')
        {
            i = in.find('"', i + 1);
            if (i == std::string::npos)
                return i;
        }
    }
    return std::string::npos;
}

// Every "{ ... }" block whose first quoted model key is followed, inside the block, by a quoted
// value that fnRemove wants gone is dropped with the text before it since the previous block. A
// block that never closes keeps the rest as it is, unless its "{" is the last byte.
template <typename Remove> std::string FilterEntityText(const std::string &in, Remove fnRemove)
{
    std::string out;
    size_t p = 0, n = in.size();
    while (p < n)
    {
        size_t c = p;
        size_t open = FindOutsideQuotes(in, p, '{');
        if (open == std::string::npos)
            return out + in.substr(c);
        if (open + 1 == n)
            return out;
        size_t close = FindOutsideQuotes(in, open + 1, '}');
        if (close == std::string::npos)
            return out + in.substr(c);
        bool remove = false;
        for (size_t i = open + 1; i < close; i++)
        {
            if (in[i] != '"')
                continue;
            // Quotes inside the block always close before its end.
            size_t end = in.find('"', i + 1);
            if (in.compare(i + 1, end - i - 1, "model") == 0)
            {
                size_t value = in.find('"', end + 1);
                if (value < close)
                {
                    size_t valueEnd = in.find('"', value + 1);
                    remove = fnRemove(in.data() + value + 1, valueEnd - value - 1);
                }
                break;
            }
            i = end;
        }
        if (!remove)
            out += in.substr(c, close + 1 - c);
        p = close + 1;
    }
    return out;
}
} // namespace qx_reference

#endif
