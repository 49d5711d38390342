/*
 * Builds a skirmish's local frame exchange from the multiplayer object's slots, with the latency
 * set to 0.
 */
#include "frontend/SkirmishSetup.h"

std::unique_ptr<GLocalFrameExchange> MakeSkirmishExchange(const GMultiplayer& game)
{
    if (game.GetMode() != GMultiplayer::ModeSkirmish || !game.IsHost() || game.GetLocalSlot() != 0)
        return nullptr;
    auto exchange = std::make_unique<GLocalFrameExchange>(0);
    exchange->SetLatency(0);
    const auto& slots = game.GetSlots();
    // Starts at 1 because slot 0 is the player's, as the check above ensures.
    for (int32 i = 1; i < GIFrameExchange::kSlotCount; ++i)
        if ((slots[i].Flags & GMultiplayerSlotRecord::FlagComputer) != 0)
            exchange->AddComputerSlot(i);
    exchange->SetGameSetup(MakeMultiplayerSetup(game, true));
    return exchange;
}
