// A hero of the local player offers reinforcements: the order page shows
// them on the buy panel with prices, counts and greys, the presses put an
// order together (the two labels show its team page and bill), and a click
// on the ground within the hero's order range sends it into the game.
// A landing zone the local side takes sells its own list there instead.
// The equipment chosen for an order on the info panel's top row is priced
// on the buy panel.
// Pictures: build/pictures/gameview_buy_panel*.tga, gameview_order_equipment*.tga.

#include "frontend/GameViewGLFixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "engine/2d/Layout.h"
#include "engine/resources/Font.h"
#include "game/units/roster/HeroPurchases.h"
#include "game/units/unit/PUnit.h"
#include "game/view/hud/InfoPanel.h"
#include "gui/Button.h"
#include "gui/SkinInfo.h"

namespace
{
constexpr const char* kSoldier = "units/QZR - Infantry/Ranger.unit";
constexpr const char* kTank = "units/QZR - Vehicles/Tank.unit";

constexpr const char* kCaptain = "units/QZR - Infantry/Captain Hero.unit";

// The captain offers soldiers at 30 and a tank no one here can pay (the
// scenario's own hero offers nothing here).
class SoldiersAndATank : public GIHeroPurchases
{
public:
    void FillHeroBuyList(const GUnit& hero, int32, GArray<GBuildingUnit::GBuyEntry>& entries) override
    {
        if (hero.GetPrototype()->FileName.CompareCStr(kCaptain, false) != 0)
            return;
        for (const auto& [name, price, icon] : {std::tuple{kSoldier, 30, 2}, std::tuple{kTank, 90000, 3}})
        {
            GBuildingUnit::GBuyEntry& entry = entries[entries.AddEmpty()];
            entry.Unit = name;
            entry.Price = price;
            entry.Icon = icon;
            entry.Availability = 1.0f;
            entry.Slots = 1;
        }
    }
};

// Pixels of a frame's rectangle (inside a panel at px, py) near a colour.
int FramePixels(GImage& shot, uint32 frame, int px, int py, uint32 rgb, int& area)
{
    const GFrameRect rect = GLayout::GetCurrent()->GetRect(frame);
    area = rect.Width * rect.Height;
    return CountNear(shot, px + rect.X, py + rect.Y, px + rect.X + rect.Width, py + rect.Y + rect.Height, rgb, 40);
}
// Pixels of the w x h square at (ax, ay) of a that differ plainly from the
// same pixel of the square at (bx, by) of b.
int DifferentPixels(const GImage& a, int ax, int ay, const GImage& b, int bx, int by, int w, int h)
{
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint8* p = a.PixelAddress(ax + x, ay + y);
            const uint8* q = b.PixelAddress(bx + x, by + y);
            count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60 ? 1 : 0;
        }
    return count;
}
// The info panel's sheet as the build made it: its glyph places and its
// pixels.
struct GInfoSheet
{
    GFontInfo Glyphs;
    GImage Image;

    bool Load()
    {
        const std::string base = TESS_BINARY_DIR "/data/menu/panel/infopanel";
        return GRTTI::LoadVariablesAsText((base + ".gui").c_str(), GRTTIOf<GFontInfo>(), &Glyphs, nullptr) &&
               Image.LoadTGA((base + ".tga").c_str(), "test") && Image.Format == PF_A8R8G8B8;
    }
    const GGlyphInfo* Find(int32 glyph) const
    {
        for (const GGlyphInfo& place : Glyphs.Glyphs)
            if (place.ResID == glyph)
                return &place;
        return nullptr;
    }
};
// Of the glyph's pixels its picture covers (those unlike its fill just
// inside its frame), how many there are and how many the shot shows at
// (x, y) within a tolerance.
std::pair<int, int> GlyphShown(GImage& shot, int x, int y, GInfoSheet& sheet, const GGlyphInfo& place)
{
    auto at = [&](int gx, int gy)
    {
        uint32 pixel = 0;
        std::memcpy(&pixel, sheet.Image.PixelAddress(place.X + gx, place.Y + gy), 4);
        return pixel & 0xFFFFFFu;
    };
    const uint32 fill = at(1, 1);
    int covered = 0, shown = 0;
    for (int gy = 1; gy < place.Height - 1; ++gy)
        for (int gx = 1; gx < place.Width - 1; ++gx)
            if (const uint32 pixel = at(gx, gy); pixel != fill)
            {
                ++covered;
                shown += CountNear(shot, x + gx, y + gy, x + gx + 1, y + gy + 1, pixel, 16);
            }
    return {covered, shown};
}
// Whether the bytes the command stream gained since size `from` hold
// `head` (the command's first bytes); the stream is left at its end for the
// writers.
bool CommandsSinceHold(GStreamBuffer& stream, uint32 from, const std::vector<uint8>& head)
{
    const uint32 size = stream.GetSize();
    if (size < from + head.size())
        return false;
    std::vector<uint8> bytes(size - from);
    stream.Seek(from, 0);
    stream.Read(bytes.data(), uint32(bytes.size()));
    stream.Seek(0, 2);
    return std::search(bytes.begin(), bytes.end(), head.begin(), head.end()) != bytes.end();
}
// A command's code, then u32 values, little-endian.
std::vector<uint8> CommandHead(uint8 code, std::initializer_list<uint32> values)
{
    std::vector<uint8> bytes{code};
    for (uint32 value : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8(value >> shift));
    return bytes;
}
} // namespace

