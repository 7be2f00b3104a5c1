/*
 * Checks the step tables that call a list of member and free functions on one owner, in the order
 * of their rows. The steps append their name and arguments to a journal, so a single string
 * comparison shows which ran, in what order and with what. Run hands the arguments on to the
 * steps, while RunWhileSucceeding stops at the first step that returns false.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/lifecycle.h"

namespace
{
// Each step writes what it was called with into the owner's journal.
struct Journal
{
    std::string text;
};

struct Feature
{
    Journal *pJournal = nullptr;
    char cName = '?';

    void Reset() { pJournal->text += std::string(1, cName) + "()"; }
    void TakeMap(const char *pszMap) { pJournal->text += std::string(1, cName) + "(" + pszMap + ")"; }
    void TakeBoth(const char *pszMap, int iCount)
    {
        pJournal->text += std::string(1, cName) + "(" + pszMap + "," + std::to_string(iCount) + ")";
    }
    bool Succeed()
    {
        Reset();
        return true;
    }
    bool Fail()
    {
        Reset();
        return false;
    }
};

struct Owner
{
    // Both features point at this member, so a copied Owner would still write to the original's
    // journal. Pass it by reference.
    Journal journal;
    Feature a{&journal, 'a'};
    Feature b{&journal, 'b'};
    void Own() { journal.text += "own()"; }
};

// A free step receives no owner, so it records here instead. The string outlives a test and has to
// be cleared before use.
std::string s_FreeStepMaps;
void Mark(const char *pszMap)
{
    s_FreeStepMaps += pszMap;
}

TEST(StepTable, runs_rows_in_their_order_each_with_the_leading_arguments_it_takes)
{
    Owner owner;
    using Table =
        QXStepTable<QXStep<&Owner::b, &Feature::TakeBoth>, QXStep<&Owner::a, &Feature::Reset>, QXOwnStep<&Owner::Own>,
                    QXStep<&Owner::a, &Feature::TakeMap>, QXFreeStep<&Mark>, QXStep<&Owner::b, &Feature::Reset>>;
    s_FreeStepMaps.clear();
    // From the same two arguments TakeBoth takes the map and 32, TakeMap only the map, and Reset
    // none.
    Table::Run(owner, "de_dust2", 32);
    EXPECT_EQ(owner.journal.text, "b(de_dust2,32)a()own()a(de_dust2)b()");
    EXPECT_EQ(s_FreeStepMaps, "de_dust2");
}

TEST(StepTable, a_failing_step_stops_the_rest)
{
    struct Case
    {
        const char *name;
        // Each table is a type of its own, so captureless lambdas wrap them behind one pointer
        // type.
        bool (*run)(Owner &);
        bool result;
        const char *journal;
    };
    const Case cases[] = {
        {"all succeed",
         [](Owner &o)
         {
             // Reset returns void and so cannot fail; the step after it still runs.
             return QXStepTable<QXStep<&Owner::a, &Feature::Succeed>, QXStep<&Owner::b, &Feature::Reset>,
                                QXStep<&Owner::b, &Feature::Succeed>>::RunWhileSucceeding(o);
         },
         true, "a()b()b()"},
        {"the second fails",
         [](Owner &o)
         {
             // If the table ran on after Fail, the journal would end in a second "a()".
             return QXStepTable<QXStep<&Owner::a, &Feature::Succeed>, QXStep<&Owner::b, &Feature::Fail>,
                                QXStep<&Owner::a, &Feature::Reset>>::RunWhileSucceeding(o);
         },
         false, "a()b()"},
        {"the first fails",
         [](Owner &o) {
             return QXStepTable<QXStep<&Owner::a, &Feature::Fail>,
                                QXStep<&Owner::b, &Feature::Succeed>>::RunWhileSucceeding(o);
         },
         false, "a()"},
    };
    for (const Case &c : cases)
    {
        Owner owner;
        EXPECT_EQ(c.run(owner), c.result) << c.name;
        EXPECT_EQ(owner.journal.text, c.journal) << c.name;
    }
}
} // namespace
