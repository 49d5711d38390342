// The search pushes its keys with PushHeapValue and pops them with
// std::pop_heap, so the heap must be laid out slot for slot as
// std::push_heap lays it out: equal keys of different nodes then leave in
// the same order. Checked after every push and pop of mixes with many ties.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/navigation/HeapPush.h"

namespace
{
struct PushItem
{
    int Value;
    int Id;
};

// Only the values order: items of equal value tie, told apart by Id alone.
struct ValueWorse
{
    bool operator()(const PushItem& a, const PushItem& b) const { return b.Value < a.Value; }
};

struct PushCase
{
    const char* Name;
    uint32_t Seed;
    int Operations;
    uint32_t ValueRange;
    // Out of 8: how often an operation pushes (when the heap is not empty).
    uint32_t PushEighths;
};

const PushCase kPushCases[] = {
    {"mostly pushes, wide values", 1u, 2000, 1000000u, 6},
    {"even mix, few values", 7u, 2000, 4u, 4},
    {"one value only", 23u, 600, 1u, 5},
    {"pops as soon as pushed", 11u, 400, 10u, 3},
};

TEST(HeapPushTest, LaysOutTheHeapAsStdPushHeap)
{
    for (const PushCase& c : kPushCases)
    {
        uint32_t random = c.Seed;
        const auto next = [&random](uint32_t range)
        {
            random = random * 1664525u + 1013904223u;
            return (random >> 8) % range;
        };
        std::vector<PushItem> ours, theirs;
        for (int op = 0; op < c.Operations; ++op)
        {
            if (theirs.empty() || next(8) < c.PushEighths)
            {
                const PushItem item{int(next(c.ValueRange)), op};
                PushHeapValue(ours, item, ValueWorse());
                theirs.push_back(item);
                std::push_heap(theirs.begin(), theirs.end(), ValueWorse());
            }
            else
            {
                std::pop_heap(ours.begin(), ours.end(), ValueWorse());
                ours.pop_back();
                std::pop_heap(theirs.begin(), theirs.end(), ValueWorse());
                theirs.pop_back();
            }
            ASSERT_EQ(ours.size(), theirs.size()) << c.Name;
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_TRUE(ours[i].Id == theirs[i].Id && ours[i].Value == theirs[i].Value)
                    << c.Name << ": operation " << op << ", slot " << i;
        }
    }
}
} // namespace
