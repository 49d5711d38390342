#pragma once
// Widgets that draw one line of a list (army, hero and mutator lines) and
// the small widgets inside such a line (skill icons). The window gives a
// mouse event to the deepest widget under the pointer, so these hand press,
// release, move and leave on to their parent with the point moved into the
// parent's space (the wheel goes up the same way through GWidget): a click
// anywhere on a line reaches the list as a click on the bare line, and the
// list's selection, hover and double click work over the whole line.
// What each line shows belongs to its list.

#include "gui/Button.h"
#include "gui/CheckBox.h"

class GListDrawWidget : public GWidget
{
public:
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
};

class GArmyDrawItem : public GListDrawWidget
{
};

class GHeroListSkillIcon;

// What a hero list hands its rows: the sheets they draw with and the hero
// portrait's cell size.
struct GHeroRowSheets
{
    uint32 Heroes = 0;      // photo frame (glyph 0) and portraits
    uint32 SkillWidget = 0; // rank emblems, skill panel, slot backgrounds, markers
    uint32 SkillIcons = 0;
    int32 HeroIconWidth = 0;
    int32 HeroIconHeight = 0;
    // The unit name's font, a size below the skin's small font: the
    // longest unit names must fit between the photo and the skill panel.
    // 0 uses the small font.
    uint32 NameFont = 0;
};

// One cell of a hero row's 3 x 3 skill grid.
struct GHeroRowSkill
{
    bool Shown = false;
    int32 Glyph = 0;
    bool Learned = false;
    GWideString Tooltip;
};

// What one hero row shows; its list works it out from the hero's record.
struct GHeroRow
{
    static constexpr int32 kSlots = 9;
    int32 Portrait = 25;
    // Names, skill panel, ranks and markers: the hero's prototype is known.
    bool Details = false;
    GWideString DisplayName;
    GWideString HeroName;
    // The next-level caption and the experience bar.
    bool ShowBar = false;
    int32 BarWidth = 0; // 0 to 100
    int32 Rank = 0;
    int32 SkillPoints = 0;
    GHeroRowSkill Skills[kSlots];
};

// One row of a hero list, 310 x 106: portrait, names, rank emblems, the
// experience bar, the skill grid and the unspent-point markers.
class GHeroDrawItem : public GListDrawWidget
{
public:
    static constexpr int32 kWidth = 310;
    static constexpr int32 kHeight = 106;
    static constexpr uint32 kNormalColor = 0xFF202010u;
    static constexpr uint32 kHoverColor = 0xFFA99A7Eu;
    static constexpr uint32 kBarColor = 0xFF204060u;
    static constexpr uint32 kBarFillColor = 0xFFCCAA20u;
    static constexpr int32 kBarWidth = 100;
    static constexpr int32 kEmptyPortrait = 25;
    enum State : int32
    {
        StateNormal = 0,
        StateHovered = 1,
        StateSelected = 2,
    };
    // Rank emblems: glyphs 5-8 of the skill widget sheet, shown from these
    // ranks on.
    static constexpr int32 kRankGlyphs[4] = {5, 6, 7, 8};
    static constexpr int32 kRankFrom[4] = {4, 1, 2, 3};

    // Destroys the nine skill icons.
    ~GHeroDrawItem() override;
    // Inserted into the list at (x, y), hidden; the caption is the
    // next-level text.
    void Create(GWidget* list, int x, int y, const GHeroRowSheets& sheets, const GWChar* caption);
    // Shows the row in state 0 normal, 1 hovered, 2 selected (clear, so the
    // list's highlight shows through).
    void Fill(const GHeroRow& row, int32 state);
    // Hidden, with no skill tooltip left to show.
    void Hide();

    // The frames, for the tests.
    uint32 GetPhotoFrame() const { return Photo; }
    uint32 GetPortraitFrame() const { return Portrait; }
    uint32 GetNameFrame() const { return Name; }
    uint32 GetHeroNameFrame() const { return HeroName; }
    uint32 GetCaptionFrame() const { return Caption; }
    uint32 GetBarFrame() const { return Bar; }
    uint32 GetBarFillFrame() const { return BarFill; }
    uint32 GetPanelFrame() const { return Panel; }
    uint32 GetRankFrame(int32 i) const { return Ranks[i]; }
    uint32 GetSlotFrame(int32 s) const { return Slots[s]; }
    uint32 GetMarkerFrame(int32 s) const { return Markers[s]; }
    GHeroListSkillIcon* GetSkillIcon(int32 s) const { return Icons[s]; }

private:
    GHeroRowSheets Sheets;
    uint32 Photo = 0, Portrait = 0, Name = 0, HeroName = 0, Caption = 0, Bar = 0, BarFill = 0, Panel = 0;
    uint32 Ranks[4] = {};
    uint32 Slots[GHeroRow::kSlots] = {};
    uint32 Markers[GHeroRow::kSlots] = {};
    GHeroListSkillIcon* Icons[GHeroRow::kSlots] = {};
};

