// Doodads of the game logic: crushed by units and blasts by their demolish
// type, falling and springing back, and their saved demolitions.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "SightTestSupport.h"
#include "game/entities/MapEntities.h"
#include "platform/Rand.h"

// Tests how doodads are knocked down by units, blasts and direct calls, how their animation runs,
// and how demolitions are saved and loaded. A test puts doodads into the world's heap, starts the
// logic, and files them by hand in the logic's cell index when crushing or a blast has to find
// them; KnockDownDoodad takes the heap index and needs no filing. StartLogic must come before the
// filing, because the index belongs to the logic. Results are read from the doodad:
// DemolitionValue is 1 once it is down, and DemolitionIdx names its record in DoodadAnimations, or
// is -1 without one.
class DoodadTest : public SightTest
{
protected:
    int32 AddDoodad(float x, float z, GDoodadObstacleType obstacle, GDoodadDemolishType demolish,
                    GDoodadAnimationType animation)
    {
        GHeap<GWDoodad>& doodads = World().GetMapEntities().Doodads;
        const int32 index = doodads.Add();
        GWDoodad& d = doodads[index];
        d.HeapIndex = index;
        d.Pos = GPoint2(x, z);
        d.Properties.Obstacle = obstacle;
        d.Properties.Demolish = demolish;
        d.Properties.Animation = animation;
        return index;
    }
    // Files a doodad in a cell of the logic's index, as a model's box would.
    void File(GGameLogic& logic, int32 doodad, int32 cx, int32 cz)
    {
        // Cells are 16 units wide and numbered row by row: a doodad at x = 50 and z = 50 belongs
        // in column 3, row 3, as 50 / 16 = 3.125.
        const int32 columns = World().GetWidth() / 16;
        int32& head = logic.DoodadCellHeads[cz * columns + cx];
        // The new link takes the old head as its next before the head is moved to it. The other
        // way round the link would point at itself and the rest of the cell's chain would be lost.
        logic.DoodadChains.Add({doodad, head});
        head = logic.DoodadChains.GetCount() - 1;
    }
    GWDoodad& Doodad(int32 index) { return World().GetMapEntities().Doodads[index]; }
};

