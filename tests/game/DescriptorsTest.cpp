/*
 * Checks the editing operations and value semantics of the entity description records: moving,
 * turning, placing, raising, comparing, copying and reading from text. The tests build records
 * directly, with no world around them, and read the resulting members. Clipped moves also depend
 * on a process-wide map size, which a scope object installs for the length of one test. A counting
 * wrapper shows whether an edit led to a refresh, so a refused move can be told from one that
 * ended where it began.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "core/io/Stream.h"
#include "game/entities/Descriptors.h"
#include "game/world/base/GameVariables.h"

namespace
{
// Answers the map size from two plain floats, so a test picks the rectangle that clipped moves are
// held against.
struct MapBounds : GIEntityBounds
{
    float Width = 0, Height = 0;
    void GetMapSize(float& width, float& height) const override
    {
        width = Width;
        height = Height;
    }
};

// Counts the refreshes the world object would run.
template <typename Base> struct Counted : Base
{
    // Tells an edit that was carried out (1) from one that was refused (0), even where the
    // position alone would not show it.
    int Refreshes = 0;
    void Refresh() override { ++Refreshes; }
};

// Installs its own member as the process-wide bounds, so the scope must outlive each move that
// relies on it. The destructor sets null rather than the previous pointer, so two scopes must not
// be nested.
struct BoundsScope
{
    MapBounds Bounds;
    BoundsScope(float w, float h)
    {
        Bounds.Width = w;
        Bounds.Height = h;
        SetEntityBounds(&Bounds);
    }
    ~BoundsScope() { SetEntityBounds(nullptr); }
};
} // namespace

TEST(DescriptorsTest, MoveStepsRoundsAndClips)
{
    BoundsScope scope(256, 128);
    // A step adds the sign of each offset and then rounds: 10.2 + 1 = 11.2 gives 11, and 20.7 - 1
    // = 19.7 gives 20. The upper edges lie outside the map: 250 + 6 = 256 equals the width and 127
    // + 1 = 128 equals the height, and both are refused. A refused move leaves both coordinates
    // alone and runs no refresh.
    const struct
    {
        const char* Name;
        GPoint2 From;
        GVector2 Offset;
        bool Step, Clip;
        GPoint2 To;
        int Refreshes;
    } cases[] = {
        {"step takes the signs", {10.2f, 20.7f}, {0.3f, -7.0f}, true, false, {11, 20}, 1},
        {"free move keeps fractions", {10, 20}, {0.25f, -0.5f}, false, false, {10.25f, 19.5f}, 1},
        {"clip inside", {10, 20}, {5, 5}, false, true, {15, 25}, 1},
        {"clip refuses leaving along x", {250, 20}, {6, 0}, false, true, {250, 20}, 0},
        {"clip refuses leaving along z", {10, 1}, {0, -2}, false, true, {10, 1}, 0},
        {"clip refuses the far edge", {10, 127}, {0, 1}, false, true, {10, 127}, 0},
    };
    for (const auto& c : cases)
    {
        Counted<GSpaceDirEntity> entity;
        entity.Pos = c.From;
        entity.Move(c.Offset, c.Step, true, c.Clip);
        // Exact comparison works because the expected coordinates are whole numbers or halves and
        // quarters, which a float holds without error.
        EXPECT_EQ(entity.Pos.x, c.To.x) << c.Name;
        EXPECT_EQ(entity.Pos.y, c.To.y) << c.Name;
        EXPECT_EQ(entity.Refreshes, c.Refreshes) << c.Name;
    }
    // A step of (0.3, -7) from whole numbers moves by exactly (1, -1).
    GADoodad doodad;
    doodad.Pos = GPoint2(4, 4);
    doodad.Move(GVector2(0.3f, -7.0f), true, false, false);
    EXPECT_EQ(doodad.Pos.x, 5.0f);
    EXPECT_EQ(doodad.Pos.y, 3.0f);
    // A decal always lands on whole numbers.
    GADecal decal;
    // The step flag is false here, yet 2.6 becomes 3 and 1.2 becomes 1.
    decal.Move(GVector2(2.6f, 1.2f), false, false, false);
    EXPECT_EQ(decal.X, 3);
    EXPECT_EQ(decal.Z, 1);
}

TEST(DescriptorsTest, RotateSnapsToQuarterTurnsAndRotateAroundTurnsPosition)
{
    // The heading goes to the nearest multiple of a quarter turn, about 1.5708. 0.8 is just over
    // half a quarter and goes up, 0.7 is just under and falls to 0, and 3.0 is about 1.9 quarters
    // and becomes two.
    const struct
    {
        float Heading, Expected;
    } cases[] = {{0.8f, 1.5707964f}, {0.7f, 0.0f}, {-0.8f, -1.5707964f}, {3.0f, 3.1415927f}};
    for (const auto& c : cases)
    {
        GSpaceDirEntity reference;
        reference.Dir = c.Heading;
        GSpaceDirEntity entity;
        // The angle is 0, so the result comes from the reference's heading and the snapping alone.
        entity.Rotate(0.0f, reference, true);
        EXPECT_FLOAT_EQ(entity.Dir, c.Expected) << c.Heading;
    }

    GSpaceDirEntity reference;
    reference.Pos = GPoint2(11, 5);
    reference.Dir = 0.5f;
    Counted<GSpaceDirEntity> entity;
    // Position and heading both start from the reference, not from the entity's own values. The
    // offset from the centre is (11, 5) - (10, 5) = (1, 0), which a quarter turn makes (0, -1),
    // hence (10, 4).
    entity.RotateAround(GPoint2(10, 5), 1.5707964f, reference);
    // (dx, dz) = (1, 0) turned by a quarter: (cos dx + sin dz, -sin dx + cos dz).
    EXPECT_NEAR(entity.Pos.x, 10.0f, 1e-6f);
    EXPECT_NEAR(entity.Pos.y, 4.0f, 1e-6f);
    EXPECT_FLOAT_EQ(entity.Dir, 0.5f + 1.5707964f);
    // Position and heading both changed, but they share a single refresh.
    EXPECT_EQ(entity.Refreshes, 1);

    // Kinds without a heading or a position are left alone.
    GARiver river;
    river.Rotate(1.0f, reference, false);
    river.Move(GVector2(3, 3), false, true, false);
    EXPECT_EQ(river.GetPosition().x, 0.0f);
}

TEST(DescriptorsTest, TransformPlacesRelativeToTheReferenceAndRaiseAddsHeight)
{
    GSpaceEntity reference;
    reference.Pos = GPoint2(3, 4);
    reference.Yrel = 2.0f;
    GSpaceEntity entity;
    // The offset is added to the reference and the sum is rounded: (3.4, 4.6) becomes (3, 5).
    entity.Transform(GVector2(0.4f, 0.6f), reference, true, false);
    EXPECT_EQ(entity.Pos.x, 3.0f);
    EXPECT_EQ(entity.Pos.y, 5.0f);
    // Here the vector is the new position itself, with no reference added and no rounding.
    entity.TransformAround(GVector2(7.25f, 8.5f), false, false);
    EXPECT_EQ(entity.Pos.x, 7.25f);
    // The reference's height of 2.0 plus 1.5 gives 3.5.
    entity.Raise(1.5f, reference);
    EXPECT_EQ(entity.Yrel, 3.5f);
}

TEST(DescriptorsTest, NamesQueriesAndConstructorValues)
{
    // Names that differ only in case count as different, and two empty names count as equal.
    GADoodad a, b;
    a.Name = "Tank";
    b.Name = "tank";
    EXPECT_TRUE(a.NameDiffersFrom(b));
    b.Name = "Tank";
    EXPECT_FALSE(a.NameDiffersFrom(b));
    GADoodad c, d;
    EXPECT_FALSE(c.NameDiffersFrom(d));

    GVector3 point;
    // A plain record answers a ray with the largest float, farther than a real hit could be.
    EXPECT_EQ(a.GetRayDistance(GEntityRay{}, point), FLT_MAX);
    EXPECT_FALSE(a.IsActive());

    GGameVariables& vars = GetGameVariables();
    // The constructors below read the process-wide variables, so the test changes them first and
    // puts them back straight afterwards. The records keep the values they took, which is why the
    // checks can follow the restore.
    const GGameVariables saved = vars;
    vars.XpLevel_2 = 250;
    vars.AIGRoupDefenseRadius = 0.0f;
    GAUnit unit;
    GAAIGroup group;
    vars = saved;
    EXPECT_EQ(unit.XP, 250.0f);
    EXPECT_EQ(group.MaxDefenseRange, 0.0f);
    EXPECT_EQ(unit.Behavior, UNIT_BEHAVIOR_HOLDMOVE);
    unit.ScriptID = "Hero1";
    EXPECT_STREQ(unit.GetScriptName().CStr(), "Hero1");
}

// Descriptions are handed around by value (hero placement, script unit
// creation, saved orders): a copy carries every member and owns its own
// strings and stored-unit list.
TEST(DescriptorsTest, UnitCopiesCarryEveryMember)
{
    GAUnit unit;
    unit.Name = "units/Tank.unit";
    unit.Pos = GPoint2(12.5f, 40.0f);
    unit.Yrel = 1.5f;
    unit.Dir = 0.75f;
    unit.Player = 3;
    unit.XP = 420.0f;
    // The fractions are powers of two, so the copies can be compared exactly. They also differ
    // from each other, so a copy that mixed up two members would show.
    unit.HP = 0.5f;
    unit.Ammo = 0.25f;
    unit.Cargo = 0.125f;
    unit.Behavior = UNIT_BEHAVIOR_PARTISAN;
    unit.ActiveUnitState = 2;
    unit.OwnedGear = "Medikit";
    unit.Hidden = true;
    unit.IsRelaxing = true;
    unit.UnloadAtCriticalDamage = true;
    unit.ScriptID = "Tank1";
    unit.CoverWUnitIdx = 7;
    unit.AIGroup = 4;
    unit.StoredUnits.Add(5);
    unit.StoredUnits.Add(9);

    // Assignment and copy construction are separate operations, and a member could be missed in
    // one and not in the other, so both are checked.
    GAUnit assigned;
    assigned = unit;
    const GAUnit constructed(unit);
    for (const GAUnit* copy : {static_cast<const GAUnit*>(&assigned), &constructed})
    {
        EXPECT_STREQ(copy->Name.CStr(), "units/Tank.unit");
        EXPECT_EQ(copy->Pos.x, 12.5f);
        EXPECT_EQ(copy->Pos.y, 40.0f);
        EXPECT_EQ(copy->Yrel, 1.5f);
        EXPECT_EQ(copy->Dir, 0.75f);
        EXPECT_EQ(copy->Player, 3);
        EXPECT_EQ(copy->XP, 420.0f);
        EXPECT_EQ(copy->HP, 0.5f);
        EXPECT_EQ(copy->Ammo, 0.25f);
        EXPECT_EQ(copy->Cargo, 0.125f);
        EXPECT_EQ(copy->Behavior, UNIT_BEHAVIOR_PARTISAN);
        EXPECT_EQ(copy->ActiveUnitState, 2);
        EXPECT_STREQ(copy->OwnedGear.CStr(), "Medikit");
        EXPECT_TRUE(copy->Hidden);
        EXPECT_TRUE(copy->IsRelaxing);
        EXPECT_TRUE(copy->UnloadAtCriticalDamage);
        EXPECT_STREQ(copy->GetScriptName().CStr(), "Tank1");
        EXPECT_EQ(copy->CoverWUnitIdx, 7);
        EXPECT_EQ(copy->AIGroup, 4);
        // Stops the test before the indexing below if the list came over with another length.
        ASSERT_EQ(copy->StoredUnits.GetCount(), 2);
        EXPECT_EQ(copy->StoredUnits[0], 5);
        EXPECT_EQ(copy->StoredUnits[1], 9);
    }
    // The copies own their lists and strings.
    unit.StoredUnits[0] = 6;
    unit.ScriptID = "Other";
    EXPECT_EQ(assigned.StoredUnits[0], 5);
    EXPECT_STREQ(constructed.ScriptID.CStr(), "Tank1");
}

TEST(DescriptorsTest, ArchiveTextKeepsConstructorValuesForOmittedMembers)
{
    GStreamBuffer text;
    // Names one of the two members, so the other must still hold the -1 its constructor gave it.
    const char* source = "{\r\n\tint ConnRiverIdx = 4;\r\n}";
    text.Write(source, uint32(strlen(source)));
    text.Rewind();
    GARiverNode node;
    ASSERT_TRUE(GRTTI::LoadVariablesFromStream(&text, GRTTIOf<GARiverNode>(), &node, nullptr));
    EXPECT_EQ(node.ConnRiverIdx, 4);
    EXPECT_EQ(node.WRiverIdx, -1);

    // Written and read back, every member keeps its value.
    GStreamBuffer out;
    ASSERT_TRUE(GRTTI::WriteVariablesAsText(&out, GRTTIOf<GARiverNode>(), &node, nullptr));
    GARiverNode again;
    // Differs from the stored -1 on purpose: if the writer left that member out, the 7 would
    // survive the load.
    again.WRiverIdx = 7;
    ASSERT_TRUE(GRTTI::LoadVariablesFromStream(&out, GRTTIOf<GARiverNode>(), &again, nullptr));
    EXPECT_EQ(again.ConnRiverIdx, 4);
    EXPECT_EQ(again.WRiverIdx, -1);
}
