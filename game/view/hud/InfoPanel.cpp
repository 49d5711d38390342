/*
 * Turns the rows that describe the selection into layout frames: pictures with health bars,
 * weapon, armour and supply indicators, and an experience bar. Pictures work in two steps: the
 * setters keep the values and mark the widget dirty, then Draw writes them to the frames and shows
 * or hides the picture by its glyph. Indicators write to the layout at once in Show and Hide. The
 * panel holds both as members and places them in Create, which must run first because the other
 * methods use the frames it makes. Clear empties the pictures, slots and experience bar but leaves
 * the indicators to HideIndicators.
 */
#include "game/view/hud/InfoPanel.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/LayoutTypes.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/GameResources.h"
#include "game/view/mission/HudData.h"
#include "game/world/base/GameVariables.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"

namespace
{
constexpr uint32 kTopLeft = ANCHOR_LEFT | ANCHOR_TOP;
// Glyphs of the info sheet.
constexpr int32 kGearBase = 17;
// Weapon record k (0 to 3) uses glyph 71 + k, so 71 to 74 are taken by the four records.
constexpr int32 kWeaponPicture = 71;
constexpr int32 kUnlimitedReady = 75;
constexpr int32 kLightArmour = 76;
constexpr int32 kHeavyArmour = 77;
constexpr int32 kUnlimitedEmpty = 78;
constexpr int32 kSupplyPicture = 83;
// Glyph 83 + 3 n of the command sheet is equipment item n.
constexpr int32 kCommandGearBase = 83;
// The skill sheet's marker of unspent skill points.
constexpr int32 kSkillMarker = 4;

uint32 Sheet(GameResources::Sheet sheet)
{
    return GameResources::GetSheet(sheet);
}

uint32 SmallFont()
{
    return GWidgetResources::GetFont(STD_FONT_SMALL);
}

// Brings a changed tooltip to the screen at once, but only for the widget under the pointer.
// Without the hover test, a picture elsewhere on the panel could replace the tip the player is
// reading.
void ShowTipNow(GWidget& widget)
{
    if (GWindow* window = widget.GetWindow(); window != nullptr && window->GetHoverWidget() == &widget)
        window->ShowTooltip(&widget);
}

} // namespace

// A missing prototype registry takes the same path as an unknown name: null, with one warning.
// Callers must test the result.
const GPUnit* FindShownPrototype(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return nullptr;
    GIUnitPrototypes* prototypes = GetUnitPrototypes();
    const GPUnit* prototype = prototypes != nullptr ? prototypes->FindPrototype(name, false, false) : nullptr;
    if (prototype == nullptr)
    {
        // Presentation only: the names logged so far, once each.
        static std::set<std::string> logged;
        // The second member of insert's result is true only the first time a name goes in, so a
        // name asked for every frame does not flood the log.
        if (logged.insert(name).second)
            GLogger::Warning("HUD: no unit prototype is named %s; nothing is shown for it", name);
    }
    return prototype;
}

// --- GInfoPanelIcon ---------------------------------------------------------------

GInfoPanelIcon::~GInfoPanelIcon()
{
    // Frames inside the widget's own go with it; the widget's frame goes
    // in the base destructor.
    PictureFrame = BarFrame = FillFrame = GearBox = GearFrame = NameText = 0;
    MarkerBox = MarkerFrame = LabelBox = LabelText = FlashFrame = 0;
}

