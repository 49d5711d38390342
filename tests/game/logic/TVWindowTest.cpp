// The picture-in-picture window on the recording back end: the cues of the
// logic frame opening and closing it, the unit shot's camera, closing and
// signal-lost animations, the damage overlays, the curve shot's timing and
// the pause while the game stands still.

#include <cmath>
#include <cstring>

#include "../units/FakeUnitServices.h"
#include "LogicTestSupport.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/Unit.h"

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

class TVWindowTest : public LiveUnitsTest
{
protected:
    void Started() override
    {
        LiveUnitsTest::Started();
        Prototypes.Add<GPInfantryUnit>("units/Rifleman.unit", 1.0f);
        GWorld& world = WorldWithMap(128, 128);
        world.ParentFrame = RootFrame;
        Logic = std::make_unique<GGameLogic>(world, nullptr, &Steps, nullptr);
        // The animation sheet: 50 glyphs of 8 x 8 in rows of 10; the
        // frame: one glyph.
        GImage image;
        image.Create(PF_A8R8G8B8, 80, 40);
        std::memset(image.Data, 0xFF, size_t(image.GetDataSize()));
        ASSERT_TRUE(image.SaveTGA((Dir / "tvnoise.tga").c_str(), "TVWindowTest"));
        Engine->CreateFixedFont(Sprite, "tvnoise.tga", 8, 8, 10, 50, 0, 0);
        Engine->CreateFontFromImage(FrameImage, &image);
        Logic->SetTVFrameSprite(Sprite);
        Logic->SetTVFrameImage(FrameImage);
    }
    void TearDown() override
    {
        Logic.reset();
        for (uint32 sheet : {Sprite, FrameImage})
            if (sheet != 0)
                Engine->ReleaseFont(sheet);
        LiveUnitsTest::TearDown();
    }
    uint32 Sprite = 0, FrameImage = 0;
    GLayout& Layout() { return *Engine->GetLayoutObject(); }
    // Queues the entry and runs logic frames until it has started (the
    // entries before it have ended).
    void Queue(const GTVPool& entry)
    {
        Logic->TVPool.Add(entry);
        const int32 cues = Logic->TVCues.GetCount();
        for (int32 i = 0; i < 20 && Logic->TVCues.GetCount() == cues; ++i)
            Logic->RefreshLogic();
        ASSERT_GT(Logic->TVCues.GetCount(), cues);
    }
    static GTVPool UnitShot(int32 unit, int32 target = -1)
    {
        GTVPool entry;
        entry.Kind = kTVUnitShot;
        entry.Unit = unit;
        entry.TargetUnit = target;
        return entry;
    }

    RecordingSteps Steps;
    std::unique_ptr<GGameLogic> Logic;
};

TEST_F(TVWindowTest, FieldOfViewFollowsTheTargetsDistanceWithinLimits)
{
    struct Case
    {
        float Distance;
        float Degrees;
    };
    for (const Case& c : {Case{10.0f, 45.0f}, Case{200.0f, 5.0f}, Case{114.0f, 5.02f}, Case{3.0f, 70.0f},
                          Case{0.0f, 70.0f}, Case{20.0f, 26.565f}})
        EXPECT_NEAR(GGameLogic::TVUnitShotFov(c.Distance), c.Degrees * kDegrees, 0.001f) << c.Distance;
}

