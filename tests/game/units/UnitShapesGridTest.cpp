#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A filed crowd walks a long slanted corridor's rows only over the columns
// the corridor reaches in each: it finds the same first unit as the walk of
// the whole list, for corridors at every slant (along the grid's axes and
// across them), long and short, thin and wide, with shapes small and large.
TEST_F(UnitShapesGridTest, CorridorsFindAsTheWholeWalk)
{
    const struct
    {
        const char* name;
        int32 units;
        const char* kinds[3];
    } crowds[] = {
        {"soldiers packed tight", 900, {"units/Rifleman.unit", "units/Rifleman.unit", "units/Rifleman.unit"}},
        {"soldiers among trucks", 500, {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit"}},
        {"barriers and tanks", 400, {"units/Barrier.unit", "units/Tank.unit", "units/Rifleman.unit"}},
    };
    const float angles[] = {0.0f, 0.5f * GMath::kPi, 0.25f * GMath::kPi, -0.75f * GMath::kPi, 0.1f, 1.47f};
    for (const auto& crowd : crowds)
    {
        World().RemoveAllUnits();
        GArray<int32> units;
        for (int32 i = 0; i < crowd.units; ++i)
            units.Add(Create(crowd.kinds[Random() % 3], Uniform(40, 100), Uniform(40, 100), 0,
                             Uniform(-3.2f, 3.2f)));
        for (const bool infantry : {true, false})
        {
            const GUnitShapes filed(World(), units, infantry);
            const GUnitShapes walked(World(), units, infantry, GUnitShapes::kOneQuestion);
            // A vehicle drives through soldiers: nothing to find.
            if (filed.IsEmpty())
                continue;
            ASSERT_TRUE(filed.IsFiled()) << crowd.name;
            int32 hits = 0, misses = 0;
            for (int32 q = 0; q < 4000; ++q)
            {
                const float x = Uniform(35, 105), z = Uniform(35, 105);
                // Every other corridor at a slant of the table, the rest at any.
                const float angle = q % 2 == 0 ? angles[(q / 2) % 6] : Uniform(-3.2f, 3.2f);
                const float length = q % 5 == 0 ? Uniform(0.0f, 3.0f) : Uniform(5.0f, 60.0f);
                const float width = q % 7 == 0 ? 0.0f : Uniform(0.1f, 5.0f);
                GOrientedRect rect;
                rect.SetFromSegment(x, z, x + length * GMath::Sin(angle), z + length * GMath::Cos(angle),
                                    width);
                const int32 first = walked.FindInRect(rect);
                ASSERT_EQ(filed.FindInRect(rect), first) << crowd.name << " corridor " << q;
                ASSERT_EQ(filed.MeetsRect(rect), first >= 0) << crowd.name << " corridor " << q;
                (first >= 0 ? hits : misses) += 1;
            }
            EXPECT_GT(hits, 400) << crowd.name;
            EXPECT_GT(misses, 100) << crowd.name;
        }
    }
}

// A remembered shape answers a corridor exactly as the corridor's rectangle
// does: at the corridor's sides, ends and corners, by a centimetre either
// way; for a soldier's circle and a vehicle's footprint; for corridors of
// no length or no width. A corridor found free is made for the obstacles.
TEST_F(UnitShapesGridTest, RememberedShapesAnswerCorridorsAsTheRectangle)
{
    // A soldier (radius 0.5) at (100, 100); a truck (12 by 3, heading +z)
    // at (150, 150).
    const int32 soldier = Create("units/Rifleman.unit", 100, 100);
    const int32 truck = Create("units/Truck.unit", 150, 150, 0, 0.0f);
    const struct
    {
        const char* name;
        bool truck, infantry;
        float x1, z1, x2, z2, width;
        bool meets;
    } cases[] = {
        {"through the centre", false, true, 95, 100, 105, 100, 2, true},
        {"into the side by 2 cm", false, true, 95, 101.48f, 105, 101.48f, 2, true},
        {"into the side by 1 cm", false, true, 95, 101.49f, 105, 101.49f, 2, true},
        {"off the side by 1 cm", false, true, 95, 101.51f, 105, 101.51f, 2, false},
        {"off the side by 2 cm", false, true, 95, 101.52f, 105, 101.52f, 2, false},
        {"the start just before the centre", false, true, 99.6f, 100, 110, 100, 2, true},
        {"the start beyond the reach", false, true, 100.51f, 100, 110, 100, 2, false},
        {"the end just past the centre", false, true, 90, 100, 100.02f, 100, 2, true},
        {"the end's corner short of the rim", false, true, 90, 98.65f, 99.55f, 98.65f, 2, false},
        {"the end's corner in the rim", false, true, 90, 98.7f, 99.75f, 98.7f, 2, true},
        {"slanted through the centre", false, true, 96, 97, 104, 103, 1, true},
        {"slanted, off the rim by 1 cm", false, true, 96.366f, 96.512f, 104.366f, 102.512f, 0.2f, false},
        {"slanted, into the rim by 1 cm", false, true, 96.354f, 96.528f, 104.354f, 102.528f, 0.2f, true},
        {"no length at the centre", false, true, 100, 100, 100, 100, 2, true},
        {"no width through the centre", false, true, 95, 100, 105, 100, 0, true},
        {"far across the map", false, true, 10, 10, 20, 20, 2, false},
        {"across the truck", true, true, 140, 150, 160, 150, 1, true},
        {"beside the truck by half a centimetre", true, true, 152.005f, 140, 152.005f, 160, 1, false},
        {"into the truck's side by half a centimetre", true, true, 151.995f, 140, 151.995f, 160, 1, true},
        {"past the truck's end, inside its round", true, true, 140, 156.6f, 160, 156.6f, 1, false},
        {"beside the truck's circle for a vehicle", true, false, 140, 153, 160, 153, 1, false},
        {"in the truck's footprint for a soldier", true, true, 140, 153, 160, 153, 1, true},
    };
    for (const auto& c : cases)
    {
        GArray<int32> units;
        units.Add(c.truck ? truck : soldier);
        const GUnitShapes shapes(World(), units, c.infantry);
        GOrientedRect rect;
        rect.SetFromSegment(c.x1, c.z1, c.x2, c.z2, c.width);
        // The case sits where it says.
        ASSERT_EQ(shapes.MeetsRect(rect), c.meets) << c.name;
        GUnitShapes::Hints hints;
        hints.Positions[0] = 0;
        GOrientedRect corridor;
        EXPECT_EQ(shapes.MeetsCorridorByHints(c.x1, c.z1, c.x2, c.z2, c.width, hints, corridor), c.meets)
            << c.name;
        EXPECT_EQ(hints.Positions[0], 0) << c.name;
        if (!c.meets)
            for (int32 i = 0; i < 4; ++i)
            {
                EXPECT_EQ(corridor.GetCorner(i).x, rect.GetCorner(i).x) << c.name;
                EXPECT_EQ(corridor.GetCorner(i).y, rect.GetCorner(i).y) << c.name;
            }
    }

    // Corridors about shapes of every kind, most of them with a side, an end
    // or a corner within a few centimetres of the shape's edge.
    const char* const kinds[] = {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit",
                                 "units/Barrier.unit"};
    int32 met = 0, metWithoutRect = 0, apart = 0;
    for (int32 q = 0; q < 40000; ++q)
    {
        World().RemoveAllUnits();
        const float ux = Uniform(20, 230), uz = Uniform(20, 230);
        GArray<int32> units;
        units.Add(Create(kinds[q % 4], ux, uz, 0, Uniform(-3.2f, 3.2f)));
        const bool infantry = (q / 4) % 3 != 0;
        const GUnitShapes shapes(World(), units, infantry);
        if (shapes.IsEmpty())
            continue;
        const float angle = Uniform(-3.2f, 3.2f);
        const float s = GMath::Sin(angle), c = GMath::Cos(angle);
        const float length = q % 9 == 0 ? Uniform(0.0f, 0.05f) : Uniform(0.5f, 25.0f);
        const float width = q % 11 == 0 ? Uniform(0.0f, 0.03f) : Uniform(0.2f, 4.0f);
        // Where the unit's centre lies from the corridor's start: along it
        // and across it; near the reach of its circle or anywhere about.
        const float reach = Uniform(0.0f, 7.0f);
        const float along = q % 3 == 0 ? Uniform(-reach, length + reach) : Uniform(-8.0f, length + 8.0f);
        const float across =
            q % 2 == 0 ? width / 2 + reach + Uniform(-0.05f, 0.05f) : Uniform(0.0f, width / 2 + 8.0f);
        const float x1 = ux - along * s - across * c, z1 = uz - along * c + across * s;
        const float x2 = x1 + length * s, z2 = z1 + length * c;
        GOrientedRect rect;
        rect.SetFromSegment(x1, z1, x2, z2, width);
        const bool meets = shapes.MeetsRect(rect);
        GUnitShapes::Hints hints;
        hints.Positions[0] = 0;
        GOrientedRect corridor;
        corridor.CenterX = NAN;
        ASSERT_EQ(shapes.MeetsCorridorByHints(x1, z1, x2, z2, width, hints, corridor), meets)
            << "corridor " << q << " from " << x1 << ", " << z1 << " to " << x2 << ", " << z2 << " width "
            << width << " about " << kinds[q % 4] << " at " << ux << ", " << uz;
        if (meets)
        {
            ++met;
            metWithoutRect += std::isnan(corridor.CenterX) ? 1 : 0;
        }
        else
        {
            ++apart;
            ASSERT_EQ(corridor.CenterX, rect.CenterX) << q;
            ASSERT_EQ(corridor.Edges[2].x1, rect.Edges[2].x1) << q;
            ASSERT_EQ(corridor.Edges[2].y1, rect.Edges[2].y1) << q;
        }
    }
    EXPECT_GT(met, 5000);
    EXPECT_GT(apart, 8000);
    // Many corridors a shape meets are answered without their rectangle,
    // though most here pass near the shape's edge.
    EXPECT_GT(metWithoutRect, met / 3);
}

// Corridors between places in a crowd asked with the remembered shapes of
// both ends, as route repair asks a pair of nodes: the other end's shapes
// never change an answer, a corridor found free is made, and a shape found
// past them is remembered there too. Positions naming no shape are passed by.
TEST_F(UnitShapesGridTest, CorridorsByHintsOfBothEndsAnswerAsTheWalk)
{
    const char* const kinds[] = {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit",
                                 "units/Barrier.unit"};
    GArray<int32> units;
    for (int32 i = 0; i < 300; ++i)
        units.Add(Create(kinds[Random() % 4], Uniform(40, 100), Uniform(40, 100), 0, Uniform(-3.2f, 3.2f)));
    constexpr int32 kPlaces = 80;
    for (const bool infantry : {true, false})
    {
        const GUnitShapes filed(World(), units, infantry);
        const GUnitShapes walked(World(), units, infantry, GUnitShapes::kOneQuestion);
        float x[kPlaces], z[kPlaces];
        GUnitShapes::Hints hints[kPlaces];
        for (int32 i = 0; i < kPlaces; ++i)
        {
            x[i] = Uniform(35, 105);
            z[i] = Uniform(35, 105);
        }
        // Stale places beyond the list and an empty slot before real ones.
        hints[1].Positions[0] = 100000;
        hints[2].Positions[0] = -1;
        hints[2].Positions[1] = 0;
        int32 hits = 0, raisedThere = 0;
        for (int32 q = 0; q < 6000; ++q)
        {
            const int32 a = int32(Random() % kPlaces), b = q < 400 ? 1 + q % 2 : int32(Random() % kPlaces);
            if (a == b)
                continue;
            const float dx = x[b] - x[a], dz = z[b] - z[a];
            if (dx * dx + dz * dz > 30.0f * 30.0f)
                continue;
            GOrientedRect rect;
            rect.SetFromSegment(x[a], z[a], x[b], z[b], 1.2f);
            const bool meets = walked.FindInRect(rect) >= 0;
            const GUnitShapes::Hints before = hints[b];
            GOrientedRect corridor;
            corridor.CenterX = NAN;
            ASSERT_EQ(filed.MeetsCorridorByHints(x[a], z[a], x[b], z[b], 1.2f, hints[a], &hints[b], corridor), meets)
                << q;
            if (!meets)
            {
                ASSERT_EQ(corridor.CenterX, rect.CenterX) << q;
                ASSERT_EQ(corridor.Edges[2].x1, rect.Edges[2].x1) << q;
                ASSERT_EQ(corridor.Edges[2].y1, rect.Edges[2].y1) << q;
            }
            else
            {
                // Whichever end's shape answered, the other end holds one
                // that meets the corridor first.
                const int32 first = hints[b].Positions[0];
                ASSERT_GE(first, 0) << q;
                GUnitShapes::Hints only;
                only.Positions[0] = first;
                GOrientedRect unused;
                ASSERT_TRUE(walked.MeetsCorridorByHints(x[a], z[a], x[b], z[b], 1.2f, only, unused)) << q;
                raisedThere += before.Positions[0] != first ? 1 : 0;
            }
            hits += meets ? 1 : 0;
        }
        EXPECT_GT(hits, 1000);
        EXPECT_GT(raisedThere, 100);
    }
}

// Remembered shapes kept across a search's corridors in a crowd, as route
// repair keeps them per node, never change an answer.
TEST_F(UnitShapesGridTest, CorridorsByHintsInACrowdAnswerAsTheWalk)
{
    const char* const kinds[] = {"units/Rifleman.unit", "units/Truck.unit", "units/Tank.unit",
                                 "units/Barrier.unit"};
    GArray<int32> units;
    for (int32 i = 0; i < 300; ++i)
        units.Add(Create(kinds[Random() % 4], Uniform(40, 100), Uniform(40, 100), 0, Uniform(-3.2f, 3.2f)));
    for (const bool infantry : {true, false})
    {
        const GUnitShapes filed(World(), units, infantry);
        const GUnitShapes walked(World(), units, infantry, GUnitShapes::kOneQuestion);
        int32 hits = 0;
        for (int32 node = 0; node < 300; ++node)
        {
            const float x = Uniform(35, 105), z = Uniform(35, 105);
            GUnitShapes::Hints filedHints, walkedHints;
            for (int32 turn = 0; turn < 24; ++turn)
            {
                const float angle = 0.2618f * float(turn), length = Uniform(1.0f, 30.0f);
                const float x2 = x + length * GMath::Sin(angle), z2 = z + length * GMath::Cos(angle);
                GOrientedRect rect;
                rect.SetFromSegment(x, z, x2, z2, 1.2f);
                const bool meets = walked.FindInRect(rect) >= 0;
                GOrientedRect corridor;
                ASSERT_EQ(filed.MeetsCorridorByHints(x, z, x2, z2, 1.2f, filedHints, corridor), meets)
                    << node;
                ASSERT_EQ(walked.MeetsCorridorByHints(x, z, x2, z2, 1.2f, walkedHints, corridor), meets)
                    << node;
                hits += meets ? 1 : 0;
            }
        }
        EXPECT_GT(hits, 1000);
        EXPECT_LT(hits, 300 * 24 - 500);
    }
}
