// The game view's unit info panel and hero portraits: built with the HUD,
// placed with its layout and refreshed every frame from the HUD state.

#include "frontend/gameview/GameViewForm.h"

#include <algorithm>

#include "frontend/InGameForms.h"
#include "frontend/Settings.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/view/hud/BuyPanel.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/InfoPanelRefresh.h"
#include "game/world/base/World.h"

namespace
{
// The unit info panel's place in the info panel; the portraits' column.
constexpr int32 kUnitInfoX = 23, kUnitInfoY = 53;
constexpr int32 kPortraitTop = 70, kPortraitMargin = 4, kPortraitOverlap = 3;
} // namespace

void GGameViewForm::BuildUnitInfo()
{
    InfoPanel.InsertChild(&UnitInfo);
    UnitInfo.SetPosition(kUnitInfoX, kUnitInfoY);
    UnitInfo.Create();
    for (GInfoPanelIcon& portrait : Portraits)
    {
        InsertChild(&portrait);
        portrait.Create(0, 0, false, GInfoPanelIcon::StylePortrait);
    }
    PlacePortraits();
}

void GGameViewForm::PlacePortraits()
{
    const GameResources::GPublished& skin = GameResources::Get();
    const int32 shift = ObjectivesForm != nullptr ? GObjectivesForm::kRightMargin : 0;
    int32 y = kPortraitTop;
    for (GInfoPanelIcon& portrait : Portraits)
    {
        portrait.SetPosition(Width - skin.HeroIconWidth - shift - kPortraitMargin, y);
        y += skin.HeroIconHeight - kPortraitOverlap;
    }
}

void GGameViewForm::RefreshUnitInfo()
{
    // A full row of group pictures ends clear of the panel's right rim (the
    // skin's panel steps in 16 pixels there) and of the command panel.
    constexpr int32 kGroupEdgeMargin = 16;
    const int32 room = std::min(InfoPanel.GetWidth(), CommandPanel.GetX() - InfoPanel.GetX());
    UnitInfo.FitGroupGrid(room - UnitInfo.GetX() - kGroupEdgeMargin);
    const int32 pending = Mouse != nullptr ? Mouse->PendingCommand : -1;
    GInfoGamePanel::GChoiceInputs choices;
    // Ordering: the side's equipment, priced with the offering heroes'
    // equipment discount, chosen for every soldier the order adds.
    choices.Ordering = pending == GInfoGamePanel::kOrdering && Purchase.PurchaseMode == GPurchaseRecord::ModeOrder &&
                       !HudState.Reinforcements.IsEmpty();
    choices.PriceFactor = Purchase.PriceFactor;
    if (const GWorld* world = Mission.GetWorld())
    {
        const int32 local = world->GetLocalPlayer();
        choices.Race = local >= 0 && local < GGameLogic::kPlayerCount && world->GetPlayer(local).Race == 1;
    }
    // Choosing equipment: what the local player's suppliers offer, for
    // as many units as are selected.
    EquipmentChoices.Clear();
    if (pending == GInfoGamePanel::kChoosingEquipment && Mission.GetLogic() != nullptr && Mission.GetWorld() != nullptr)
    {
        GArray<GModOptions> conversions;
        Mission.GetLogic()->ListAvailableEquipment(Mission.GetWorld()->GetLocalPlayer(), EquipmentChoices, conversions);
        choices.Equipment = &EquipmentChoices;
        choices.Linked = Controls != nullptr && Controls->EquipmentLinked;
        choices.CountLimit = HudState.SelectedCount;
    }
    InfoPanel.Refresh(HudState, pending, choices);
    GInfoRefreshInputs inputs;
    inputs.World = Mission.GetWorld();
    inputs.Frame = Mission.GetLogic() != nullptr ? Mission.GetLogic()->GetFrame() : 0;
    inputs.ShowPortraits = GetSettings().HideGui == 0 && !IsCinematic();
    inputs.PendingCommand = pending;
    const GOrderDisplay order = BuyGrid::OrderDisplay(Purchase, HudState.Reinforcements);
    inputs.Order = &order;
    RefreshInfoPanel(HudState, inputs, UnitInfo, InfoPanel, Portraits, kPortraits);
}
