#include "frontend/SkirmishSetup.h"

GMultiplayerSetup MakeMultiplayerSetup(const GMultiplayer& game, bool skirmish)
{
    GMultiplayerSetup setup;
    const GMultiplayerSettingsBlock& block = game.GetSettingsBlock();
    setup.Seed = block.GetSeed();
    setup.Skirmish = skirmish ? 1 : 0;
    for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
    {
        const GMultiplayerSettingsBlock::GMutator rule = block.GetMutator(uint32(k));
        setup.Rules[k].On = rule.Enabled;
        setup.Rules[k].Param1 = rule.Param1;
        setup.Rules[k].Param2 = rule.Param2;
    }
    const auto& slots = game.GetSlots();
    for (int32 i = 0; i < GMultiplayerSetup::kSlotCount; ++i)
    {
        GMultiplayerSlot& slot = setup.Slots[i];
        slot.Name = GBaseString<GWChar>(slots[i].Name);
        slot.Side = slots[i].Side;
        slot.Team = slots[i].Team;
        slot.Army = slots[i].Army;
        slot.Colour = slots[i].Colour;
    }
    return setup;
}

std::unique_ptr<GLocalFrameExchange> MakeSkirmishExchange(const GMultiplayer& game)
{
    if (game.GetMode() != GMultiplayer::ModeSkirmish || !game.IsHost() || game.GetLocalSlot() != 0)
        return nullptr;
    auto exchange = std::make_unique<GLocalFrameExchange>(0);
    exchange->SetLatency(0);
    const auto& slots = game.GetSlots();
    for (int32 i = 1; i < GIFrameExchange::kSlotCount; ++i)
        if ((slots[i].Flags & GMultiplayerSlotRecord::FlagComputer) != 0)
            exchange->AddComputerSlot(i);
    exchange->SetGameSetup(MakeMultiplayerSetup(game, true));
    return exchange;
}
