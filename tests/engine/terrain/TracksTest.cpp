// Vehicle tracks: the head and the step rules, the corners of a segment,
// ageing on the scene's clock (a fake one here), the released-track
// clean-up, hidden owners and the handle rules.

#include "engine/terrain/TerrainTestSupport.h"

namespace
{
// Any non-zero id serves as the material, since CreateTrack dies on 0. Site.References counts its
// users under this key.
constexpr uint32 kPrint = 60;
constexpr float kSecond = 1000000.0f;

class TracksTest : public testing::Test
{
protected:
    TracksTest() : Grids(32, 32)
    {
        // The bounds include 64, so all 65 by 65 fine heights are set. Flat ground at 2.0 makes
        // the expected corner height 2.1 wherever a track runs.
        for (int z = 0; z <= 64; ++z)
            for (int x = 0; x <= 64; ++x)
                Grids.FineHeights(x, z) = 2.0f;
        Terrain = std::make_unique<GTerrain>(Site, 32, 32, 2);
        Grids.GiveTo(*Terrain);
    }
    GTrackHandle Make(GIModel* owner = nullptr)
    {
        // The expectations below rest on these numbers: 0.25 is the shortest step that adds a
        // segment, 30 the segments' life in seconds, and the corners lie 0.5 to either side.
        return Terrain->CreateTrack(kPrint, 0.25f, 30.0f, 0.5f, 0.5f, owner);
    }
    int Segments(GTrackHandle track) const { return Terrain->GetTrack(track)->Segments.GetCount(); }
    // Needs a live track with at least one segment. The reference points into the track's own
    // ring, so fetch it again after adding points or ageing.
    const GTrackSegment& Top(GTrackHandle track) const
    {
        const GTrackProp& t = *Terrain->GetTrack(track);
        // Ring positions run from GetBottom to GetTop and need not start at 0, so the newest
        // segment is not at count minus one.
        return t.Segments[t.Segments.GetTop()];
    }
    // One frame's ageing.
    void Frame(float seconds)
    {
        // Sets the clock to an absolute time; it does not advance it. Frame(32.0f) followed by
        // Frame(32.5f) moves half a second.
        Site.SceneMicroseconds = int64(seconds * kSecond);
        Terrain->AgeTracks();
    }

    // Terrain is declared last and so destroyed first, while Site is still there to take back the
    // material references.
    TestTerrainSite Site;
    TestTerrainGrids Grids;
    std::unique_ptr<GTerrain> Terrain;
};
} // namespace

TEST_F(TracksTest, FirstPointSetsTheHeadAndStepsBetweenAQuarterAndFiveCellsAdd)
{
    // Both limits are inclusive. 10.25 and 15.0 are exact as floats, so the steps 0.25 and 5.0
    // meet the limits without rounding.
    const struct Case
    {
        float Step;
        bool Adds;
    } cases[] = {{0.2f, false}, {0.25f, true}, {1.0f, true}, {5.0f, true}, {5.1f, false}};
    for (const Case& c : cases)
    {
        const GTrackHandle track = Make();
        EXPECT_NE(track.Value, 0u);
        Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f), 0.0f);
        EXPECT_EQ(Segments(track), 0) << "the first point only sets the head";
        EXPECT_EQ(Terrain->GetTrack(track)->LastX, 10.0f);
        Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f + c.Step), 0.0f);
        EXPECT_EQ(Segments(track), c.Adds ? 1 : 0) << "step " << c.Step;
        // A dropped point leaves the head; a jump moves it.
        const float head = c.Step < 0.25f ? 10.0f : 10.0f + c.Step;
        // Exact comparison works because head repeats the sum passed to AddTrackPoint: 10.0 after
        // the step of 0.2, 15.1 after the jump of 5.1.
        EXPECT_EQ(Terrain->GetTrack(track)->LastZ, head) << "step " << c.Step;
        Terrain->DestroyTrack(track);
    }
}

