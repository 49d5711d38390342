#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "FakeUnitServices.h"
#include "core/geometry/OrientedRect.h"
#include "core/math/Elementary.h"
#include "game/entities/Descriptors.h"
#include "game/units/unit/Unit.h"
#include "game/units/unit/UnitShapes.h"

namespace
{
class UnitShapesGridTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        GPVehicleUnit& truck = Prototypes.Add<GPVehicleUnit>("units/Truck.unit", 3.0f);
        truck.UnitLength = 12.0f;
        truck.UnitWidth = 3.0f;
        GPVehicleUnit& tank = Prototypes.Add<GPVehicleUnit>("units/Tank.unit", 4.0f);
        tank.UnitLength = 6.0f;
        tank.UnitWidth = 3.0f;
        Prototypes.Add<GPBarrierUnit>("units/Barrier.unit", 2.0f);
        Prototypes.Add<GPEquipmentUnit>("units/Crate.unit", 1.0f);
        WorldWithMap(256, 256);
    }
    // A number in [low, high) from the generator's bits alone, the same
    // with every standard library.
    float Uniform(float low, float high) { return low + (high - low) * float(double(Random()) / 4294967296.0); }

    std::mt19937 Random{20261217u};
};
} // namespace

// The grid the shapes are filed in for many questions answers every
// question exactly as the plain walk of the list does: the same first unit
// in list order, for crowds packed tight or strung along a line, for
// circles and corridors short and long, inside the crowd and beyond it.
TEST_F(UnitShapesGridTest, FiledAnswersAsTheWalkOfTheList)
{
    const char* const kinds[] = {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit", "units/Barrier.unit",
                                 "units/Crate.unit"};
    const struct
    {
        const char* name;
        int32 units;
        float x, z, width, depth;
    } crowds[] = {
        {"a packed crowd", 400, 60, 60, 30, 30},
        {"a loose crowd", 300, 20, 20, 200, 200},
        {"a line of units", 120, 30, 128, 180, 0},
        {"fewer than a grid needs", 10, 100, 100, 10, 10},
    };
    for (const auto& crowd : crowds)
    {
        World().RemoveAllUnits();
        GArray<int32> units;
        for (int32 i = 0; i < crowd.units; ++i)
        {
            const char* kind = kinds[Random() % 5];
            const int32 index = Create(kind, Uniform(crowd.x, crowd.x + crowd.width),
                                       Uniform(crowd.z, crowd.z + crowd.depth), 0, Uniform(-3.2f, 3.2f));
            ASSERT_GE(index, 0) << crowd.name;
            units.Add(index);
        }
        // Out of world order, with an index that names no live unit.
        std::shuffle(units.begin(), units.end(), Random);
        units.Insert(units.GetCount() / 2);
        units[units.GetCount() / 2] = 1000000;
        for (const bool infantry : {true, false})
        {
            const GUnitShapes filed(World(), units, infantry);
            const GUnitShapes walked(World(), units, infantry, GUnitShapes::kOneQuestion);
            EXPECT_EQ(filed.IsFiled(), crowd.units >= 16) << crowd.name;
            EXPECT_FALSE(walked.IsFiled());
            int32 hits = 0, misses = 0;
            // Hints kept across questions, as route repair keeps them per
            // node: a remembered shape never changes an answer.
            GUnitShapes::Hints filedHints, walkedHints;
            for (int32 q = 0; q < 3000; ++q)
            {
                const float x = Uniform(crowd.x - 20, crowd.x + crowd.width + 20);
                const float z = Uniform(crowd.z - 20, crowd.z + crowd.depth + 20);
                const GCircle circle(GVector2(x, z), Uniform(0.1f, 3.0f));
                const int32 inCircle = walked.FindInCircle(circle);
                ASSERT_EQ(filed.FindInCircle(circle), inCircle) << crowd.name << " circle " << q;
                EXPECT_EQ(filed.MeetsCircle(circle), inCircle >= 0);
                EXPECT_EQ(inCircle, FindUnitInCircle(World(), circle, units, infantry));
                // Corridors up to 60 m, the repair's longest edges and more.
                const float length = q % 3 == 0 ? Uniform(20, 60) : Uniform(0.5f, 8);
                const float angle = Uniform(-3.2f, 3.2f);
                GOrientedRect rect;
                rect.SetFromSegment(x, z, x + length * GMath::Cos(angle), z + length * GMath::Sin(angle),
                                    Uniform(0.2f, 4.0f));
                const int32 inRect = walked.FindInRect(rect);
                ASSERT_EQ(filed.FindInRect(rect), inRect) << crowd.name << " rect " << q;
                EXPECT_EQ(filed.MeetsRect(rect), inRect >= 0);
                EXPECT_EQ(inRect, FindUnitInRect(World(), rect, units, infantry));
                (inRect >= 0 ? hits : misses) += 1;
                // A fan of corridors from the same place, as from one node.
                for (int32 turn = 0; turn < 4; ++turn)
                {
                    const float fanAngle = angle + 0.4f * float(turn);
                    GOrientedRect fan;
                    fan.SetFromSegment(x, z, x + length * GMath::Cos(fanAngle), z + length * GMath::Sin(fanAngle), 1.0f);
                    const bool meets = walked.FindInRect(fan) >= 0;
                    ASSERT_EQ(filed.MeetsRect(fan, filedHints), meets) << crowd.name << " fan " << q;
                    ASSERT_EQ(walked.MeetsRect(fan, walkedHints), meets) << crowd.name << " fan " << q;
                }
            }
            // Both answers are common, so the comparison means something.
            EXPECT_GT(hits, 100) << crowd.name;
            EXPECT_GT(misses, 100) << crowd.name;
        }
    }
}

