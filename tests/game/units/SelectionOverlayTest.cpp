// The status overlay of live units: health bars, warning icons, the
// overlay's frames with their brackets and sweep, and the names under the
// pointer.

#include <utility>
#include <vector>

#include "SelectionTestSupport.h"
#include "game/units/animation/StatusOverlay.h"
#include "game/units/unit/Gunner.h"

namespace
{
// Tries the colour function alone at its borders, then takes one unit through four states: just
// hit, hit too long ago, selected, and selected with overlays switched off. The steps build on
// each other, so their order matters.
TEST_F(SelectionTest, HealthBarColoursAndTimeAfterAHit)
{
    struct Case
    {
        float HP;
        uint32 Colour;
    };
    // Each border is tested from both sides. Green starts at 0.6 inclusive and yellow at 0.25
    // inclusive, so 0.59 is already yellow and 0.24 already red.
    for (const Case& c : {Case{1.0f, kHealthBarGreen}, Case{0.6f, kHealthBarGreen}, Case{0.59f, kHealthBarYellow},
                          Case{0.25f, kHealthBarYellow}, Case{0.24f, kHealthBarRed}, Case{0.0f, kHealthBarRed}})
        EXPECT_EQ(HealthBarColour(c.HP), c.Colour) << c.HP;

    GWorld& world = World();
    const int32 enemy = Create("units/Tank.unit", 40, 20, 1);
    GUnit& unit = Unit(enemy);
    unit.SeenByPlayer[0] = true;
    unit.HP = 0.5f;
    unit.SetCollisionRadius(2.0f);
    // The cast keeps the subtraction signed, so a frame counter below 39 gives a negative frame
    // instead of wrapping round.
    unit.LastAttackedFrame = int32(Logic.Frame) - 39;
    GUnitStatusOverlay overlay = unit.GetStatusOverlay(0);
    EXPECT_TRUE(overlay.HealthBar);
    EXPECT_EQ(overlay.BarColour, kHealthBarYellow);
    // Matches radius 2.0 times HP 0.5. The length is not in pixels yet: the frames test below
    // multiplies by the place's scale.
    EXPECT_FLOAT_EQ(overlay.BarLength, 1.0f);
    EXPECT_FALSE(overlay.Brackets);
    // One more frame makes the hit 40 frames old, and the bar goes. At 39 it still showed, so the
    // time after a hit ends at exactly 40.
    Logic.Frame += 1;
    EXPECT_FALSE(unit.GetStatusOverlay(0).HealthBar);
    // Bit 0 of the selection brings the bar back although the hit is too old to show it, and adds
    // the brackets.
    unit.ClientSelection = 1;
    unit.GroupID = 4;
    overlay = unit.GetStatusOverlay(0);
    EXPECT_TRUE(overlay.HealthBar);
    EXPECT_TRUE(overlay.Brackets);
    EXPECT_EQ(overlay.GroupNumber, 4);
    // The switch overrides the selection. The overlay reports group 0 while the unit's own GroupID
    // is still 4.
    world.ShowUnitOverlays = false;
    overlay = unit.GetStatusOverlay(0);
    EXPECT_FALSE(overlay.HealthBar);
    EXPECT_EQ(overlay.GroupNumber, 0);
}

TEST_F(SelectionTest, AmmunitionAndRepairIconsBlinkOnOppositeHalfSeconds)
{
    // The gun goes into the prototype before the tank is created, because the live unit gets its
    // gunners from there; the count checked below confirms it.
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    GPGunner* gun = new GPGunner();
    gun->HorizontalRotation = new GPGunnerHorizontalRotation();
    proto.Gunners.Add(gun);
    const int32 tank = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(tank);
    unit.MovementMask = 1;
    unit.SeenByPlayer[0] = true;
    ASSERT_EQ(unit.GetGunners().GetCount(), 1);
    unit.ShowAmmo = 0;
    unit.GetGunners()[0]->Ammo = 0.05f;
    unit.HP = 0.1f;
    // The argument is a clock in microseconds: 200000 / 500000 is 0, an even half-second, and
    // 700000 / 500000 is 1, an odd one. Asking for an overlay can also play a speech, yet these
    // two calls together leave just one on record.
    const GUnitStatusOverlay even = unit.GetStatusOverlay(200000);
    const GUnitStatusOverlay odd = unit.GetStatusOverlay(700000);
    EXPECT_EQ(even.AmmoState, kWarningBlinking);
    EXPECT_FALSE(even.AmmoIcon);
    EXPECT_TRUE(odd.AmmoIcon);
    EXPECT_EQ(even.RepairState, kWarningBlinking);
    EXPECT_TRUE(even.RepairIcon);
    EXPECT_FALSE(odd.RepairIcon);
    // The owner hears the warning once, when the state first turns on.
    EXPECT_EQ(Selection.Speeches, (std::vector<std::pair<int32, int32>>{{tank, 3}}));
    unit.GetGunners()[0]->Ammo = 0.0f;
    unit.NonUsable = true;
    // Asked on an even half-second, when a blinking ammunition icon would be hidden, so a visible
    // icon shows that the steady state ignores the clock.
    const GUnitStatusOverlay empty = unit.GetStatusOverlay(200000);
    EXPECT_EQ(empty.AmmoState, kWarningSteady);
    EXPECT_TRUE(empty.AmmoIcon);
    EXPECT_EQ(empty.RepairState, kWarningSteady);
}

} // namespace