TEST_F(TracksTest, SegmentCornersLieBesideTheHeadingsOnTheGround)
{
    const GTrackHandle track = Make();
    Site.SceneMicroseconds = 7000000;
    Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f), 0.0f);
    // Each end takes the heading given with its own point, so only the P1 corners turn: 12.0 minus
    // and plus 0.5 gives 11.5 and 12.5 in z.
    Terrain->AddTrackPoint(track, GVector2(10.0f, 12.0f), 1.5707964f);
    const GTrackSegment& s = Top(track);
    // Heading 0 puts the sides along +x; a quarter turn along -z.
    EXPECT_NEAR(s.P0L.x, 10.5f, 1e-5f);
    EXPECT_NEAR(s.P0R.x, 9.5f, 1e-5f);
    EXPECT_NEAR(s.P0L.z, 10.0f, 1e-5f);
    EXPECT_NEAR(s.P1L.x, 10.0f, 1e-5f);
    EXPECT_NEAR(s.P1L.z, 11.5f, 1e-5f);
    EXPECT_NEAR(s.P1R.z, 12.5f, 1e-5f);
    for (const GVector3* p : {&s.P0L, &s.P1L, &s.P0R, &s.P1R})
        EXPECT_FLOAT_EQ(p->y, 2.1f) << "the fine height plus 0.1";
    EXPECT_EQ(s.Time, 7000000.0f);
    EXPECT_TRUE(s.Visible);
}

TEST_F(TracksTest, AJumpMovesTheHeadButKeepsTheHeading)
{
    const GTrackHandle track = Make();
    Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f), 0.0f);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 15.1f), 1.0f); // 5.1 cells: a jump
    EXPECT_EQ(Segments(track), 0);
    EXPECT_EQ(Terrain->GetTrack(track)->LastAngle, 0.0f);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 16.1f), 1.0f);
    ASSERT_EQ(Segments(track), 1);
    // The segment starts at the new head with the old heading.
    EXPECT_NEAR(Top(track).P0L.x, 10.5f, 1e-5f);
    EXPECT_NEAR(Top(track).P0L.z, 15.1f, 1e-5f);
}

TEST_F(TracksTest, SegmentsFadeOverThirtySecondsAndThenGo)
{
    EXPECT_EQ(GetTrackAlpha(0.0f, 30.0f * kSecond), 255u);
    // Half of 255 is 127.5, which is cut to 127, not rounded up.
    EXPECT_EQ(GetTrackAlpha(15.0f * kSecond, 30.0f * kSecond), 127u);
    EXPECT_EQ(GetTrackAlpha(30.0f * kSecond, 30.0f * kSecond), 0u);
    EXPECT_EQ(GetTrackAlpha(31.0f * kSecond, 30.0f * kSecond), 0u);
    EXPECT_EQ(GetTrackAlpha(0.0f, 0.0f), 255u) << "no lifetime divides by nothing";

    // The two segments are stamped 2 s and 12 s, so they expire one at a time, the second at 42.5
    // s with an age of 30.5 s.
    const GTrackHandle track = Make();
    Site.SceneMicroseconds = int64(2.0f * kSecond);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f), 0.0f);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 11.0f), 0.0f);
    Site.SceneMicroseconds = int64(12.0f * kSecond);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 12.0f), 0.0f);
    Frame(32.0f); // exactly 30 s: still there
    EXPECT_EQ(Segments(track), 2);
    Frame(32.5f);
    EXPECT_EQ(Segments(track), 1);
    Frame(42.5f);
    EXPECT_EQ(Segments(track), 0);
    EXPECT_NE(Terrain->GetTrack(track), nullptr) << "a track not released stays empty";
}

