#pragma once
// The arithmetic of the in-game screen, apart from any widget so that it
// can be checked alone: the loading bar's stages, the three layouts of the
// 3D viewport, the mission clock, the status text, the balance bar and the
// auto-save intervals.
//
// Deliberate differences from the plain rules:
// - A progress report whose stage is outside the ten known stages counts
//   as the nearest known one, and one with steps done but no total shows
//   the stage's start: the loader's record is never used to read outside
//   the weight table or to divide by zero.
// - In letterbox mode on a screen wider than 16:9 the bars are 0 high and
//   the scene keeps the screen's height (the plain rule would give it a
//   16:9 height taller than the screen).
// - The 30-minute and 1-minute auto-save settings save every 36,000 and
//   1,200 logic frames; an unknown setting never saves.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

namespace GameViewRules
{
// The loader's ten stages: their share of the bar and their text keys.
constexpr int32 kLoadStageCount = 10;
constexpr int32 kLoadWeights[kLoadStageCount] = {0, 0, 95, 581, 409, 287, 0, 495, 13, 0};
constexpr int32 kLoadTotal = 1880;
extern const char* const kLoadTexts[kLoadStageCount];

// The stage clamped into the table.
int32 ClampStage(int32 stage);
// The sum of the weights of the stages before stage.
int32 LoadStageBase(int32 stage);
// The bar's value for a report: the stage's base, plus its weight times
// done / total (single precision, truncated) while steps are counted.
int32 LoadProgressValue(int32 stage, int32 total, int32 done);

struct GRectI
{
    int32 X = 0, Y = 0, Width = 0, Height = 0;
    bool operator==(const GRectI&) const = default;
};

// The viewports of one mode: 0 the scene, 1 and 2 the HUD strip or the
// letterbox bars (absent when not used), and the offset of the screen
// texts below the upper bar.
struct GViewportLayout
{
    GRectI Scene;
    bool HasUpper = false; // viewport 1
    GRectI Upper;
    bool UpperDrawsLayout = false;
    bool HasLower = false; // viewport 2
    GRectI Lower;
    int32 OverlayOffset = 0;
};
constexpr int32 kHudStripHeight = 137;
// mode 0 HUD, 1 letterbox, 2 full screen, for a client of width x height
// and a view viewHeight units high (the HUD strip is 137 of them).
GViewportLayout ComputeViewportLayout(int32 mode, int32 width, int32 height, int32 viewHeight);

// The mission's time of day: start is HHMM, frame the logic frame (20 a
// second).
struct GClockReading
{
    int32 Hours = 0;
    int32 Minutes = 0;
    bool Colon = false; // on odd seconds
};
GClockReading ReadMissionClock(int32 startTime, int32 frame);

// The single-player status text of a speed ("8x", "4x", "2x", "1x"); null
// for speed 0, which blinks the pause text instead.
const char* SpeedText(int32 speed);
// The pause text shows while the time, rounded to the nearest second, is
// odd.
bool PauseTextShown(double seconds);
// " %d+%d / %d+1" after the units-limit text in multiplayer.
GBaseString<char> UnitsLimitSuffix(int32 units, bool commander, int32 limit);

// The money text blinks in 0.6 s halves for 5 s after an income (times in
// microseconds of the application timer): shown while now / 600,000 is
// odd, and always outside those 5 s.
bool MoneyTextShown(int64 now, int64 lastIncome);

// The balance bar inside its background for a balance value (1.0 even).
struct GBalanceBar
{
    GRectI Rect;
    uint32 Colour = 0;
};
constexpr uint32 kBalanceGain = 0xFF33A020u;
constexpr uint32 kBalanceLoss = 0xFFCA4324u;
GBalanceBar PlaceBalanceBar(float balance);

// Logic frames between auto-saves for a profile setting (GAutoSave
// values); 0 for none.
int32 AutoSaveInterval(int32 setting);
bool IsAutoSaveDue(int32 setting, int32 frame, bool multiplayer, bool cinematic);

// The world's range circles for this frame: UpdateUnitRanges(Unit,
// Flags, Radius). shown: the HUD state's range flag; pending: the command
// waiting for its target (20 the reinforcement order, 43-45 supports);
// singleOrCoop: no multiplayer game or a co-operative one.
struct GRangeCircles
{
    int32 Unit = -1;
    int32 Flags = 15;
    float Radius = 0.0f;
    bool operator==(const GRangeCircles&) const = default;
};
GRangeCircles RangeCircles(bool shown, int32 unit, int32 pending, bool offersPurchases, bool offersSupports,
                           bool singleOrCoop, float dropRadius);

// Where a unit's status overlay goes: a square twice its collision radius
// wide around the screen point one radius above its feet (x, y and scale
// from the viewport's projection of that point, in render-target pixels;
// scale at or below 0 behind the camera). toView turns pixels into the
// layout's units. False when the square lies wholly outside the viewport
// rectangle (in pixels) or behind the camera.
struct GOverlaySquare
{
    GRectI Rect;
    // Layout units per world unit at the unit.
    float Scale = 0.0f;
};
bool PlaceOverlaySquare(float x, float y, float scale, float radius, const GRectI& viewport, float toViewX,
                        float toViewY, GOverlaySquare& place);

// The end-of-mission message's key for the local player's result code: a
// code naming an objective in use reads "KEY_Msg_ObjectiveFailed" (the
// objective's texts follow it), the codes -8 to -1 their own keys, any
// other "KEY_Msg_GameEnd".
const char* EndMissionKey(int32 resultCode, bool objectiveInUse);

// Whether the end of the mission is shown: once the campaign's map is won
// (2) or lost (3) or the local player's state is 4. In a multiplayer game
// that is not co-operative the winners wait until no human player is still
// playing, so that nobody's game is cut short.
bool IsMissionEndShown(int32 mapState, int32 localState, bool competitiveMultiplayer, bool overForAllPlayers);
} // namespace GameViewRules