// Portraits take their size from their image, the other styles from the published icon sizes. The
// frames made differ by style, and Draw relies on the same split: GearBox exists only on small
// pictures, the label only on the large one, and name, marker and flash only on portraits.
void GInfoPanelIcon::Create(int x, int y, bool large, int32 style)
{
    const GameResources::GPublished& skin = GameResources::Get();
    Large = large;
    IconStyle = style;
    GILayout& layout = Layout();
    if (GEngine* engine = GEngine::GetCurrent())
        LabelHeight = engine->GetFontHeight(SmallFont()) - 2;
    if (style == StylePortrait)
    {
        SetImage(Sheet(GameResources::HeroIconsInfo), 0);
        SetPosition(x, y);
        GWidget::Create();
        // The size is known only once the frame exists with its image, so everything placed from
        // Width and Height has to come after this call.
        layout.GetSize(GetFrame(), Width, Height);
        BarLength = Height - 23;
        layout.CreateFrame(PictureFrame, GFrameKinds::KindImage, GetFrame(), 9, 9, 0, 0, kTopLeft);
        layout.CreateFrame(BarFrame, GFrameKinds::KindImage, GetFrame(), 3, 6, 5, BarLength + 2, kTopLeft);
        layout.CreateFrame(FillFrame, GFrameKinds::KindImage, BarFrame, 1, 1, 3, 0, kTopLeft);
        layout.CreateFrame(NameText, GFrameKinds::KindText, GetFrame(), Width / 2, Height - 17, 0, 0, kTopLeft);
        layout.CreateFrame(MarkerBox, GFrameKinds::KindImage, PictureFrame, 1, 1, 13, 13, kTopLeft);
        layout.SetColor(MarkerBox, kMarkerColour);
        layout.CreateFrame(MarkerFrame, GFrameKinds::KindImage, MarkerBox, 0, 0, 0, 0, kTopLeft);
        layout.SetImage(MarkerFrame, Sheet(GameResources::GameSkillWidgetInfo), kSkillMarker);
        layout.CreateFrame(FlashFrame, GFrameKinds::KindImage, GetFrame(), 9, 7, 51, 63, kTopLeft);
        layout.SetColor(FlashFrame, kFlashColour);
        layout.SetVisible(FlashFrame, false);
    }
    else
    {
        const int32 w = large ? skin.LargeUnitIconWidth : skin.UnitIconWidth;
        const int32 h = large ? skin.LargeUnitIconHeight : skin.UnitIconHeight;
        SetRect(x, y, w, h);
        GWidget::Create();
        // The bar is two pixels longer than the fill, one for each end. A small picture 36 wide
        // gets a fill of at most 26 in a bar of 28, which starts at x 4 and leaves 4 free on the
        // right.
        BarLength = large ? w - 12 : w - 10;
        layout.CreateFrame(PictureFrame, GFrameKinds::KindImage, GetFrame(), 0, 0, w, h, kTopLeft);
        if (large)
            layout.CreateFrame(BarFrame, GFrameKinds::KindImage, PictureFrame, 5, h - 13, BarLength + 2, 10,
                               kTopLeft);
        else
            layout.CreateFrame(BarFrame, GFrameKinds::KindImage, PictureFrame, 4, h - 7, BarLength + 2, 5, kTopLeft);
        layout.CreateFrame(FillFrame, GFrameKinds::KindImage, BarFrame, 1, 1, 0, 0, kTopLeft);
        if (!large)
        {
            const int32 gear = skin.GearIconSize;
            layout.CreateFrame(GearBox, GFrameKinds::KindImage, PictureFrame, skin.UnitIconWidth - gear,
                               skin.UnitIconHeight - gear, gear, gear, kTopLeft);
            layout.SetColor(GearBox, 0);
            layout.SetVisible(GearBox, false);
            layout.CreateFrame(GearFrame, GFrameKinds::KindImage, GearBox, 0, 0, 0, 0, kTopLeft);
        }
        else
        {
            // The label hangs on the fill, whose left end never moves, so Draw can centre it over
            // the full bar length whatever the health.
            layout.CreateFrame(LabelBox, GFrameKinds::KindImage, FillFrame, 0, 0, 0, 0, kTopLeft);
            layout.SetColor(LabelBox, GetSkin().TooltipBackgroundColor);
            layout.CreateFrame(LabelText, GFrameKinds::KindText, LabelBox, 0, -2, 0, 0, kTopLeft);
        }
    }
    layout.SetColor(BarFrame, kBarColour);
    layout.SetColor(FillFrame, kFillColour);
    GWidget::Show(false);
}

