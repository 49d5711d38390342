/*
 * Turns a hero's skill tree into a plan of cells and connectors, then copies that plan onto
 * widgets. Create makes the widgets hidden, and each Refresh stores the hero info, plans from the
 * stored copy and updates what shows. Plan, Create and the placing functions share one numbering,
 * so an index means the same skill throughout. Presses change nothing here: they go to the parents
 * as notices, and the panel looks different only after the next Refresh.
 */
#include "game/view/hud/SkillPanel.h"

#include "engine/2d/Layout.h"
#include "engine/include/LayoutTypes.h"
#include "gui/Button.h"
#include "game/view/hud/HeroList.h"
#include "game/view/hud/ViewControls.h"
#include "game/world/base/GameVariables.h"

namespace
{
constexpr uint32 kTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
constexpr int kRightButton = 2;
} // namespace

namespace SkillGrid
{
namespace
{
// Null stands for a place the tree does not fill, so short branches and missing branches need no
// special case. Only the upper bounds are tested, so branch and place must not be negative. The
// pointer leads into the tree and lasts no longer than its arrays.
const GSkill* SkillAt(const GSkillTree& tree, int32 branch, int32 place)
{
    if (branch >= tree.Branches.GetCount())
        return nullptr;
    const GArray<GSkill>& skills = tree.Branches[branch].Skills;
    return place < skills.GetCount() ? &skills[place] : nullptr;
}
} // namespace

GSkillPlan Plan(const GSkillInfo& info, const GPSkill* prototypes, int32 count, int32 iconCount)
{
    GSkillPlan plan;
    // A connector belongs to the gap above skill s + 1 and shows when that lower skill exists.
    // Branch 1 with three skills sets connectors 2 and 3.
    for (int32 b = 0; b < kBranches; ++b)
        for (int32 s = 0; s + 1 < kPlaces; ++s)
            plan.Connectors[b * 2 + s] = SkillAt(info.Tree, b, s + 1) != nullptr;
    for (int32 b = 0; b < kBranches; ++b)
        for (int32 s = 0; s < kPlaces; ++s)
        {
            const GSkill* skill = SkillAt(info.Tree, b, s);
            if (skill == nullptr)
                continue;
            GSkillCell& cell = plan.Cells[b * kPlaces + s];
            cell.Shown = true;
            const int32 type = int32(skill->Type);
            if (prototypes != nullptr && type >= 0 && type < count)
            {
                const int32 glyph = prototypes[type].SkillIconIndex;
                cell.Glyph = glyph >= 0 && glyph < iconCount ? glyph : -1;
                cell.Tooltip = HeroSkillTooltip(prototypes[type], skill->MinimumHeroLevel);
            }
            if (skill->Available)
                continue;
            // The skill above must be owned first. Looking at s - 1 without a null test is sound
            // because place s is filled, so the place before it is too.
            const bool learnable =
                skill->MinimumHeroLevel <= info.Level && (s == 0 || SkillAt(info.Tree, b, s - 1)->Available);
            if (learnable && info.Points > 0)
                cell.Badge = info.Points;
            cell.Unavailable = !learnable || info.Points <= 0;
        }
    return plan;
}

void ButtonPlace(int32 button, int& x, int& y)
{
    // Button 5 is branch 1, place 2: x = 44 + 71 = 115, y = 57 + 120 = 177.
    x = 44 + 71 * (button / kPlaces);
    y = 57 + 60 * (button % kPlaces);
}

void ConnectorPlace(int32 connector, int& x, int& y)
{
    x = 43 + 71 * (connector / 2);
    y = 105 + 60 * (connector % 2);
}
} // namespace SkillGrid

GSkillGamePanel::~GSkillGamePanel()
{
    // The connectors go with the panel's frame.
    for (uint32& frame : Connectors)
        frame = 0;
    // The buttons are members, destroyed after this body but before the base class. Unlinking them
    // here keeps the base destructor from finding dead children.
    for (GWidget* child = GetFirstChild(); child != nullptr; child = GetFirstChild())
        RemoveChild(child);
}

void GSkillGamePanel::Create(int32 kind, const GSheets& sheets)
{
    GGamePanel::Create(kind, sheets);
    GILayout& layout = Layout();
    for (int32 i = 0; i < SkillGrid::kConnectors; ++i)
    {
        int x = 0, y = 0;
        SkillGrid::ConnectorPlace(i, x, y);
        layout.CreateFrame(Connectors[i], GFrameKinds::KindImage, GetFrame(), x, y, 0, 0, kTopLeft);
        layout.SetImage(Connectors[i], sheets.Skill, 1);
        layout.SetVisible(Connectors[i], false);
    }
    for (int32 i = 0; i < SkillGrid::kButtons; ++i)
    {
        int x = 0, y = 0;
        SkillGrid::ButtonPlace(i, x, y);
        InsertChild(&Buttons[i]);
        Buttons[i].Setup(i, 0, -1, -1, -1, IconSheet, GWideString(), GWideString(), -1, -1, -1, false);
        Buttons[i].SetPosition(x, y);
        Buttons[i].Show(false);
    }
}

void GSkillGamePanel::Refresh(const GSkillInfo& info, const GPSkill* prototypes, int32 count)
{
    Info = info;
    const SkillGrid::GSkillPlan plan = SkillGrid::Plan(Info, prototypes, count, IconCount);
    // A handle is still 0 if Create has not run, and such a connector is skipped.
    for (int32 i = 0; i < SkillGrid::kConnectors; ++i)
        if (Connectors[i] != 0)
            Layout().SetVisible(Connectors[i], plan.Connectors[i]);
    for (int32 i = 0; i < SkillGrid::kButtons; ++i)
    {
        const SkillGrid::GSkillCell& cell = plan.Cells[i];
        GCommandButton& button = Buttons[i];
        button.Show(cell.Shown);
        if (!cell.Shown)
            continue;
        button.Setup(i, 0, cell.Glyph, cell.Glyph, cell.Glyph, IconSheet, cell.Tooltip, GWideString(), -1, -1, -1,
                     false);
        button.SetCountBadge(cell.Badge >= 0);
        if (cell.Badge >= 0)
            button.SetCount(cell.Badge);
        button.SetUnavailable(cell.Unavailable);
    }
}

bool GSkillGamePanel::OnCommand(GWidget* sender, uint32 code, uint32 parameter)
{
    if (code == ButtonCode::LeftPress)
    {
        // The unsigned comparison also rejects negative numbers before they index Buttons. Plan
        // gives a badge only to a learnable skill with points to spend, so the badge is the whole
        // test; other presses are swallowed.
        if (parameter < uint32(SkillGrid::kButtons) && Buttons[parameter].HasBadge())
            NotifyParents(HudCode::LearnSkill, parameter);
        return true;
    }
    if (code == ButtonCode::RightPress)
    {
        NotifyParents(HudCode::CloseSkills, 0);
        return true;
    }
    return GGamePanel::OnCommand(sender, code, parameter);
}

void GSkillGamePanel::OnMouseDown(int button, int x, int y)
{
    if (button == kRightButton)
        NotifyParents(HudCode::CloseSkills, 0);
    else
        GGamePanel::OnMouseDown(button, x, y);
}
