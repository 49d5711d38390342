#pragma once
// Which units a player's commands may act on. A machine that reveals the
// whole map (a player who lost and watches) lets its player select any
// unit in the view; the commands that reach every machine follow only the
// game's own state, so every machine applies them alike.

#include "platform/Types.h"

class GUnit;

// Whether player may select, order and steer the unit by the game's state
// alone: IsSelectableByPlayer without the reveal of this machine's view.
bool MayCommandUnit(const GUnit& unit, int32 player);
