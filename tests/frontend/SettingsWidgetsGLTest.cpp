// The game settings' three widgets on a test form of the real main window
// (OpenGL, off screen): the army list with the game's own hero and unit
// prototypes and skin, the map preview of an authored map, and the mutator
// list, clicked and hovered with injected input. Picture:
// build/pictures/settings_widgets.tga.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/io/FileSystem.h"
#include "core/imagelib/Image.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "frontend/ShellGLFixture.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/settings/ArmyList.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/InfoPanel.h"
#include "game/view/settings/MapPreview.h"
#include "game/view/settings/MutatorList.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/MapLoading.h"

namespace
{
// The form the widgets report to: their codes in order.
class GCodeForm : public GForm
{
public:
    bool OnCommand(GWidget*, uint32 code, uint32 parameter) override
    {
        const std::string name(reinterpret_cast<const char*>(&code), 4);
        if (name == "ARL0" || name == "LM00")
            Codes.push_back(name + " " + std::to_string(int32(parameter)));
        return true;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(Codes);
        return out;
    }
    std::vector<std::string> Codes;
};

using Lines = std::vector<std::string>;

class SettingsWidgetsGLTest : public GShellTextsGLFixture
{
protected:
    void TearDown() override
    {
        // The widgets go with their form while the engine runs, then the
        // prototypes and the skin they drew with.
        if (Form != nullptr)
        {
            Form->GetParent()->RemoveChild(Form);
            delete Form;
            Form = nullptr;
        }
        SetUnitPrototypes(nullptr);
        Registry.reset();
        if (SkinLoaded)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        GShellTextsGLFixture::TearDown();
    }
    // A left click or a move at a point of a widget, in the widget's own
    // pixels. The offsets count up to the main window, whose own position
    // is its place on the screen (the middle of an X display, 0 off screen).
    void At(GWidget* widget, int x, int y, bool click)
    {
        for (GWidget* w = widget; w->GetParent() != nullptr; w = w->GetParent())
        {
            x += w->GetX();
            y += w->GetY();
        }
        int refW = 0, refH = 0, w = 0, h = 0;
        Shell->GetReferenceSize(refW, refH);
        Shell->GetClientSize(w, h);
        x = x * w / refW;
        y = y * h / refH;
        MoveTo(x, y);
        if (click)
        {
            Platform::GInputEvent event;
            event.Type = Platform::GInputEvent::Kind::ButtonDown;
            event.X = x;
            event.Y = y;
            Inject(event);
            event.Type = Platform::GInputEvent::Kind::ButtonUp;
            Inject(event);
        }
        Shell->Draw();
    }
    // Where a widget's pixel shows in a shot (client and reference sizes
    // are the same here), in the main window's pixels.
    int ScreenX(GWidget* widget, int x)
    {
        for (GWidget* w = widget; w->GetParent() != nullptr; w = w->GetParent())
            x += w->GetX();
        return x;
    }
    int ScreenY(GWidget* widget, int y)
    {
        for (GWidget* w = widget; w->GetParent() != nullptr; w = w->GetParent())
            y += w->GetY();
        return y;
    }

    std::unique_ptr<GUnitPrototypeRegistry> Registry;
    GCodeForm* Form = nullptr;
    bool SkinLoaded = false;
};

GMultiArmyUnit ArmyUnit(const char* name)
{
    GMultiArmyUnit unit;
    unit.UnitName = name;
    return unit;
}
} // namespace