// Stores what the next Draw shows. Only the tooltip takes effect here, and its short form is
// worked out again only when the text changes.
void GInfoPanelIcon::Set(int32 unitIndex, int32 glyph, float health, float maxHitPoints,
                         const GBaseString<char>& linkedItem, bool gearPicture, const GWideString& tooltip,
                         bool marker)
{
    if (gearPicture)
    {
        PictureSheet = Sheet(GameResources::GameCommandWidgetInfo);
        // Item 4 becomes glyph 83 + 3 * 4 = 95. A negative glyph is passed on unchanged, since the
        // sum could turn it into a valid picture and Draw would no longer hide the icon.
        Glyph = glyph >= 0 ? kCommandGearBase + 3 * glyph : glyph;
        Health = -1.0f;
    }
    else
    {
        PictureSheet = Sheet(GameResources::UnitIconsInfo);
        Glyph = glyph;
        Health = health;
    }
    MaxHitPoints = maxHitPoints;
    Marker = marker;
    // An empty picture also loses its unit index and corner item, so OnMouseDown sends nothing for
    // it even before the next Draw hides it.
    if (glyph >= 0)
    {
        UnitIndex = unitIndex;
        const GPUnit* item = linkedItem.IsEmpty() ? nullptr : FindShownPrototype(linkedItem.CStr());
        GearGlyph = item != nullptr ? item->UnitIcon : -1;
    }
    else
    {
        UnitIndex = -1;
        GearGlyph = -1;
    }
    // The refresh sets every icon each frame: a tooltip on screen is shown
    // again only when its text changed.
    if (!(Tooltip == tooltip))
    {
        Tooltip = tooltip;
        ShortNameText = ShortName(tooltip);
        GWidget::SetTooltipText(tooltip.CStr());
        ShowTipNow(*this);
    }
    MarkDirty();
}

// The second name stands in when the first is empty. The marker is always off here; a caller that
// wants it has to use Set.
void GInfoPanelIcon::SetFromStat(const GUnitGUIStat& row, bool gearPicture)
{
    Set(row.Unit, row.Icon, row.Health, row.MaxHitPoints, row.LinkedItem, gearPicture,
        row.Name.IsEmpty() ? row.SecondName : row.Name, false);
}

// The unit index stays -1 even for a known item, so a picture filled this way shows a tooltip but
// does not react to clicks.
void GInfoPanelIcon::SetGear(const char* prototypeName)
{
    const GPUnit* prototype = FindShownPrototype(prototypeName);
    if (prototype == nullptr)
    {
        Set(-1, -1, -1.0f, 0.0f, GBaseString<char>(), false, GWideString(), false);
        return;
    }
    Set(-1, prototype->UnitIcon, -1.0f, 0.0f, GBaseString<char>(), true, prototype->DisplayName, false);
}

void GInfoPanelIcon::SetHitState(int32 frame, int32 lastAttacked)
{
    Frame = frame;
    LastAttacked = lastAttacked;
    MarkDirty();
}

// Group pictures and portraits answer to every button, seats to buttons 0 and 2 with different
// codes, and the single picture to none. The parents receive the unit index as the parameter.
void GInfoPanelIcon::OnMouseDown(int button, int, int)
{
    if (!IsVisible() || UnitIndex == -1)
        return;
    const uint32 parameter = uint32(UnitIndex);
    switch (IconStyle)
    {
    case StyleGroup:
        NotifyParents(InfoPanelCode::GroupPicture, parameter);
        break;
    case StyleSeat:
        if (button == 0)
            NotifyParents(InfoPanelCode::SeatLeft, parameter);
        else if (button == 2)
            NotifyParents(InfoPanelCode::SeatRight, parameter);
        break;
    case StylePortrait:
        NotifyParents(InfoPanelCode::Portrait, parameter);
        break;
    default:
        break;
    }
}

// The lower limits belong to the better colour: 0.6 is still healthy, 0.59 is hurt, 0.25 is hurt
// and 0.24 is critical.
bool GInfoPanelIcon::BarColour(float health, uint32& colour)
{
    if (health >= 0.6f)
        colour = kHealthy;
    else if (health >= 0.25f)
        colour = kHurt;
    else if (health > 0.0f)
        colour = kCritical;
    else
        return false;
    return true;
}

int32 GInfoPanelIcon::NameMiddle() const
{
    // The name is centred under the picture; a name wider than the
    // portrait moves left just enough to end inside the parent (the
    // portraits stand at the screen's right edge), never right of centre.
    constexpr int32 kEdgeMargin = 2;
    GEngine* engine = GEngine::GetCurrent();
    const GWidget* parent = GetParent();
    if (engine == nullptr || parent == nullptr)
        return Width / 2;
    const int32 text = engine->GetTextWidth(SmallFont(), ShortNameText.CStr(), int(ShortNameText.GetLength()));
    // X is in the parent's coordinates. With X 700, Width 64, a text of 100 and a parent 760 wide,
    // the name would end at 782, 24 past the limit of 758, so its middle moves from 32 to 8.
    // Adding 1 before halving rounds an odd text width up.
    const int32 overhang = X + Width / 2 + (text + 1) / 2 - (parent->GetWidth() - kEdgeMargin);
    return overhang > 0 ? Width / 2 - overhang : Width / 2;
}