class GameViewBuyPanelGLTest : public GameViewGLTest
{
protected:
    void TearDown() override
    {
        SetHeroPurchases(nullptr);
        GameViewGLTest::TearDown();
    }

    // The captain's offers in force, the scenario shown, and the captain
    // (order range 60) placed 3 m beside the local side's first soldier on
    // foot.
    void StartWithTheCaptain(GGameViewForm*& view, GUnit*& captain)
    {
        SetHeroPurchases(&Offers);
        view = StartScenario(true);
        ASSERT_NE(view, nullptr);
        RunUntilMissionShows();
        GWorld& world = *GetWorld();
        const int32 local = world.GetLocalPlayer();
        const GUnit* soldier = nullptr;
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0 && soldier == nullptr;
             i = world.UnitHeap.FindNextUsed(i))
            if (world.UnitHeap[i]->Player == local && world.UnitHeap[i]->GetPrototype()->IsInfantry() &&
                !world.UnitHeap[i]->Hidden)
                soldier = world.UnitHeap[i];
        ASSERT_NE(soldier, nullptr);
        GAUnit descriptor;
        descriptor.Name = kCaptain;
        descriptor.Pos = GPoint2(soldier->Pos.x + 3.0f, soldier->Pos.z);
        descriptor.Player = local;
        const int32 index = world.CreateUnit(descriptor);
        ASSERT_GE(index, 0);
        captain = world.GetUnit(index);
        ASSERT_TRUE(captain->IsHero());
        const_cast<GPInfantryUnit*>(static_cast<const GPInfantryUnit*>(captain->GetPrototype()))->OrderRange = 60.0f;
    }

    SoldiersAndATank Offers;
};

