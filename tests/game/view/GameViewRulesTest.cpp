// The in-game screen's arithmetic: the loading bar, the viewport layouts,
// the mission clock, the status text, the balance bar and auto-saves.

#include <gtest/gtest.h>

#include <cmath>

#include "game/view/mission/GameViewRules.h"

using namespace GameViewRules;

TEST(GameViewRulesTest, LoadProgressFollowsTheStageWeights)
{
    int32 sum = 0;
    for (int32 weight : kLoadWeights)
        sum += weight;
    EXPECT_EQ(sum, kLoadTotal);
    EXPECT_EQ(kLoadTotal, 1880);

    struct Case
    {
        int32 Stage, Total, Done, Value;
    } const cases[] = {
        {1, 0, 0, 0},       // the loader's first report
        {2, 0, 0, 0},       // terrain begins
        {3, 10, 0, 95},     // units begin after the terrain's 95
        {3, 10, 5, 385},    // 5 / 10 x 581 + 95 = 385.5, truncated
        {3, 10, 10, 676},   // the stage's end is the next one's start
        {4, 3, 1, 812},     // 409 / 3 + 676 = 812.33
        {9, 0, 0, 1880},    // finished fills the bar
        {8, 4, 4, 1880},    //
        {3, 0, 7, 95},      // steps without a total: the stage's start
        {12, 5, 1, 1880},   // an unknown stage counts as the last
        {-3, 5, 1, 0},      // or the first
        {7, -2, -1, 1372},  // negative counts: the stage's start
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadProgressValue(c.Stage, c.Total, c.Done), c.Value)
            << "stage " << c.Stage << " " << c.Done << "/" << c.Total;
    EXPECT_STREQ(kLoadTexts[3], "KEY_GUI_Units");
    EXPECT_STREQ(kLoadTexts[9], "KEY_GUI_Finished");
    EXPECT_STREQ(kLoadTexts[ClampStage(42)], "KEY_GUI_Finished");
}

TEST(GameViewRulesTest, ViewportLayoutsOfTheThreeModes)
{
    using R = GRectI;
    struct Case
    {
        int32 Mode, W, H;
        R Scene;
        bool Upper;
        R UpperRect;
        bool Lower;
        R LowerRect;
        int32 Offset;
    } const cases[] = {
        // HUD: a 137-unit strip of a 768-unit view, in client pixels.
        {0, 1024, 768, {0, 0, 1024, 631}, true, {0, 631, 1024, 137}, false, {}, 0},
        {0, 1920, 1080, {0, 0, 1920, 888}, true, {0, 888, 1920, 192}, false, {}, 0},
        // Letterbox: 16:9 between two equal bars.
        {1, 1024, 768, {0, 96, 1024, 576}, true, {0, 0, 1024, 96}, true, {0, 672, 1024, 96}, 96},
        {1, 1920, 1080, {0, 0, 1920, 1080}, true, {0, 0, 1920, 0}, true, {0, 1080, 1920, 0}, 0},
        // Wider than 16:9: no bars, the scene keeps the screen's height.
        {1, 2560, 1080, {0, 0, 2560, 1080}, true, {0, 0, 2560, 0}, true, {0, 1080, 2560, 0}, 0},
        // Full screen.
        {2, 1024, 768, {0, 0, 1024, 768}, false, {}, false, {}, 0},
        {2, 2560, 1080, {0, 0, 2560, 1080}, false, {}, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        const GViewportLayout layout = ComputeViewportLayout(c.Mode, c.W, c.H, 768);
        SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " at " << c.W << "x" << c.H);
        EXPECT_EQ(layout.Scene, c.Scene);
        EXPECT_EQ(layout.HasUpper, c.Upper);
        if (c.Upper)
        {
            EXPECT_EQ(layout.Upper, c.UpperRect);
        }
        EXPECT_EQ(layout.HasLower, c.Lower);
        if (c.Lower)
        {
            EXPECT_EQ(layout.Lower, c.LowerRect);
        }
        EXPECT_EQ(layout.OverlayOffset, c.Offset);
        EXPECT_EQ(layout.UpperDrawsLayout, c.Mode == 0);
    }
    // A view not laid out yet has no strip.
    EXPECT_EQ(ComputeViewportLayout(0, 800, 600, 0).Scene, (R{0, 0, 800, 600}));
}