// Cuts the text at each quotation mark and remembers where the second piece lies. Sgt. "Fox" Gray
// has three pieces and gives Fox.
GWideString GInfoPanelIcon::ShortName(const GWideString& tooltip)
{
    const GWChar* text = tooltip.CStr();
    const int32 length = int32(tooltip.GetLength());
    int32 pieces = 0, start = 0, secondStart = 0, secondEnd = 0;
    for (int32 i = 0; i < length; ++i)
        if (text[i] == u'"')
        {
            if (pieces == 1)
            {
                secondStart = start;
                secondEnd = i;
            }
            ++pieces;
            start = i + 1;
        }
    // Text after the last mark counts as a piece only if there is some: Tank "A" ends with its
    // mark, has two pieces and is returned whole. An opening mark at the very start does count,
    // with an empty first piece.
    if (start < length)
    {
        if (pieces == 1)
        {
            secondStart = start;
            secondEnd = length;
        }
        ++pieces;
    }
    if (pieces != 3)
        return tooltip;
    return tooltip.Mid(secondStart, secondEnd - secondStart);
}

// Writes the stored values to the frames. A portrait's style is tested before Large, and only
// small pictures use PictureSheet; the other two pick their sheet here.
void GInfoPanelIcon::Draw()
{
    if (Glyph < 0)
    {
        if (IsVisible())
            GWidget::Show(false);
        return;
    }
    if (!IsVisible())
        GWidget::Show(true);
    GILayout& layout = Layout();
    const GameResources::GPublished& skin = GameResources::Get();
    // A health of -1 makes this negative, which does not show because the bar and fill are hidden
    // further down.
    const int32 fill = int32(float(BarLength) * Health);
    if (IconStyle == StylePortrait)
    {
        // Image 0 of the hero sheet is the portrait's own background, set in Create, so hero glyph
        // n is image n + 1.
        layout.SetImage(PictureFrame, Sheet(GameResources::HeroIconsInfo), Glyph + 1);
        // The portrait's bar fills from the bottom. With a length of 60 and health 0.25 the fill
        // is 15 high and starts at y 46, so it still ends at 61.
        layout.SetRect(FillFrame, 1, BarLength - fill + 1, 3, fill);
        if (!Tooltip.IsEmpty())
        {
            layout.SetText(NameText, SmallFont(), 2, ShortNameText.CStr());
            layout.SetPosition(NameText, NameMiddle(), Height - 17);
        }
        layout.SetVisible(NameText, !Tooltip.IsEmpty());
        layout.SetVisible(MarkerBox, Marker);
        layout.SetVisible(MarkerFrame, Marker);
        const int32 age = Frame - LastAttacked;
        // Within 40 frames of a hit the flash changes every five frames: off for frames 0 to 4, on
        // for 5 to 9. Outside that time it stays on while health is below 0.3. The lower bound on
        // age ignores a hit dated after the current frame.
        const bool recent = age >= 0 && age < kFlashFrames;
        layout.SetVisible(FlashFrame, recent ? ((Frame / 5) & 1) != 0 : Health < 0.3f);
    }
    else if (Large)
    {
        // Large glyphs from the offset upwards live in a sheet of their own that counts from 0,
        // hence the subtraction.
        if (Glyph >= skin.InfantryIconIndexOffset)
            layout.SetImage(PictureFrame, Sheet(GameResources::LargeIntantryUnitIconsInfo),
                            Glyph - skin.InfantryIconIndexOffset);
        else
            layout.SetImage(PictureFrame, Sheet(GameResources::LargeUnitIconsInfo), Glyph);
        layout.SetSize(FillFrame, fill, 8);
        // Adding 0.5 rounds to the nearest whole point: health 0.5 of 120 gives "60 / 120".
        Label = GBaseString<char>::Formatted("%d / %d", int32(MaxHitPoints * Health + 0.5f),
                                             int32(MaxHitPoints + 0.5f));
        GEngine* engine = GEngine::GetCurrent();
        const GWideString wide(Label);
        const int32 t = engine != nullptr ? engine->GetTextWidth(SmallFont(), wide.CStr(), int(wide.GetLength())) : 0;
        layout.SetRect(LabelBox, (BarLength - t) / 2, (8 - LabelHeight) / 2, t + 2, LabelHeight);
        layout.SetTextA(LabelText, SmallFont(), 0, Label.CStr());
        layout.SetPosition(LabelText, t / 2, -2);
    }
    else
    {
        layout.SetImage(PictureFrame, PictureSheet, Glyph);
        layout.SetSize(FillFrame, fill, 3);
    }
    uint32 colour = 0;
    if (BarColour(Health, colour))
        layout.SetColor(FillFrame, colour);
    // Health 0 keeps the bar with an empty fill; only a negative value, as equipment pictures
    // have, removes it.
    const bool bar = Health >= 0.0f;
    layout.SetVisible(BarFrame, bar);
    layout.SetVisible(FillFrame, bar);
    if (GearBox != 0)
    {
        // The corner picture uses the info sheet, where item 2 is glyph 3 * 2 + 17 = 23; the
        // command sheet has the same item at 89.
        layout.SetVisible(GearBox, GearGlyph >= 0);
        if (GearGlyph >= 0)
            layout.SetImage(GearFrame, Sheet(GameResources::GameInfoWidgetInfo), 3 * GearGlyph + kGearBase);
    }
}

