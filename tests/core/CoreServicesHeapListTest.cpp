// GHeapList: the slot-pool linked list of the path search's open list.
// Elements own heap data (GTracked), so a missed or doubled release shows
// as a wrong live count and under the sanitizers.

#include <gtest/gtest.h>

#include <vector>

#include "core/ContainerTestSupport.h"
#include "core/templates/HeapList.h"

namespace
{
using List = GHeapList<GTracked>;

// The elements' values from the head to the tail, walking the cursor.
std::vector<int> Values(List& list)
{
    // The walk ends with the cursor past the last element, so a caller that needs a current
    // element must set it again.
    std::vector<int> values;
    for (list.First(); list.HasCurrent(); ++list)
        values.push_back(list->Value());
    return values;
}

// AddHead may grow the pool, so the element is addressed by its slot number only after the call.
int AddFront(List& list, int value)
{
    const int slot = list.AddHead();
    list[slot] = GTracked(value);
    return slot;
}
} // namespace

TEST(HeapListTest, StartsWithTheTwoSentinelsInTenSlots)
{
    List list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetSlotCount(), 2);
    EXPECT_EQ(list.GetCapacity(), 10);
    EXPECT_FALSE(list.HasCurrent());
    EXPECT_EQ(list.GetNext(List::HeadSlot), List::TailSlot);
    EXPECT_EQ(list.GetPrev(List::TailSlot), List::HeadSlot);
    list.First();
    EXPECT_FALSE(list.HasCurrent());
    EXPECT_FALSE(list.IsValidIndex(List::HeadSlot));
    EXPECT_FALSE(list.IsValidIndex(List::TailSlot));
}

TEST(HeapListTest, AddsAtTheFrontAndGrowsTo16ThenBySixFifths)
{
    // The live count is shared by every GTracked, so tests compare against the value at their
    // start.
    const int live = GTracked::Live;
    {
        List list;
        std::vector<int> capacities;
        for (int i = 1; i <= 20; ++i)
        {
            const int slot = list.AddHead();
            EXPECT_EQ(slot, i + 1) << "slots are appended after the sentinels";
            EXPECT_EQ(list.GetCurrent(), slot) << "the new element is current";
            EXPECT_EQ(list->Value(), 0) << "a new element is empty";
            list[slot] = GTracked(i);
            capacities.push_back(list.GetCapacity());
        }
        // Slots 2..9 fit the first 10; the 9th element needs slot 10.
        EXPECT_EQ(capacities[7], 10);
        EXPECT_EQ(capacities[8], 16);
        EXPECT_EQ(capacities[13], 16);
        // The 15th element needs slot 16, one past a capacity of 16, and 16 * 6 / 5 rounds down to
        // 19. The 18th needs slot 19, and 19 * 6 / 5 rounds down to 22.
        EXPECT_EQ(capacities[14], 19);
        EXPECT_EQ(capacities[16], 19);
        EXPECT_EQ(capacities[17], 22);
        EXPECT_EQ(list.GetCount(), 20);
        EXPECT_EQ(list.GetSlotCount(), 22);
        // The latest addition comes first: the list survived every growth.
        std::vector<int> expected;
        for (int i = 20; i >= 1; --i)
            expected.push_back(i);
        EXPECT_EQ(Values(list), expected);
        // Exactly one live object per element: neither the sentinels nor the spare capacity may
        // hold a counted GTracked.
        EXPECT_EQ(GTracked::Live, live + 20);
    }
    EXPECT_EQ(GTracked::Live, live) << "destruction releases every element";
}

