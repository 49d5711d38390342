// The game view's buy panel: the reinforcements and supports on offer on
// its 20 buttons, the order being put together (the purchase list) with its
// two labels, and the order written into the command stream when it lands.

#include "frontend/gameview/GameViewForm.h"

#include "core/dstruct/Localizer.h"
#include "game/logic/frame/GameLogic.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/BuyPanel.h"
#include "game/view/hud/GameResources.h"
#include "game/world/base/World.h"

namespace
{
// An engineer's ordered soldier comes with a tank mine.
constexpr const char* kEngineerGear = "units/equipment/Eq Tankmine.unit";
// Upper label on the info panel; the lower one sits on its bottom line.
constexpr int kLabelX = 26, kUpperLabelY = 2, kLowerLabelBottom = 98;

bool LocalMayOrder(const void* logic, int32 n)
{
    return static_cast<const GGameLogic*>(logic)->CanLocalPlayerOrderUnits(n);
}

// The game logic keeps the count of units in the order; without one the
// order counts for nothing.
int32& UnitsInOrder(GGameLogic* logic)
{
    static int32 none = 0;
    return logic != nullptr ? logic->LocalPendingUnits : none;
}
} // namespace

void GGameViewForm::BuildOrderLabels()
{
    OrderLabels[0].Create(InfoPanel.GetFrame(), kLabelX, kUpperLabelY);
    OrderLabels[1].Create(InfoPanel.GetFrame(), kLabelX, kLowerLabelBottom - GHudLabel::GetLineHeight());
    for (GHudLabel& label : OrderLabels)
        label.Show(false);
}

void GGameViewForm::RefreshBuyPanel()
{
    GGameLogic* logic = Mission.GetLogic();
    const GWorld* world = Mission.GetWorld();
    const GArray<GReinforcement>& offers = HudState.Reinforcements;
    const int32 awaited =
        logic != nullptr && world != nullptr ? logic->CountPendingOrderUnits(world->GetLocalPlayer()) : 0;
    // The labels count the pages the info panel shows.
    GArray<GOrderPlacement> placements;
    Purchase.TeamPages = LayoutOrderPages(BuyGrid::OrderDisplay(Purchase, offers), placements);
    BuyPanel.Show(true);
    SkillPanel.Show(false);
    CommandPanel.Show(false);
    const GLocalizer& localizer = GLocalizer::Get();
    BuyGrid::GTexts texts;
    texts.Filled = localizer.Lookup("KEY_GUI_Filled");
    texts.Equipment = localizer.Lookup("KEY_GUI_Equipment");
    texts.Delivery = localizer.Lookup("KEY_GUI_Delivery");
    BuyGrid::GOrderRule rule;
    if (logic != nullptr)
    {
        rule.CanOrder = &LocalMayOrder;
        rule.Context = logic;
    }
    const BuyGrid::GBuyPlan plan =
        BuyGrid::Plan(HudState, Purchase, BuyGrid::CountTeams(Purchase, offers, awaited), rule, texts);
    BuyGrid::Apply(plan, CommandInfos[0], BuyButtons, GameResources::GetSheet(GameResources::UnitIconsInfo));
    // The input takes the supports on offer, each called for its price.
    for (const GSupport& support : HudState.Supports)
        if (support.Command >= 42 && support.Command <= 46)
        {
            if (Mouse != nullptr)
                Mouse->CommandAvailability[support.Command] = 1;
            if (Controls != nullptr)
                Controls->SupportParams[support.Command - 42] = uint32(support.Price);
        }
    const BuyGrid::GOrderLabels labels = BuyGrid::Labels(HudState, Purchase, localizer.Lookup("KEY_Msg_TeamOf"),
                                                         localizer.Lookup("KEY_Msg_CurrentBill"));
    if (labels.Shown)
    {
        OrderLabels[0].SetText(labels.Upper);
        OrderLabels[1].SetText(labels.Lower);
    }
    for (GHudLabel& label : OrderLabels)
        label.Show(labels.Shown);
}

bool GGameViewForm::ChangePurchaseList(int32 entry, int32 delta)
{
    const GArray<GReinforcement>& offers = HudState.Reinforcements;
    int32& units = UnitsInOrder(Mission.GetLogic());
    if (delta < 0)
        return Purchase.RemoveItem(offers, entry, units);
    if (entry < 0 || entry >= offers.GetCount())
        return false;
    // A soldier who takes the order's chosen equipment gets it; otherwise
    // an engineer his mine.
    GBaseString<char> gear;
    if (offers[entry].EquipmentCount > 0)
        gear = Purchase.EquipmentName;
    else if (GIUnitPrototypes* prototypes = GetUnitPrototypes())
        if (const GPUnit* unit = prototypes->FindPrototype(offers[entry].UnitName.CStr(), true, false);
            unit != nullptr && unit->IsEngineer())
            gear = kEngineerGear;
    return Purchase.AddItem(offers, entry, gear, units);
}

bool GGameViewForm::BuyOffered(int32 entry)
{
    const GArray<GReinforcement>& offers = HudState.Reinforcements;
    if (HudState.PurchaseMode == GPurchaseRecord::ModeOrder || entry < 0 || entry >= offers.GetCount())
        return false;
    GGameLogic* logic = Mission.GetLogic();
    if (logic == nullptr)
        return true;
    const GReinforcement& offer = offers[entry];
    const float x = HudState.PlacementCenter[0], z = HudState.PlacementCenter[1];
    Purchase.BuyingAt = HudState.BuyingAt;
    Purchase.CurrentEntryValue = offer.Price;
    const uint32 price = uint32(Purchase.CurrentEntryValue);
    if (HudState.PurchaseMode == GPurchaseRecord::ModeDelivery)
        logic->CmdBuyHero(Purchase.BuyingAt, price, x, z);
    else
        logic->CmdBuyUnit(Purchase.BuyingAt, price, x, z, offer.UnitName.CStr(), offer.Filled);
    Purchase.CurrentEntryValue = 0;
    return true;
}

void GGameViewForm::RemoveOrderedName(int32 entry, int32 name)
{
    Purchase.RemoveNamedItem(HudState.Reinforcements, entry, name, UnitsInOrder(Mission.GetLogic()));
}

void GGameViewForm::ClearPurchaseList(bool refund)
{
    Purchase.Clear(refund, UnitsInOrder(Mission.GetLogic()));
}

void GGameViewForm::OrderReinforcements(float x, float z)
{
    if (GGameLogic* logic = Mission.GetLogic())
        logic->CmdOrderReinforcements(Purchase.OrderList(HudState.Reinforcements), uint32(Purchase.BuyingAt),
                                      uint32(Purchase.CurrentEntryValue), x, z);
}