// Nothing listed, or nothing the mover meets: no grid is needed and no
// question finds a unit.
TEST_F(UnitShapesGridTest, NoShapesMeetNothing)
{
    GArray<int32> units;
    for (int32 i = 0; i < 40; ++i)
        units.Add(Create("units/Rifleman.unit", 50.0f + float(i), 50.0f));
    // A vehicle drives through soldiers: no shapes for it.
    const GUnitShapes vehicle(World(), units, false);
    EXPECT_TRUE(vehicle.IsEmpty());
    EXPECT_FALSE(vehicle.IsFiled());
    EXPECT_EQ(vehicle.FindInCircle(GCircle(GVector2(55, 50), 2)), -1);
    GOrientedRect rect;
    rect.SetFromSegment(40, 50, 100, 50, 2);
    EXPECT_FALSE(vehicle.MeetsRect(rect));
    // A soldier meets them, the first in list order.
    const GUnitShapes soldier(World(), units, true);
    EXPECT_TRUE(soldier.IsFiled());
    EXPECT_EQ(soldier.FindInRect(rect), units[0]);
    // The circle meets the soldiers at 74 and 75: the earlier listed wins.
    EXPECT_EQ(soldier.FindInCircle(GCircle(GVector2(75, 50), 0.7f)), units[24]);
}

