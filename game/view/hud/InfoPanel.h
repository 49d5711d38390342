#pragma once
// The unit info panel of the HUD: what is selected, drawn from the HUD rows
// (GUnitGUIStat). GInfoPanelIcon is one picture with its health bar: the
// large single-unit picture with its hit-point label, a group picture, a
// seat picture with the chosen equipment in its corner, or a hero portrait
// with its name, skill marker and hit flash. GGunnerInfoPanel is one of the
// weapon, armour and supply indicators. GInfoPanel holds the single-unit
// picture, 16 group and 8 seat pictures, the indicators and the experience
// bar; the refresh (InfoPanelRefresh.h) fills it every frame.
//
// Deliberate difference: a linked item or equipment name that names no
// unit prototype shows no picture (logged once per name) instead of
// reading a missing prototype.

#include "core/templates/BaseString.h"
#include "gui/Widget.h"

class GPUnit;
struct GUnitGUIStat;

namespace InfoPanelCode
{
// Parameter: the unit index (a seat picture of an order: the item's code).
constexpr uint32 GroupPicture = GCode("IU00");
constexpr uint32 SeatLeft = GCode("JU00");
constexpr uint32 SeatRight = GCode("LU00");
constexpr uint32 Portrait = GCode("KU00");
} // namespace InfoPanelCode

// The prototype of a name shown on the panels; null (logged once per name)
// when no prototype has it, and for an empty name.
const GPUnit* FindShownPrototype(const char* name);

class GInfoPanelIcon : public GWidget
{
public:
    enum Style : int32
    {
        StyleSingle = 0,
        StyleGroup = 1,
        StyleSeat = 2,
        StylePortrait = 3,
    };
    static constexpr uint32 kHealthy = 0xFF33A020u;
    static constexpr uint32 kHurt = 0xFFCABC24u;
    static constexpr uint32 kCritical = 0xFFCA4324u;
    static constexpr uint32 kBarColour = 0x7F000000u;
    static constexpr uint32 kFillColour = 0xBF000000u;
    static constexpr uint32 kMarkerColour = 0xDD305070u;
    static constexpr uint32 kFlashColour = 0x50FF2020u;
    // A hit this many logic frames ago or less blinks the portrait.
    static constexpr int32 kFlashFrames = 40;

    ~GInfoPanelIcon() override;
    // Builds the frames; the icon starts hidden.
    void Create(int x, int y, bool large, int32 style);
    // gearPicture: an equipment item of the command sheet, without a bar.
    // A glyph below 0 hides the icon at the next draw.
    void Set(int32 unitIndex, int32 glyph, float health, float maxHitPoints, const GBaseString<char>& linkedItem,
             bool gearPicture, const GWideString& tooltip, bool marker);
    void SetFromStat(const GUnitGUIStat& row, bool gearPicture);
    // An equipment item by its prototype; an unknown name empties the icon.
    void SetGear(const char* prototypeName);
    // The logic frame now and the unit's last hit (portraits blink after
    // a hit; no unit: lastAttacked far in the past).
    void SetHitState(int32 frame, int32 lastAttacked);

    void OnMouseDown(int button, int x, int y) override;
    void Draw() override;

    // The bar's colour for a health; false below or at 0 (kept as it was).
    static bool BarColour(float health, uint32& colour);
    // The portrait's name: the middle piece of text "name" text, else the
    // whole tooltip.
    static GWideString ShortName(const GWideString& tooltip);
    // A portrait's name: x of its middle in the icon.
    int32 NameMiddle() const;

    int32 GetStyle() const { return IconStyle; }
    int32 GetUnitIndex() const { return UnitIndex; }
    int32 GetGlyph() const { return Glyph; }
    float GetHealth() const { return Health; }
    int32 GetGearGlyph() const { return GearGlyph; }
    uint32 GetPictureSheet() const { return PictureSheet; }
    int32 GetBarLength() const { return BarLength; }
    const GWideString& GetTooltip() const { return Tooltip; }
    const GWideString& GetShortName() const { return ShortNameText; }
    uint32 GetBarFrame() const { return BarFrame; }
    uint32 GetFillFrame() const { return FillFrame; }
    uint32 GetPictureFrame() const { return PictureFrame; }
    uint32 GetNameText() const { return NameText; }
    uint32 GetLabelText() const { return LabelText; }
    uint32 GetGearBox() const { return GearBox; }
    uint32 GetFlashFrame() const { return FlashFrame; }
    uint32 GetMarkerBox() const { return MarkerBox; }
    // The label's text of the last draw ("60 / 120").
    const GBaseString<char>& GetLabel() const { return Label; }

private:
    uint32 PictureFrame = 0;
    uint32 BarFrame = 0;
    uint32 FillFrame = 0;
    uint32 GearBox = 0;
    uint32 GearFrame = 0;
    uint32 NameText = 0;
    uint32 MarkerBox = 0;
    uint32 MarkerFrame = 0;
    uint32 LabelBox = 0;
    uint32 LabelText = 0;
    uint32 FlashFrame = 0;
    int32 LabelHeight = 0;
    uint32 PictureSheet = 0;
    bool Large = false;
    int32 IconStyle = StyleSingle;
    int32 UnitIndex = -1;
    int32 Glyph = -1;
    float Health = -1.0f;
    float MaxHitPoints = 0.0f;
    int32 GearGlyph = -1;
    bool Marker = false;
    int32 BarLength = 0;
    int32 Frame = 0;
    int32 LastAttacked = -1000000;
    GWideString Tooltip;
    GWideString ShortNameText;
    GBaseString<char> Label;
};