// The check box of a mutator row: after its own handling every mouse
// event goes on to the row in the row's space, so the box also hovers and
// selects its row.
class GListCheckBox : public GCheckBox
{
public:
    void OnMouseDown(int button, int x, int y) override;
    void OnMouseUp(int button, int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseLeave() override;
};

// One row of the mutator list, 474 x 21: the rule's name on the left, its
// information text from x 237 and a check box at x 444. Information too
// wide to end 4 px before the box ("10 min, 5000 points") starts further
// left.
class GMutatorDrawItem : public GListDrawWidget
{
public:
    static constexpr int32 kWidth = 474;
    static constexpr int32 kHeight = 21;
    static constexpr int32 kCheckX = 444;
    static constexpr int32 kInfoX = 237;
    static constexpr int32 kInfoGap = 4;

    // Removes the check box.
    ~GMutatorDrawItem() override;
    // Inserted into the list at (x, y), hidden.
    void Create(GWidget* list, int x, int y);
    // Shows the row for item index with its texts in the font and colour.
    void Fill(int32 index, const GWChar* name, const GWChar* info, bool ticked, uint32 background, uint32 font,
              uint32 textColour);
    // Hidden, showing no item.
    void Hide();

    int32 GetItemIndex() const { return ItemIndex; }
    GListCheckBox& GetCheckBox() { return CheckBox; }
    uint32 GetNameFrame() const { return NameFrame; }
    uint32 GetInfoFrame() const { return InfoFrame; }

private:
    GListCheckBox CheckBox;
    uint32 NameFrame = 0;
    uint32 InfoFrame = 0;
    int32 ItemIndex = -1;
};

// One skill of a hero row, 29 x 29: its glyph of the skill icon sheet,
// greyed out while the hero has not learned it. Its tooltip shows even
// while tooltips are switched off.
class GHeroListSkillIcon : public GListDrawWidget
{
public:
    static constexpr int32 kSize = 29;
    static constexpr uint32 kGreyColor = 0xB0404040u;
    static constexpr uint32 kNotLearnedColor = 0xFFFF2020u;

    // Inserted into the parent at (x, y) with glyph 0 of the sheet.
    void Create(GWidget* parent, int x, int y, uint32 skillSheet);
    // The tooltip in the skin's tooltip colour when learned, red otherwise.
    void SetSkill(int32 glyph, bool learned, const GWChar* tooltip);
    bool IsTooltipAlwaysOn() override { return true; }
    uint32 GetOverlayFrame() const { return Overlay; }
    int32 GetGlyph() const { return ImageGlyph; }

private:
    uint32 Overlay = 0;
};

class GArmyListSkillIcon : public GListDrawWidget
{
public:
    // Glyph icon + 1 of the sheet, drawn scaled into the widget less a
    // margin of 10 left and right and 3 above and below. The widget must be
    // created; its image frame is made on first use.
    void SetIcon(int32 icon, uint32 sheet);
    uint32 GetIconFrame() const { return IconFrame; }

private:
    uint32 IconFrame = 0;
};

// The button that shows one army's commander picture. Glyphs of its
// sheet: 0 normal, 1 hovered, 2 highlighted or pressed, 3 the overlay that
// dims a disabled button.
class GArmyButton : public GGenericButton
{
public:
    static constexpr int32 kOverlayGlyph = 3;
    ~GArmyButton() override = default;

    using GGenericButton::Create;
    // Parent and position set beforehand: the widget showing glyph 0 at that
    // glyph's size, the empty picture frame and the hidden overlay.
    void Create(uint32 sheet);
    // The glyph of the state; the overlay while disabled and not
    // highlighted; the button takes its glyph's size.
    void Draw() override;
    int32 CurrentGlyph() const;
    uint32 GetOverlayFrame() const { return OverlayFrame; }

    // Glyph + 1 of the sheet in the picture frame at (14, 3), sized to the
    // button's width - 20 by height - 6. The button must be created; the
    // picture frame is made on first use.
    void SetPicture(int32 glyph, uint32 sheet);
    uint32 GetPictureFrame() const { return PictureFrame; }

private:
    uint32 PictureFrame = 0;
    uint32 OverlayFrame = 0;
    uint32 Sheet = 0;
};
