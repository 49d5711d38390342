#pragma once
// The hero skill panel: the selected hero's skill tree as a 3 x 3 grid of
// buttons (a column per branch, its skills from the top), with connectors
// between the skills of a branch. A skill the hero has shows plainly; one
// he may learn now shows his unspent points in its badge (greyed while he
// has none); the rest are greyed. A press on a badged skill asks to learn
// it ("UL00" with the button's number, branch x 3 + place); a right press
// anywhere on the panel asks to close it ("VL00"). Planned without widgets
// and then put on the buttons.

#include "core/templates/BaseString.h"
#include "game/view/hud/CommandButton.h"
#include "game/view/mission/HudData.h"
#include "game/view/hud/HudPanels.h"

struct GPSkill;

namespace SkillGrid
{
constexpr int32 kBranches = 3;
constexpr int32 kPlaces = 3;
constexpr int32 kButtons = kBranches * kPlaces;
constexpr int32 kConnectors = kBranches * (kPlaces - 1);

struct GSkillCell
{
    bool Shown = false;
    int32 Glyph = -1;
    int32 Badge = -1; // -1: no badge
    bool Unavailable = false;
    GWideString Tooltip;
};
struct GSkillPlan
{
    bool Connectors[kConnectors] = {};
    GSkillCell Cells[kButtons];
};

// prototypes: the game variables' skill records indexed by skill type
// (count of them); a type outside gives no glyph and an empty tooltip, and
// a glyph outside the icon sheet's iconCount cells none.
GSkillPlan Plan(const GSkillInfo& info, const GPSkill* prototypes, int32 count, int32 iconCount);

// Where button and connector n sit on the panel.
void ButtonPlace(int32 button, int& x, int& y);
void ConnectorPlace(int32 connector, int& x, int& y);
} // namespace SkillGrid

class GSkillGamePanel : public GGamePanel
{
public:
    ~GSkillGamePanel() override;
    // The panel, its six connectors (glyph 1 of its sheet) and nine hidden
    // buttons; iconSheet: the skill icon sheet the buttons show.
    void Create(int32 kind, const GSheets& sheets) override;
    void SetIconSheet(uint32 sheet, int32 cells)
    {
        IconSheet = sheet;
        IconCount = cells;
    }
    // Copies the info and shows the tree from it.
    void Refresh(const GSkillInfo& info, const GPSkill* prototypes, int32 count);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void OnMouseDown(int button, int x, int y) override;

    GCommandButton& GetButton(int32 i) { return Buttons[i]; }
    uint32 GetConnector(int32 i) const { return Connectors[i]; }
    const GSkillInfo& GetInfo() const { return Info; }

private:
    uint32 Connectors[SkillGrid::kConnectors] = {};
    GCommandButton Buttons[SkillGrid::kButtons];
    GSkillInfo Info;
    uint32 IconSheet = 0;
    int32 IconCount = 0;
};