namespace
{
// Gives every unit the same screen rectangle, x 100 to 140 and y 200 to 230, at 10 pixels to a
// world unit, wherever the unit stands. The pixel numbers expected below all derive from this.
struct FixedPlace : GIUnitOverlayPlaces
{
    bool OnScreen = true;
    bool GetUnitScreenPlace(const GUnit&, GOverlayPlace& place) override
    {
        place.Rect = GFrameRect{100, 200, 40, 30};
        place.Scale = 10.0f;
        // The place is filled in even when the unit is off screen, so only the return value tells
        // the two apart.
        return OnScreen;
    }
};

TEST_F(SelectionTest, OverlayFramesShowTheBarAndGroupAndGoWhenNotWanted)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.RevealAll = false;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    ASSERT_NE(world.GetSelectionFont(), 0u);
    GILayout& layout = *Engine->GetLayoutObject();
    FixedPlace places;
    const int32 index = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(index);
    unit.SetCollisionRadius(2.0f);
    unit.HP = 0.2f;
    {
        GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont());
        // HP is already 0.2 here, but low health alone does not call for a bar: the tank is
        // neither selected nor freshly hit.
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(frames.Get(index).Background, 0u); // nothing wanted

        unit.ClientSelection = 1;
        unit.GroupID = 7;
        frames.Refresh(unit, places, 0);
        // A copy, not a reference, so it still holds these handles after later refreshes and can
        // be compared with the new ones.
        const GStatusOverlayFrames::Frames made = frames.Get(index);
        ASSERT_NE(made.Background, 0u);
        ASSERT_NE(made.Bar, 0u);
        ASSERT_NE(made.Group, 0u);
        EXPECT_EQ(layout.GetColor(made.Background), kHealthBarBackground);
        EXPECT_EQ(layout.GetColor(made.Bar), kHealthBarRed);
        const GFrameRect back = layout.GetRect(made.Background);
        EXPECT_EQ(back.Width, 20); // scale 10 x radius 2
        EXPECT_EQ(back.Height, kHealthBarHeight);
        // The bar is centred over the rectangle: 100 + (40 - 20) / 2 = 110.
        EXPECT_EQ(back.X, 110);
        EXPECT_LT(back.Y, 200);
        EXPECT_EQ(layout.GetRect(made.Bar).Width, 4); // HP 0.2 of it

        // 0.7 is above the 0.6 border, so the colour turns green. The same handle afterwards shows
        // that the frame was changed in place, not made anew.
        unit.HP = 0.7f;
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(layout.GetColor(frames.Get(index).Bar), kHealthBarGreen);
        EXPECT_EQ(frames.Get(index).Background, made.Background); // frames are kept