class GGunnerInfoPanel : public GWidget
{
public:
    enum Variant : int32
    {
        VariantArmour = 0,
        VariantWeapon = 1,
        VariantSupply = 2,
    };
    static constexpr uint32 kEmptyColour = 0xFFCA4324u;

    ~GGunnerInfoPanel() override;
    void Create(int x, int y, int32 variant);
    using GWidget::Show;
    // weapon -1: the supply; 0-3 a weapon record. The armour indicator
    // reads the armour type only.
    void Show(const GUnitGUIStat& row, int32 weapon);
    void Hide();

    uint32 GetTextFrame() const { return TextFrame; }
    uint32 GetPictureFrame() const { return PictureFrame; }
    // What the indicator shows: its glyph, the picture frame's glyph (-1
    // hidden), its text ("" hidden).
    int32 GetGlyph() const { return ShownGlyph; }
    int32 GetPictureGlyph() const { return ShownPicture; }
    const GBaseString<char>& GetText() const { return ShownText; }
    const GWideString& GetTooltip() const { return TooltipText; }

private:
    void SetTip(const GWideString& text);
    uint32 TextFrame = 0;
    uint32 PictureFrame = 0;
    bool Armour = false;
    int32 ShownGlyph = -1;
    int32 ShownPicture = -1;
    GBaseString<char> ShownText;
};

class GInfoPanel : public GWidget
{
public:
    static constexpr int32 kWidth = 428;
    static constexpr int32 kHeight = 98;
    static constexpr int32 kGroupSlots = 16;
    static constexpr int32 kSeatSlots = 8;
    static constexpr int32 kWeaponIndicators = 3;
    static constexpr int32 kIndicatorX = 166;
    static constexpr int32 kExperienceWidth = 100;
    static constexpr uint32 kExperienceColour = 0xFF204060u;
    static constexpr uint32 kExperienceFill = 0xFFCCAA20u;
    // Glyphs of the slot backgrounds (info sheet).
    static constexpr int32 kSlotTaken = 79;
    static constexpr int32 kSlotDriver = 80;
    static constexpr int32 kSlotGunner = 81;
    static constexpr int32 kSlotFree = 82;

    ~GInfoPanel() override;
    // Builds the pictures, slots, indicators and experience bar.
    void Create();
    void Clear();
    void ShowUnitDetails(const GUnitGUIStat& row, bool show);
    void HideIndicators();
    void SetBackground(bool selected);
    // Shows a slot background with a glyph of the info sheet.
    void ShowGroupSlot(int32 slot, int32 glyph);
    // The group's rows end at x = right (this panel's coordinates, the
    // room its parent leaves it): moved left as far as that needs, never
    // right of their usual place nor left of the parent's edge.
    void FitGroupGrid(int32 right);
    int32 GetGroupShift() const { return GroupShift; }
    void ShowSeatSlot(int32 slot, int32 glyph);

    GInfoPanelIcon& GetSingle() { return Single; }
    GInfoPanelIcon& GetGroupIcon(int32 i) { return Group[i]; }
    GInfoPanelIcon& GetSeatIcon(int32 i) { return Seats[i]; }
    GGunnerInfoPanel& GetWeapon(int32 i) { return Weapons[i]; }
    GGunnerInfoPanel& GetArmour() { return ArmourIndicator; }
    GGunnerInfoPanel& GetSupply() { return SupplyIndicator; }
    uint32 GetGroupSlotFrame(int32 i) const { return GroupSlots[i]; }
    uint32 GetSeatSlotFrame(int32 i) const { return SeatSlots[i]; }
    uint32 GetExperienceFill() const { return ExperienceFill; }
    uint32 GetExperienceBar() const { return ExperienceBar; }
    uint32 GetNextLevelText() const { return NextLevelText; }
    // The fill's width of the last ShowUnitDetails (-1: not shown).
    int32 GetExperiencePixels() const { return ExperiencePixels; }
    // The fraction 0..1 towards the next level, whose experience starts at
    // next, from the current level's start.
    static float ExperienceFraction(float experience, int32 start, int32 next);

private:
    GInfoPanelIcon Single;
    uint32 GroupSlots[kGroupSlots] = {};
    int32 GroupShift = 0;
    uint32 SeatSlots[kSeatSlots] = {};
    GInfoPanelIcon Group[kGroupSlots];
    GInfoPanelIcon Seats[kSeatSlots];
    GGunnerInfoPanel Weapons[kWeaponIndicators];
    GGunnerInfoPanel ArmourIndicator;
    GGunnerInfoPanel SupplyIndicator;
    uint32 NextLevelText = 0;
    uint32 ExperienceBar = 0;
    uint32 ExperienceFill = 0;
    int32 ExperiencePixels = -1;
};