TEST_F(TVWindowTest, ADeadUnitsShotPlaysTheEightClosingGlyphsThenStaysBlack)
{
    const int32 unit = Create("units/Rifleman.unit", 40, 40);
    ASSERT_GE(unit, 0);
    World().GetUnit(unit)->Dying = true;
    Queue(UnitShot(unit));
    ASSERT_EQ(Logic->TVCues.GetCount(), 1);
    std::vector<int32> glyphs;
    for (int32 i = 0; i < 12 && (i == 0 || Logic->TVShownRunning); ++i)
    {
        Logic->RefreshTV();
        ASSERT_EQ(Logic->TVKind, int32(kTVUnitShot));
        ASSERT_NE(Logic->TVAnimFrame, 0u);
        if (!Logic->TVAnimEnded)
            glyphs.push_back(Logic->TVAnimFrameIndex);
    }
    // Glyph = row x 10 + step: the closing row 4, steps 0 to 7.
    EXPECT_EQ(glyphs, std::vector<int32>({40, 41, 42, 43, 44, 45, 46, 47}));
    EXPECT_TRUE(Logic->TVAnimEnded);
    EXPECT_FALSE(Logic->TVShownRunning);
    EXPECT_TRUE(Logic->TVActive) << "the window stays with its black glyph";
    EXPECT_EQ(Layout().GetColor(Logic->TVAnimFrame), 0xFF000000u);
    EXPECT_TRUE(Layout().IsVisible(Logic->TVAnimFrame));

    // A closing entry takes the window away.
    GTVPool close;
    close.Kind = kTVClose;
    Queue(close);
    Logic->RefreshTV();
    EXPECT_FALSE(Logic->TVActive);
    EXPECT_EQ(Logic->TVWindowFrame, 0u);
    EXPECT_EQ(Logic->TVAnimFrame, 0u);
}

TEST_F(TVWindowTest, UnitShotAimsAtItsTargetAndLosesTheSignalOnAWreck)
{
    const int32 unit = Create("units/Rifleman.unit", 40, 40, 0, 0.5f);
    const int32 target = Create("units/Rifleman.unit", 40, 40 + 10);
    ASSERT_GE(target, 0);
    // The eye of infantry is 1.5 above its position: the target is 10 away
    // on the ground and 1.5 below.
    Queue(UnitShot(unit, target));
    Logic->RefreshTV();
    ASSERT_TRUE(Logic->TVShownRunning);
    EXPECT_TRUE(Logic->TVHasTarget);
    EXPECT_NEAR(Logic->TVFov, GGameLogic::TVUnitShotFov(std::sqrt(100.0f + 1.5f * 1.5f)), 1e-5f);
    EXPECT_NEAR(Logic->TVYaw, 0.0f, 1e-4f) << "heading along +z";

    // Without a target the camera turns with the unit (the script cleared
    // the queue: a live unit's shot has no end).
    Logic->ClearTVPool();
    Queue(UnitShot(unit));
    Logic->RefreshTV();
    EXPECT_FALSE(Logic->TVHasTarget);
    World().GetUnit(unit)->Dir = 1.25f;
    Logic->RefreshTV();
    EXPECT_FLOAT_EQ(Logic->TVYaw, 1.25f);

    // A wreck: signal lost, looping and locked, interference can no longer
    // take the row.
    World().GetUnit(unit)->IsWreck = true;
    std::vector<int32> glyphs;
    for (int32 i = 0; i < 300; ++i)
    {
        Logic->RefreshTV();
        ASSERT_EQ(Logic->TVAnimRow, 3) << i;
        if (i >= 1 && i <= 11)
            glyphs.push_back(Logic->TVAnimFrameIndex);
    }
    EXPECT_TRUE(Logic->TVAnimLocked);
    EXPECT_EQ(glyphs, std::vector<int32>({31, 32, 33, 34, 35, 36, 37, 38, 39, 30, 31}));
    EXPECT_FALSE(Layout().GetAdditive(Logic->TVAnimFrame)) << "rows 3 and 4 are drawn normally";
}