        // Off screen: every frame goes.
        places.OnScreen = false;
        // The unit is still selected, so only its place on screen can be the reason the frames go.
        // A released frame reads back as handle 0.
        frames.Refresh(unit, places, 0);
        EXPECT_EQ(frames.Get(index).Background, 0u);
        EXPECT_EQ(frames.Get(index).Group, 0u);
        places.OnScreen = true;
        frames.Refresh(unit, places, 0);
        EXPECT_NE(frames.Get(index).Group, 0u);
    }
}
} // namespace

namespace
{
// The skin's overlay sheet, made by the build.
struct OverlaySheet
{
    // Handle gets its 0 before this body runs, so a load that leaves it untouched is caught by the
    // test's check for a non-zero handle.
    explicit OverlaySheet(GIEngine& engine) : Engine(engine) { engine.LoadFont(Handle, kStatusOverlaySheet); }
    // Runs on every way out of the test, including the early return of a failed ASSERT.
    ~OverlaySheet() { Engine.ReleaseFont(Handle); }
    GIEngine& Engine;
    uint32 Handle = 0;
};

TEST_F(SelectionTest, OverlayFramesDrawBracketsAndBlinkTheWarningIcons)
{
    UseProjectData();
    GPVehicleUnit& proto = static_cast<GPVehicleUnit&>(*Prototypes.ByName["units/Tank.unit"]);
    GPGunner* gun = new GPGunner();
    gun->HorizontalRotation = new GPGunnerHorizontalRotation();
    proto.Gunners.Add(gun);
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.RevealAll = false;
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    GILayout& layout = *Engine->GetLayoutObject();
    OverlaySheet sheet(*Engine);
    ASSERT_NE(sheet.Handle, 0u);
    FixedPlace places;
    const int32 index = Create("units/Tank.unit", 40, 20);
    GUnit& unit = Unit(index);
    unit.SetCollisionRadius(2.0f);
    unit.SeenByPlayer[0] = true;
    unit.ClientSelection = 1;
    unit.HP = 1.0f;
    // Stops the test before the gunner at index 0 is used.
    ASSERT_EQ(unit.GetGunners().GetCount(), 1);
    // Full ammunition and full health keep both warnings off, so the first refresh shows the
    // brackets without icons.
    unit.GetGunners()[0]->Ammo = 1.0f;

    // Declared after the sheet, so these frames are destroyed before the sheet's handle is
    // released.
    GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont(), sheet.Handle);
    frames.Refresh(unit, places, 0);
    GStatusOverlayFrames::Frames made = frames.Get(index);
    // Brackets at the rectangle's two sides, as high as it, white for a
    // unit only this machine selected.
    ASSERT_NE(made.LeftBracket, 0u);
    ASSERT_NE(made.RightBracket, 0u);
    const GFrameRect left = layout.GetRect(made.LeftBracket), right = layout.GetRect(made.RightBracket);
    EXPECT_EQ(left.X, 100);
    EXPECT_EQ(left.Y, 200);
    EXPECT_EQ(left.Height, 30);
    EXPECT_GT(left.Width, 0);
    // The right bracket is measured by its outer edge, 100 + 40 = 140, which leaves its width
    // free.
    EXPECT_EQ(right.X + right.Width, 140);
    EXPECT_EQ(right.Height, 30);
    EXPECT_EQ(layout.GetColor(made.LeftBracket), 0xFFFFFFFFu);
    EXPECT_EQ(layout.GetColor(made.RightBracket), 0xFFFFFFFFu);
    EXPECT_EQ(made.Ammo, 0u);
    EXPECT_EQ(made.Repair, 0u);

