#pragma once
// GInfoGamePanel: the HUD's info panel (kind 1) around the unit info panel.
// It carries the title of the selected unit with its rank insignia, along
// its top edge the equipment button and three formation buttons or, while
// units or equipment are chosen, a row of up to fifteen choice buttons
// with prices, and the previous-team and next-team buttons on its right
// edge. Its buttons' presses become the view's codes:
//   previous/next team  -> "ST00" with -1 / 1
//   formation 0, 1, 2   -> "TB00" with 37, 38, 39
//   equipment           -> "TB00" with 41
//   a choice            -> "CE00" with the choice (outside pick mode)
// The strip along the top edge between the buttons lets the mouse through
// to the 3D view.
//
// Deliberate difference: a choice name that names no unit prototype gets
// no button (logged once per name); the row closes up over it.

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "game/view/hud/CommandButton.h"
#include "game/view/hud/HudPanels.h"

struct GHudState;
struct GUnitGUIStat;

namespace InfoGameCode
{
constexpr uint32 TeamPage = GCode("ST00");
constexpr uint32 Choice = GCode("CE00");
} // namespace InfoGameCode

class GInfoGamePanel : public GGamePanel
{
public:
    static constexpr int32 kChoices = 15;
    static constexpr int32 kNoChoice = 5001;
    static constexpr int32 kPreviousTeam = 5002;
    static constexpr int32 kNextTeam = 5003;
    static constexpr int32 kFormation = 5004;
    static constexpr int32 kEquipment = 5008;
    static constexpr int32 kInsignia = 6;
    // The strip along the top edge the mouse passes through.
    static constexpr int32 kStripHeight = 30;
    static constexpr int32 kStripInset = 26;
    // Pending commands of the view that open a choice row.
    static constexpr int32 kOrdering = 20;
    static constexpr int32 kChoosingEquipment = 41;

    // What the refresh's choice row reads besides the HUD state.
    struct GChoiceInputs
    {
        // An order is being put together (pending command 20).
        bool Ordering = false;
        // The local player's race is 1.
        bool Race = false;
        float PriceFactor = 1.0f;
        // The equipment the selection may take; null: the race's list.
        const GArray<GBaseString<char>>* Equipment = nullptr;
        bool Linked = false;
        int32 CountLimit = 0;
    };

    ~GInfoGamePanel() override;
    void Create(int32 kind, const GSheets& sheets) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    bool HitTest(int px, int py) override;

    // names null: the race's equipment list of the game variables.
    void ShowChoices(bool show, bool race, bool linked, bool pickMode, float priceFactor,
                     const GArray<GBaseString<char>>* names, int32 maxCount);
    // The chosen prototype's name; empty while "none" is chosen.
    GBaseString<char> GetSelectedName() const;
    void ShowTitle(const GUnitGUIStat& row);
    void ClearTitle();
    void GetNextTeamSpan(int32& left, int32& right) const;
    // The local player's money the prices are measured against.
    void SetMoney(int32 money) { Money = money; }
    // The formation and equipment buttons and the choice row, from the
    // frame's HUD state and the view's pending command (the title comes
    // with the unit info panel's refresh).
    void Refresh(const GHudState& state, int32 pendingCommand, const GChoiceInputs& choices);

    GCommandButton& GetChoice(int32 i) { return Choices[i]; }
    GSimpleButton& GetFormation(int32 j) { return Formations[j]; }
    GSimpleButton& GetEquipmentButton() { return EquipmentButton; }
    GSimpleButton& GetPreviousTeam() { return PreviousTeam; }
    GSimpleButton& GetNextTeam() { return NextTeam; }
    int32 GetSelectedChoice() const { return SelectedChoice; }
    bool IsChoiceRowShown() const { return ChoicesShown; }
    bool IsPickMode() const { return PickMode; }
    const GArray<GBaseString<char>>& GetChoiceNames() const { return ChoiceNames; }
    uint32 GetTitleFrame() const { return TitleText; }
    uint32 GetInsigniaFrame(int32 i) const { return Insignia[i]; }
    const GWideString& GetTitle() const { return Title; }

private:
    GSimpleButton PreviousTeam;
    GSimpleButton NextTeam;
    GCommandButton Choices[kChoices];
    GSimpleButton Formations[3];
    GSimpleButton EquipmentButton;
    GArray<GBaseString<char>> ChoiceNames;
    int32 SelectedChoice = kNoChoice;
    bool ChoicesShown = false;
    bool Race = false;
    bool PickMode = false;
    uint32 TitleText = 0;
    uint32 Insignia[kInsignia] = {};
    int32 Money = 0;
    GWideString Title;
};