TEST_F(TracksTest, ReleasedTracksGoOnceEmpty)
{
    const GTrackHandle fading = Make();
    const GTrackHandle empty = Make();
    Terrain->AddTrackPoint(fading, GVector2(10.0f, 10.0f), 0.0f);
    Terrain->AddTrackPoint(fading, GVector2(10.0f, 11.0f), 0.0f);
    Terrain->ReleaseTrack(fading);
    Terrain->ReleaseTrack(empty);
    // Releasing alone gives back no material reference; each track holds one until it is
    // destroyed.
    EXPECT_EQ(Site.References[kPrint], 2);
    Frame(1.0f);
    EXPECT_EQ(Terrain->GetTrack(empty), nullptr);
    ASSERT_NE(Terrain->GetTrack(fading), nullptr) << "drawn until its segments fade";
    Frame(31.0f);
    EXPECT_EQ(Terrain->GetTrack(fading), nullptr);
    EXPECT_EQ(Site.References[kPrint], 0);

    // Loading a saved game clears the released ones at once.
    const GTrackHandle kept = Make();
    const GTrackHandle released = Make();
    Terrain->AddTrackPoint(released, GVector2(10.0f, 10.0f), 0.0f);
    Terrain->AddTrackPoint(released, GVector2(10.0f, 11.0f), 0.0f);
    Terrain->ReleaseTrack(released);
    // The released track still has a fresh segment, yet goes without waiting for it to fade.
    Terrain->DestroyReleasedTracks();
    EXPECT_EQ(Terrain->GetTrack(released), nullptr);
    EXPECT_NE(Terrain->GetTrack(kept), nullptr);
    // Leaves Terrain null, so nothing after this may use it.
    Terrain.reset();
    EXPECT_EQ(Site.References[kPrint], 0) << "the terrain's end releases the rest";
}

TEST_F(TracksTest, SegmentsOfAFadedOwnerAreKeptButHidden)
{
    // No object lies at this address. It only serves as a key into Site.Fades and must not be read
    // through.
    GIModel* owner = reinterpret_cast<GIModel*>(0x1000);
    const GTrackHandle track = Make(owner);
    // The fade is set before the points because visibility is decided as a segment is added. The
    // limit lies above 0.9 and at most at 0.95.
    Site.Fades[owner] = 0.9f;
    Terrain->AddTrackPoint(track, GVector2(10.0f, 10.0f), 0.0f);
    Terrain->AddTrackPoint(track, GVector2(10.0f, 11.0f), 0.0f);
    EXPECT_FALSE(Top(track).Visible);
    Site.Fades[owner] = 0.95f;
    Terrain->AddTrackPoint(track, GVector2(10.0f, 12.0f), 0.0f);
    EXPECT_TRUE(Top(track).Visible);
    EXPECT_EQ(Segments(track), 2);
}

TEST_F(TracksTest, ManySegmentsGrowTheRingInOrder)
{
    const GTrackHandle track = Make();
    Terrain->AddTrackPoint(track, GVector2(1.0f, 1.0f), 0.0f);
    for (int i = 1; i <= 40; ++i)
    {
        // Segment i is stamped i seconds, so the stamps alone show the order later.
        Site.SceneMicroseconds = int64(i) * 1000000;
        Terrain->AddTrackPoint(track, GVector2(1.0f, 1.0f + 0.5f * float(i)), 0.0f);
    }
    Frame(40.5f); // the first ten are older than 30 s
    const GTrackProp& t = *Terrain->GetTrack(track);
    ASSERT_EQ(t.Segments.GetCount(), 30);
    // At 40.5 s segment 10 is 30.5 s old and gone, while segment 11, at 29.5 s, is now the bottom
    // one.
    for (int p = t.Segments.GetBottom(), i = 11; p <= t.Segments.GetTop(); ++p, ++i)
        EXPECT_EQ(t.Segments[p].Time, float(i) * 1000000.0f);
}

TEST_F(TracksTest, InvalidHandlesAreIgnoredAndANullMaterialStops)
{
    // No track is made in this test, so both the default handle and 5 name nothing.
    Terrain->AddTrackPoint(GTrackHandle(), GVector2(1.0f, 1.0f), 0.0f);
    Terrain->AddTrackPoint(GTrackHandle(5), GVector2(1.0f, 1.0f), 0.0f);
    Terrain->ReleaseTrack(GTrackHandle(5));
    Terrain->DestroyTrack(GTrackHandle());
    Terrain->DestroyTrack(GTrackHandle(5));
    EXPECT_EQ(Terrain->GetTrack(GTrackHandle()), nullptr);
    // The death test runs the call in a child process, so the stop does not end the test run.
    EXPECT_DEATH(Terrain->CreateTrack(0, 0.25f, 30.0f, 0.5f, 0.5f, nullptr), "Invalid material.");
}