// --- GGunnerInfoPanel ---------------------------------------------------------------

GGunnerInfoPanel::~GGunnerInfoPanel() { TextFrame = PictureFrame = 0; }

// The glyph set here gives the indicator its size. The armour variant gets no text or picture
// frame, so the other methods must test Armour before they touch those two.
void GGunnerInfoPanel::Create(int x, int y, int32 variant)
{
    Armour = variant == VariantArmour;
    SetImage(Sheet(GameResources::GameInfoWidgetInfo), Armour ? kHeavyArmour : kWeaponPicture);
    SetPosition(x, y);
    GWidget::Create();
    Layout().GetSize(GetFrame(), Width, Height);
    if (!Armour)
    {
        Layout().CreateFrame(TextFrame, GFrameKinds::KindText, GetFrame(), 22, variant == VariantWeapon ? 9 : 22, 0,
                             0, kTopLeft);
        Layout().CreateFrame(PictureFrame, GFrameKinds::KindImage, GetFrame(), 12, 13, 0, 0, kTopLeft);
    }
    Hide();
}

// Show runs again with each refresh, so an unchanged text returns early instead of raising the
// tooltip anew.
void GGunnerInfoPanel::SetTip(const GWideString& text)
{
    if (TooltipText == text)
        return;
    GWidget::SetTooltipText(text.CStr());
    ShowTipNow(*this);
}

void GGunnerInfoPanel::Hide()
{
    SetTip(GWideString());
    if (!Armour)
    {
        Layout().SetVisible(TextFrame, false);
        Layout().SetVisible(PictureFrame, false);
    }
    ShownGlyph = ShownPicture = -1;
    ShownText = GBaseString<char>();
    GWidget::Show(false);
}

