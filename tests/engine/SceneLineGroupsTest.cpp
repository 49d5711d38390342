// Line groups: the handle table, clearing and enabling, and the helpers
// that fill a group, in plain and ground-following groups.

#include <cmath>

#include "SceneTestSupport.h"

namespace
{
class SceneLineGroupsTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
    }
    uint32 Group(uint8 followGround)
    {
        uint32 handle = 0;
        EXPECT_EQ(Scene->CreateLineGroup(&handle, followGround), &handle);
        return handle;
    }
    const GArray<GLineGroupLine>& Lines(uint32 handle) { return Scene->GetLineGroups()[int(handle)].Lines; }
};
} // namespace

TEST_F(SceneLineGroupsTest, HandlesStartAtOneAndBadOnesAreIgnoredOnDestruction)
{
    // The scene's own group took the first handle of the fresh table.
    EXPECT_EQ(Scene->GetSceneLineGroup(), 1u);
    const uint32 a = Group(0);
    EXPECT_EQ(a, 2u);
    Scene->DestroyLineGroup(0);
    Scene->DestroyLineGroup(999);
    Scene->DestroyLineGroup(a);
    Scene->DestroyLineGroup(a);
    EXPECT_EQ(Group(1), a);
}

TEST_F(SceneLineGroupsTest, GroundFollowingLinesAreCutIntoQuarterUnitPieces)
{
    const struct
    {
        float Length;
        int Pieces;
    } cases[] = {{2.6f, 12}, {0.4f, 0}, {0.5f, 0}, {1.5f, 8}, {2.5f, 8}, {1.0f, 4}};
    for (const auto& c : cases)
    {
        const uint32 plain = Group(0);
        const uint32 ground = Group(1);
        const GVector3 p0(1.0f, 3.0f, 2.0f);
        const GVector3 p1(1.0f + c.Length, 3.0f, 2.0f);
        Scene->AddLine(plain, p0, p1, 0xFF00FF00u);
        Scene->AddLine(ground, p0, p1, 0xFF00FF00u);
        EXPECT_EQ(Lines(plain).GetCount(), 1) << c.Length;
        ASSERT_EQ(Lines(ground).GetCount(), c.Pieces) << c.Length;
        if (c.Pieces > 0)
        {
            const GLineGroupLine& last = Lines(ground)[c.Pieces - 1];
            EXPECT_NEAR(last.P1.x, p1.x, 1e-5f);
            EXPECT_NEAR(last.P1.z, p1.z, 1e-5f);
        }
    }
}

TEST_F(SceneLineGroupsTest, GroundPiecesStepTheColourAsOneNumber)
{
    const uint32 ground = Group(1);
    Scene->AddLineEx(ground, GVector3(0, 0, 0), 0x11223344u, GVector3(1, 0, 0), 0x11223344u);
    for (const GLineGroupLine& line : Lines(ground))
        EXPECT_TRUE(line.Colour0 == 0x11223344u && line.Colour1 == 0x11223344u);
    // Pieces keep the first end's height; the renderer lays them on the
    // ground.
    Scene->ClearLineGroup(ground);
    Scene->AddLine(ground, GVector3(0, 1, 0), GVector3(0, 4, 0), 5u);
    ASSERT_EQ(Lines(ground).GetCount(), 12);
    EXPECT_EQ(Lines(ground)[11].P1, GVector3(0, 1, 0));
    Scene->ClearLineGroup(ground);
    Scene->AddLineEx(ground, GVector3(0, 0, 0), 100u, GVector3(1, 0, 0), 110u);
    ASSERT_EQ(Lines(ground).GetCount(), 4);
    // Each boundary is the previous one plus the step of 2.5, rounded (half
    // to even): the rounding carries on from boundary to boundary.
    const uint32 boundaries[] = {100u, 102u, 104u, 106u, 108u};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Lines(ground)[i].Colour0, boundaries[i]) << i;
        EXPECT_EQ(Lines(ground)[i].Colour1, boundaries[i + 1]) << i;
    }
}