TEST_F(TVWindowTest, ExplosionsNearTheFilmedUnitSwitchTheOverlaysOn)
{
    const int32 unit = Create("units/Rifleman.unit", 40, 40);
    Queue(UnitShot(unit));
    Logic->RefreshTV();
    const float y = World().GetUnit(unit)->Pos.y;
    // 20 units away with radius 10: intensity -100, never the first overlay.
    for (int32 i = 0; i < 200; ++i)
        Logic->OnExplosionForTV(60, y, 40, 10.0f, 100.0f, 4);
    EXPECT_FALSE(Logic->TVOverlay1On);
    // 5 units away: intensity 50, the first overlay in one of five.
    for (int32 i = 0; i < 200 && !Logic->TVOverlay1On; ++i)
        Logic->OnExplosionForTV(45, y, 40, 10.0f, 100.0f, 0);
    EXPECT_TRUE(Logic->TVOverlay1On);
    EXPECT_FALSE(Logic->TVOverlay2On) << "no infantry killed";
    // Once the first is on, even a far explosion that killed infantry can
    // switch the second on (its intensity is not 0).
    for (int32 i = 0; i < 200 && !Logic->TVOverlay2On; ++i)
        Logic->OnExplosionForTV(60, y, 40, 10.0f, 100.0f, 4);
    EXPECT_TRUE(Logic->TVOverlay2On);
    Logic->TVAnimRow = -1;
    Logic->UpdateTVFrameAnim();
    EXPECT_TRUE(Layout().IsVisible(Logic->TVOverlay1));
    EXPECT_TRUE(Layout().GetAdditive(Logic->TVOverlay1));
    EXPECT_TRUE(Layout().IsVisible(Logic->TVOverlay2));
    // A new window starts without them.
    Logic->ClearTVPool();
    Queue(UnitShot(unit));
    Logic->RefreshTV();
    EXPECT_FALSE(Logic->TVOverlay1On);
    EXPECT_FALSE(Logic->TVOverlay2On);
}

TEST_F(TVWindowTest, CurveShotsAreTimedByLogicFramesAndAMissingMovieIsSkipped)
{
    Logic->CreateTV(kTVCameraCurve);
    Logic->SetTVShotTiming(0, -1, 2.0f, 1.0f);
    EXPECT_EQ(Logic->TVPlayEnd - Logic->TVShotStart, 20);
    EXPECT_EQ(Logic->TVCurveEnd - Logic->TVShotStart, 40);
    EXPECT_TRUE(Logic->UpdateTVCurveShot());
    EXPECT_FLOAT_EQ(Logic->TVCurveProgress, 0.0f);
    for (int32 i = 0; i < 10; ++i)
        Logic->RefreshLogic();
    EXPECT_TRUE(Logic->UpdateTVCurveShot());
    EXPECT_FLOAT_EQ(Logic->TVCurveProgress, 0.25f);
    for (int32 i = 0; i < 10; ++i)
        Logic->RefreshLogic();
    EXPECT_FALSE(Logic->UpdateTVCurveShot()) << "the playing time is over before the curve";
    // A curve of length 0 ends in its first update.
    Logic->SetTVShotTiming(0, -1, 0.0f, 0.0f);
    EXPECT_FALSE(Logic->UpdateTVCurveShot());

    GTVPool movie;
    movie.Kind = kTVMovie;
    movie.Video = "movies/TV/none.bik";
    movie.PlayingTime = movie.RemainingTime = 1000;
    Queue(movie);
    Logic->RefreshTV();
    EXPECT_EQ(Logic->TVKind, int32(kTVMovie)) << "the window opened for it stays";
    EXPECT_FALSE(Logic->TVShownRunning);
}

TEST_F(TVWindowTest, NothingAdvancesWhileTheGameIsPaused)
{
    const int32 unit = Create("units/Rifleman.unit", 40, 40);
    Queue(UnitShot(unit));
    Logic->SetSpeed(0);
    Logic->RefreshTV();
    EXPECT_FALSE(Logic->TVActive);
    EXPECT_EQ(Logic->TVCues.GetCount(), 1);
    Logic->SetSpeed(1);
    Logic->RefreshTV();
    EXPECT_TRUE(Logic->TVActive);
    EXPECT_EQ(Logic->TVCues.GetCount(), 0);
}
} // namespace
