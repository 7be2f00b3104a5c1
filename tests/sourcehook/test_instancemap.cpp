// The instance map behind every patched vtable entry, against a std::map model. A small
// table with keys at object-like strides makes probe runs wrap around the end, where
// backward-shift deletion is easiest to get wrong.
#include <sourcehook/sh_instancemap.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

using SourceHook::CHookChain;
using SourceHook::CInstanceMap;

namespace
{
const void *Key(uintptr_t n)
{
    return reinterpret_cast<const void *>(0x10000 + n * 48);
}

CHookChain *Value(uintptr_t n)
{
    return reinterpret_cast<CHookChain *>(0x900000 + n * 8);
}

void ExpectSameAs(const CInstanceMap &map, const std::map<uintptr_t, CHookChain *> &model,
                  const std::vector<uintptr_t> &universe)
{
    ASSERT_EQ(map.Size(), model.size());
    for (uintptr_t n : universe)
    {
        auto it = model.find(n);
        EXPECT_EQ(map.Find(Key(n)), it == model.end() ? nullptr : it->second) << "key " << n;
    }
}

TEST(SourceHookInstanceMap, matches_a_model_through_inserts_and_erasures)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round)
    {
        // A fresh map filled to exactly half of 64 buckets, the densest it gets: long probe
        // runs, some wrapping past the last bucket. Then sweeps that drop random subsets.
        CInstanceMap map;
        std::map<uintptr_t, CHookChain *> model;
        std::vector<uintptr_t> universe;
        while (model.size() < 32)
        {
            uintptr_t n = rng() % 100000;
            if (model.count(n))
                continue;
            ASSERT_TRUE(map.Insert(Key(n), Value(n)));
            model[n] = Value(n);
            universe.push_back(n);
        }
        ExpectSameAs(map, model, universe);
        while (!model.empty())
        {
            const uint32_t salt = rng();
            auto drop = [salt](uintptr_t n) { return ((n ^ salt) % 3) == 0; };
            map.EraseIf([&](CHookChain *chain) { return drop((reinterpret_cast<uintptr_t>(chain) - 0x900000) / 8); });
            for (auto it = model.begin(); it != model.end();)
                it = drop(it->first) ? model.erase(it) : std::next(it);
            ExpectSameAs(map, model, universe);
            if (HasFailure())
                return;
        }
    }
}

TEST(SourceHookInstanceMap, single_entry_answers_both_hit_and_miss)
{
    CInstanceMap map;
    ASSERT_TRUE(map.Insert(Key(1), Value(1)));
    EXPECT_EQ(map.Find(Key(1)), Value(1));
    EXPECT_EQ(map.Find(Key(2)), nullptr);
    ASSERT_TRUE(map.Insert(Key(2), Value(2)));
    map.EraseIf([](CHookChain *chain) { return chain == Value(1); });
    EXPECT_EQ(map.Find(Key(1)), nullptr);
    EXPECT_EQ(map.Find(Key(2)), Value(2));
    map.EraseIf([](CHookChain *) { return true; });
    EXPECT_EQ(map.Find(Key(2)), nullptr);
    EXPECT_EQ(map.Size(), 0u);
}
} // namespace
