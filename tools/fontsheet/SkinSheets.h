#pragma once
// Makers of the widget skin's drawn content: the controls sheets (a ".gui"
// description with its TGA sheet holding every glyph number the widgets
// address, each role in its own colour and shape) and the form
// backgrounds, so no skin images have to be shipped.

#include <string>

// Writes folder + "menu/baseskin/": controls.gui/.tga, controls_ex.gui/.tga
// and the backgrounds medium_menu.tga, buttons_menu.tga, message.tga,
// message_buttonless.tga and fullscreen_menu.tga, and the status overlay's
// sheet overlay.gui/.tga. The folders must exist.
bool GenerateSkinSheets(const std::string& folder, std::string* failure = nullptr);

// Writes the game skin's sheets (the ones "game_skin.ini" names) under
// folder + "menu/panel/" and "menu/icons/": the six HUD panels, the side
// image, the speakers' portraits, the screen noise, the army buttons and
// the unit, hero and skill icon grids. GenerateSkinSheets calls it.
bool GenerateGameSkinSheets(const std::string& folder, std::string* failure = nullptr);

// The white pictures over the command icons (the command panel's sheet)
// and the formation buttons (the info panel's), drawn from our own shapes.
enum class GIconSymbol
{
    None,
    Stop,
    Attack,
    AttackGround,
    HoldFire,
    FreeFire,
    FreeMove,
    HoldMove,
    StandUp,
    DropProne,
    UnloadPassengers,
    UnloadAll,
    DropGear,
    TreatInjuries,
    Supply,
    HideGunners,
    ShowGunners,
    Land,
    TakeOff,
    Mobile,
    DigIn,
    FirePosition,
    Reinforcements,
    Smoke,
    HandGrenade,
    AntiTankMissile,
    AntiAircraftMissile,
    GrenadeLauncher,
    Explosive,
    Detonate,
    Thermite,
    Molotov,
    TankMine,
    FormationLine,
    FormationBlock,
    FormationFree,
};

// The picture of the command sheet's icon glyph (its normal glyph: the
// hover and pressed ones after it carry the same); None for the glyphs
// without one (move and move back are arrows, learning skills a tick).
GIconSymbol GetCommandIconSymbol(int glyph);

// The TV window's animation sheet: glyphs 0-49 (row x 10 + step), each the
// size of the window's picture. Writes base + ".gui" and ".tga".
constexpr int kTVNoiseGlyphs = 50;
constexpr int kTVNoiseGlyphWidth = 200;
constexpr int kTVNoiseGlyphHeight = 150;
bool WriteTVNoiseSheet(const std::string& base, std::string* failure = nullptr);
