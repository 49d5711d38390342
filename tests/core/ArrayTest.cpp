/*
 * Tests the GArray container, the checks on element counts read from outside, and the GIndexMarks
 * set. The array tests follow count, capacity and raw slot bytes through adding, inserting,
 * removing, resizing, copying and swapping. They rest on two rules: spare slots are kept zeroed,
 * and an element is released exactly once. GTracked counts its living instances for the second
 * rule, and the ArrayTest fixture compares that shared counter with zero after each of its tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "core/ContainerTestSupport.h"
#include "core/base/Error.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/ContainerCommon.h"
#include "core/templates/IndexMarks.h"

namespace
{
using GString = GBaseString<char>;

// Every element slot of the block, count and spare, as raw bytes.
template <typename T> bool SlotIsZero(const GArray<T>& array, int slot)
{
    // Goes through GetData and not through the index operator, so that spare slots behind the
    // count can be examined too. The slot must lie below the capacity.
    const auto* bytes = reinterpret_cast<const unsigned char*>(array.GetData() + slot);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Copies the elements' numbers out, so that a test can compare a whole array in one expectation.
// An empty element shows up as 0.
std::vector<int> Values(const GArray<GTracked>& array)
{
    std::vector<int> values;
    for (const GTracked& element : array)
        values.push_back(element.Value());
    return values;
}

class ArrayTest : public testing::Test
{
protected:
    // Runs after the arrays of the test body are destroyed. A count above zero means an element
    // was leaked, one below zero that it was released twice.
    void TearDown() override { EXPECT_EQ(GTracked::Live, 0) << "an element was not released exactly once"; }
};
} // namespace

// Below 16 the next capacity is 16; from there on it is six fifths, rounded down: 16 gives 19.2,
// so 19. The last row reaches 2147483647.2, which still just fits an int32.
TEST(GrowCapacityTest, FollowsTheSixFifthsStep)
{
    const struct
    {
        int32 From, To;
    } cases[] = {{0, 16},
                 {1, 16},
                 {15, 16},
                 {16, 19},
                 {19, 22},
                 {22, 26},
                 {26, 31},
                 {31, 37},
                 {37, 44},
                 {1000, 1200},
                 {1789569706, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(GGrowCapacity(c.From), c.To) << "from " << c.From;
}

TEST(GrowCapacityTest, ACapacityBeyond32BitsStops)
{
    // One more than the last accepted capacity would give 2147483648. The process ends with code 1
    // instead of throwing, so the call runs in a death test's child process.
    EXPECT_EXIT(GGrowCapacity(1789569707), testing::ExitedWithCode(1), "container too large");
}

TEST_F(ArrayTest, TwentyAddsGrowTo16Then19Then22WithZeroedSpareSlots)
{
    GArray<int> array;
    // A new array owns no block; the first Add allocates it.
    EXPECT_EQ(array.GetData(), nullptr);
    std::vector<int> capacities;
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(array.Add(i + 100), i);
        capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities[0], 16);
    EXPECT_EQ(capacities[15], 16);
    // The 17th Add finds 16 slots full and grows to 19, and the 20th finds 19 full and grows to
    // 22.
    EXPECT_EQ(capacities[16], 19);
    EXPECT_EQ(capacities[18], 19);
    EXPECT_EQ(capacities[19], 22);
    EXPECT_EQ(array.GetCount(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(array[i], i + 100);
    // With 20 elements in 22 slots, these two are the spare ones.
    EXPECT_TRUE(SlotIsZero(array, 20));
    EXPECT_TRUE(SlotIsZero(array, 21));
}

TEST_F(ArrayTest, AddEmptyAndInsertGiveEmptyElements)
{
    GArray<GTracked> array;
    array.Add(GTracked(1));
    array.Add(GTracked(2));
    EXPECT_EQ(array.AddEmpty(), 2);
    EXPECT_EQ(array.Insert(0), 0);
    EXPECT_EQ(array.Insert(array.GetCount()), 4); // Insert(count) appends
    EXPECT_EQ(array.Insert(2), 2);
    // Step by step: 1 2 0 after AddEmpty, 0 1 2 0 after Insert(0), 0 1 2 0 0 after the append, and
    // then the last Insert puts a 0 before the 2.
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 0, 2, 0, 0}));
    EXPECT_EQ(GTracked::Live, 6);
}

TEST_F(ArrayTest, InsertGrowsAFullArrayAndKeepsOrder)
{
    GArray<GTracked> array;
    for (int i = 1; i <= 16; ++i)
        array.Add(GTracked(i));
    // All 16 slots are taken, so the block has to grow and the tail has to shift within the same
    // call.
    array.Insert(5);
    EXPECT_EQ(array.GetCapacity(), 19);
    array[5] = GTracked(99);
    std::vector<int> expected = {1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Values(array), expected);
}

TEST_F(ArrayTest, RemoveReleasesShiftsAndZeroesTheVacatedSlot)
{
    GArray<GTracked> array;
    for (int i = 1; i <= 4; ++i)
        array.Add(GTracked(i));
    array.Remove(1);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3, 4}));
    // The tail moved down by one, so slot 3 still held the old bytes of the last element and must
    // be cleared.
    EXPECT_TRUE(SlotIsZero(array, 3));
    // Removing the last element shifts nothing, but it still has to release that element.
    array.Remove(2);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3}));
    EXPECT_EQ(GTracked::Live, 2);

    GArray<int> single;
    single.Add(7);
    single.Remove(0);
    EXPECT_EQ(single.GetCount(), 0);
    EXPECT_TRUE(SlotIsZero(single, 0));
}

TEST_F(ArrayTest, AddOfItsOwnElementSurvivesTheGrowth)
{
    GArray<GString> array;
    for (int i = 0; i < 16; ++i)
        array.Add(GString::Formatted("item %d", i));
    // Without a full array the next Add would not move the block, and the test would prove
    // nothing.
    ASSERT_EQ(array.GetCount(), array.GetCapacity());
    array.Add(array[3]); // the block moves while the argument is read
    ASSERT_EQ(array.GetCount(), 17);
    EXPECT_STREQ(array[16].CStr(), "item 3");
    EXPECT_STREQ(array[3].CStr(), "item 3");
}

TEST_F(ArrayTest, ClearThreeOnFiveStringsLeavesThreeEmptyStrings)
{
    GArray<GString> strings;
    for (int i = 0; i < 5; ++i)
        strings.Add(GString::Formatted("string %d", i));
    // Clear(n) releases the old elements and leaves n empty ones, keeping a block that is large
    // enough.
    strings.Clear(3);
    ASSERT_EQ(strings.GetCount(), 3);
    EXPECT_EQ(strings.GetCapacity(), 16);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(strings[i].IsEmpty());
    // Covers the three live strings as well as the spare slots: an empty string consists of zero
    // bytes.
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(SlotIsZero(strings, i)) << i;

    // The same with counted elements: five released, three made.
    GArray<GTracked> tracked;
    for (int i = 1; i <= 5; ++i)
        tracked.Add(GTracked(i));
    tracked.Clear(3);
    EXPECT_EQ(Values(tracked), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(GTracked::Live, 3);
}

TEST_F(ArrayTest, ClearAndResizeAllocateExactly)
{
    GArray<GTracked> array;
    // Clear with a count allocates just that many slots, not the minimum of 16 that Add starts
    // with.
    array.Clear(5);
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 5);
    array.Clear(0);
    EXPECT_EQ(array.GetCapacity(), 5); // never shrunk

    array.Resize(7);
    EXPECT_EQ(array.GetCapacity(), 7);
    array[6] = GTracked(6);
    // Shrinking releases elements 3 to 6, including the one set to 6, and zeroes their slots but
    // keeps the capacity of 7.
    array.Resize(3);
    EXPECT_EQ(array.GetCount(), 3);
    EXPECT_EQ(GTracked::Live, 3);
    for (int i = 3; i < 7; ++i)
        EXPECT_TRUE(SlotIsZero(array, i)) << i;
    // Growing again inside the block must give fresh empty elements and no remains of the old
    // ones.
    array.Resize(5);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(array.GetCapacity(), 7);
}

TEST_F(ArrayTest, ReserveOnlyGrowsAndZeroFills)
{
    GArray<int> array;
    array.Add(1);
    array.Reserve(8); // below the capacity: nothing
    EXPECT_EQ(array.GetCapacity(), 16);
    // Reserve takes the number as given; it does not apply the six fifths step.
    array.Reserve(40);
    EXPECT_EQ(array.GetCapacity(), 40);
    EXPECT_EQ(array.GetCount(), 1);
    EXPECT_EQ(array[0], 1);
    for (int i = 1; i < 40; ++i)
        EXPECT_TRUE(SlotIsZero(array, i)) << i;
}

TEST_F(ArrayTest, CopiesAreDeepAndExactlySized)
{
    GArray<GString> source;
    for (int i = 0; i < 5; ++i)
        source.Add(GString::Formatted("s%d", i));
    GArray<GString> copy(source);
    EXPECT_EQ(copy.GetCount(), 5);
    // The source has 16 slots for its five strings, but the copy allocates only what it needs.
    EXPECT_EQ(copy.GetCapacity(), 5);
    source[0] = "changed";
    EXPECT_STREQ(copy[0].CStr(), "s0");

    GArray<GString> assigned;
    for (int i = 0; i < 9; ++i)
        assigned.Add("old");
    // The target holds nine strings before, so the surplus ones have to go as well.
    assigned = source;
    ASSERT_EQ(assigned.GetCount(), 5);
    EXPECT_STREQ(assigned[0].CStr(), "changed");
    EXPECT_STREQ(assigned[4].CStr(), "s4");
    // Self-assignment must not release the strings before they are read.
    assigned = assigned;
    EXPECT_STREQ(assigned[4].CStr(), "s4");

    GArray<int> empty;
    GArray<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
    EXPECT_EQ(emptyCopy.GetCapacity(), 0);
}

TEST_F(ArrayTest, NestedArraysAreElementsLikeAnyOther)
{
    GArray<GArray<GTracked>> lists;
    for (int i = 0; i < 20; ++i)
    {
        // The reference is good only until the next AddEmpty on the outer array, which may move
        // the block. Each round therefore fetches it anew.
        GArray<GTracked>& list = lists[lists.AddEmpty()];
        for (int j = 0; j <= i; ++j)
            list.Add(GTracked(j));
    }
    lists.Remove(0);
    lists.Insert(3);
    // List k held k + 1 elements; after the removal list k holds k + 2.
    EXPECT_EQ(lists[2].GetCount(), 4);
    EXPECT_EQ(lists[3].GetCount(), 0);
    EXPECT_EQ(lists[4].GetCount(), 5);
    // The lists held 1 + 2 + ... + 20 = 210 elements, and the removed first list took one of them
    // along.
    EXPECT_EQ(GTracked::Live, 20 * 21 / 2 - 1);
}

TEST_F(ArrayTest, SwapExchangesBlocksWithoutCopying)
{
    GArray<GTracked> full;
    for (int i = 0; i < 17; ++i)
        full.Add(GTracked(i));
    const GTracked* block = full.GetData();
    GArray<GTracked> empty;
    empty.Swap(full);
    // The block moved whole: the same elements at the same address, no copy made.
    EXPECT_EQ(empty.GetData(), block);
    EXPECT_EQ(empty.GetCount(), 17);
    EXPECT_EQ(empty.GetCapacity(), 19);
    std::vector<int> expected;
    for (int i = 0; i < 17; ++i)
        expected.push_back(i);
    EXPECT_EQ(Values(empty), expected);
    EXPECT_EQ(full.GetData(), nullptr);
    EXPECT_EQ(full.GetCount(), 0);
    EXPECT_EQ(full.GetCapacity(), 0);
    EXPECT_EQ(GTracked::Live, 17);
    // Back again, and an array cleared to keep its block hands that block over.
    full.Swap(empty);
    // Clear without a count releases the elements and keeps the block, unlike Free.
    full.Clear();
    empty.Swap(full);
    EXPECT_EQ(empty.GetData(), block);
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.GetCapacity(), 19);
    EXPECT_EQ(GTracked::Live, 0);
    empty.Add(GTracked(5));
    // The block received through Swap still has its 19 slots, so this Add has no need to allocate.
    EXPECT_EQ(empty.GetData(), block);
}

TEST_F(ArrayTest, FreeDropsTheBlockOnly)
{
    GArray<int> array;
    array.Add(1);
    array.Free();
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_FALSE(array.IsValidIndex(0));
    array.Add(2);
    EXPECT_TRUE(array.IsValidIndex(0));
    EXPECT_FALSE(array.IsValidIndex(-1));
    // Slot 1 exists in the block, but an index is valid only below the count, not below the
    // capacity.
    EXPECT_FALSE(array.IsValidIndex(1));
}

TEST(ArrayCountTest, AcceptsZeroTo16MiOnly)
{
    const struct
    {
        int64 Count;
        bool Valid;
    } cases[] = {
        {0, true},
        {1, true},
        {16777216, true},
        {16777217, false},
        {-1, false},
        {0xFFFFFFFFll, false},
        {0x80000000ll, false},
        {INT32_MIN, false},
    };
    for (const auto& c : cases)
    {
        if (c.Valid)
            EXPECT_EQ(GCheckArrayCount(c.Count), c.Count);
        else
        {
            try
            {
                GCheckArrayCount(c.Count);
                // Reached only when no error was thrown, since ADD_FAILURE itself does not throw.
                ADD_FAILURE() << "accepted " << c.Count;
            }
            catch (const GError& error)
            {
                EXPECT_STREQ(error.What(), "Invalid Array Size");
            }
        }
    }
    // A u32 read from a stream holding -1.
    EXPECT_THROW(GCheckArrayCount(uint32(-1)), GError);
    EXPECT_EQ(GCheckArrayCount(int32(16777216)), 16777216);
}

TEST(ArrayCountTest, RefusesCountsTheRemainingBytesCannotHold)
{
    // The arguments are count, bytes left and bytes per element: 100 elements of 4 fill the 400
    // bytes exactly, while 101 would need 404.
    EXPECT_EQ(GCheckArrayCount(100, 400, 4), 100);
    EXPECT_THROW(GCheckArrayCount(101, 400, 4), GError);
    // This count is allowed by itself, but 1000 bytes cannot hold it.
    EXPECT_THROW(GCheckArrayCount(16777216, 1000, 1), GError);
    EXPECT_EQ(GCheckArrayCount(0, 0, 4), 0);
}

// Marks in any order, repeated, across words and far apart, come out once
// each, ascending; a second round after a take starts from an empty set
// (a word left set, or a stale lowest or highest word, would show there).
TEST(IndexMarksTest, TakesEachMarkOnceAscendingAndEmpties)
{
    const std::vector<std::vector<int32>> rounds = {
        {5, 3, 64, 3, 0, 63, 200, 64, 127, 128},
        {},
        {1000},
        {7, 6},
        {130, 2, 130},
    };
    GIndexMarks marks;
    for (const std::vector<int32>& round : rounds)
    {
        // The expectation is built by sorting and dropping repeats: the first round becomes 0, 3,
        // 5, 63, 64, 127, 128, 200.
        std::vector<int32> expected = round;
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        for (int32 index : round)
            marks.Mark(index);
        for (int32 index : expected)
            EXPECT_TRUE(marks.IsMarked(index)) << index;
        // 4 lies between marked values and 5000 far beyond the highest mark of the rounds, so a
        // query must also work where nothing was ever marked.
        EXPECT_FALSE(marks.IsMarked(4));
        EXPECT_FALSE(marks.IsMarked(5000));
        std::vector<int32> taken;
        marks.TakeAscending([&taken](int32 index) { taken.push_back(index); });
        EXPECT_EQ(taken, expected);
        for (int32 index : expected)
            EXPECT_FALSE(marks.IsMarked(index)) << index;
    }
}
