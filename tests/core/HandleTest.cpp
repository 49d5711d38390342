/*
 * Checks how handle kinds are registered, how a pool hands out handles of one kind, and how a
 * handle behaves as a plain 32-bit value. A pool can be built only for a registered kind id, so
 * the HandleHeapTest fixture registers the engine kinds before its pools are made, while the test
 * for kind 42 counts on that id staying unregistered. Handle value 0 means none, which is why the
 * pool tests keep asking whether slot 0 stays reserved after growth, clearing, loading and
 * removal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/base/Error.h"
#include "core/dstruct/HandleMgr.h"
#include "core/dstruct/Handle.h"

namespace
{
struct GTestResource
{
    int Value;
};
} // namespace

// The pool's error text spells out its element type. PoolOfAnUnknownKindStops expects this string
// followed by " *", so the two must change together.
G_TYPE_NAME(GTestResource, "struct GTestResource")

TEST(HandleMgrTest, RegistryKnowsWhatWasRegistered)
{
    GHandleMgr registry;
    EXPECT_FALSE(registry.IsRegistered(3));

    char name[] = "Model Prototype";
    registry.RegisterHandleID(3, name);
    registry.RegisterHandleID(1, "Texture");
    // The new text has 15 characters, as many as "Model Prototype", so with its terminator it
    // exactly fills the 16-byte array.
    std::strcpy(name, "overwritten!!!!"); // the registry keeps its own copy

    EXPECT_TRUE(registry.IsRegistered(3));
    EXPECT_TRUE(registry.IsRegistered(1));
    EXPECT_FALSE(registry.IsRegistered(2));
    EXPECT_FALSE(registry.IsRegistered(0));
    ASSERT_EQ(registry.GetEntries().GetCount(), 2);
    // Entries stay in the order of registration, not of id: 3 was registered first.
    EXPECT_EQ(registry.GetEntries()[0].Id, 3);
    EXPECT_STREQ(registry.GetEntries()[0].Name.CStr(), "Model Prototype");
    EXPECT_EQ(registry.GetEntries()[1].Id, 1);
}

TEST(HandleMgrDeathTest, RegisteringAKindTwiceStops)
{
    GHandleMgr registry;
    registry.RegisterHandleID(3, "Model Prototype");
    // The statement runs in a child process, so the exit with code 1 doesn't end the test program.
    EXPECT_EXIT(registry.RegisterHandleID(3, "Model Prototype"), testing::ExitedWithCode(1),
                "GHandleMgr::RegisterHandleID: id=3 is not valid");
}

TEST(HandleMgrTest, EngineKindsAreRegisteredOnceInTheirOrder)
{
    GRegisterHandleKinds();
    GRegisterHandleKinds(); // later calls do nothing

    // Other tests may have registered kinds of their own: look at 1..21 only.
    std::vector<int> order;
    for (const GHandleKindEntry& entry : GHandleMgr::Instance().GetEntries())
    {
        if (entry.Id < 1 || entry.Id > GHandleKind::Count)
            continue;
        order.push_back(entry.Id);
        EXPECT_STREQ(entry.Name.CStr(), GHandleKinds[entry.Id - 1].Name);
    }
    // Kind 3 is registered after 11, so registration order differs from the id order of the table.
    const std::vector<int> expected = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 3, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    EXPECT_EQ(order, expected);

    // The table is in id order and carries the kinds' names.
    for (int i = 0; i < GHandleKind::Count; ++i)
        EXPECT_EQ(GHandleKinds[i].Id, i + 1);
    EXPECT_STREQ(GHandleKinds[GHandleKind::Texture - 1].Name, "Texture");
    EXPECT_STREQ(GHandleKinds[GHandleKind::ModelPrototype - 1].Name, "Model Prototype");
    EXPECT_STREQ(GHandleKinds[GHandleKind::TerrainTrack - 1].Name, "Terrain track");
    EXPECT_STREQ(GHandleKinds[GHandleKind::Frame2D - 1].Name, "2D frame");
    EXPECT_STREQ(GHandleKinds[GHandleKind::DynamicDecal - 1].Name, "Dynamic Decal");
}

TEST(HandleHeapDeathTest, PoolOfAnUnknownKindStops)
{
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EXIT((GHandleHeap<GTestResource*, 42>()), testing::ExitedWithCode(1),
                "GHandleHeap<struct GTestResource \\*,42>::GHandleHeap: id is not known\\.");
}

class HandleHeapTest : public testing::Test
{
protected:
    // Runs before each test of the fixture; repeating it is harmless because later calls register
    // nothing.
    void SetUp() override { GRegisterHandleKinds(); }
};

TEST_F(HandleHeapTest, NewPoolReservesSlotZero)
{
    GHandleHeap<GTestResource, GHandleKind::DynamicDecal> pool;
    // Slot 0 is counted but is neither used nor on the free list, hence a count of 1 beside a used
    // count of 0 and a free head of -1.
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(pool.GetCapacity(), 16);
    EXPECT_EQ(pool.GetUsedCount(), 0);
    EXPECT_EQ(pool.GetFreeHead(), -1);
    EXPECT_FALSE(pool.IsValidIndex(0));
    EXPECT_EQ(pool.FindNextUsed(-1), -1);
}

TEST_F(HandleHeapTest, HandlesStartAtOneAndAreReused)
{
    GHandleHeap<GTestResource*, GHandleKind::ModelPrototype> pool;
    GTestResource resource{7};

    const int first = pool.Add();
    EXPECT_EQ(first, 1);
    pool[first] = &resource;
    EXPECT_TRUE(pool.IsValidIndex(first));
    pool.Remove(first);
    EXPECT_FALSE(pool.IsValidIndex(first));
    EXPECT_EQ(pool.Add(), 1);
    EXPECT_EQ(pool[1], nullptr); // a reused slot starts empty

    // Growing past the first 16 slots never hands out 0 either.
    std::vector<int> handles;
    for (int i = 0; i < 20; ++i)
        handles.push_back(pool.Add());
    // Slot 1 is still held from the Add above, so the twenty new handles are 2 to 21.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(handles[i], i + 2);
    EXPECT_FALSE(pool.IsValidIndex(0));

    // Clearing keeps slot 0 reserved.
    pool.Clear();
    EXPECT_EQ(pool.GetUsedCount(), 0);
    EXPECT_EQ(pool.Add(), 1);
}

// A stored pool loaded through the base heap's load, as a stream reader
// does: slot 0 stays reserved, and a free chain that names it is refused.
TEST_F(HandleHeapTest, LoadingKeepsSlotZeroReserved)
{
    // The link value that marks a slot as in use, where a free slot holds the next free index, or
    // -1 at the end of the chain.
    constexpr int32 U = GHeap<int>::UsedLink;
    struct Stored
    {
        int32 FreeHead;
        int32 Used;
        std::vector<int32> Links;
    };
    // Takes the base heap type on purpose, so the reserved slot has to survive a caller that knows
    // nothing of handle pools.
    auto load = [](GHeap<int32>& heap, const Stored& stored) {
        heap.BeginLoad(int(stored.Links.size()));
        for (int i = 0; i < heap.GetCount(); ++i)
            if (int32* element = heap.LoadSlot(i, stored.Links[size_t(i)]))
                *element = i;
        heap.EndLoad(stored.FreeHead, stored.Used);
    };

    GHandleHeap<int32, GHandleKind::Query> pool;
    // Free head 2, one used slot, and slot 2 ending the chain. The first Add therefore takes 2,
    // and the next finds the chain empty and appends 3.
    load(pool, {2, 1, {0, U, -1}});
    EXPECT_EQ(pool.GetCount(), 3);
    EXPECT_FALSE(pool.IsValidIndex(0));
    EXPECT_EQ(pool.Add(), 2);
    EXPECT_EQ(pool.Add(), 3);

    const struct
    {
        const char* Name;
        Stored Record;
    } refused[] = {
        {"chain starts at slot 0", {0, 1, {-1, U, 0}}},
        {"chain leads to slot 0", {2, 1, {-1, U, 0}}},
        {"slot 0 in use", {-1, 2, {U, U}}},
        {"no slot 0", {-1, 0, {}}},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.Name);
        GHandleHeap<int32, GHandleKind::Query> heap;
        try
        {
            load(heap, c.Record);
            ADD_FAILURE() << "accepted";
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), "Invalid heap");
        }
        // A refused load leaves the pool as if new: slot 0 reserved and 1 as the next handle.
        EXPECT_EQ(heap.GetCount(), 1);
        EXPECT_EQ(heap.Add(), 1);
    }
}

TEST_F(HandleHeapTest, SlotZeroCannotBeRemoved)
{
    GHandleHeap<GTestResource, GHandleKind::Query> pool;
    EXPECT_EXIT(pool.Remove(0), testing::ExitedWithCode(1), "invalid index \\(0\\)");
}

TEST(HandleTest, HandleIsA32BitValueThatDefaultsToNone)
{
    static_assert(sizeof(GHandle<GHandleKind::Texture>) == 4);
    GHandle<GHandleKind::Texture> none;
    EXPECT_TRUE(none.IsNone());
    EXPECT_EQ(static_cast<uint32>(none), 0u);

    const GHandle<GHandleKind::Texture> texture(5);
    EXPECT_FALSE(texture.IsNone());
    const uint32 stored = texture; // render blocks and files keep plain u32
    EXPECT_EQ(stored, 5u);
}