TEST_F(GameViewBuyPanelGLTest, AHerosOfferOrderedFromTheBuyPanel)
{
    GGameViewForm* view = nullptr;
    GUnit* captainUnit = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheCaptain(view, captainUnit));
    GWorld& world = *GetWorld();
    GGameLogic& logic = *view->GetMission().GetLogic();
    const int32 local = world.GetLocalPlayer();
    GUnit& hero = *captainUnit;
    world.GetPlayer(local).Money = 1000;
    LookAt(*view, hero.Pos.x, hero.Pos.z + 4.0f, 20);

    // The order page: the soldiers on the first button with a count of 0,
    // the tank greyed, the command panel gone.
    ASSERT_TRUE(view->OnCommand(nullptr, ButtonCode::LeftPress, 20));
    Frame();
    ASSERT_TRUE(view->GetBuyPanel().IsVisible());
    EXPECT_FALSE(view->GetCommandPanel().IsVisible());
    GCommandButton& soldiers = view->GetBuyButton(0);
    GCommandButton& tank = view->GetBuyButton(1);
    EXPECT_EQ(soldiers.GetCommand(), 0);
    EXPECT_TRUE(soldiers.HasBadge());
    EXPECT_EQ(soldiers.GetCount(), 0);
    EXPECT_FALSE(soldiers.IsUnavailable());
    EXPECT_EQ(tank.GetCommand(), 1);
    EXPECT_TRUE(tank.IsUnavailable());
    EXPECT_EQ(view->GetBuyButton(2).GetCommand(), -1);
    EXPECT_FALSE(view->GetOrderLabel(0).IsShown());

    // Three presses and one right press: two soldiers ordered.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(view->OnCommand(&soldiers, ButtonCode::LeftPress, 0));
    ASSERT_TRUE(view->OnCommand(&soldiers, ButtonCode::RightPress, 0));
    EXPECT_EQ(logic.LocalPendingUnits, 2);
    Frame();
    EXPECT_EQ(view->GetPurchaseRecord().Bill, 60);
    EXPECT_EQ(soldiers.GetCount(), 2);
    ASSERT_TRUE(view->GetOrderLabel(0).IsShown());
    EXPECT_EQ(GBaseString<char>(view->GetOrderLabel(0).GetText()), GBaseString<char>("Team 1 of 1"));
    EXPECT_EQ(GBaseString<char>(view->GetOrderLabel(1).GetText()), GBaseString<char>("Current bill: $ 60 K"));

    GImage shot;
    Shoot("gameview_buy_panel", shot);
    // Key pixels: the order labels' boxes and the count badge in the
    // tooltip colour.
    const uint32 box = GetSkin().TooltipBackgroundColor & 0xFFFFFFu;
    GInfoGamePanel& info = view->GetInfoPanel();
    int area = 0;
    for (int32 i = 0; i < 2; ++i)
    {
        const int near = FramePixels(shot, view->GetOrderLabel(i).GetBox(), info.GetX(), info.GetY(), box, area);
        ASSERT_GT(area, 20) << i;
        EXPECT_GT(near, area / 3) << "label " << i;
    }
    GGamePanel& panel = view->GetBuyPanel();
    const int badgeNear = FramePixels(shot, soldiers.GetBadgeBox(), panel.GetX() + soldiers.GetX(),
                                      panel.GetY() + soldiers.GetY(), box, area);
    EXPECT_GT(badgeNear, area / 3);

    // A click on the ground beside the hero sends the order: the game
    // takes the bill, the units are on order, the list is empty again.
    int sx = 0, sy = 0;
    ASSERT_TRUE(OnScreen(*view, hero.Pos.x + 4.0f, hero.Pos.y, hero.Pos.z, sx, sy));
    MoveTo(sx, sy);
    Frame(16000);
    Platform::GInputEvent event;
    event.Type = Platform::GInputEvent::Kind::ButtonDown;
    event.X = sx;
    event.Y = sy;
    const uint32 written = logic.GetCommandStream().GetSize();
    Inject(event);
    event.Type = Platform::GInputEvent::Kind::ButtonUp;
    Inject(event);
    // The order carries the purchase record's two values after the
    // player: no building (the heroes' page) and no current entry.
    EXPECT_TRUE(CommandsSinceHold(logic.GetCommandStream(), written, CommandHead(6, {uint32(local), ~0u, 0u})));
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(view->GetPurchaseRecord().OrderedLines(), 0);
    EXPECT_EQ(int32(world.GetPlayer(local).Money), 1000 - 60);
    EXPECT_EQ(logic.LocalPendingUnits, 0);
}

