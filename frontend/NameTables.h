#pragma once
// Two small tables of localisation keys the game view reads: the tooltips
// of the three formation buttons of the HUD and the texts of the ten map
// loading stages (an empty key shows no text).

#include "core/templates/BaseString.h"

constexpr int kFormationTooltipCount = 3;
constexpr int kLoadingStageCount = 10;

// Index 0 line, 1 block, 2 free; another index stops the program.
const GBaseString<char>& GetFormationTooltipKey(int index);
// Stage 0 to 9; another stage stops the program.
const GBaseString<char>& GetLoadingStageKey(int stage);