// An armour indicator ignores the weapon argument. For the others a negative weapon means supply,
// and any other value must be 0 to 3, because it indexes both the records and the tooltip keys.
void GGunnerInfoPanel::Show(const GUnitGUIStat& row, int32 weapon)
{
    GILayout& layout = Layout();
    const uint32 sheet = Sheet(GameResources::GameInfoWidgetInfo);
    const GLocalizer& text = GLocalizer::Get();
    if (Armour)
    {
        // Only armour types 4 (light) and 5 (heavy) have a picture; every other type hides the
        // indicator.
        if (row.ArmourType != 4 && row.ArmourType != 5)
        {
            Hide();
            return;
        }
        const bool heavy = row.ArmourType == 5;
        ShownGlyph = heavy ? kHeavyArmour : kLightArmour;
        SetImage(sheet, ShownGlyph);
        SetTip(text.Lookup(heavy ? "KEY_GUI_HEAVYARMOR" : "KEY_GUI_LIGHTARMOR"));
        GWidget::Show(true);
        return;
    }
    GWidget::Show(true);
    if (weapon < 0)
    {
        ShownGlyph = kSupplyPicture;
        SetImage(sheet, ShownGlyph);
        ShownPicture = -1;
        layout.SetVisible(PictureFrame, false);
        ShownText = GBaseString<char>::Formatted("%d / %d", row.Supply, row.MaxSupply);
        layout.SetTextA(TextFrame, SmallFont(), 2, ShownText.CStr());
        layout.SetColor(TextFrame, GetSkin().NormalColor);
        layout.SetVisible(TextFrame, true);
        SetTip(text.Lookup("KEY_GUI_SUPPLY"));
        return;
    }
    const GUnitGUIStat::GWeapon& record = row.Weapons[weapon];
    ShownGlyph = kWeaponPicture + weapon;
    SetImage(sheet, ShownGlyph);
    // A negative maximum means unlimited ammunition: a picture replaces the count, and Flags picks
    // which of two. Each branch hides the other's frame, since the same indicator may have shown a
    // different record before.
    if (record.MaxAmmo < 0)
    {
        ShownPicture = (record.Flags != 0) ? kUnlimitedReady : kUnlimitedEmpty;
        layout.SetImage(PictureFrame, sheet, ShownPicture);
        layout.SetVisible(PictureFrame, true);
        layout.SetVisible(TextFrame, false);
        ShownText = GBaseString<char>();
    }
    else
    {
        ShownPicture = -1;
        layout.SetVisible(PictureFrame, false);
        ShownText = GBaseString<char>::Formatted("%d / %d", record.Ammo, record.MaxAmmo);
        layout.SetTextA(TextFrame, SmallFont(), 2, ShownText.CStr());
        // The count keeps the normal colour only while Flags is set and rounds are left, so a full
        // weapon with Flags 0 is drawn in the empty colour too.
        layout.SetColor(TextFrame,
                        record.Flags != 0 && record.Ammo > 0 ? GetSkin().NormalColor : kEmptyColour);
        layout.SetVisible(TextFrame, true);
    }
    static const char* const kKeys[4] = {"KEY_GUI_BULLET", "KEY_GUI_HBULLET", "KEY_GUI_AP", "KEY_GUI_HE"};
    GWideString tip = text.Lookup(kKeys[weapon]);
    const GWideString damage = text.Lookup("KEY_GUI_DAMAGE");
    for (int32 i = 0; i < record.Damage.GetCount(); ++i)
    {
        const float d = record.Damage[i];
        // The bonus is a share of the damage, not points: damage 20 with bonus 0.15 reads 20.0 +
        // 3.0. The bonus list may be shorter than the damage list; missing entries count as 0 and
        // add nothing to the line.
        const float b = i < record.DamageBonus.GetCount() ? record.DamageBonus[i] : 0.0f;
        tip += u"\n";
        tip += damage;
        tip += GWideString::Formatted(u": %.1f", double(d));
        if (b * d > 0.0f)
            tip += GWideString::Formatted(u" + %.1f", double(b * d));
    }
    SetTip(tip);
}

// --- GInfoPanel ---------------------------------------------------------------------

GInfoPanel::~GInfoPanel()
{
    // The slot frames are only forgotten here, as they go with the panel's own frame. The children
    // need more care: as members they are destroyed before the base destructor runs, so the panel
    // must not list them by then.
    for (uint32& slot : GroupSlots)
        slot = 0;
    for (uint32& slot : SeatSlots)
        slot = 0;
    NextLevelText = ExperienceBar = ExperienceFill = 0;
    // The pictures and indicators are members: they leave the panel first.
    for (GWidget* child = GetFirstChild(); child != nullptr; child = GetFirstChild())
        RemoveChild(child);
}

