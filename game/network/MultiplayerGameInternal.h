/*
 * Turns a wide string into a fixed-length, zero-padded character field.
 */
#pragma once
// What the multiplayer object's files (MultiplayerGame.cpp,
// MultiplayerEvents.cpp) share.

#include <algorithm>

#include "core/templates/BaseString.h"
#include "game/network/MultiplayerGame.h"

using GMpSlotRecord = GMultiplayerSlotRecord;

namespace MultiplayerGameDetail
{
inline void CopyWideField(GWChar* out, const GBaseString<GWChar>& text, int32 count)
{
    std::fill(out, out + count, GWChar(0));
    const GWChar* from = text.CStr();
    // Stopping at count - 1 keeps the last zero: with count 4, "ABCDE" becomes A, B, C, 0.
    for (int32 i = 0; from != nullptr && i < count - 1 && from[i] != 0; ++i)
        out[i] = from[i];
}
} // namespace MultiplayerGameDetail