    // Low ammunition and a badly damaged tank: over two seconds of the
    // clock the ammunition icon shows on odd half-seconds, the repair icon
    // on even ones.
    unit.GetGunners()[0]->Ammo = 0.05f;
    unit.HP = 0.1f;
    // Eight samples, two in each half-second. For example 750000 / 500000 is 1, so only the
    // ammunition icon shows; 1000000 / 500000 is 2, so only the repair icon does.
    for (int64 timer = 0; timer < 2000000; timer += 250000)
    {
        frames.Refresh(unit, places, timer);
        made = frames.Get(index);
        const bool odd = (timer / 500000) % 2 == 1;
        EXPECT_EQ(made.Ammo != 0, odd) << timer;
        EXPECT_EQ(made.Repair != 0, !odd) << timer;
    }
    // Both icons above the bar, at the rectangle's two ends.
    frames.Refresh(unit, places, 700000);
    made = frames.Get(index);
    ASSERT_NE(made.Ammo, 0u);
    const int barTop = layout.GetRect(made.Background).Y;
    const GFrameRect ammo = layout.GetRect(made.Ammo);
    EXPECT_EQ(ammo.X, 100);
    // Y grows downwards, so the icon's lower edge must be a smaller number than the bar's top.
    EXPECT_LT(ammo.Y + ammo.Height, barTop);
    EXPECT_GT(ammo.Width, 0);
    // The repair icon has no frame on odd half-seconds, so its rectangle can be read only after a
    // refresh on an even one.
    frames.Refresh(unit, places, 200000);
    const GFrameRect repair = layout.GetRect(frames.Get(index).Repair);
    EXPECT_EQ(repair.X + repair.Width, 140);
    EXPECT_LT(repair.Y + repair.Height, barTop);

    // Empty and unusable: both icons steady at any time.
    unit.GetGunners()[0]->Ammo = 0.0f;
    unit.NonUsable = true;
    // One time from each half of the blink; a blinking icon would be missing at one of them.
    for (int64 timer : {int64(200000), int64(700000)})
    {
        frames.Refresh(unit, places, timer);
        EXPECT_NE(frames.Get(index).Ammo, 0u) << timer;
        EXPECT_NE(frames.Get(index).Repair, 0u) << timer;
    }

    // Deselected: the brackets go, the rest stays.
    unit.ClientSelection = 0;
    frames.Refresh(unit, places, 200000);
    made = frames.Get(index);
    EXPECT_EQ(made.LeftBracket, 0u);
    EXPECT_EQ(made.RightBracket, 0u);
    EXPECT_NE(made.Ammo, 0u);

    // Without the sheet no brackets or icons are made.
    GStatusOverlayFrames plain(layout, RootFrame, world.GetSelectionFont());
    unit.ClientSelection = 1;
    // Both warnings are still steady and the unit is selected again, so all four frames would be
    // due here if there were a sheet.
    plain.Refresh(unit, places, 200000);
    made = plain.Get(index);
    EXPECT_NE(made.Background, 0u);
    // The handles joined by OR give 0 only if each of them is 0.
    EXPECT_EQ(made.LeftBracket | made.RightBracket | made.Ammo | made.Repair, 0u);
}
} // namespace

namespace
{
// The view refreshes the units it draws and then sweeps: frames of a unit
// it no longer reached (gone, stored or hidden) go at that sweep.
TEST_F(SelectionTest, OverlaySweepReleasesUnitsNotRefreshedSinceTheLastSweep)
{
    UseProjectData();
    Made.reset();
    GWorld& world = WorldWithMap(128, 128);
    world.GetPlayer(0).ControllerType = CONTROLLER_HUMAN;
    GILayout& layout = *Engine->GetLayoutObject();
    FixedPlace places;
    const int32 a = Create("units/Tank.unit", 40, 20), b = Create("units/Tank.unit", 60, 20);
    for (int32 index : {a, b})
    {
        Unit(index).SetCollisionRadius(2.0f);
        // Selection gives both tanks a bar, so a background handle of 0 later can only come from
        // the sweep.
        Unit(index).ClientSelection = 1;
    }
    GStatusOverlayFrames frames(layout, RootFrame, world.GetSelectionFont());
    frames.Refresh(Unit(a), places, 0);
    frames.Refresh(Unit(b), places, 0);
    frames.Sweep();
    EXPECT_NE(frames.Get(a).Background, 0u);
    EXPECT_NE(frames.Get(b).Background, 0u);
    // Only the first tank is refreshed. The second is still alive and selected, but its refresh
    // before the last sweep no longer counts.
    frames.Refresh(Unit(a), places, 0);
    frames.Sweep();
    EXPECT_NE(frames.Get(a).Background, 0u);
    EXPECT_EQ(frames.Get(b).Background, 0u);
    // Nothing refreshed: the next sweep empties it.
    frames.Sweep();
    EXPECT_EQ(frames.Get(a).Background, 0u);
}
} // namespace

