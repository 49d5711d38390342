#include <gtest/gtest.h>

#include <deque>

#include "core/templates/HeapDRB.h"

namespace
{
// A heap whose slot 0 was used and freed at the given frame, with the
// delay the game logic sets.
struct Pool
{
    explicit Pool(uint32 freedAt, uint32 delay = 100)
    {
        heap.SetReuseDelay(delay);
        heap.SetCurrentFrame(freedAt);
        EXPECT_EQ(heap.Add(), 0);
        heap.Remove(0);
    }
    GHeapDRB<int*> heap;
};
} // namespace

// A freed slot waits the delay, then is taken; it never blocks the list once
// it has waited longer (the heap would otherwise grow without end).
TEST(HeapDRBTest, FreedSlotIsReusedOnlyOnceItHasWaitedTheDelay)
{
    struct Case
    {
        uint32 freedAt, delay, createdAt;
        int32 expected;
    } cases[] = {
        {1000, 100, 1099, 1}, // still waiting: appended
        {1000, 100, 1100, 0}, // waited exactly the delay
        {1000, 100, 1101, 0}, // waited longer: still reused
        {1000, 100, 5000, 0},
        {5, 0, 5, 0}, // no delay: at once
    };
    for (const Case& c : cases)
    {
        Pool pool(c.freedAt, c.delay);
        pool.heap.SetCurrentFrame(c.createdAt);
        EXPECT_EQ(pool.heap.Add(), c.expected) << c.freedAt << "+" << c.delay << " at " << c.createdAt;
    }
}

TEST(HeapDRBTest, FreeSlotsAreReusedFirstInFirstOut)
{
    GHeapDRB<int*> heap;
    for (int i = 0; i < 4; ++i)
        heap.Add();
    heap.Remove(2);
    heap.Remove(0);
    heap.Remove(3);
    EXPECT_EQ(heap.Add(), 2);
    EXPECT_EQ(heap.Add(), 0);
    EXPECT_EQ(heap.Add(), 3);
    EXPECT_EQ(heap.Add(), 4);
    EXPECT_EQ(heap.GetUsedCount(), 5);
}

// A slot still waiting at the head holds back those freed after it.
TEST(HeapDRBTest, WaitingHeadKeepsLaterSlotsBehindIt)
{
    Pool pool(1000);
    pool.heap.SetCurrentFrame(1050);
    EXPECT_EQ(pool.heap.Add(), 1);
    pool.heap.Remove(1);
    pool.heap.SetCurrentFrame(1100);
    EXPECT_EQ(pool.heap.Add(), 0);
    EXPECT_EQ(pool.heap.Add(), 2);
    pool.heap.SetCurrentFrame(1150);
    EXPECT_EQ(pool.heap.Add(), 1);
}

TEST(HeapDRBTest, CreationPastTheBoundAnswersMinusOne)
{
    GHeapDRB<int*> heap;
    heap.SetBound(3);
    heap.SetReuseDelay(100);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(heap.Add(), i);
    EXPECT_EQ(heap.Add(), -1);
    heap.Remove(1); // still waiting: the bound holds
    EXPECT_EQ(heap.Add(), -1);
    heap.SetCurrentFrame(100);
    EXPECT_EQ(heap.Add(), 1);
}

TEST(HeapDRBTest, TheDefaultBoundFitsSigned16BitIndices)
{
    GHeapDRB<int*> heap;
    int32 last = -1;
    for (int i = 0; i < 32768; ++i)
        last = heap.Add();
    EXPECT_EQ(last, 32767);
    EXPECT_EQ(heap.Add(), -1);
}

TEST(HeapDRBDeathTest, FreeingAnUnusedSlotStops)
{
    GHeapDRB<int*> heap;
    heap.Add();
    heap.Remove(0);
    EXPECT_DEATH(heap.Remove(0), "invalid index \\(0\\)");
    EXPECT_DEATH(heap.Remove(7), "invalid index \\(7\\)");
}

TEST(HeapDRBTest, ValidityAndWalk)
{
    GHeapDRB<int*> heap;
    int values[3] = {};
    for (int i = 0; i < 3; ++i)
        heap[heap.Add()] = &values[i];
    heap.Remove(1);
    EXPECT_EQ(heap.Get(1), nullptr);
    EXPECT_EQ(heap.Get(2), &values[2]);
    EXPECT_FALSE(heap.IsValidIndex(-1));
    EXPECT_FALSE(heap.IsValidIndex(3));
    EXPECT_EQ(heap.FindNextUsed(-1), 0);
    EXPECT_EQ(heap.FindNextUsed(0), 2);
    EXPECT_EQ(heap.FindNextUsed(2), -1);
}

// Units made and lost all game long, with a lull longer than the delay: the
// heap keeps to the slots the churn needs. A heap that took only slots freed
// within the delay would, after the lull, append a slot for every new unit
// and soon refuse them at the bound.
TEST(HeapDRBTest, ChurnAcrossALullKeepsTheHeapSmall)
{
    GHeapDRB<int*> heap;
    heap.SetReuseDelay(100);
    std::deque<int32> live;
    for (uint32 frame = 0; frame < 200000; frame += 5)
    {
        heap.SetCurrentFrame(frame);
        if (frame >= 1000 && frame < 1500)
            continue; // the lull
        const int32 index = heap.Add();
        ASSERT_GE(index, 0) << "frame " << frame;
        live.push_back(index);
        if (live.size() > 8) // each unit lives 40 frames
        {
            heap.Remove(live.front());
            live.pop_front();
        }
    }
    // 8 alive and about 100 / 5 waiting.
    EXPECT_LE(heap.GetCount(), 8 + 100 / 5 + 2);
}
