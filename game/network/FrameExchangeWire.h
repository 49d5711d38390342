#pragma once
// The network frame exchange's own wire layout and log levels, shared by
// its files (NetworkFrameExchange.cpp, FrameExchangeSupervision.cpp).

#include "game/network/FrameExchange.h"

namespace FrameExchangeWire
{
// Message 13: frame, three sizes, the sender's slot, then the fragments.
constexpr uint32 kPlayerFrameHead = 28;
// Message 14: frame, block count, then per block three sizes and a slot.
constexpr uint32 kMergedFrameHead = 24;
constexpr uint32 kSubBlockHead = 8;
// Log levels: what goes wrong with a peer, and the per-frame chatter.
constexpr int kPeerLogLevel = 0;
constexpr int kFrameLogLevel = 3;
// The largest frame number taken from the wire; far beyond any game.
constexpr uint32 kLargestFrame = 0x3FFFFFFF;

inline uint8 ExchangeFlags(uint8 flags)
{
    return flags & (GIFrameExchange::kSlotConnected | GIFrameExchange::kSlotComputer | GIFrameExchange::kSlotInGame);
}
} // namespace FrameExchangeWire