TEST_F(SceneLineGroupsTest, ShapeHelpersAddTheirLineCounts)
{
    const uint32 group = Group(0);
    Scene->AddCross(group, GVector3(1.0f, 2.0f, 3.0f), 7u);
    ASSERT_EQ(Lines(group).GetCount(), 3);
    EXPECT_NEAR(Lines(group)[2].P0.y - Lines(group)[2].P1.y, 0.1f * std::sqrt(2.0f), 1e-6f);
    Scene->ClearLineGroup(group);
    Scene->AddCircle(group, 5.0f, 5.0f, 2.0f, 7u, 1.0f);
    ASSERT_EQ(Lines(group).GetCount(), 43);
    // The chords close the polygon where they started.
    EXPECT_NEAR(Lines(group)[42].P1.x, 3.0f, 1e-4f);
    EXPECT_NEAR(Lines(group)[42].P1.z, 5.0f, 1e-4f);
    Scene->ClearLineGroup(group);
    Scene->AddGroundCircle(group, 0.0f, 0.0f, 1.0f, 7u);
    EXPECT_EQ(Lines(group).GetCount(), 25);
    EXPECT_FLOAT_EQ(Lines(group)[0].P0.y, 0.05f); // no terrain: ground at 0
    Scene->ClearLineGroup(group);
    Scene->AddGroundCircle(group, 0.0f, 0.0f, 0.03f, 7u);
    EXPECT_EQ(Lines(group).GetCount(), 0);
    Scene->AddArrow(group, GVector3(0.0f, 0.0f, 0.0f), 0.0f, 7u);
    ASSERT_EQ(Lines(group).GetCount(), 3);
    EXPECT_NEAR(Lines(group)[0].P1.z, 0.5f, 1e-6f);
    const uint32 ground = Group(1);
    Scene->AddArrow(ground, GVector3(0.0f, 0.0f, 0.0f), 0.0f, 7u);
    EXPECT_EQ(Lines(ground).GetCount(), 2); // a shaft of 0.5 has no pieces
}

// The debug circle of a unit search: a cross at the centre, then forty
// chords at the given height, each starting where the last one ended, with
// every corner on the circle (within the chord's sag) and the whole ring
// going once round the centre.
TEST_F(SceneLineGroupsTest, ACircleIsFortyJoinedChordsRoundACrossAtItsCentre)
{
    const uint32 group = Group(0);
    const float x = 10.0f, z = -4.0f, radius = 3.0f, y = 1.0f;
    Scene->AddCircle(group, x, z, radius, 0xFF8000u, y);
    const GArray<GLineGroupLine>& lines = Lines(group);
    ASSERT_EQ(lines.GetCount(), 43);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR((lines[i].P0.x + lines[i].P1.x) * 0.5f, x, 1e-5f) << "cross arm " << i;
    float turned = 0.0f;
    for (int i = 3; i < 43; ++i)
    {
        const GLineGroupLine& chord = lines[i];
        EXPECT_EQ(chord.Colour0, 0xFF8000u);
        EXPECT_EQ(chord.Colour1, 0xFF8000u);
        EXPECT_FLOAT_EQ(chord.P0.y, y);
        EXPECT_FLOAT_EQ(chord.P1.y, y);
        if (i > 3)
        {
            EXPECT_NEAR(chord.P0.x, lines[i - 1].P1.x, 1e-5f);
            EXPECT_NEAR(chord.P0.z, lines[i - 1].P1.z, 1e-5f);
        }
        const float distance = std::hypot(chord.P1.x - x, chord.P1.z - z);
        EXPECT_NEAR(distance, radius, radius * 0.01f) << "corner " << i - 3;
        // The angle the chord sweeps about the centre.
        const float a0 = std::atan2(chord.P0.z - z, chord.P0.x - x);
        const float a1 = std::atan2(chord.P1.z - z, chord.P1.x - x);
        float swept = a1 - a0;
        if (swept > 3.1415927f)
            swept -= 6.2831853f;
        else if (swept < -3.1415927f)
            swept += 6.2831853f;
        turned += swept;
    }
    EXPECT_NEAR(std::fabs(turned), 6.2831853f, 0.05f);
}

TEST_F(SceneLineGroupsTest, DisabledGroupsTakeNoLinesAndStartEmptyWhenEnabled)
{
    const uint32 group = Group(0);
    Scene->AddLine(group, GVector3(0, 0, 0), GVector3(1, 0, 0), 1u);
    Scene->SetLineGroupEnabled(group, 0);
    EXPECT_EQ(Scene->IsLineGroupEnabled(group), 0);
    EXPECT_EQ(Lines(group).GetCount(), 0);
    Scene->AddLine(group, GVector3(0, 0, 0), GVector3(1, 0, 0), 1u);
    Scene->AddCircle(group, 0, 0, 1, 1u, 0);
    Scene->AddGroundCircle(group, 0, 0, 1, 1u);
    Scene->AddCross(group, GVector3(0, 0, 0), 1u);
    Scene->AddArrow(group, GVector3(0, 0, 0), 0.0f, 1u);
    EXPECT_EQ(Lines(group).GetCount(), 0);
    Scene->SetLineGroupEnabled(group, 1);
    EXPECT_EQ(Lines(group).GetCount(), 0);
}