// Group pictures stand in two rows of eight, seats in two rows of four. Each slot background
// starts one pixel left of and above its picture. The position set before the call is kept.
void GInfoPanel::Create()
{
    const GameResources::GPublished& skin = GameResources::Get();
    const int32 w = skin.UnitIconWidth, h = skin.UnitIconHeight;
    SetRect(X, Y, kWidth, kHeight);
    SetFillColor(0);
    GWidget::Create();
    GILayout& layout = Layout();
    InsertChild(&Single);
    Single.Create(0, 0, true, GInfoPanelIcon::StyleSingle);
    for (int32 i = 0; i < kGroupSlots; ++i)
    {
        const int32 r = i / 8, c = i % 8;
        layout.CreateFrame(GroupSlots[i], GFrameKinds::KindImage, GetFrame(), 13 + c * (w + 1), r * (h + 1), 0, 0,
                           kTopLeft);
        layout.SetVisible(GroupSlots[i], false);
    }
    for (int32 i = 0; i < kSeatSlots; ++i)
    {
        // Seat columns count from 1, which leaves the width of one picture free beside the
        // indicators. The first seat slot therefore starts at x = w + 178, the same x as the
        // experience text and bar below.
        const int32 r = i / 4, c = i % 4 + 1;
        layout.CreateFrame(SeatSlots[i], GFrameKinds::KindImage, GetFrame(), 177 + c * (w + 1), r * (h + 1), 0, 0,
                           kTopLeft);
        layout.SetVisible(SeatSlots[i], false);
    }
    for (int32 i = 0; i < kGroupSlots; ++i)
    {
        const int32 r = i / 8, c = i % 8;
        InsertChild(&Group[i]);
        Group[i].Create(14 + c * (w + 1), r * (h + 1) + 1, false, GInfoPanelIcon::StyleGroup);
    }
    for (int32 i = 0; i < kSeatSlots; ++i)
    {
        const int32 r = i / 4, c = i % 4 + 1;
        InsertChild(&Seats[i]);
        Seats[i].Create(178 + c * (w + 1), r * (h + 1) + 1, false, GInfoPanelIcon::StyleSeat);
    }
    const int32 weaponY[kWeaponIndicators] = {4, 29, 54};
    for (int32 i = 0; i < kWeaponIndicators; ++i)
    {
        InsertChild(&Weapons[i]);
        Weapons[i].Create(kIndicatorX, weaponY[i], GGunnerInfoPanel::VariantWeapon);
    }
    InsertChild(&ArmourIndicator);
    ArmourIndicator.Create(kIndicatorX, 82, GGunnerInfoPanel::VariantArmour);
    InsertChild(&SupplyIndicator);
    SupplyIndicator.Create(kIndicatorX, 29, GGunnerInfoPanel::VariantSupply);
    layout.CreateFrame(NextLevelText, GFrameKinds::KindText, GetFrame(), w + 178, 1, 0, 0, kTopLeft);
    layout.SetText(NextLevelText, SmallFont(), 0, GLocalizer::Get().Lookup("KEY_GUI_NextLevel").CStr());
    layout.CreateFrame(ExperienceBar, GFrameKinds::KindImage, GetFrame(), w + 178, 18, kExperienceWidth, 7,
                       kTopLeft);
    layout.SetColor(ExperienceBar, kExperienceColour);
    layout.CreateFrame(ExperienceFill, GFrameKinds::KindImage, ExperienceBar, 0, 0, 0, 7, kTopLeft);
    layout.SetColor(ExperienceFill, kExperienceFill);
    // Has to come last, since it uses every picture, slot and experience frame made above.
    Clear();
}

// Slots and experience bar vanish at once, the pictures at their next Draw. The group's shift, the
// background and the indicators stay as they are.
void GInfoPanel::Clear()
{
    const GBaseString<char> none;
    Single.Set(-1, -1, -1.0f, 0.0f, none, false, GWideString(), false);
    for (GInfoPanelIcon& icon : Group)
        icon.Set(-1, -1, -1.0f, 0.0f, none, false, GWideString(), false);
    for (GInfoPanelIcon& icon : Seats)
        icon.Set(-1, -1, -1.0f, 0.0f, none, false, GWideString(), false);
    GILayout& layout = Layout();
    for (uint32 slot : GroupSlots)
        layout.SetVisible(slot, false);
    for (uint32 slot : SeatSlots)
        layout.SetVisible(slot, false);
    layout.SetVisible(NextLevelText, false);
    layout.SetVisible(ExperienceBar, false);
    ExperiencePixels = -1;
}