TEST_F(DoodadTest, CrushingByDemolishType)
{
    // The four stand half a unit from (50, 50), so their properties and not their distance decide
    // which of them fall.
    const int32 fence = AddDoodad(50.5f, 50, OBSTACLE_HEAVY, DEMOLISH_FENCE_1, ANIMATION_STATIC);
    const int32 bush = AddDoodad(49.5f, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    const int32 post = AddDoodad(50, 50.5f, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_TREE);
    const int32 wall = AddDoodad(50, 49.5f, OBSTACLE_ALL, DEMOLISH_POST, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    for (int32 d : {fence, bush, post, wall})
    {
        Doodad(d).DemolitionState = 0.5f;
        File(logic, d, 3, 3);
    }
    GUnit& soldier = Put("units/Squaddie.unit", 50, 50, 0);
    soldier.GetPrototype()->DemolishType = DEMOLISH_LIGHT;
    logic.DemolishDoodad(soldier.WorldIdx);
    EXPECT_EQ(Doodad(bush).DemolitionValue, 1) << "infantry of type 0 flattens bushes";
    // The post has the bush's obstacle and demolish type and differs in its animation alone, so
    // the animation is what saves it from the soldier.
    EXPECT_EQ(Doodad(post).DemolitionValue, 0);
    EXPECT_EQ(Doodad(fence).DemolitionValue, 0);

    GUnit& tank = Put("units/Battle Tank.unit", 50, 50, 1);
    tank.GetPrototype()->DemolishType = DEMOLISH_HEAVY;
    logic.DemolishDoodad(tank.WorldIdx);
    EXPECT_EQ(Doodad(fence).DemolitionValue, 1) << "a tank drives through a heavy fence";
    EXPECT_EQ(Doodad(post).DemolitionValue, 1);
    EXPECT_EQ(Doodad(wall).DemolitionValue, 0) << "OBSTACLE_ALL never falls";
    logic.ApplyExplosion(10, -1, -1, 50, 0, 50, 5, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(Doodad(wall).DemolitionValue, 0) << "not even to an explosion";

    // The drivers reach the crushing through the units' door to the logic.
    const int32 shrub = AddDoodad(70, 70, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    Doodad(shrub).DemolitionState = 0.5f;
    File(logic, shrub, 4, 4);
    GUnit& walker = Put("units/Squaddie.unit", 70.2f, 70, 0);
    GetUnitLogic().DemolishDoodads(walker.WorldIdx);
    EXPECT_EQ(Doodad(shrub).DemolitionValue, 1);
}

TEST_F(DoodadTest, ExplosionKnocksDownOnlyItsOwnCell)
{
    const int32 near = AddDoodad(50, 50, OBSTACLE_LIGHT, DEMOLISH_FENCE_2, ANIMATION_STATIC);
    // Stands 0.5 from the blast at x = 49, nearer than the other fence, yet is filed in column 2.
    // The blast lies in column 3 (49 / 16 = 3.06), so the filing and not the distance decides
    // which fence falls.
    const int32 neighbour = AddDoodad(48.5f, 50, OBSTACLE_LIGHT, DEMOLISH_FENCE_2, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    File(logic, near, 3, 3);
    File(logic, neighbour, 2, 3);
    logic.ApplyExplosion(10, -1, -1, 49, 0, 50, 5, 0, WEAPONTYPE_BULLET, nullptr);
    EXPECT_EQ(Doodad(near).DemolitionValue, 0) << "bullets knock nothing down";
    logic.ApplyExplosion(10, -1, -1, 49, 0, 50, 5, 0, WEAPONTYPE_HE, nullptr);
    EXPECT_EQ(Doodad(near).DemolitionValue, 1);
    EXPECT_EQ(Doodad(neighbour).DemolitionValue, 0) << "a fence wholly in the neighbouring cell stays up";
}

TEST_F(DoodadTest, TreeFallsBouncesAndSettlesBushSpringsBack)
{
    const int32 tree = AddDoodad(50, 50, OBSTACLE_HEAVY, DEMOLISH_POST, ANIMATION_TREE);
    const int32 bush = AddDoodad(60, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH);
    GGameLogic& logic = StartLogic();
    logic.KnockDownDoodad(tree, 45, 0, 50);
    logic.KnockDownDoodad(bush, 55, 0, 50);
    // A reference, so each refresh below shows through it. It is taken after both knock-downs, and
    // no record is added while it is being read.
    const GGameLogic::GDDoodad& fall = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    EXPECT_EQ(fall.Kind, GGameLogic::kDoodadFalling);
    EXPECT_EQ(fall.Speed, 8.0f);
    EXPECT_EQ(fall.Acceleration, 3.0f);
    const int32 bushRecord = Doodad(bush).DemolitionIdx;
    EXPECT_EQ(logic.DoodadAnimations[bushRecord].Angle, 5.0f);

    // The fall by its rule, frame by frame.
    float angle = 0.0f, speed = 8.0f;
    bool bounced = false;
    float bushAngle = 5.0f;
    // From 0 degrees at speed 8 the first frames give angles of 8, 16.42 and 25.68. The tree lands
    // in the eighth frame at a speed near 20.2 and rebounds at about -10.1; after a second,
    // smaller bounce it settles in the sixteenth, well before the loop ends.
    for (int frame = 0; frame < 60; ++frame)
    {
        logic.RefreshDoodadAnimations();
        if (angle < 86.0f)
        {
            if (std::fabs(speed) <= 1.1f)
                angle = 86.0f;
            else
            {
                speed += GMath::Sin(angle * (3.14159265f / 180.0f)) * 3.0f;
                angle += speed;
                if (angle >= 86.0f && speed > 0.1f)
                {
                    // Kept just under 86, as an angle of 86 counts as settled and the rebound
                    // would not be played.
                    angle = 86.0f - 0.001f;
                    speed *= -0.5f;
                    bounced = true;
                }
            }
        }
        // Compared without tolerance, so the steps above must keep the logic's order of operations
        // and its float precision.
        ASSERT_EQ(fall.Angle, angle) << frame;
        ASSERT_EQ(fall.Speed, speed) << frame;
        if (bushAngle > 0.1f)
        {
            bushAngle *= 0.6f;
            ASSERT_EQ(Doodad(bush).DemolitionIdx, bushRecord) << frame;
            ASSERT_EQ(logic.DoodadAnimations[bushRecord].Angle, bushAngle) << frame;
        }
    }
    EXPECT_TRUE(bounced);
    EXPECT_EQ(fall.Angle, 86.0f) << "settled";
    EXPECT_EQ(Doodad(bush).DemolitionIdx, -1) << "the bush's record is gone";
    EXPECT_EQ(Doodad(bush).DemolitionValue, 1) << "and it stays demolished";
    logic.KnockDownDoodad(bush, 55, 0, 50);
    EXPECT_EQ(Doodad(bush).DemolitionIdx, -1) << "it cannot be knocked down again";
}

TEST_F(DoodadTest, SavedDemolitionsRoundTripAndDamageIsRefused)
{
    const int32 tree = AddDoodad(50, 50, OBSTACLE_HEAVY, DEMOLISH_POST, ANIMATION_TREE);
    const int32 gone = AddDoodad(70, 50, OBSTACLE_LIGHT, DEMOLISH_DISAPPEAR, ANIMATION_STATIC);
    const int32 standing = AddDoodad(90, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_STATIC);
    GGameLogic& logic = StartLogic();
    logic.KnockDownDoodad(tree, 45, 0, 50);
    logic.KnockDownDoodad(gone, 65, 0, 50);
    logic.RefreshDoodadAnimations();
    logic.RefreshDoodadAnimations();
    // A copy and not a reference, because the load below replaces the records.
    const GGameLogic::GDDoodad falling = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    GStreamBuffer saved;
    InChunk(saved, [&](GStream& s) { logic.SaveDemolishedDoodads(s); });
    // Taken before the later demolition, so the load has to bring the hashed state back to this
    // point to match it.
    const uint64 hash = logic.HashState();

    // A later demolition is undone by the load; the saved ones come back.
    logic.KnockDownDoodad(standing, 85, 0, 50);
    logic.LoadDemolishedDoodads(saved);
    EXPECT_EQ(Doodad(standing).DemolitionValue, 0);
    EXPECT_EQ(Doodad(standing).DemolitionIdx, -1);
    ASSERT_EQ(Doodad(tree).DemolitionValue, 1);
    const GGameLogic::GDDoodad& loaded = logic.DoodadAnimations[Doodad(tree).DemolitionIdx];
    EXPECT_EQ(loaded.Angle, falling.Angle);
    EXPECT_EQ(loaded.Speed, falling.Speed);
    EXPECT_EQ(loaded.Direction, falling.Direction);
    EXPECT_EQ(loaded.EffectStarted, 0);
    EXPECT_EQ(Doodad(gone).DemolitionValue, 1);
    EXPECT_EQ(logic.HashState(), hash);

    // Zero slots: every doodad stands again.
    GStreamBuffer empty;
    InChunk(empty, [](GStream& s) {
        s.WriteU32(0);
        s.WriteU32(uint32(-1));
        s.WriteU32(0);
    });
    logic.LoadDemolishedDoodads(empty);
    EXPECT_EQ(logic.DoodadAnimations.GetUsedCount(), 0);
    EXPECT_EQ(Doodad(tree).DemolitionValue, 0);

    // Writes one record by hand: a marker word, then a chunk with the doodad's index, a word and
    // four floats, the angle first. The cast hands MakeTag an array of five chars, so tag must be
    // four letters and their ending zero.
    auto record = [](GStream& s, uint32 doodad, float angle, const char* tag) {
        s.WriteU32(0x7FFFFFFF);
        s.BeginWriteChunk(GStream::MakeTag(*reinterpret_cast<const char(*)[5]>(tag)));
        s.WriteU32(doodad);
        s.WriteU32(0x100);
        for (float v : {angle, 8.0f, 3.0f, 0.0f})
            s.WriteFloat(v);
        s.EndWriteChunk();
    };
    struct Case
    {
        const char* what;
        std::function<void(GStream&)> write;
    } cases[] = {
        {"no doodad there", [&](GStream& s) { record(s, 999, 1.0f, "DODD"); }},
        {"not finite", [&](GStream& s) { record(s, uint32(tree), std::nanf(""), "DODD"); }},
        {"wrong chunk", [&](GStream& s) { record(s, uint32(tree), 1.0f, "DOOD"); }},
    };
    for (const Case& c : cases)
    {
        GStreamBuffer bytes;
        InChunk(bytes, [&](GStream& s) {
            s.WriteU32(1);
            s.WriteU32(uint32(-1));
            s.WriteU32(1);
            c.write(s);
        });
        EXPECT_THROW(logic.LoadDemolishedDoodads(bytes), GError) << c.what;
        // Two of the bad records name the tree, yet it must still stand: a refused load leaves no
        // demolition behind.
        EXPECT_EQ(logic.DoodadAnimations.GetUsedCount(), 0) << c.what;
        EXPECT_EQ(Doodad(tree).DemolitionValue, 0) << c.what;
    }
    // The same doodad twice.
    GStreamBuffer twice;
    InChunk(twice, [&](GStream& s) {
        s.WriteU32(2);
        s.WriteU32(uint32(-1));
        s.WriteU32(2);
        record(s, uint32(tree), 1.0f, "DODD");
        record(s, uint32(tree), 2.0f, "DODD");
    });
    EXPECT_THROW(logic.LoadDemolishedDoodads(twice), GError);
}

// Two machines crush the same bushes with their own generators seeded
// apart: each bush leans its own way on each, yet the saved demolitions and
// the state hash are the same bytes.
TEST_F(DoodadTest, CrushedBushesSaveAlikeWhateverThisMachinesGenerator)
{
    const int32 bushes[] = {AddDoodad(50, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH),
                            AddDoodad(60, 50, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH),
                            AddDoodad(70, 55, OBSTACLE_LIGHT, DEMOLISH_POST, ANIMATION_BUSH)};
    GGameLogic& logic = StartLogic();
    auto crush = [&](uint32 seed, std::vector<float>& leans) {
        GStreamBuffer none;
        InChunk(none, [](GStream& s) {
            s.WriteU32(0);
            s.WriteU32(uint32(-1));
            s.WriteU32(0);
        });
        // Stands the bushes up again. A bush that is down cannot be knocked down a second time, so
        // the second run would otherwise have no record to read a lean from.
        logic.LoadDemolishedDoodads(none);
        GSRand(seed);
        for (int32 bush : bushes)
        {
            logic.KnockDownDoodad(bush, Doodad(bush).Pos.x - 3, 0, Doodad(bush).Pos.y + 1);
            leans.push_back(logic.DoodadAnimations[Doodad(bush).DemolitionIdx].Lean);
        }
        logic.RefreshDoodadAnimations();
        GStreamBuffer saved;
        // InChunk would leave the chunk open for reading. Here the buffer is read raw from its
        // very start, so the chunk is written by hand.
        saved.BeginWriteChunk(GStream::MakeTag("ODDD"));
        logic.SaveDemolishedDoodads(saved);
        saved.EndWriteChunk();
        std::vector<uint8> bytes(saved.GetSize());
        saved.Rewind();
        saved.Read(bytes.data(), uint32(bytes.size()));
        return std::make_pair(bytes, logic.HashState());
    };
    std::vector<float> leansA, leansB;
    const auto a = crush(1, leansA);
    const auto b = crush(0x5EED1234u, leansB);
    ASSERT_EQ(leansA.size(), 3u);
    // With equal leans the seeds would have had no effect, and the comparisons below would prove
    // nothing.
    EXPECT_NE(leansA, leansB) << "each machine leans its bushes its own way";
    for (float lean : leansA)
        EXPECT_TRUE(lean >= -0.25f * 3.14159265f && lean < 0.25f * 3.14159265f) << lean;
    EXPECT_EQ(a.first, b.first) << "the saved demolitions";
    EXPECT_EQ(a.second, b.second) << "the state hash";
}
