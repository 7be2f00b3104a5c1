// Collects what tier0 prints while it is alive, so tests can read console output.
#ifndef TESTS_TIER1_SPEW_CAPTURE_H
#define TESTS_TIER1_SPEW_CAPTURE_H

#include <string>
#include <tier0/dbg.h>
#include <vector>

class CSpewCapture
{
public:
    CSpewCapture() : m_Previous(GetSpewOutputFunc())
    {
        // The sink is a plain function with no object argument, so Capture finds its instance
        // through this pointer; it is set first so that no message arrives without an owner. One
        // capture at a time can be active.
        s_pActive = this;
        SpewOutputFunc(Capture);
    }
    ~CSpewCapture()
    {
        // The earlier sink goes back before the pointer is cleared, so later output reaches it
        // again and not a dead object.
        SpewOutputFunc(m_Previous);
        s_pActive = nullptr;
    }

    std::string Text() const
    {
        std::string text;
        for (const auto &m : m_Messages)
            text += m.second;
        return text;
    }
    const std::vector<std::pair<SpewType_t, std::string>> &Messages() const { return m_Messages; }
    void Clear() { m_Messages.clear(); }

private:
    static SpewRetval_t Capture(SpewType_t type, const char *pMsg)
    {
        if (s_pActive)
            s_pActive->m_Messages.emplace_back(type, pMsg);
        return SPEW_CONTINUE;
    }

    static inline CSpewCapture *s_pActive = nullptr;
    SpewOutputFunc_t m_Previous;
    std::vector<std::pair<SpewType_t, std::string>> m_Messages;
};

#endif // TESTS_TIER1_SPEW_CAPTURE_H
