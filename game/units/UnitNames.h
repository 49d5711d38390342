#pragma once
// The names under which a unit is shown: its name (a hero's, an unarmed
// militia man's civilian name or the prototype's, with a soldier's carried
// equipment in brackets) and the display name the game view's tooltip
// shows for the unit under the pointer.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GUnit;

GBaseString<GWChar> GetUnitName(const GUnit& unit);
// Empty unless the world shows unit overlays and the unit carries the name
// mark (bit 1 of ClientSelection); an armed militia man also shows his
// equipment.
GBaseString<GWChar> GetUnitDisplayName(const GUnit& unit);
