// Console output through tier0: formatting, its bound, and who receives it.
#include <gtest/gtest.h>
#include <string>
#include <tier0/dbg.h>

#include "spew_capture.h"

namespace
{

TEST(Spew, messages_are_formatted_and_typed_for_the_sink)
{
    CSpewCapture spew;
    Msg("[Qorvex] %s=%d\n", "slots", 24);
    // The argument itself contains %s%n and has to come out unchanged, which shows that finished
    // text is not used as a format a second time.
    Warning("careful %s\n", "%s%n");

    ASSERT_EQ(spew.Messages().size(), 2u);
    EXPECT_EQ(spew.Messages()[0].first, SPEW_MESSAGE);
    EXPECT_EQ(spew.Messages()[0].second, "[Qorvex] slots=24\n");
    EXPECT_EQ(spew.Messages()[1].first, SPEW_WARNING);
    EXPECT_EQ(spew.Messages()[1].second, "careful %s%n\n");
}

TEST(Spew, long_text_is_cut_to_the_spew_length)
{
    CSpewCapture spew;
    std::string text(MAX_SPEW_LENGTH * 2, 'x');
    Msg("%s", text.c_str());
    ASSERT_EQ(spew.Messages().size(), 1u);
    // The limit counts the terminator, so MAX_SPEW_LENGTH - 1 characters remain of the doubled
    // text, still as one message.
    EXPECT_EQ(spew.Messages()[0].second, std::string(MAX_SPEW_LENGTH - 1, 'x'));
}

TEST(Spew, developer_messages_need_the_developer_group)
{
    CSpewCapture spew;
    DevMsg("hidden\n");
    SpewActivate("developer", 1);
    DevMsg("shown\n");
    DevWarning("shown too\n");
    SpewActivate("developer", 0);
    DevMsg("hidden again\n");
    EXPECT_EQ(spew.Text(), "shown\nshown too\n");
}

// The C names take the level first: a format read as a level would print garbage or crash.
TEST(Spew, leveled_developer_messages_compare_the_level)
{
    CSpewCapture spew;
    SpewActivate("developer", 1);
    DevMsg(1, "level %d\n", 1);
    DevMsg(2, "level %d\n", 2);
    DevWarning(1, "warning %s\n", "one");
    DevWarning(2, "warning %s\n", "two");
    // The group level is global and outlives the test, so it goes back to 0 for the tests that
    // follow.
    SpewActivate("developer", 0);
    EXPECT_EQ(spew.Text(), "level 1\nwarning one\n");
}

TEST(Spew, a_null_sink_restores_the_default)
{
    SpewOutputFunc_t original = GetSpewOutputFunc();
    {
        // The inner scope ends the capture before the next check, so its destructor must already
        // have put the earlier sink back.
        CSpewCapture spew;
        EXPECT_NE(GetSpewOutputFunc(), original);
    }
    EXPECT_EQ(GetSpewOutputFunc(), original);
    // The comparison relies on the default sink being installed when the test begins.
    SpewOutputFunc(nullptr);
    EXPECT_EQ(GetSpewOutputFunc(), original);
}

} // namespace