TEST(HeapListTest, DeleteFreesTheSlotAndAddReusesTheLastFreedFirst)
{
    const int live = GTracked::Live;
    List list;
    const int a = AddFront(list, 1);
    const int b = AddFront(list, 2);
    const int c = AddFront(list, 3);
    const int d = AddFront(list, 4);
    ASSERT_EQ(Values(list), (std::vector<int>{4, 3, 2, 1}));

    // The open-list pattern: find the smallest value, make it current, delete.
    int best = -1;
    // Slots of elements start at 2, so -1 can mark that nothing is chosen yet. The strict
    // comparison keeps the element nearer the head on a tie.
    for (list.First(); list.HasCurrent(); ++list)
        if (best < 0 || list->Value() < list[best].Value())
            best = list.GetCurrent();
    ASSERT_EQ(best, a);
    // The search loop ran off the end, so the cursor must be put back before Delete, which acts on
    // the current element.
    list.SetCurrent(best);
    list.Delete();
    EXPECT_FALSE(list.HasCurrent()) << "the last element had no follower";
    EXPECT_EQ(list.GetPrev(a), List::FreedLink);
    EXPECT_FALSE(list.IsValidIndex(a));

    // The order is now 4, 3, 2 in slots d, c, b, so deleting c from the middle must move the
    // cursor on to b.
    list.SetCurrent(c);
    list.Delete();
    EXPECT_EQ(list.GetCurrent(), b) << "the following element becomes current";
    EXPECT_EQ(list.GetPrev(c), List::FreedLink);
    EXPECT_EQ(Values(list), (std::vector<int>{4, 2}));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(GTracked::Live, live + 2) << "deleted elements are released";

    // Freed slots come back most recent first, then the pool grows again.
    EXPECT_EQ(AddFront(list, 5), c);
    EXPECT_EQ(AddFront(list, 6), a);
    // Both freed slots are taken again, so this one is appended: d is slot 5 and the new slot is
    // 6.
    EXPECT_EQ(AddFront(list, 7), d + 1);
    EXPECT_TRUE(list.IsValidIndex(a));
    EXPECT_EQ(Values(list), (std::vector<int>{7, 6, 5, 4, 2}));
    EXPECT_FALSE(list.IsValidIndex(list.GetSlotCount()));
}

TEST(HeapListTest, ClearLeavesTheSentinelsAndKeepsTheBlock)
{
    const int live = GTracked::Live;
    List list;
    for (int i = 0; i < 12; ++i)
        AddFront(list, i + 1);
    // The twelve elements fill slots 2 to 13 with the newest first, so this frees slot 12 and
    // Clear has to deal with a freed slot among the used ones.
    list.First();
    ++list;
    list.Delete();
    const int capacity = list.GetCapacity();

    list.Clear();
    EXPECT_EQ(GTracked::Live, live);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetSlotCount(), 2);
    EXPECT_EQ(list.GetCapacity(), capacity) << "a cleared list allocates nothing until it must grow";
    EXPECT_FALSE(list.HasCurrent());
    EXPECT_FALSE(list.IsValidIndex(2)) << "no freed slot survives the clear";
    // Getting slot 2 and not the freed 12 shows that Clear also forgot the chain of freed slots.
    EXPECT_EQ(list.AddHead(), 2);
    EXPECT_EQ(list[2].Value(), 0);
    EXPECT_EQ(Values(list), (std::vector<int>{0}));
}

// Each statement runs in a child process that must exit with code 1. The expected texts are
// regular expressions, hence the escaped plus signs and parentheses.
TEST(HeapListDeathTest, MisuseStops)
{
    EXPECT_EXIT(
        {
            List list;
            list.Delete();
        },
        testing::ExitedWithCode(1), "GHeapList<struct GTracked>::Delete: no current item");
    // The added element is current, so one step forward reaches the tail, where there is nothing
    // to dereference.
    EXPECT_EXIT(
        {
            List list;
            AddFront(list, 1);
            ++list;
            list->Value();
        },
        testing::ExitedWithCode(1), "GHeapList<struct GTracked>::GetDataPointer: no current item");
    // On an empty list First already stands at the tail, so the first step is one too many.
    EXPECT_EXIT(
        {
            List list;
            list.First();
            ++list;
        },
        testing::ExitedWithCode(1), "GHeapList<struct GTracked>::operator \\+\\+: already at the tail of the list");
    // Slot 2 is still below the slot count of 3, so only its freed mark can make the index
    // invalid.
    EXPECT_EXIT(
        {
            List list;
            list.SetCurrent(AddFront(list, 1));
            list.Delete();
            list.SetCurrent(2);
        },
        testing::ExitedWithCode(1), "GHeapList<struct GTracked>::SetCurrent: invalid index \\(2\\)");
    EXPECT_EXIT(
        {
            List list;
            list.SetCurrent(List::TailSlot);
        },
        testing::ExitedWithCode(1), "invalid index \\(1\\)");
}