TEST(GameViewRulesTest, MissionClockStartsAtTheMissionsTimeOfDay)
{
    struct Case
    {
        int32 Start, Frame, Hours, Minutes;
        bool Colon;
    } const cases[] = {
        {1430, 0, 14, 30, false},
        {1430, 1200, 14, 31, false}, // one minute of logic frames
        {1430, 1220, 14, 31, true},  // 61 s: odd seconds show the colon
        {2359, 1200, 0, 0, false},   // past midnight
        {2359, 1180, 23, 59, true},
        {0, 20 * 3600 * 25, 1, 0, false}, // a day and an hour wraps
    };
    for (const Case& c : cases)
    {
        const GClockReading clock = ReadMissionClock(c.Start, c.Frame);
        EXPECT_EQ(clock.Hours, c.Hours) << c.Start << " at " << c.Frame;
        EXPECT_EQ(clock.Minutes, c.Minutes) << c.Start << " at " << c.Frame;
        EXPECT_EQ(clock.Colon, c.Colon) << c.Start << " at " << c.Frame;
    }
}

TEST(GameViewRulesTest, StatusTextBySpeedAndBlinkingPause)
{
    EXPECT_STREQ(SpeedText(8), "8x");
    EXPECT_STREQ(SpeedText(4), "4x");
    EXPECT_STREQ(SpeedText(2), "2x");
    EXPECT_STREQ(SpeedText(1), "1x");
    EXPECT_STREQ(SpeedText(3), "1x");
    EXPECT_EQ(SpeedText(0), nullptr);
    // Rounded to the nearest second: 0.6 -> 1 (shown), 1.4 -> 1, 1.5 -> 2.
    EXPECT_TRUE(PauseTextShown(0.6));
    EXPECT_TRUE(PauseTextShown(1.4));
    EXPECT_FALSE(PauseTextShown(1.5));
    EXPECT_FALSE(PauseTextShown(0.2));
    EXPECT_STREQ(UnitsLimitSuffix(12, true, 60).CStr(), " 12+1 / 60+1");
    EXPECT_STREQ(UnitsLimitSuffix(0, false, 60).CStr(), " 0+0 / 60+1");
}

TEST(GameViewRulesTest, BalanceBarGrowsRightGreenAndLeftRed)
{
    struct Case
    {
        float Balance;
        GRectI Rect;
        uint32 Colour;
    } const cases[] = {
        {1.0f, {69, 2, 0, 7}, 0xFF33A020u},
        {1.25f, {69, 2, 35, 7}, 0xFF33A020u},  // 34.5 rounds to 35
        {1.5f, {69, 2, 69, 7}, 0xFF33A020u},
        {0.75f, {36, 2, 35, 7}, 0xFFCA4324u},  // n = -35 at 71 + n
        {0.5f, {2, 2, 69, 7}, 0xFFCA4324u},
    };
    for (const Case& c : cases)
    {
        const GBalanceBar bar = PlaceBalanceBar(c.Balance);
        EXPECT_EQ(bar.Rect, c.Rect) << c.Balance;
        EXPECT_EQ(bar.Colour, c.Colour) << c.Balance;
    }
}