// Slots and pictures move together by one shift, measured from their places in Create rather than
// from the last position, so repeated calls do not add up.
void GInfoPanel::FitGroupGrid(int32 right)
{
    const GameResources::GPublished& skin = GameResources::Get();
    const int32 w = skin.UnitIconWidth, h = skin.UnitIconHeight;
    constexpr int32 kColumns = 8, kGridLeft = 13;
    const int32 needed = kGridLeft + kColumns * (w + 1) - right;
    // With w 40 the grid ends at 13 + 8 * 41 = 341. If right is 300 it needs to move 41, but with
    // the panel at X 20 the limit is 33, which puts the first slot on the parent's left edge. X
    // must not be below -13, or the clamp's bounds would cross.
    const int32 shift = std::clamp(needed, 0, kGridLeft + X);
    if (shift == GroupShift)
        return;
    GroupShift = shift;
    GILayout& layout = Layout();
    for (int32 i = 0; i < kGroupSlots; ++i)
    {
        const int32 r = i / kColumns, c = i % kColumns;
        layout.SetPosition(GroupSlots[i], kGridLeft - shift + c * (w + 1), r * (h + 1));
        Group[i].SetPosition(kGridLeft + 1 - shift + c * (w + 1), r * (h + 1) + 1);
    }
}

void GInfoPanel::ShowGroupSlot(int32 slot, int32 glyph)
{
    Layout().SetImage(GroupSlots[slot], Sheet(GameResources::GameInfoWidgetInfo), glyph);
    Layout().SetVisible(GroupSlots[slot], true);
}

void GInfoPanel::ShowSeatSlot(int32 slot, int32 glyph)
{
    Layout().SetImage(SeatSlots[slot], Sheet(GameResources::GameInfoWidgetInfo), glyph);
    Layout().SetVisible(SeatSlots[slot], true);
}

void GInfoPanel::HideIndicators()
{
    ArmourIndicator.Hide();
    SupplyIndicator.Hide();
    for (GGunnerInfoPanel& weapon : Weapons)
        weapon.Hide();
}

// Opaque black behind a selection, fully transparent otherwise.
void GInfoPanel::SetBackground(bool selected)
{
    Layout().SetColor(GetFrame(), selected ? 0xFF000000u : 0u);
}

float GInfoPanel::ExperienceFraction(float experience, int32 start, int32 next)
{
    const float r = float(next - start);
    const float e = experience - float(start);
    // Without a positive span there is nothing to divide by: the bar counts as full once the start
    // is reached and as empty before.
    if (r <= 0.0f)
        return e >= 0.0f ? 1.0f : 0.0f;
    const float fraction = e / r;
    return fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
}

// With show false nothing changes, not even what is already visible. The experience bar is only
// ever turned on here, so Clear has to run before a row of another kind.
void GInfoPanel::ShowUnitDetails(const GUnitGUIStat& row, bool show)
{
    if (!show)
        return;
    ArmourIndicator.Show(row, 0);
    if (row.MaxSupply > 0)
        SupplyIndicator.Show(row, -1);
    else
        SupplyIndicator.Hide();
    int32 used = 0;
    // Goes from record 3 down to 0 and packs the weapons found into the indicators from the top.
    // With only records 0 and 2 present, the first indicator shows 2, the second 0 and the third
    // hides. If all four are present, record 0 gets no place. A maximum of 0 means no such weapon;
    // negative ones count as present.
    for (int32 k = 3; k >= 0 && used < kWeaponIndicators; --k)
        if (row.Weapons[k].MaxAmmo != 0)
            Weapons[used++].Show(row, k);
    for (; used < kWeaponIndicators; ++used)
        Weapons[used].Hide();
    if (row.StatKind != GUnitGUIStat::KindUnit && row.StatKind != GUnitGUIStat::KindHero)
        return;
    const GGameVariables& variables = GetGameVariables();
    int32 start = 0, next = 0;
    if (row.StatKind == GUnitGUIStat::KindHero)
    {
        // A hero's level is looked up from the experience, cut to a whole number, while a unit's
        // row brings its level along.
        const int32 level = variables.GetHeroLevelForXp(int32(row.Experience));
        start = variables.GetHeroXpForLevel(level);
        next = variables.GetHeroXpForLevel(level + 1);
    }
    else
    {
        start = variables.GetUnitXpForLevel(row.Level);
        next = variables.GetUnitXpForLevel(row.Level + 1);
    }
    // Experience 150 between 100 and 300 is a fraction of 0.25, so 25 of the 100 pixels are
    // filled.
    ExperiencePixels = int32(ExperienceFraction(row.Experience, start, next) * float(kExperienceWidth));
    GILayout& layout = Layout();
    layout.SetVisible(NextLevelText, true);
    layout.SetVisible(ExperienceBar, true);
    layout.SetSize(ExperienceFill, ExperiencePixels, 7);
}
