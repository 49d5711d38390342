#pragma once
// A unit's selection record and what its status overlay shows: the game
// view asks each visible unit once per drawn frame and draws the answer
// into its 2D frames at the unit's screen rectangle.

#include "platform/Types.h"

// What carries a unit's selection over to a unit that replaces it.
struct GSelectionData
{
    int32 ClientSelection = 0;
    uint32 SyncedSelection = 0;
    int32 DirectController = -1;
    int32 GroupID = 0;
};

// Colours as 0xAARRGGBB.
constexpr uint32 kHealthBarBackground = 0x7F000000u;
constexpr uint32 kHealthBarGreen = 0xFF33A020u;
constexpr uint32 kHealthBarYellow = 0xFFCABC24u;
constexpr uint32 kHealthBarRed = 0xFFCA4324u;
constexpr int32 kHealthBarHeight = 3;
// A hit keeps the bar up for this many logic frames.
constexpr int32 kHealthBarFramesAfterHit = 40;

// Green from 0.6 up, yellow from 0.25, red below.
uint32 HealthBarColour(float hp);

// The warning states of the ammunition and repair icons.
enum GOverlayWarning : int32
{
    kWarningNone = 0,
    kWarningSteady = 1,
    kWarningBlinking = 2,
};

struct GUnitStatusOverlay
{
    bool HealthBar = false;
    uint32 BarColour = 0;
    // Hit points times the unit's collision radius; the view multiplies by
    // its screen scale.
    float BarLength = 0.0f;
    bool Brackets = false;
    uint32 BracketColour = 0xFFFFFFFFu;
    int32 AmmoState = kWarningNone;
    int32 RepairState = kWarningNone;
    // Shown this frame (the blinking states by the timer).
    bool AmmoIcon = false;
    bool RepairIcon = false;
    // 0: no number.
    int32 GroupNumber = 0;
    bool AllyMark = false;
};