TEST(GameViewRulesTest, AutoSaveIntervalsAndWhenTheySave)
{
    // Disabled, 15, 5, 2, 30 and 1 minutes; unknown settings never save.
    const int32 intervals[] = {0, 18000, 6000, 2400, 36000, 1200};
    for (int32 setting = 0; setting < 6; ++setting)
        EXPECT_EQ(AutoSaveInterval(setting), intervals[setting]) << setting;
    EXPECT_EQ(AutoSaveInterval(6), 0);
    EXPECT_EQ(AutoSaveInterval(-1), 0);

    const int32 twoMinutes = 3;
    EXPECT_FALSE(IsAutoSaveDue(twoMinutes, 0, false, false));
    EXPECT_TRUE(IsAutoSaveDue(twoMinutes, 2400, false, false));
    EXPECT_TRUE(IsAutoSaveDue(twoMinutes, 4800, false, false));
    EXPECT_FALSE(IsAutoSaveDue(twoMinutes, 2401, false, false));
    EXPECT_FALSE(IsAutoSaveDue(twoMinutes, 2400, true, false)); // multiplayer
    EXPECT_FALSE(IsAutoSaveDue(twoMinutes, 2400, false, true)); // cinematic
    EXPECT_FALSE(IsAutoSaveDue(0, 2400, false, false));         // disabled
    EXPECT_FALSE(IsAutoSaveDue(9, 2400, false, false));         // unknown: no modulo by 0
    EXPECT_TRUE(IsAutoSaveDue(4, 36000, false, false));
    EXPECT_TRUE(IsAutoSaveDue(5, 1200, false, false));
}

