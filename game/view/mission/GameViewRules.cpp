/*
 * Works out what the in-game screen shows from plain numbers and flags, handing back values,
 * rectangles or text keys for a caller to apply. Nothing here keeps state between calls, so the
 * answers depend on the arguments alone and the functions may be called in any order. The
 * loading-bar functions build on each other, with the stage clamped before any table is read, and
 * the auto-save test builds on its interval; the others stand alone.
 */
#include "game/view/mission/GameViewRules.h"

#include <cmath>
#include <cstdio>

namespace GameViewRules
{
// Indexed by stage in step with kLoadWeights, so both tables must keep the same order: entry 3,
// the units text, goes with weight 581.
const char* const kLoadTexts[kLoadStageCount] = {
    "KEY_GUI_Preparing", "",   "KEY_GUI_Terrain",    "KEY_GUI_Units",   "KEY_GUI_Buildings",
    "KEY_GUI_Objects",   "",   "KEY_GUI_Finalizing", "KEY_GUI_Script2", "KEY_GUI_Finished",
};

int32 ClampStage(int32 stage)
{
    return stage < 0 ? 0 : stage >= kLoadStageCount ? kLoadStageCount - 1 : stage;
}

int32 LoadStageBase(int32 stage)
{
    stage = ClampStage(stage);
    int32 base = 0;
    // Stage 3 starts at 0 + 0 + 95 = 95; the last stage starts at 1880, which is kLoadTotal.
    for (int32 i = 0; i < stage; ++i)
        base += kLoadWeights[i];
    return base;
}

int32 LoadProgressValue(int32 stage, int32 total, int32 done)
{
    const int32 base = LoadStageBase(stage);
    if (done <= 0 || total <= 0)
        return base;
    // Stage 3 with 1 of 4 steps done gives 0.25 * 581 + 95 = 240.25, returned as 240.
    const float share = float(done) / float(total) * float(kLoadWeights[ClampStage(stage)]) + float(base);
    return int32(share);
}

GViewportLayout ComputeViewportLayout(int32 mode, int32 width, int32 height, int32 viewHeight)
{
    GViewportLayout layout;
    if (mode == 0)
    {
        // The product is taken in 64 bits before dividing. A height of 1080 with viewHeight 768
        // gives a strip of 192 and a scene of 888.
        int32 strip = viewHeight > 0 ? int32(int64(height) * kHudStripHeight / viewHeight) : 0;
        if (strip < 0)
            strip = 0;
        layout.HasUpper = true;
        layout.Upper = {0, height - strip, width, strip};
        layout.UpperDrawsLayout = true;
        layout.Scene = {0, 0, width, height - strip};
    }
    else if (mode == 1)
    {
        // Dividing first drops the remainder of the width. 1920 x 1200 gives a picture 1080 high
        // between bars of 60; 2560 x 1080 gives 1440, so the bar would be negative and is set to
        // 0.
        const int32 video = 9 * (width / 16);
        int32 bar = (height - video) / 2;
        if (bar < 0)
            bar = 0;
        layout.HasUpper = layout.HasLower = true;
        layout.Upper = {0, 0, width, bar};
        layout.Lower = {0, height - bar, width, bar};
        const int32 inner = height - 2 * bar;
        layout.Scene = {0, bar, width, video < inner ? video : inner};
        layout.OverlayOffset = bar;
    }
    else
        layout.Scene = {0, 0, width, height};
    return layout;
}

GClockReading ReadMissionClock(int32 startTime, int32 frame)
{
    // Removing 40 per full hour turns HHMM into minutes: 1430 - 14 * 40 = 870, which is 14 * 60 +
    // 30.
    const int64 seconds = int64(frame) / 20 + int64(startTime - (startTime / 100) * 40) * 60;
    GClockReading clock;
    clock.Hours = int32((seconds / 3600) % 24);
    clock.Minutes = int32((seconds / 60) % 60);
    clock.Colon = (seconds & 1) != 0;
    return clock;
}

const char* SpeedText(int32 speed)
{
    switch (speed)
    {
    case 0:
        return nullptr;
    case 8:
        return "8x";
    case 4:
        return "4x";
    case 2:
        return "2x";
    default:
        return "1x";
    }
}

bool PauseTextShown(double seconds)
{
    const int64 whole = int64(seconds + 0.5);
    return (whole & 1) != 0;
}

GBaseString<char> UnitsLimitSuffix(int32 units, bool commander, int32 limit)
{
    char text[64];
    std::snprintf(text, sizeof(text), " %d+%d / %d+1", units, commander ? 1 : 0, limit);
    return GBaseString<char>(text);
}

bool MoneyTextShown(int64 now, int64 lastIncome)
{
    constexpr int64 kBlinkTime = 5000000, kHalf = 600000;
    // The phase follows the timer itself, not the income, so the first half after an income can be
    // shorter than 0.6 s.
    return now - lastIncome >= kBlinkTime || (now / kHalf) % 2 != 0;
}

GBalanceBar PlaceBalanceBar(float balance)
{
    const float v = balance - 1.0f;
    const float scaled = v * 138.0f;
    // Adding half away from zero before the cast rounds both signs alike: balance 1.25 gives 34.5
    // and then 35, balance 0.75 gives -35.
    const int32 n = int32(scaled < 0.0f ? scaled - 0.5f : scaled + 0.5f);
    GBalanceBar bar;
    if (v >= 0.0f)
    {
        bar.Rect = {69, 2, n, 7};
        bar.Colour = kBalanceGain;
    }
    else
    {
        // n is negative here, so the bar grows leftwards with its right edge fixed at 71: n = -35
        // gives X 36 and width 35.
        bar.Rect = {71 + n, 2, -n, 7};
        bar.Colour = kBalanceLoss;
    }
    return bar;
}

int32 AutoSaveInterval(int32 setting)
{
    // GAutoSave: disabled, 15, 5, 2, 30 and 1 minutes; 1,200 frames a minute.
    static constexpr int32 kMinutes[6] = {0, 15, 5, 2, 30, 1};
    return setting >= 0 && setting < 6 ? kMinutes[setting] * 1200 : 0;
}

bool IsAutoSaveDue(int32 setting, int32 frame, bool multiplayer, bool cinematic)
{
    const int32 interval = AutoSaveInterval(setting);
    // The interval test comes first and keeps the modulus from dividing by 0. Frame 0 is excluded
    // because it is a multiple of everything. Asking again on the same frame gives the same
    // answer.
    return interval > 0 && !multiplayer && !cinematic && frame > 0 && frame % interval == 0;
}

bool IsMissionEndShown(int32 mapState, int32 localState, bool competitiveMultiplayer, bool overForAllPlayers)
{
    const bool over = mapState == 2 || mapState == 3 || localState == 4;
    return over && (!competitiveMultiplayer || overForAllPlayers);
}

const char* EndMissionKey(int32 resultCode, bool objectiveInUse)
{
    if (resultCode >= 0)
        return objectiveInUse ? "KEY_Msg_ObjectiveFailed" : "KEY_Msg_GameEnd";
    static const char* const kByCode[] = {"KEY_Msg_SuccPoints",        "KEY_Msg_SuccAllFlags",
                                          "KEY_Msg_SuccAllUnits",      "KEY_Msg_FailPoints",
                                          "KEY_Msg_FailAllFlags",      "KEY_Msg_FailAllUnits",
                                          "KEY_Msg_SuccAllObjectives", "KEY_Msg_FailMainHero"};
    // Code -8 reads entry 0 and -1 entry 7, so the table's order is fixed by the codes; -5 gives
    // KEY_Msg_FailPoints.
    return resultCode >= -8 ? kByCode[resultCode + 8] : "KEY_Msg_GameEnd";
}

GRangeCircles RangeCircles(bool shown, int32 unit, int32 pending, bool offersPurchases, bool offersSupports,
                           bool singleOrCoop, float dropRadius)
{
    constexpr int32 kReinforcementOrder = 20;
    if (!shown)
        return GRangeCircles{-1, 15, 0.0f};
    const int32 supports = offersSupports && singleOrCoop ? 8 : 0;
    // With both offers in a single-player game the flags are 2 | 8 = 10. Without any offer a
    // pending 20 falls through to the default circles below.
    if (pending == kReinforcementOrder && (offersPurchases || offersSupports))
        return GRangeCircles{unit, (offersPurchases ? 2 : 0) | supports, dropRadius};
    if (pending >= 43 && pending <= 45)
        return GRangeCircles{unit, singleOrCoop ? 8 : 0, 0.0f};
    return GRangeCircles{unit, 5 | supports, 0.0f};
}

bool PlaceOverlaySquare(float x, float y, float scale, float radius, const GRectI& viewport, float toViewX,
                        float toViewY, GOverlaySquare& place)
{
    // Written as negated comparisons so that a NaN scale or radius is rejected too. On every false
    // return place is left untouched.
    if (!(scale > 0.0f) || !(radius > 0.0f) || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const float half = radius * scale;
    // Nearer than that the unit fills the screen and shows no overlay.
    constexpr float kLargestHalf = 100000.0f;
    if (half > kLargestHalf || std::fabs(x) > kLargestHalf || std::fabs(y) > kLargestHalf)
        return false;
    const float left = x - half, top = y - half, right = x + half, bottom = y + half;
    if (right < float(viewport.X) || bottom < float(viewport.Y) || left >= float(viewport.X + viewport.Width) ||
        top >= float(viewport.Y + viewport.Height))
        return false;
    place.Rect.X = int32(std::lround(left * toViewX));
    place.Rect.Y = int32(std::lround(top * toViewY));
    // The size is rounded from the square's own extent, not from the rounded corners.
    place.Rect.Width = int32(std::lround((right - left) * toViewX));
    place.Rect.Height = int32(std::lround((bottom - top) * toViewY));
    place.Scale = scale * toViewX;
    return true;
}
} // namespace GameViewRules