// One set of shapes made again for list after list, as route repair makes
// it for mover after mover: each time it answers as shapes made fresh for
// that list, whether the last was larger or smaller, filed or not, or for
// the other kind of mover; nothing of an earlier list is left in it. Shapes
// made for one question and filed later, after some questions (as route
// repair files them once a leg needs a detour), answer the same before and
// after, and are filed just as fresh ones are.
TEST_F(UnitShapesGridTest, ShapesMadeAgainAnswerAsFreshOnes)
{
    const char* const kinds[] = {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit", "units/Barrier.unit"};
    GArray<int32> all;
    for (int32 i = 0; i < 300; ++i)
        all.Add(Create(kinds[Random() % 4], Uniform(40, 120), Uniform(40, 120), 0, Uniform(-3.2f, 3.2f)));
    // Which units each list takes (every step-th from first, up to count),
    // and for which mover.
    const struct
    {
        int32 First, Step, Count;
        bool Infantry, FiledLater;
    } lists[] = {
        {0, 1, 300, true, false},  {1, 7, 10, true, false}, {0, 1, 0, false, false}, {2, 2, 150, false, false},
        {0, 1, 300, false, false}, {3, 3, 60, true, false}, {5, 11, 20, true, false}, {0, 1, 300, true, false},
        {0, 1, 300, true, true},   {1, 7, 10, true, true},  {0, 1, 0, false, true},  {2, 2, 150, false, true},
        {3, 3, 60, true, false},   {4, 2, 120, true, true}, {5, 11, 20, true, true}, {0, 1, 300, false, false},
    };
    GUnitShapes reused;
    for (const auto& list : lists)
    {
        GArray<int32> units;
        for (int32 i = list.First; i < all.GetCount() && units.GetCount() < list.Count; i += list.Step)
            units.Add(all[i]);
        const GUnitShapes fresh(World(), units, list.Infantry);
        if (list.FiledLater)
        {
            reused.Assign(World(), units, list.Infantry, GUnitShapes::kOneQuestion);
            EXPECT_FALSE(reused.IsFiled()) << list.Count;
            // Questions before the filing, with hints kept across it.
            GUnitShapes::Hints hints;
            for (int32 q = 0; q < 200; ++q)
            {
                const float x = Uniform(30, 130), z = Uniform(30, 130), angle = Uniform(-3.2f, 3.2f);
                GOrientedRect rect;
                rect.SetFromSegment(x, z, x + 20 * GMath::Cos(angle), z + 20 * GMath::Sin(angle), 2);
                ASSERT_EQ(reused.MeetsRect(rect, hints), fresh.MeetsRect(rect)) << list.Count << " before " << q;
                ASSERT_EQ(reused.FindInRect(rect), fresh.FindInRect(rect)) << list.Count << " before " << q;
            }
            reused.FileForManyQuestions();
            // Filing again changes nothing.
            reused.FileForManyQuestions();
            for (int32 q = 0; q < 200; ++q)
            {
                const float x = Uniform(30, 130), z = Uniform(30, 130), angle = Uniform(-3.2f, 3.2f);
                GOrientedRect rect;
                rect.SetFromSegment(x, z, x + 20 * GMath::Cos(angle), z + 20 * GMath::Sin(angle), 2);
                ASSERT_EQ(reused.MeetsRect(rect, hints), fresh.MeetsRect(rect)) << list.Count << " after " << q;
            }
        }
        else
            reused.Assign(World(), units, list.Infantry);
        EXPECT_EQ(reused.IsFiled(), fresh.IsFiled()) << list.Count;
        EXPECT_EQ(reused.IsEmpty(), fresh.IsEmpty()) << list.Count;
        int32 hits = 0;
        for (int32 q = 0; q < 1500; ++q)
        {
            const float x = Uniform(30, 130), z = Uniform(30, 130);
            const GCircle circle(GVector2(x, z), Uniform(0.1f, 3.0f));
            ASSERT_EQ(reused.FindInCircle(circle), fresh.FindInCircle(circle)) << list.Count << " circle " << q;
            const float angle = Uniform(-3.2f, 3.2f), length = Uniform(0.5f, 40);
            GOrientedRect rect;
            rect.SetFromSegment(x, z, x + length * GMath::Cos(angle), z + length * GMath::Sin(angle),
                                Uniform(0.2f, 4.0f));
            const int32 inRect = fresh.FindInRect(rect);
            ASSERT_EQ(reused.FindInRect(rect), inRect) << list.Count << " rect " << q;
            hits += inRect >= 0 ? 1 : 0;
        }
        // The lists with units are met often enough to mean something.
        if (!fresh.IsEmpty() && list.Count >= 60)
        {
            EXPECT_GT(hits, 100) << list.Count;
        }
    }
}
