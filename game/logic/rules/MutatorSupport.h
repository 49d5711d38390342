#pragma once
// The terms every rule of a multiplayer game uses: players in play, sides,
// live units and flags, orders to die, messages by key, and the saved and
// hashed forms of the rules' fields.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/units/unit/Target.h"
#include "platform/Types.h"

class GGameLogic;
class GStream;
class GUnit;
class GWorld;

namespace Rules
{
// Mission state 1 and a human or computer controller (players 0..7).
bool IsInPlay(const GWorld& world, int32 p);
// q is on p's side: p's team when it has one, else p itself.
bool IsOnSide(const GWorld& world, int32 q, int32 p);
// The unit of a world index, null for none.
GUnit* LiveUnit(const GWorld& world, int32 index);
// The building type of a building's prototype, -1 for any other unit.
int32 BuildingTypeOf(const GUnit& unit);
bool IsFlag(const GUnit& unit);
// Every live flag in index order (abandoned and dying ones too).
void ListFlags(const GWorld& world, GArray<int32>& flags);
// A new target of the task, replacing the unit's orders or after them.
void Order(GUnit& unit, GTargetTask task, bool append);
// Dies at once and leaves the world.
void Destroy(GWorld& world, GUnit& unit);
// The key's text with its placeholder filled by the number.
GBaseString<GWChar> Numbered(const char* key, int32 number);
void Message(GGameLogic& logic, const char* key, int32 colour);

void WriteI64(GStream& stream, int64 value);
int64 ReadI64(GStream& stream);
void WriteIndices(GStream& stream, const GArray<int32>& list);
void ReadIndices(GStream& stream, GArray<int32>& list);
uint64 Fold(uint64 hash, int64 value);
uint64 FoldIndices(uint64 hash, const GArray<int32>& list);
} // namespace Rules