namespace
{
// Names: a hero's (through the texts), an unarmed militia man's civilian
// name, the prototype's; soldiers add their carried equipment, an armed
// militia man only in the display name, which shows only under the name
// mark (bit 1) while overlays are on. Texts missing from the tables show
// their keys.
TEST_F(SelectionTest, NamesAndTheDisplayNameUnderThePointer)
{
    GWorld& world = World();
    Prototypes.ByName["units/Rifleman.unit"]->DisplayName = u"Rifleman";
    Prototypes.Add<GPInfantryUnit>("units/Militia.unit", 1.0f).UnitType = UNITTYPE_MILITIA;
    Prototypes.ByName["units/Militia.unit"]->DisplayName = u"Militia";
    Prototypes.Add<GPEquipmentUnit>("units/Kit.unit", 1.0f).DisplayName = u"Kit";
    Prototypes.ByName["units/Tank.unit"]->DisplayName = u"Tank";
    const int32 rifleman = Create("units/Rifleman.unit", 20, 20), hero = Create("units/Rifleman.unit", 24, 20);
    const int32 militia = Create("units/Militia.unit", 28, 20), tank = Create("units/Tank.unit", 40, 20);
    static_cast<GInfantryUnit&>(Unit(hero)).HeroName = u"KEY_Hero_Adler";
    const int32 kit = Create("units/Kit.unit", 30, 30), other = Create("units/Kit.unit", 32, 30);
    // The hero is given no equipment, so his case shows the bare name and says nothing about a
    // hero who carries some.
    Unit(rifleman).EquipmentUnitIdx = kit;
    Unit(militia).EquipmentUnitIdx = other;
    Unit(tank).EquipmentUnitIdx = kit; // not a soldier: no suffix

    // Name is what GetName gives and Display what GetDisplayName gives under the name mark; they
    // differ only for the armed militia man.
    struct Case
    {
        int32 Unit;
        bool Armed;
        const char16_t* Name;
        const char16_t* Display;
    };
    const Case cases[] = {
        {rifleman, false, u"Rifleman (Kit)", u"Rifleman (Kit)"},
        {hero, false, u"KEY_Hero_Adler", u"KEY_Hero_Adler"},
        {militia, false, u"Afghan Civilian 1", u"Afghan Civilian 1"},
        {militia, true, u"Militia", u"Militia (Kit)"},
        {tank, false, u"Tank", u"Tank"},
    };
    for (const Case& c : cases)
    {
        GUnit& unit = Unit(c.Unit);
        unit.IsActiveMilitia = c.Armed;
        // Bit 0 alone is an ordinary selection and leaves the display name empty; the value 2 set
        // below is the name mark without a selection.
        unit.ClientSelection = 1;
        EXPECT_TRUE(unit.GetName() == GBaseString<GWChar>(c.Name)) << c.Unit;
        EXPECT_TRUE(unit.GetDisplayName().IsEmpty()) << c.Unit;
        unit.ClientSelection = 2;
        EXPECT_TRUE(unit.GetDisplayName() == GBaseString<GWChar>(c.Display)) << c.Unit;
        world.ShowUnitOverlays = false;
        EXPECT_TRUE(unit.GetDisplayName().IsEmpty()) << c.Unit;
        // All cases share one world, so the overlays must be back on or the next case would find
        // its display name empty.
        world.ShowUnitOverlays = true;
    }
}
} // namespace