// A landing zone of no one, taken by a soldier of the local side standing
// by it, and then selected alone: the buy panel opens with the zone's
// three vehicles, each button drawing its unit's icon, the fourth blank.
TEST_F(GameViewBuyPanelGLTest, ACapturedLandingZoneSellsItsListOnTheBuyPanel)
{
    GGameViewForm* view = nullptr;
    const GPoint2 near = StartNearTheSoldiers(view);
    ASSERT_NE(view, nullptr);
    GWorld& world = *GetWorld();
    const int32 local = world.GetLocalPlayer();
    GAUnit descriptor;
    descriptor.Name = "buildings/landing zone.unit";
    descriptor.Pos = GPoint2(near.x + 6.0f, near.y + 16.0f);
    descriptor.Player = -1;
    const int32 zoneIndex = world.CreateUnit(descriptor);
    ASSERT_GE(zoneIndex, 0);
    auto& zone = static_cast<GBuildingUnit&>(*world.GetUnit(zoneIndex));
    ASSERT_TRUE(zone.Abandoned);
    // Its flag is down already (lowering it takes 200 frames, the landing
    // zone's own tests show that), so the soldier takes it at once.
    zone.FlagHeight = 0.0f;
    ASSERT_GE(MakeUnit(world, kSoldier, zone.Pos.x - 4.0f, zone.Pos.z - 4.0f), 0);
    view->MinimapJump(zone.Pos.x, zone.Pos.z - 4.0f);
    for (int i = 0; i < 100 && zone.Abandoned; ++i)
        Frame();
    ASSERT_FALSE(zone.Abandoned) << "taken";
    EXPECT_EQ(zone.Player, local);

    world.GetPlayer(local).Money = 100000;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
        world.UnitHeap[i]->ClientSelection = 0;
    zone.ClientSelection = 1;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(view->GetHudState().BuyingAt, zoneIndex);
    ASSERT_TRUE(view->GetBuyPanel().IsVisible());
    EXPECT_FALSE(view->GetCommandPanel().IsVisible());
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(view->GetBuyButton(i).GetCommand(), i);
        EXPECT_FALSE(view->GetBuyButton(i).IsUnavailable()) << i;
    }
    EXPECT_EQ(view->GetBuyButton(3).GetCommand(), -1);
    EXPECT_EQ(view->GetPurchaseRecord().BuyingAt, zoneIndex);

    GImage shot;
    Shoot("gameview_buy_panel_landing_zone", shot);
    // Key pixels: every offered button differs from the blank one over a
    // good part of its face (its icon).
    GGamePanel& panel = view->GetBuyPanel();
    GCommandButton& blank = view->GetBuyButton(3);
    for (int32 i = 0; i < 3; ++i)
    {
        GCommandButton& button = view->GetBuyButton(i);
        ASSERT_EQ(button.GetWidth(), blank.GetWidth());
        const int area = button.GetWidth() * button.GetHeight();
        const int changed = DifferentPixels(shot, panel.GetX() + button.GetX(), panel.GetY() + button.GetY(), shot,
                                            panel.GetX() + blank.GetX(), panel.GetY() + blank.GetY(),
                                            button.GetWidth(), button.GetHeight());
        EXPECT_GT(changed, area / 8) << "button " << i;
    }

    // A press on the second button buys it at once: the command carries
    // the record's building and current-entry value (the entry's price),
    // which is 0 again afterwards.
    GGameLogic& logic = *view->GetMission().GetLogic();
    const int32 price = view->GetHudState().Reinforcements[1].Price;
    ASSERT_GT(price, 0);
    const uint32 written = logic.GetCommandStream().GetSize();
    ASSERT_TRUE(view->OnCommand(&view->GetBuyButton(1), ButtonCode::LeftPress, 1));
    EXPECT_TRUE(CommandsSinceHold(logic.GetCommandStream(), written,
                                  CommandHead(7, {uint32(local), uint32(zoneIndex), uint32(price)})));
    EXPECT_EQ(view->GetPurchaseRecord().CurrentEntryValue, 0);
}

