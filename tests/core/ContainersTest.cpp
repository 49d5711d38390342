/*
 * Exercises the container templates, the bit grid, the minimum function and the type names used in
 * messages through their public calls. Many container tests store GTracked, whose live count has
 * to be 0 again once a test's containers are gone; others use plain ints where only indices and
 * links matter. The heap tests also pass stored slot and free-chain records through the loading
 * calls, and the queue is compared with a std::deque over 4000 steps.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/ContainerTestSupport.h"
#include "core/base/Error.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/BitGrid.h"
#include "core/templates/DEQueue.h"
#include "core/templates/Heap.h"
#include "core/templates/List.h"
#include "core/templates/Min.h"
#include "core/templates/Stack.h"
#include "core/templates/TypeName.h"

namespace
{
using GString = GBaseString<char>;

// Every test here checks that each element was released exactly once.
class ContainersTest : public testing::Test
{
protected:
    // TearDown runs after the test body has returned, so its local containers are already
    // destroyed. A count above 0 means a missed release, one below 0 a doubled one.
    void TearDown() override { EXPECT_EQ(GTracked::Live, 0); }
};

// GOuter is registered with a type name further down, while GInner and GSomeKind are not, so that
// the type name test can check the spelling of unregistered types.
struct GOuter
{
    struct GInner
    {
        int Value;
    };
};
enum GSomeKind
{
    SomeKindA
};
} // namespace

// ---- Which types may be stored ----

// Raw-moving containers take trivially copyable types and the declared
// relocatable classes; a list links to itself and std::string may keep a
// pointer into itself, so neither may be moved byte by byte.
static_assert(GIsRelocatableV<int> && GIsRelocatableV<GOuter*> && GIsRelocatableV<GOuter::GInner>);
static_assert(GIsRelocatableV<GString> && GIsRelocatableV<GBaseString<GWChar>>);
// Containers that own a block also qualify as elements, even when nested.
static_assert(GIsRelocatableV<GArray<GArray<GString>>> && GIsRelocatableV<GHeap<GString>>);
static_assert(GIsRelocatableV<GStack<int>> && GIsRelocatableV<GDEQueue<GTracked>>);
static_assert(!GIsRelocatableV<GList<int>>);
static_assert(!GIsRelocatableV<std::string>);

// ---- GStack ----

TEST_F(ContainersTest, StackPopsInReverseOrderAcrossGrowth)
{
    // The values go beyond 32 bits, so elements cut to an int would show from i = 1 on.
    GStack<int64> stack;
    for (int64 i = 0; i < 40; ++i)
        stack.Push(i * 1000000000000ll);
    EXPECT_EQ(stack.GetCount(), 40);
    EXPECT_EQ(stack.Peek(), 39 * 1000000000000ll);
    for (int64 i = 39; i >= 0; --i)
        EXPECT_EQ(stack.Pop(), i * 1000000000000ll);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST_F(ContainersTest, StackOwnsItsElements)
{
    {
        GStack<GTracked> stack;
        for (int i = 1; i <= 16; ++i)
            stack.Push(GTracked(i));
        stack.Push(stack.Peek()); // full: the block moves while the argument is read
        EXPECT_EQ(stack.GetCount(), 17);
        EXPECT_EQ(stack.Pop().Value(), 16);
        EXPECT_EQ(stack.Pop().Value(), 16);
        stack.Peek() = GTracked(50);
        EXPECT_EQ(stack.Pop().Value(), 50);
        // 17 elements less three pops leave 14. The assignment through Peek replaced an element in
        // place and does not change the count.
        EXPECT_EQ(GTracked::Live, 14);
    }
    GStack<GString> names;
    names.Push("a");
    names.Push("b");
    EXPECT_STREQ(names.Pop().CStr(), "b");
}

// ---- GList ----

namespace
{
// Walks with the list's own cursor, so a caller's current item is lost and none is current
// afterwards.
std::vector<int> ListValues(GList<GTracked>& list)
{
    std::vector<int> values;
    for (list.First(); list.HasCurrent(); ++list)
        values.push_back(list->Value());
    return values;
}
} // namespace

TEST_F(ContainersTest, ListAppendsAtTheTailAndMovesTheCursor)
{
    GList<GTracked> list;
    EXPECT_FALSE(list.HasCurrent());
    // First on an empty list is allowed and still leaves no current item.
    list.First();
    EXPECT_FALSE(list.HasCurrent());
    for (int i = 1; i <= 4; ++i)
    {
        list.AddTail(GTracked(i));
        EXPECT_EQ(list->Value(), i); // the new node is current
    }
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(ListValues(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(list.HasCurrent()); // walked onto the tail anchor
}

// Deletes a middle node, the last, the first and finally the only one, so the links are repaired
// next to each anchor and between two nodes.
TEST_F(ContainersTest, ListDeleteMakesTheFollowingNodeCurrent)
{
    GList<GTracked> list;
    for (int i = 1; i <= 4; ++i)
        list.AddTail(GTracked(i));
    list.First();
    ++list;
    list.Delete(); // 2
    EXPECT_EQ(list.GetDataPointer()->Value(), 3);
    ++list;
    list.Delete(); // 4, the last: no current item
    EXPECT_FALSE(list.HasCurrent());
    list.First();
    list.Delete(); // 1, the first
    EXPECT_EQ(list->Value(), 3);
    EXPECT_EQ(ListValues(list), (std::vector<int>{3}));
    EXPECT_EQ(GTracked::Live, 1);
    list.First();
    list.Delete();
    EXPECT_EQ(list.GetCount(), 0);
    list.AddTail(GTracked(9)); // the anchors still link correctly
    EXPECT_EQ(ListValues(list), (std::vector<int>{9}));
}

// ---- GHeap ----

TEST_F(ContainersTest, HeapReusesTheMostRecentlyFreedSlotFirst)
{
    GHeap<int> heap;
    EXPECT_EQ(heap.Add(), 0);
    EXPECT_EQ(heap.Add(), 1);
    EXPECT_EQ(heap.Add(), 2);
    // Freed slots form a chain with the newest at the head: after removing 0 and then 2 it runs 2,
    // 0, -1. Add takes 2, then 0, and appends slot 3 once the chain is empty.
    heap.Remove(0);
    heap.Remove(2);
    EXPECT_EQ(heap.GetUsedCount(), 1);
    EXPECT_EQ(heap.GetFreeHead(), 2);
    EXPECT_EQ(heap.GetLink(2), 0);
    EXPECT_EQ(heap.GetLink(0), -1);
    EXPECT_EQ(heap.Add(), 2);
    EXPECT_EQ(heap.Add(), 0);
    EXPECT_EQ(heap.Add(), 3);
    EXPECT_EQ(heap.GetCount(), 4);
    EXPECT_EQ(heap.GetUsedCount(), 4);
    // A slot in use holds this marker in place of a chain link.
    EXPECT_EQ(heap.GetLink(1), GHeap<int>::UsedLink);
}

TEST_F(ContainersTest, HeapIterationSkipsFreeSlotsAndAddsAreEmpty)
{
    GHeap<GTracked> heap;
    for (int i = 0; i < 20; ++i)
        heap[heap.Add()] = GTracked(i + 1);
    // The first block has 16 slots and each growth here adds 3, so 20 elements end up in 22.
    EXPECT_EQ(heap.GetCapacity(), 19 + 3); // 16, 19, 22
    // Frees 0, 3, 6, 9, 12, 15 and 18, which leaves 13 of the 20 elements.
    for (int i = 0; i < 20; i += 3)
        heap.Remove(i);
    std::vector<int> used;
    // Passing -1 starts the walk before slot 0, and a result of -1 ends it.
    for (int i = heap.FindNextUsed(-1); i >= 0; i = heap.FindNextUsed(i))
    {
        EXPECT_TRUE(heap.IsValidIndex(i));
        EXPECT_EQ(heap[i].Value(), i + 1);
        used.push_back(i);
    }
    EXPECT_EQ(used, (std::vector<int>{1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19}));
    // Three ways to be invalid: a freed slot, an index equal to the count, and a negative index.
    EXPECT_FALSE(heap.IsValidIndex(0));
    EXPECT_FALSE(heap.IsValidIndex(20));
    EXPECT_FALSE(heap.IsValidIndex(-1));
    EXPECT_EQ(heap.FindNextUsed(19), -1);
    EXPECT_EQ(GTracked::Live, 13);

    // Slot 18 was freed last, so it comes back first. It held 19 before and must now be empty.
    const int reused = heap.Add();
    EXPECT_EQ(reused, 18);
    EXPECT_EQ(heap[reused].Value(), 0);

    // Clear releases the elements and forgets the slots and the free chain but keeps the block, so
    // the capacity stays 22 and the next Add gives 0 again.
    heap.Clear();
    EXPECT_EQ(GTracked::Live, 0);
    EXPECT_EQ(heap.GetCount(), 0);
    EXPECT_EQ(heap.GetUsedCount(), 0);
    EXPECT_EQ(heap.GetFreeHead(), -1);
    EXPECT_EQ(heap.GetCapacity(), 22);
    EXPECT_EQ(heap.FindNextUsed(-1), -1);
    EXPECT_EQ(heap.Add(), 0);
}

namespace
{
// The stored form of a heap of ints, as a reader sees it.
struct StoredHeap
{
    int32 SlotCount;
    // The first free slot, or -1 if there is none.
    int32 FreeHead;
    int32 Used;
    // One entry for each slot: UsedLink for a slot in use, otherwise the next free slot, with -1
    // ending the chain.
    std::vector<int32> Links;
};

// Loads the record the way a stream reader does; element value = slot * 10.
void Load(GHeap<GTracked>& heap, const StoredHeap& stored)
{
    // The order of calls matters: BeginLoad sets the slot count, LoadSlot takes each link and
    // returns null for a free slot, and EndLoad checks the chain and the used count. Elements are
    // filled in before that check, so a refusal in EndLoad has to release them.
    heap.BeginLoad(GCheckArrayCount(stored.SlotCount));
    for (int i = 0; i < heap.GetCount(); ++i)
        if (GTracked* element = heap.LoadSlot(i, stored.Links[size_t(i)]))
            *element = GTracked(i * 10);
    heap.EndLoad(stored.FreeHead, stored.Used);
}
} // namespace

TEST_F(ContainersTest, HeapLoadRestoresSlotsAndFreeChain)
{
    constexpr int32 U = GHeap<int>::UsedLink;
    GHeap<GTracked> heap;
    heap.Add();
    // Slot 4 is free but off the chain: a damaged record empties the heap.
    EXPECT_THROW(Load(heap, {5, 3, 2, {U, -1, U, 1, -1}}), GError);
    EXPECT_EQ(heap.GetCount(), 0);

    // The chain starts at 3 and runs 3, 4, 1, -1, so the Adds below return 3, 4 and 1 before a new
    // slot 5 is appended. Slots 0 and 2 are in use. The live count of 2 also shows that nothing
    // from the earlier contents or the refused load remains.
    Load(heap, {5, 3, 2, {U, -1, U, 4, 1}});
    EXPECT_EQ(heap.GetCount(), 5);
    EXPECT_EQ(heap.GetUsedCount(), 2);
    EXPECT_EQ(heap[2].Value(), 20);
    EXPECT_EQ(GTracked::Live, 2);
    EXPECT_EQ(heap.Add(), 3);
    EXPECT_EQ(heap.Add(), 4);
    EXPECT_EQ(heap.Add(), 1);
    EXPECT_EQ(heap.Add(), 5);
}

TEST_F(ContainersTest, HeapLoadRefusesADamagedFreeChain)
{
    constexpr int32 U = GHeap<int>::UsedLink;
    // Each record breaks the agreement between head, links and used count in one way. In "loop"
    // the chain runs 3, 2, 1 and back to 3, so a check that only followed links would not end. In
    // "used count differs" the chain 2, 1, -1 is sound, but one slot is in use where 2 are stated.
    const struct
    {
        const char* Name;
        StoredHeap Stored;
    } cases[] = {
        {"free head past the slots", {3, 3, 1, {U, -1, 0}}}, {"free head below -1", {3, -2, 1, {U, -1, 1}}},
        {"free head at a used slot", {3, 0, 1, {U, -1, 1}}}, {"link past the slots", {3, 2, 1, {U, 7, 1}}},
        {"link into a used slot", {3, 2, 1, {U, 0, 1}}},     {"loop", {4, 3, 1, {U, 3, 1, 2}}},
        {"free slot off the chain", {3, 2, 1, {U, -1, -1}}}, {"used count differs", {3, 2, 2, {U, -1, 1}}},
        {"no free slot but a head", {2, 0, 2, {U, U}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        GHeap<GTracked> heap;
        try
        {
            Load(heap, c.Stored);
            ADD_FAILURE() << "accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), "Invalid heap");
        }
        // The refused heap is empty and works.
        EXPECT_EQ(heap.GetCount(), 0);
        EXPECT_EQ(GTracked::Live, 0);
        EXPECT_EQ(heap.Add(), 0);
        EXPECT_EQ(heap.Add(), 1);
    }
}

TEST_F(ContainersTest, HeapLoadAbandonedByAThrowLeavesASafeHeap)
{
    GHeap<GTracked> heap;
    // Without EndLoad no free head is set, so Add appends behind the four announced slots and
    // returns 4. Slot 0 was loaded as used and can be removed and reused as usual.
    heap.BeginLoad(4);
    *heap.LoadSlot(0, GHeap<int>::UsedLink) = GTracked(1);
    heap.LoadSlot(1, 12345); // garbage link, never followed: the chain is empty
    // (the reader threw here)
    EXPECT_EQ(heap.Add(), 4);
    heap.Remove(0);
    EXPECT_EQ(heap.Add(), 0);
}

// ---- GDEQueue ----

TEST_F(ContainersTest, QueueKeepsPositionsAcrossGrowthOfAWrappedRing)
{
    GDEQueue<int> queue;
    // Top is one below bottom when the queue is empty, here -1 and 0.
    EXPECT_EQ(queue.GetTop(), -1);
    EXPECT_EQ(queue.GetBottom(), 0);
    for (int i = 0; i < 16; ++i)
        queue[queue.AddTop()] = i;
    EXPECT_EQ(queue.GetCapacity(), 16);
    // Positions 0 to 9 leave and 16 to 25 arrive. Positions keep counting up instead of starting
    // again, so the ring of 16 is full with its contents running over the end of the block.
    for (int i = 0; i < 10; ++i)
        queue.RemoveBottom();
    for (int i = 16; i < 26; ++i)
        EXPECT_EQ(queue[queue.AddTop()] = i, i);
    EXPECT_EQ(queue.GetCapacity(), 16); // full and wrapped
    EXPECT_EQ(queue.AddTop(), 26);      // grows
    queue[26] = 26;
    EXPECT_EQ(queue.GetCapacity(), 19);
    EXPECT_EQ(queue.GetBottom(), 10);
    EXPECT_EQ(queue.GetTop(), 26);
    EXPECT_EQ(queue.GetCount(), 17);
    // Growth moves the elements within the ring, but each must still be found at its old position.
    for (int p = 10; p <= 26; ++p)
        EXPECT_EQ(queue[p], p);
    for (int p = 10; p <= 26; ++p)
    {
        EXPECT_EQ(queue[queue.GetBottom()], p);
        queue.RemoveBottom();
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetTop(), queue.GetBottom() - 1);
}

TEST_F(ContainersTest, QueueMatchesAReferenceUnderRandomUse)
{
    // A reference deque of (position, value) checked after every step, with
    // growth at every ring offset the sequence happens to reach.
    GDEQueue<GTracked> queue;
    std::deque<std::pair<int, int>> reference;
    uint32 seed = 12345;
    auto next = [&seed](uint32 range)
    {
        // A fixed seed makes the sequence the same in every run, so a failing step can be
        // repeated. The result is taken from the upper bits of the state.
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) % range;
    };
    int value = 1;
    for (int step = 0; step < 4000; ++step)
    {
        // Adding is slightly likelier than removing, so the queue tends to grow over the run. An
        // empty queue has to add, which also keeps front() and RemoveBottom from being used on
        // nothing.
        if (reference.empty() || next(100) < 55)
        {
            const int position = queue.AddTop();
            // The ring may hand out a place used before, and nothing of the earlier element may
            // show.
            EXPECT_EQ(queue[position].Value(), 0);
            queue[position] = GTracked(value);
            reference.emplace_back(position, value++);
        }
        else
        {
            EXPECT_EQ(queue[queue.GetBottom()].Value(), reference.front().second);
            queue.RemoveBottom();
            reference.pop_front();
        }
        ASSERT_EQ(queue.GetCount(), int(reference.size()));
        if (!reference.empty())
        {
            ASSERT_EQ(queue.GetBottom(), reference.front().first);
            ASSERT_EQ(queue.GetTop(), reference.back().first);
        }
        // Comparing all elements is the costly part, so it is done only every 97th step; count and
        // ends are checked each time.
        if (step % 97 == 0)
        {
            for (const auto& [position, expected] : reference)
                ASSERT_EQ(queue[position].Value(), expected) << "step " << step;
        }
    }
    // Removed elements must be released at once, not only when the queue is destroyed.
    EXPECT_EQ(GTracked::Live, int(reference.size()));
}

// ---- GBitGrid, GMin ----

TEST(BitGridTest, IsZeroedWithRowsOfWholeBytes)
{
    // Rows are rounded up to whole bytes: a width of 9 needs 2 bytes and 17 needs 3. A width of 0
    // gives a size of 0, but Bits must still not be null.
    const struct
    {
        int Width, Height, BytesPerRow;
    } cases[] = {{0, 5, 0}, {1, 1, 1}, {8, 3, 1}, {9, 3, 2}, {17, 4, 3}};
    for (const auto& c : cases)
    {
        GBitGrid grid(c.Width, c.Height);
        EXPECT_EQ(grid.OriginX, 0);
        EXPECT_EQ(grid.OriginY, 0);
        EXPECT_EQ(grid.Width, c.Width);
        EXPECT_EQ(grid.Height, c.Height);
        EXPECT_EQ(grid.BytesPerRow, c.BytesPerRow);
        EXPECT_EQ(grid.ByteSize, c.BytesPerRow * c.Height);
        ASSERT_NE(grid.Bits, nullptr);
        for (int i = 0; i < grid.ByteSize; ++i)
            EXPECT_EQ(grid.Bits[i], 0);
    }
}

TEST(BitGridTest, ANegativeOrOversizedGridStops)
{
    EXPECT_EXIT(GBitGrid(-1, 4), testing::ExitedWithCode(1), "invalid size \\(-1 x 4\\)");
    // This width needs 268435456 bytes a row; 16 rows make 4294967296, which no longer fits in 32
    // bits.
    EXPECT_EXIT(GBitGrid(INT32_MAX, 16), testing::ExitedWithCode(1), "invalid size");
}

TEST(MinTest, GivesTheSmallerSignedValue)
{
    EXPECT_EQ(GMin(3, 5), 3);
    EXPECT_EQ(GMin(5, 3), 3);
    EXPECT_EQ(GMin(-7, 2), -7);
    // The difference of these two overflows an int, so the smaller one cannot be found by
    // subtraction.
    EXPECT_EQ(GMin(INT32_MIN, INT32_MAX), INT32_MIN);
}

// ---- GTypeName ----

G_TYPE_NAME(GOuter, "struct GOuter")

TEST(TypeNameTest, SpellsTypesAsTheGameTextsDo)
{
    EXPECT_STREQ(GTypeName<int>::Get(), "int");
    EXPECT_STREQ(GTypeName<uint32>::Get(), "unsigned int");
    EXPECT_STREQ(GTypeName<int64>::Get(), "__int64");
    EXPECT_STREQ(GTypeName<uint64>::Get(), "unsigned __int64");
    EXPECT_STREQ(GTypeName<float>::Get(), "float");
    EXPECT_STREQ(GTypeName<char>::Get(), "char");
    EXPECT_STREQ(GTypeName<uint8>::Get(), "unsigned char");
    EXPECT_STREQ(GTypeName<GWChar>::Get(), "wchar_t");
    EXPECT_STREQ(GTypeName<const char*>::Get(), "const char *");
    EXPECT_STREQ(GTypeName<GTracked>::Get(), "struct GTracked");
    EXPECT_STREQ(GTypeName<GOuter*>::Get(), "struct GOuter *");
    EXPECT_STREQ(GTypeName<GArray<int>>::Get(), "class GArray<int>");
    // The name is put together from the element's own text, so the registered name and the pointer
    // mark appear inside the brackets.
    EXPECT_STREQ(GTypeName<GArray<GTracked*>>::Get(), "class GArray<struct GTracked *>");
    // Unregistered: the demangled name without a class key.
    EXPECT_STREQ(GTypeName<GOuter::GInner>::Get(), "`anonymous namespace'::GOuter::GInner");
    EXPECT_STREQ(GTypeName<GSomeKind>::Get(), "enum `anonymous namespace'::GSomeKind");
    EXPECT_STREQ(GTypeName<GBitGrid>::Get(), "GBitGrid");
}

TEST(TypeNameTest, DemanglesTheCommonFormsAndFallsBackToTheMangledText)
{
    const struct
    {
        const char* Mangled;
        const char* Text;
    } cases[] = {
        {"10GFoundFile", "GFoundFile"},
        {"N5GRTTI13GForeignClassE", "GRTTI::GForeignClass"},
        {"11GHandleHeapIP7GPModelLi3EE", "GHandleHeap<GPModel *,3>"},
        {"5GPairIiLin2EE", "GPair<int,-2>"},
        {"NSt7__cxx1112basic_stringIcEE", "std::__cxx11::basic_string<char>"},
        {"PKc", "const char *"},
        {"N1A1BIS0_EE", "N1A1BIS0_EE"},     // substitution: not handled
        {"99Short", "99Short"},             // length past the end
        {"Z4mainE5Local", "Z4mainE5Local"}, // local name
        {"", ""},
    };
    for (const auto& c : cases)
    {
        char out[256];
        GDemangleTypeName(c.Mangled, out, sizeof out);
        EXPECT_STREQ(out, c.Text) << c.Mangled;
    }
    // Eight bytes hold seven characters and the terminating zero, so the text is cut right after
    // "GRTTI::".
    char small[8];
    GDemangleTypeName("N5GRTTI13GForeignClassE", small, sizeof small);
    EXPECT_STREQ(small, "GRTTI::");
}