TEST_F(SettingsWidgetsGLTest, ArmyListMapPreviewAndMutatorListOnATestForm)
{
    Start(1024, 768);
    GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
    SkinLoaded = true;
    Registry = std::make_unique<GUnitPrototypeRegistry>(*GEngine::GetCurrent());
    SetUnitPrototypes(Registry.get());

    Form = new GCodeForm();
    Shell->GetDesktop()->InsertChild(Form);
    Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);

    // The army list: the captain's army (infantry, and a truck carrying
    // two), and an army led by a plain soldier.
    auto* armies = new GArmyList();
    Form->InsertChild(armies);
    armies->SetRect(20, 20, 560, 0);
    armies->Create(1, GameResources::GetSheet(GameResources::MArmyButtonInfo));
    GMultiArmy captain;
    captain.Commander = "units/QZR - Infantry/Captain Hero.unit";
    captain.Units.Add(ArmyUnit("units/QZR - Infantry/Infantry.unit"));
    captain.Units.Add(ArmyUnit("units/QZR - Vehicles/Truck.unit"));
    captain.Units[1].StoredUnits.Add(ArmyUnit("units/QZR - Infantry/Ranger.unit"));
    captain.Units[1].StoredUnits.Add(ArmyUnit("units/QZR - Infantry/Medic.unit"));
    captain.Units.Add(ArmyUnit("units/QZR - Vehicles/Tank.unit"));
    armies->AddArmy(captain);
    GMultiArmy soldier;
    soldier.Commander = "units/QZR - Infantry/Ranger.unit";
    soldier.Units.Add(ArmyUnit("units/QZR - Vehicles/Field Gun.unit"));
    armies->AddArmy(soldier);

    // The preview of the first scenario map.
    auto* preview = new GMapPreview();
    Form->InsertChild(preview);
    preview->SetRect(620, 20, 260, 260);
    preview->Create();
    GImage picture;
    {
        std::unique_ptr<GStream> map(GetFileSystem().OpenRead("maps/scenario/Alder Ridge.map", "test"));
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(LoadMapPreview(map.get(), &picture));
    }
    preview->SetMap(&picture);

    // Three rules, the second locked.
    auto* mutators = new GMutatorList();
    Form->InsertChild(mutators);
    mutators->SetRect(20, 300, 520, 0);
    mutators->Create(4, true);
    for (int i = 0; i < 3; ++i)
    {
        GMutatorDefault rule;
        rule.NameKey = i == 0 ? "KEY_GUI_Army" : "KEY_GUI_OK";
        rule.DescritpionKey = "KEY_GUI_Army";
        mutators->AddItem(rule, false, i == 1);
    }
    Shell->Draw();
    EXPECT_EQ(Form->Take(), Lines{"ARL0 0"});

    GImage shot;
    Shoot("settings_widgets", shot);
    GArmyListRow& row = *armies->GetRow(0);
    // The row's own colour beside the commander, the captain's skill icons
    // drawn on the panel, his army's four units and two passengers shown.
    EXPECT_GT(CountNear(shot, ScreenX(&row, 330), ScreenY(&row, 150), ScreenX(&row, 396), ScreenY(&row, 186),
                        GArmyListRow::kBackground & 0xFFFFFFu, 6),
              1000);
    for (int32 c = 0; c < GArmyListRow::kSkills; ++c)
        EXPECT_TRUE(row.GetSkillIcon(c).IsVisible()) << c;
    int32 units = 0;
    for (int32 u = 0; u < GArmyListRow::kUnits; ++u)
        units += row.GetUnitIcon(u).IsVisible() ? 1 : 0;
    EXPECT_EQ(units, 5);
    const int skillX = ScreenX(&row.GetSkillIcon(0), 0), skillY = ScreenY(&row.GetSkillIcon(0), 0);
    EXPECT_EQ(CountNear(shot, skillX + 4, skillY + 4, skillX + 25, skillY + 25, 0x202010u, 6), 0)
        << "the icon covers the row";
    // The map's picture fills the preview box: no black left in its middle.
    const int px = ScreenX(preview, 130), py = ScreenY(preview, 130);
    EXPECT_EQ(CountNear(shot, px - 20, py - 20, px + 20, py + 20, 0x000000u, 4), 0);
    EXPECT_GT(CountNear(shot, ScreenX(preview, 0), ScreenY(preview, 0), ScreenX(preview, 2), ScreenY(preview, 260),
                        0x000000u, 4),
              400)
        << "the black margin";
    // The mutator rows: three shown, the fourth hidden.
    EXPECT_TRUE(mutators->GetRow(2)->IsVisible());
    EXPECT_FALSE(mutators->GetRow(3)->IsVisible());

    // The second army's button: the soldier shows no commander and no
    // skills; the third button (no third army) does nothing.
    At(&armies->GetButton(1), 40, 20, true);
    EXPECT_EQ(Form->Take(), Lines{"ARL0 1"});
    EXPECT_FALSE(row.GetSkillIcon(0).IsVisible());
    At(&armies->GetButton(2), 40, 20, true);
    EXPECT_EQ(Form->Take(), Lines{});
    EXPECT_EQ(armies->GetShownArmy(), 1);

    // Mutators: ticking the first box notifies, the locked one does not.
    const int boxX = GGenericListBox::Margin + GMutatorDrawItem::kCheckX + 6;
    At(mutators, boxX, GGenericListBox::Margin + 8, true);
    EXPECT_EQ(Form->Take(), Lines{"LM00 0"});
    EXPECT_TRUE(mutators->GetItemCheck(0));
    At(mutators, boxX, GGenericListBox::Margin + 22 + 8, true);
    EXPECT_EQ(Form->Take(), Lines{});
    EXPECT_FALSE(mutators->GetItemCheck(1));
    // Hovering the third row while the second is selected: each keeps its
    // colours, the hovered one shows its rule's description.
    At(mutators, 40, GGenericListBox::Margin + 44 + 8, false);
    EXPECT_EQ(GLayout::GetCurrent()->GetColor(mutators->GetRow(1)->GetFrame()), GMutatorList::kSelectedBackground);
    EXPECT_EQ(GLayout::GetCurrent()->GetColor(mutators->GetRow(2)->GetFrame()), GMutatorList::kHoverBackground);
    EXPECT_EQ(std::u16string(mutators->GetTooltipText().CStr()), u"Army");
    GImage hovered;
    Shoot("settings_widgets_hover", hovered);
    const int rowY = ScreenY(mutators->GetRow(2), 10), rowX = ScreenX(mutators->GetRow(2), 200);
    EXPECT_GT(CountNear(hovered, rowX, rowY, rowX + 30, rowY + 4, GMutatorList::kHoverBackground & 0xFFFFFFu, 6),
              60);
}