// While the captain puts an order together, the info panel's top row offers
// the side's equipment priced with his equipment discount; the chosen item
// goes with every soldier ordered, and the soldiers' button counts its
// price in its tooltip and against the money.
TEST_F(GameViewBuyPanelGLTest, TheOrdersEquipmentIsChosenOnTheInfoPanelAndPricedOnTheBuyPanel)
{
    GGameViewForm* view = nullptr;
    GUnit* captainUnit = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartWithTheCaptain(view, captainUnit));
    GWorld& world = *GetWorld();
    const int32 local = world.GetLocalPlayer();
    GUnit& hero = *captainUnit;
    // The captain grants buy options (a buy list and the troops skill), and
    // a quarter off equipment.
    auto& captain = *const_cast<GPInfantryUnit*>(static_cast<const GPInfantryUnit*>(hero.GetPrototype()));
    captain.EquipmentDiscount = 0.75f;
    GBuyOption option;
    option.Unit = kSoldier;
    captain.DesertBuyOptions.Add(option);
    captain.GreenBuyOptions.Add(option);
    GSkill troops;
    troops.Type = SKILL_BUY_TROOPS;
    troops.Available = true;
    hero.Skills.Branches[hero.Skills.Branches.AddEmpty()].Skills.Add(troops);
    world.GetPlayer(local).Money = 1000;
    LookAt(*view, hero.Pos.x, hero.Pos.z + 4.0f, 20);

    GInfoGamePanel& info = view->GetInfoPanel();
    EXPECT_FALSE(info.IsChoiceRowShown());
    GImage closed;
    Shoot("gameview_order_equipment_closed", closed);

    // The order page opens the row in pick mode: "none" lit, then the
    // side's equipment at its price x 0.75, never greyed.
    ASSERT_TRUE(view->OnCommand(nullptr, ButtonCode::LeftPress, 20));
    Frame();
    ASSERT_TRUE(info.IsChoiceRowShown());
    EXPECT_TRUE(info.IsPickMode());
    EXPECT_TRUE(info.GetChoice(0).IsHighlighted());
    const GGameVariables& variables = GetGameVariables();
    const GArray<GBaseString<char>>& side =
        world.GetPlayer(local).Race == 1 ? variables.QZREquipments : variables.OPFEquipments;
    const GArray<GBaseString<char>>& names = info.GetChoiceNames();
    ASSERT_EQ(names.GetCount(), side.GetCount());
    int32 chosen = -1;
    for (int32 i = 0; i < names.GetCount(); ++i)
    {
        EXPECT_EQ(names[i], side[i]) << i;
        if (names[i].CompareCStr("units/equipment/Night Vision.unit", false) == 0)
            chosen = i;
    }
    ASSERT_GE(chosen, 0);
    GCommandButton& vision = info.GetChoice(chosen + 1);
    ASSERT_TRUE(vision.IsVisible());
    EXPECT_FALSE(vision.IsUnavailable());
    // 60 x 0.75.
    const std::string tip = GBaseString<char>(vision.GetTooltip()).CStr();
    EXPECT_NE(tip.find("\n $ 45 K"), std::string::npos) << tip;

    GImage open;
    Shoot("gameview_order_equipment", open);
    // Key pixels: every shown choice changes its square of the top row from
    // the closed row's picture; the square after the last stays as it was.
    const int32 shown = names.GetCount() + 1;
    for (int32 i = 0; i <= shown && i < GInfoGamePanel::kChoices; ++i)
    {
        GCommandButton& button = info.GetChoice(i);
        const int x = info.GetX() + button.GetX(), y = info.GetY() + button.GetY();
        const int area = button.GetWidth() * button.GetHeight();
        const int differing = DifferentPixels(open, x, y, closed, x, y, button.GetWidth(), button.GetHeight());
        if (i < shown)
            EXPECT_GT(differing, area / 4) << "choice " << i;
        else
            EXPECT_LT(differing, area / 10) << "after the row";
    }
    // Each item's button shows the picture of its own model that the build
    // drew into its gear icon of the info sheet (3k + 17 for icon number
    // k), and not another item's.
    GInfoSheet sheet;
    ASSERT_TRUE(sheet.Load());
    std::vector<int32> icons;
    for (int32 i = 0; i < names.GetCount(); ++i)
    {
        const GPUnit* item = FindShownPrototype(names[i].CStr());
        ASSERT_NE(item, nullptr) << names[i].CStr();
        EXPECT_EQ(std::count(icons.begin(), icons.end(), item->UnitIcon), 0) << names[i].CStr();
        icons.push_back(item->UnitIcon);
    }
    for (int32 i = 0; i < names.GetCount(); ++i)
    {
        SCOPED_TRACE(names[i].CStr());
        GCommandButton& button = info.GetChoice(i + 1);
        const int x = info.GetX() + button.GetX(), y = info.GetY() + button.GetY();
        for (int32 j = 0; j < names.GetCount(); ++j)
        {
            const GGlyphInfo* place = sheet.Find(3 * icons[j] + 17);
            ASSERT_NE(place, nullptr) << "icon " << icons[j];
            const auto [covered, seen] = GlyphShown(open, x, y, sheet, *place);
            ASSERT_GT(covered, place->Width * place->Height / 20) << "a plain plate, icon " << icons[j];
            if (i == j)
                EXPECT_GE(seen * 100, covered * 90) << "its own picture";
            else
                EXPECT_LT(seen * 100, covered * 50) << "the picture of " << names[j].CStr();
        }
    }

    // The night vision chosen: the soldiers' button lists it with its price.
    ASSERT_TRUE(info.OnCommand(&vision, ButtonCode::LeftPress, uint32(chosen)));
    EXPECT_TRUE(vision.IsHighlighted());
    Frame();
    EXPECT_EQ(view->GetPurchaseRecord().EquipmentPrice, 45);
    GCommandButton& soldiers = view->GetBuyButton(0);
    const GReinforcement& offer = view->GetHudState().Reinforcements[0];
    EXPECT_EQ(offer.EquipmentCount, 1);
    EXPECT_EQ(GBaseString<char>(soldiers.GetTooltip()),
              GBaseString<char>(offer.DisplayName) + GBaseString<char>(" + equipment  $ 30 K $ 45 K"));

    // A soldier ordered carries it; the next one needs 30 + 45 beside the
    // bill of 30.
    ASSERT_TRUE(view->OnCommand(&soldiers, ButtonCode::LeftPress, 0));
    ASSERT_EQ(view->GetPurchaseRecord().Names[0].GetCount(), 1);
    EXPECT_STREQ(view->GetPurchaseRecord().Names[0][0].CStr(), "units/equipment/Night Vision.unit");
    for (const auto& [money, greyed] : {std::pair{105, false}, std::pair{104, true}})
    {
        world.GetPlayer(local).Money = money;
        Frame();
        EXPECT_EQ(soldiers.IsUnavailable(), greyed) << money;
    }
}