TEST(GameViewRulesTest, EndOfMissionKeyByResultCode)
{
    const struct
    {
        int32 Code;
        bool ObjectiveInUse;
        const char* Key;
    } cases[] = {
        {3, true, "KEY_Msg_ObjectiveFailed"}, {0, true, "KEY_Msg_ObjectiveFailed"},
        {3, false, "KEY_Msg_GameEnd"},        {-8, false, "KEY_Msg_SuccPoints"},
        {-7, false, "KEY_Msg_SuccAllFlags"},  {-6, false, "KEY_Msg_SuccAllUnits"},
        {-5, false, "KEY_Msg_FailPoints"},    {-4, false, "KEY_Msg_FailAllFlags"},
        {-3, false, "KEY_Msg_FailAllUnits"},  {-2, false, "KEY_Msg_SuccAllObjectives"},
        {-1, false, "KEY_Msg_FailMainHero"},  {-9, false, "KEY_Msg_GameEnd"},
        {int32(0x80000000u), false, "KEY_Msg_GameEnd"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EndMissionKey(c.Code, c.ObjectiveInUse), c.Key) << c.Code;
}

TEST(GameViewRulesTest, TheEndShowsOnceTheMissionIsOverAndInACompetitiveGameOverForEveryone)
{
    struct Case
    {
        const char* What;
        int32 MapState, LocalState;
        bool Competitive, OverForAll, Shown;
    };
    const Case cases[] = {
        {"still playing", 1, 1, false, true, false},
        {"map won", 2, 2, false, false, true},
        {"map lost", 3, 3, false, false, true},
        {"the local player's state 4", 1, 4, false, false, true},
        {"competitive: another human still plays", 2, 2, true, false, false},
        {"competitive: state 4, another human still plays", 1, 4, true, false, false},
        {"competitive: over for everyone", 3, 3, true, true, true},
        {"competitive: over for everyone but not here", 1, 1, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsMissionEndShown(c.MapState, c.LocalState, c.Competitive, c.OverForAll), c.Shown) << c.What;
}

TEST(GameViewRulesTest, MoneyBlinksInHalfSecondsForFiveSecondsAfterAnIncome)
{
    struct Case
    {
        int64 Now, Income;
        bool Shown;
    };
    const Case cases[] = {
        {600000, 0, true},      // 600,000 / 600,000 = 1: odd, shown
        {1200000, 0, false},    // 2: even, hidden
        {1799999, 0, false},    // still the even half
        {4999999, 0, false},    // 8: the last half before five seconds
        {5000000, 0, true},     // five seconds on: shown for good
        {6000000, 0, true},     // 10 would be even, but the blink is over
        {20000000, -10000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameViewRules::MoneyTextShown(c.Now, c.Income), c.Shown) << c.Now;
}

TEST(GameViewRulesTest, RangeCirclesFollowThePendingCommandAndTheGameKind)
{
    using GameViewRules::GRangeCircles;
    struct Case
    {
        bool Shown;
        int32 Pending;
        bool Purchases, Supports, SingleOrCoop;
        GRangeCircles Expected;
    };
    const Case cases[] = {
        {false, 0, true, true, true, {-1, 15, 0.0f}},      // no range unit: every ring goes
        {true, 0, false, false, true, {7, 5, 0.0f}},       // ordinary: weapons and support
        {true, 0, false, true, true, {7, 13, 0.0f}},       // with supports on offer
        {true, 0, false, true, false, {7, 5, 0.0f}},       // not in a versus game
        {true, 20, true, false, true, {7, 2, 12.5f}},      // the drop circle of an order
        {true, 20, true, true, true, {7, 10, 12.5f}},      // and the supports
        {true, 20, true, true, false, {7, 2, 12.5f}},      // a skirmish gets no 8
        {true, 20, false, true, false, {7, 0, 12.5f}},     // supports alone in a versus game
        {true, 20, false, false, true, {7, 5, 0.0f}},      // nothing on offer: ordinary
        {true, 43, true, true, true, {7, 8, 0.0f}},        // a support waits for its target
        {true, 45, false, false, false, {7, 0, 0.0f}},
        {true, 46, false, false, true, {7, 5, 0.0f}},      // 46 is no placed support
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameViewRules::RangeCircles(c.Shown, 7, c.Pending, c.Purchases, c.Supports, c.SingleOrCoop, 12.5f),
                  c.Expected)
            << c.Shown << " " << c.Pending << " " << c.Purchases << c.Supports << c.SingleOrCoop;
}

TEST(GameViewRulesTest, OverlaySquareSitsAroundTheUnitAndLeavesWithIt)
{
    using GameViewRules::GOverlaySquare;
    const GameViewRules::GRectI viewport{0, 0, 1024, 631};
    GOverlaySquare place;
    // Radius 2 at 10 pixels a unit: 40 pixels square around (500, 300).
    ASSERT_TRUE(GameViewRules::PlaceOverlaySquare(500.0f, 300.0f, 10.0f, 2.0f, viewport, 1.0f, 1.0f, place));
    EXPECT_EQ(place.Rect, (GameViewRules::GRectI{480, 280, 40, 40}));
    EXPECT_FLOAT_EQ(place.Scale, 10.0f);
    // A client twice the layout's size: everything halves.
    ASSERT_TRUE(GameViewRules::PlaceOverlaySquare(500.0f, 300.0f, 10.0f, 2.0f, viewport, 0.5f, 0.5f, place));
    EXPECT_EQ(place.Rect, (GameViewRules::GRectI{240, 140, 20, 20}));
    EXPECT_FLOAT_EQ(place.Scale, 5.0f);
    // Partly inside still shows; wholly outside, behind the camera, without
    // a radius or with a broken projection nothing does.
    EXPECT_TRUE(GameViewRules::PlaceOverlaySquare(-15.0f, 300.0f, 10.0f, 2.0f, viewport, 1.0f, 1.0f, place));
    struct Case
    {
        float X, Y, Scale, Radius;
    };
    const Case outside[] = {
        {-25.0f, 300.0f, 10.0f, 2.0f}, {1045.0f, 300.0f, 10.0f, 2.0f}, {500.0f, -21.0f, 10.0f, 2.0f},
        {500.0f, 652.0f, 10.0f, 2.0f}, {0.0f, 0.0f, -1.0f, 2.0f},      {500.0f, 300.0f, 10.0f, 0.0f},
        {NAN, 300.0f, 10.0f, 2.0f},    {500.0f, 300.0f, 1e9f, 2.0f},
    };
    for (const Case& c : outside)
        EXPECT_FALSE(GameViewRules::PlaceOverlaySquare(c.X, c.Y, c.Scale, c.Radius, viewport, 1.0f, 1.0f, place))
            << c.X << "," << c.Y << " " << c.Scale;
}
