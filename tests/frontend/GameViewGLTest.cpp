// The real main window on OpenGL (off screen under SDL_VIDEODRIVER=offscreen)
// driven with injected input from the main menu through the scenario list
// into an authored scenario: the loading screen, then the running mission
// with its map drawn and the HUD's panels, clock and money; the window
// started straight onto a map, movie capture, the in-game forms, the won
// mission, the TV window, the info panel and the hero pool. Pictures:
// build/pictures/gameview_loading.tga, build/pictures/gameview_mission.tga
// and the others named at each case (the player's input:
// GameViewInputGLTest.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "game/logic/frame/TVPool.h"
#include "game/mission/Mission.h"
#include "game/view/hud/GameResources.h"
#include "game/view/hud/GameSkin.h"
#include "game/view/mission/GameViewRules.h"
#include "frontend/GameViewGLFixture.h"

namespace
{
// Distinct colours of a rectangle, to tell a drawn picture from a fill.
size_t Colours(GImage& image, int x0, int y0, int x1, int y1)
{
    std::set<uint32> seen;
    for (int y = y0; y < y1; y += 3)
        for (int x = x0; x < x1; x += 3)
            seen.insert(At(image, x, y) & 0xFFFFFFu);
    return seen.size();
}

// Where a cell of an icon sheet is drawn at (x, y) of a shot: of the cell's
// pixels above `rows` that its model covers (those unlike the cell's plain
// fill just inside its frame), every `step`th in each direction, how many
// there are and how many the shot shows within a tolerance.
struct GCellMatch
{
    int Covered = 0, Shown = 0;
};
GCellMatch MatchCell(GImage& shot, int x, int y, GImage& sheet, const GIconGrid& grid, int glyph, int rows,
                     int step = 3)
{
    GCellMatch match;
    int32 ox = 0, oy = 0;
    if (!grid.GlyphOrigin(glyph, ox, oy))
        return match;
    const uint32 fill = At(sheet, ox + 1, oy + 1) & 0xFFFFFFu;
    for (int cy = 1; cy < rows; cy += step)
        for (int cx = 1; cx < grid.CellWidth - 1; cx += step)
        {
            const uint32 cell = At(sheet, ox + cx, oy + cy) & 0xFFFFFFu;
            if (cell == fill)
                continue;
            ++match.Covered;
            match.Shown += CountNear(shot, x + cx, y + cy, x + cx + 1, y + cy + 1, cell, 16);
        }
    return match;
}
} // namespace

TEST_F(GameViewGLTest, MainMenuThroughTheScenarioListIntoTheRunningMission)
{
    GGameViewForm* view = StartScenario();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    ASSERT_NE(GetWorld(), nullptr);
    ASSERT_NE(GLoadForm::Get(), nullptr);

    GImage loading;
    Shoot("gameview_loading", loading);
    // The loading picture fills the screen: the same pixels as its file.
    GImage background;
    ASSERT_TRUE(background.LoadTGA(TESS_BINARY_DIR "/data/menu/backgrounds/loading.tga", "test"));
    ASSERT_EQ(background.Width, 1024);
    int same = 0;
    const int points[][2] = {{512, 384}, {100, 600}, {900, 200}, {300, 700}, {700, 500}};
    for (const auto& p : points)
        same += CountNear(loading, p[0], p[1], p[0] + 1, p[1] + 1, At(background, p[0], p[1]) & 0xFFFFFFu, 12);
    EXPECT_GE(same, 4);

    // Frames of 50 ms: past logic frame 20 the mission shows.
    RunUntilMissionShows();
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_GT(view->GetMission().GetLogic()->GetFrame(), 25);
    // The script's starting money is an income: the money text blinks for
    // five seconds; the picture waits for a half in which it shows.
    const int64 income = view->GetMission().GetLogic()->LastIncomeTime[GetWorld()->GetLocalPlayer()];
    for (int i = 0; i < 20 && !GameViewRules::MoneyTextShown(Timer->GetTimeH(), income); ++i)
        Frame();

    GImage mission;
    Shoot("gameview_mission", mission);
    // The map is drawn above the HUD strip: a picture, not the clear colour
    // and not the loading picture.
    EXPECT_GT(Colours(mission, 0, 0, 1024, 631), 200u);
    EXPECT_LT(CountNear(mission, 0, 0, 1024, 631, 0x000000u, 4), 1024 * 631 / 4);
    int stillLoading = 0;
    for (const auto& p : points)
        if (p[1] < 631)
            stillLoading +=
                CountNear(mission, p[0], p[1], p[0] + 1, p[1] + 1, At(background, p[0], p[1]) & 0xFFFFFFu, 2);
    EXPECT_LT(stillLoading, 3);
    // The clock and the money at the top left in light text on the upper
    // panel, the speed at the top right below the button panel.
    EXPECT_GT(CountNear(mission, 30, 8, 100, 32, 0xFFFFFFu, 60), 20);
    EXPECT_GT(CountNear(mission, 114, 8, 190, 32, 0xFFFFFFu, 60), 20);
    EXPECT_GT(CountNear(mission, 980, 44, 1024, 70, 0xFFFFFFu, 60), 10);
    // The panels on the game skin's sheets: the upper panel and the button
    // panel at the top corners, the minimap, info and command panels along
    // the bottom (the command panel's point beside its buttons).
    const uint32 panel = 0x38424Au;
    const int panels[][2] = {{5, 50}, {240, 5}, {1020, 5}, {740, 40}, {5, 525}, {250, 520},
                             {512, 700}, {300, 650}, {1020, 762}, {710, 590}};
    for (const auto& p : panels)
        EXPECT_EQ(CountNear(mission, p[0], p[1], p[0] + 1, p[1] + 1, panel, 6), 1) << p[0] << "," << p[1];
    // The minimap's round picture sits in its panel's corner.
    EXPECT_EQ(CountNear(mission, 130, 640, 131, 641, panel, 6), 0);
    // Between the panels the map shows.
    EXPECT_EQ(CountNear(mission, 512, 560, 513, 561, panel, 6), 0);

    // Within five seconds of the income the money goes in its dark halves:
    // the clock stays, the money's text is gone.
    bool hiddenHalf = false;
    for (int i = 0; i < 20 && !hiddenHalf; ++i)
    {
        Frame();
        hiddenHalf = Timer->GetTimeH() - income < 5000000 && !GameViewRules::MoneyTextShown(Timer->GetTimeH(), income);
    }
    ASSERT_TRUE(hiddenHalf);
    GImage blinked;
    Shoot("gameview_money_blink", blinked);
    EXPECT_GT(CountNear(blinked, 30, 8, 100, 32, 0xFFFFFFu, 60), 20);
    EXPECT_LT(CountNear(blinked, 114, 8, 190, 32, 0xFFFFFFu, 60), 3);

    // A media van on the field shows the balance scale under the clock: a
    // rating of 0.8 a red bar of 28 pixels left of the middle, over the
    // scale's light left half; the dark right half stays bare. Paused, no
    // logic frame recounts the vans (build/pictures/gameview_balance.tga).
    GGameLogic& logic = *view->GetMission().GetLogic();
    logic.SetSpeed(0);
    logic.MediaVanPresent = true;
    GetWorld()->GetPlayer(GetWorld()->GetLocalPlayer()).IncomeFactor = 0.8f;
    Frame();
    GImage balance;
    Shoot("gameview_balance", balance);
    const struct
    {
        int X;
        uint32 Colour;
    } scale[] = {{55, 0x000000u}, {80, 0xAFAFAFu}, {100, 0xCA4324u}, {123, 0xCA4324u}, {160, 0x2F2F2Fu}};
    for (const auto& p : scale)
        EXPECT_EQ(CountNear(balance, p.X, 44, p.X + 1, 49, p.Colour, 6), 5) << p.X;
}


// The window started as by "tessarine -map <the authored scenario>".
using GameViewMapSwitchGLTest = GameViewGLTest;

// "-map" on the command line starts the scenario on that map without the
// menus: the window's first screen is the game view, which shows the
// running mission with the map's own units. Picture:
// build/pictures/gameview_map_switch.tga.
TEST_F(GameViewMapSwitchGLTest, MapSwitchStartsStraightOntoTheMap)
{
    GGameViewForm* view = StartOnMap();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(GetCurrentCampaign(), nullptr);
    EXPECT_EQ(GetCurrentCampaign()->Kind, GCampaign::KindScenario);
    EXPECT_STREQ(GetCurrentCampaign()->MapName.CStr(), "maps/scenario/Alder Ridge.map");
    ASSERT_NE(GetWorld(), nullptr);
    EXPECT_GT(view->GetMission().GetLogic()->GetFrame(), 25);
    int32 units = 0;
    for (int32 i = GetWorld()->UnitHeap.FindNextUsed(-1); i >= 0; i = GetWorld()->UnitHeap.FindNextUsed(i))
        ++units;
    EXPECT_GT(units, 0);
    GImage picture;
    Shoot("gameview_map_switch", picture);
    // The map above the HUD strip, the panels' colour at the upper panel.
    EXPECT_GT(Colours(picture, 0, 0, 1024, 631), 200u);
    EXPECT_EQ(CountNear(picture, 240, 5, 241, 6, 0x38424Au, 6), 1);
}

// With "-movierec" the capture key writes every rendered frame into a
// folder of its own under the home path, and every frame is 1/25 s of
// game time whether capturing or not; a second capture within the same
// second gets its own folder.
TEST_F(GameViewMapSwitchGLTest, MovieCaptureWritesFramesIntoAFolderOfItsOwn)
{
    GGameViewForm* view = StartOnMap();
    ASSERT_NE(view, nullptr);
    GetSettings().MovieRecord = 1;
    // The capture key is a development binding: enabled here.
    GetCurrentOptions().Hotkeys[96].Flags = 0;
    constexpr int kF8 = 0x42;
    const int64 before = Timer->GetTimeH();
    Frame(0);
    EXPECT_EQ(Timer->GetTimeH() - before, 40000);
    PressKey(kF8);
    const std::string first = view->GetMovieFolder();
    ASSERT_FALSE(first.empty());
    Frame(0);
    Frame(0);
    PressKey(kF8);
    EXPECT_TRUE(view->GetMovieFolder().empty());
    Frame(0);
    PressKey(kF8);
    const std::string second = view->GetMovieFolder();
    PressKey(kF8);
    GetSettings().MovieRecord = 0;
    GetCurrentOptions().Hotkeys[96].Flags = HOTKEY_DISABLED;
    namespace fs = std::filesystem;
    EXPECT_TRUE(fs::exists(first + "/00000.tga"));
    EXPECT_TRUE(fs::exists(first + "/00001.tga"));
    EXPECT_FALSE(fs::exists(first + "/00002.tga"));
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    // The frame is the picture of the running mission.
    GImage frame;
    ASSERT_TRUE(frame.LoadTGA((first + "/00000.tga").c_str(), "test"));
    EXPECT_EQ(frame.Width, 1024);
    EXPECT_EQ(CountNear(frame, 240, 5, 241, 6, 0x38424Au, 6), 1);
    fs::remove_all(first);
    fs::remove_all(second);
}

// A player's way through the in-game forms with injected input: the
// scenario's objectives beside the right edge; Escape opens the in-game
// menu over the paused mission; the game is saved under a typed name and
// loaded again from the menu at the saved moment; the abort menu's quit
// leads back to the main menu. Pictures: build/pictures/gameview_objectives,
// gameview_menu and gameview_save.
TEST_F(GameViewGLTest, InGameMenuSavesLoadsAndLeavesTheMission)
{
    GGameViewForm* view = StartScenario();
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GGameLogic& logic = *view->GetMission().GetLogic();
    GImage mission;
    Shoot("gameview_menu_before", mission);

    // The objectives: the scenario's list in its colours.
    view->OpenObjectivesForm();
    GObjectivesForm* objectives = view->GetObjectivesForm();
    ASSERT_NE(objectives, nullptr);
    GTextBox& list = *objectives->GetControl<GTextBox>(GObjectivesForm::TextList);
    ASSERT_GT(list.GetItemCount(), 1);
    const uint32 titles[] = {0xFFFFFF3Fu, 0xFFCCAA20u};
    EXPECT_NE(std::find(std::begin(titles), std::end(titles), list.GetLine(0).Color), std::end(titles));
    GImage shown;
    Shoot("gameview_objectives", shown);
    // The form's panel beside the right edge, its first title in yellow.
    const int fx = objectives->GetX(), fy = objectives->GetY();
    EXPECT_EQ(fx, 1024 - 350);
    EXPECT_GT(CountNear(shown, fx + 12, fy + 44, fx + 330, fy + 70, list.GetLine(0).Color & 0xFFFFFFu, 40), 15);
    view->CloseObjectivesForm();

    // Escape: the menu's column of buttons on the right, the game paused.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 0);
    GImage menu;
    Shoot("gameview_menu", menu);
    int changed = 0, total = 0;
    for (int y = 94; y < 320; y += 4)
        for (int x = 770; x < 1010; x += 4, ++total)
            changed += (At(menu, x, y) & 0xFFFFFFu) != (At(mission, x, y) & 0xFFFFFFu) ? 1 : 0;
    EXPECT_GT(changed, total / 2);

    // Save: the new-save row takes a typed name; Return writes the game.
    GForm* gameMenu = view->GetGameMenu();
    Click(gameMenu, GGameMenu::ButtonSave);
    auto* save = dynamic_cast<GGameSaveForm*>(view->GetSubForm());
    ASSERT_NE(save, nullptr);
    GMultiColumnList* rows = save->GetList();
    int rowY = -1;
    for (int y = 0; y < rows->GetHeight() && rowY < 0; ++y)
        if (rows->IndexAt(y) == 0)
            rowY = y + 4;
    ASSERT_GE(rowY, 0);
    ClickDesktop(save->GetX() + rows->GetX() + 60, save->GetY() + rows->GetY() + rowY);
    ASSERT_EQ(rows->GetSelection(), 0);
    ASSERT_NE(rows->GetCellEditor(), nullptr);
    Platform::GInputEvent text;
    text.Type = Platform::GInputEvent::Kind::Text;
    text.Text = "Ridge";
    Inject(text);
    GImage typed;
    Shoot("gameview_save", typed);
    const int32 savedFrame = logic.GetFrame();
    PressKey(0x1C);
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 1);
    std::string savedFile;
    const std::string folder = GetSettings().GetProfileDirectory().CStr();
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".save")
            savedFile = entry.path().filename().string();
    ASSERT_FALSE(savedFile.empty());

    // Later, load it from the menu: the saved moment is back.
    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GT(logic.GetFrame(), savedFrame);
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = GetCurrentCampaign()->GetName();
    Services.Header.Description = u"Ridge";
    PressKey(0x01);
    Click(view->GetGameMenu(), GGameMenu::ButtonLoad);
    auto* load = dynamic_cast<GGameLoadForm*>(view->GetSubForm());
    ASSERT_NE(load, nullptr);
    int32 row = -1;
    for (int32 r = 0; r < load->GetList()->GetItemCount(); ++r)
        if (std::string(load->GetList()->GetRowKey(r).CStr()) == savedFile)
            row = r;
    ASSERT_GE(row, 0);
    load->GetList()->SetSelectionSilent(row);
    Click(load, GSavedGamesForm::ButtonAction);
    ASSERT_EQ(Shell->GetGameView(), view);
    EXPECT_FALSE(view->IsGameMenuOpen());
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(view->GetMission().GetLogic()->GetFrame(), savedFrame);
    Frame();

    // The abort menu's quit: back to the main menu.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonAbort);
    GForm* abort = view->GetSubForm();
    ASSERT_NE(dynamic_cast<GAbortMenu*>(abort), nullptr);
    Click(abort, GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell->GetGameView(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
}

// The mission won: the end-of-mission message shows the verdict in green
// over the paused game; its Continue leaves a scenario without a next map
// for the main menu. Picture: build/pictures/gameview_end_mission.tga.
TEST_F(GameViewGLTest, WonMissionShowsTheEndOfMissionMessage)
{
    GGameViewForm* view = StartScenario();
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GetCurrentCampaign()->MapState = GCampaign::MapCompleted;
    Frame();
    GEndMissionMessage* message = view->GetEndMissionMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(view->GetMission().GetLogic()->GetSpeed(), 0);
    GImage end;
    Shoot("gameview_end_mission", end);
    const int mx = message->GetX(), my = message->GetY();
    EXPECT_EQ(mx, 512 - 250);
    EXPECT_EQ(my, 384 - 140);
    EXPECT_GT(CountNear(end, mx + 20, my + 16, mx + 480, my + 48, 0x3FFF3Fu, 40), 20);
    Click(message, GEndMissionMessage::ButtonContinue);
    // The debriefing over the paused game: the success picture with its
    // green band under the verdict (build/pictures/gameview_promotion.tga);
    // its Continue leaves the scenario for the main menu.
    auto* promotion = dynamic_cast<GPromotionView*>(view->GetModalSlot());
    ASSERT_NE(promotion, nullptr);
    GImage debriefing;
    Shoot("gameview_promotion", debriefing);
    EXPECT_GT(CountNear(debriefing, 300, 71, 500, 77, 0x3FA04Fu, 24), 600);
    EXPECT_GT(CountNear(debriefing, 40, 30, 300, 60, 0xD9CAAEu, 60), 20);
    Click(promotion, GPromotionView::ButtonContinue);
    EXPECT_EQ(Shell->GetGameView(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
}

// A script's TV unit shot in the running mission: the view handed the new
// game logic the window's frame picture and the noise sheet, so the window
// shows its bezel round the live picture at the top left. Picture:
// build/pictures/gameview_tv.tga.
TEST_F(GameViewGLTest, TVWindowShowsItsFrameRoundAUnitShot)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GGameLogic& logic = *view->GetMission().GetLogic();
    EXPECT_NE(logic.TVFrameImage, 0u);
    EXPECT_NE(logic.TVFrameSprite, 0u);
    EXPECT_EQ(logic.TVFrameSprite, GameResources::GetSheet(GameResources::TvNoiseInfo));
    GWorld& world = *GetWorld();
    int32 soldier = -1;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0 && soldier < 0; i = world.UnitHeap.FindNextUsed(i))
        if (world.GetUnit(i)->Player == world.GetLocalPlayer() && world.GetUnit(i)->GetPrototype()->IsInfantry())
            soldier = i;
    ASSERT_GE(soldier, 0);
    GTVPool shot;
    shot.Kind = kTVUnitShot;
    shot.Unit = soldier;
    logic.TVPool.Add(shot);
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_TRUE(logic.TVActive);
    GImage tv;
    Shoot("gameview_tv", tv);
    // The window's frame at (0, 66 + offset): the bezel's gold edge and its
    // panel blue beside the picture, which is no longer the black screen.
    const int top = 66 + logic.TVOffsetY;
    EXPECT_EQ(CountNear(tv, 0, top + 90, 1, top + 91, 0xCCAA20u, 8), 1);
    EXPECT_GT(CountNear(tv, 3, top + 40, 18, top + 140, 0x2A3A60u, 40), 100);
    EXPECT_GT(Colours(tv, 22, top + 17, 222, top + 167), 20u);
    // The ground in the picture is lit as in the main view, green, not the
    // black a tint left by the main view's last vehicle made of it.
    int green = 0;
    for (int y = top + 110; y < top + 165; ++y)
        for (int x = 100; x < 220; ++x)
        {
            const uint32 p = At(tv, x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF);
            green += g >= 80 && g > r + 20 ? 1 : 0;
        }
    EXPECT_GT(green, 120 * 55 / 2);
}

// The unit info panel on the scenario map: a soldier selected alone shows
// his large picture (his model, as the build drew it into the sheet) with
// a green bar and his title; a tank its model's picture and weapon
// indicators; the truck its seats with the two soldiers inside.
// Pictures: build/pictures/gameview_info_soldier.tga,
// gameview_info_tank.tga and gameview_info_truck.tga.
TEST_F(GameViewGLTest, InfoPanelShowsTheSelectedSoldierTankAndTruck)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GWorld& world = *GetWorld();
    const int32 local = world.GetLocalPlayer();
    int32 soldier = -1, truck = -1;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        const GUnit& unit = *world.UnitHeap[i];
        if (unit.Player != local)
            continue;
        if (unit.GetPrototype()->IsInfantry() && !unit.Hidden && soldier < 0)
            soldier = i;
        if (unit.GetPrototype()->IsContainer() && truck < 0)
            truck = i;
    }
    ASSERT_GE(soldier, 0);
    ASSERT_GE(truck, 0);
    GAUnit descriptor;
    descriptor.Name = "units/QZR - Vehicles/Tank.unit";
    descriptor.Pos = GPoint2(20.0f, 12.0f);
    descriptor.Player = local;
    const int32 tank = world.CreateUnit(descriptor);
    ASSERT_GE(tank, 0);
    auto selectOnly = [&](int32 chosen) {
        for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
            world.UnitHeap[i]->ClientSelection = i == chosen ? 1 : 0;
        Frame();
    };
    GInfoPanel& info = view->GetUnitInfo();
    // The panel's origin on the screen.
    auto originX = [&] { return view->GetInfoPanel().GetX() + info.GetX(); };
    auto originY = [&] { return view->GetInfoPanel().GetY() + info.GetY(); };

    selectOnly(soldier);
    GImage shot;
    Shoot("gameview_info_soldier", shot);
    GInfoPanelIcon& single = info.GetSingle();
    ASSERT_TRUE(single.IsVisible());
    EXPECT_EQ(single.GetGlyph(), world.GetUnit(soldier)->GetPrototype()->UnitIcon);
    const int sx = originX() + single.GetX(), sy = originY() + single.GetY();
    // The picture is the sheet's cell, not the black panel behind it; the
    // bar of a healthy soldier is green.
    EXPECT_GT(Colours(shot, sx + 4, sy + 4, sx + 160, sy + 80), 1u);
    EXPECT_GT(CountNear(shot, sx + 6, sy + 87, sx + 150, sy + 95, 0x33A020u, 30), 50);
    EXPECT_FALSE(view->GetInfoPanel().GetTitle().IsEmpty());
    EXPECT_FALSE(info.GetWeapon(0).IsVisible() && info.GetWeapon(0).GetGlyph() < 0);
    // The picture is the soldier model the build drew into his cell of the
    // large sheet: the model's pixels above the health bar are on screen.
    GGameSkinInfo skin;
    ASSERT_TRUE(GGameSkinInfo::Load(GGameSkinInfo::kFileName, skin));
    const GIconGrid large = LargeUnitIconGrid(skin);
    GImage sheet;
    ASSERT_TRUE(sheet.LoadTGA(TESS_BINARY_DIR "/data/menu/icons/units_infopanel.tga", "test"));
    const int32 soldierGlyph = single.GetGlyph();
    ASSERT_LT(soldierGlyph, skin.InfantryIconIndexOffset);
    const int barTop = skin.LargeUnitIconHeight - 14;
    const GCellMatch soldierShown = MatchCell(shot, sx, sy, sheet, large, soldierGlyph, barTop);
    EXPECT_GT(soldierShown.Covered, 40);
    EXPECT_GE(soldierShown.Shown * 100, soldierShown.Covered * 95);

    selectOnly(tank);
    Shoot("gameview_info_tank", shot);
    ASSERT_TRUE(single.IsVisible());
    EXPECT_EQ(single.GetGlyph(), world.GetUnit(tank)->GetPrototype()->UnitIcon);
    // The tank's own cell, not the soldier's, is what the panel shows now.
    const GCellMatch tankShown = MatchCell(shot, sx, sy, sheet, large, single.GetGlyph(), barTop);
    EXPECT_GT(tankShown.Covered, 200);
    EXPECT_GE(tankShown.Shown * 100, tankShown.Covered * 95);
    const GCellMatch soldierGone = MatchCell(shot, sx, sy, sheet, large, soldierGlyph, barTop);
    EXPECT_LT(soldierGone.Shown * 100, soldierGone.Covered * 50);
    ASSERT_TRUE(info.GetWeapon(0).IsVisible());
    const int wx = originX() + info.GetWeapon(0).GetX(), wy = originY() + info.GetWeapon(0).GetY();
    EXPECT_EQ(info.GetWeapon(0).GetX(), GInfoPanel::kIndicatorX);
    // The indicator's plate is drawn where the panel is black otherwise.
    EXPECT_LT(CountNear(shot, wx + 2, wy + 2, wx + 20, wy + 20, 0x000000u, 8), 20);

    // Both soldiers board the truck.
    GUnit& carrier = *world.GetUnit(truck);
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world.UnitHeap[i];
        if (unit.Player == local && unit.GetPrototype()->IsInfantry() && !unit.Hidden)
        {
            ASSERT_TRUE(carrier.StoreUnit(i));
        }
    }
    selectOnly(truck);
    Shoot("gameview_info_truck", shot);
    int32 seated = 0;
    for (int32 i = 0; i < GInfoPanel::kSeatSlots; ++i)
        seated += info.GetSeatIcon(i).IsVisible() ? 1 : 0;
    const int32 inside = view->GetHudState().Selection.GetCount() - 1;
    EXPECT_GE(inside, 2);
    EXPECT_EQ(seated, inside);
    EXPECT_TRUE(view->GetHudState().SingleSelection);
    // The seats of the boarded soldiers show their small picture: the
    // model's pixels of their cell in the small sheet, above where a
    // carried item's box may lie. The experience bar's label may lie over
    // a seat's top, so one seat at least shows the whole picture.
    GImage small;
    ASSERT_TRUE(small.LoadTGA(TESS_BINARY_DIR "/data/menu/icons/units_small_panel.tga", "test"));
    int soldierSeats = 0, wholeSeats = 0;
    std::string glyphs;
    for (int32 i = 0; i < GInfoPanel::kSeatSlots; ++i)
    {
        GInfoPanelIcon& seat = info.GetSeatIcon(i);
        glyphs += " " + std::to_string(seat.IsVisible() ? seat.GetGlyph() : -2);
        if (!seat.IsVisible() || seat.GetGlyph() != soldierGlyph)
            continue;
        ++soldierSeats;
        const GCellMatch seatShown =
            MatchCell(shot, originX() + seat.GetX(), originY() + seat.GetY(), small, UnitIconGrid(skin),
                      seat.GetGlyph(), skin.UnitIconHeight - skin.GearIconSize, 1);
        EXPECT_GT(seatShown.Covered, 40) << i;
        EXPECT_GE(seatShown.Shown * 100, seatShown.Covered * 75) << i;
        wholeSeats += seatShown.Shown * 100 >= seatShown.Covered * 95 ? 1 : 0;
    }
    EXPECT_GE(soldierSeats, 2) << glyphs;
    EXPECT_GE(wholeSeats, 1);
}

// The hero pool with a roster over the loading screen: a locked key
// figure and a hero in the squad, two heroes to choose from, an empty
// slot. Picture: build/pictures/hero_pool.tga.
TEST_F(GameViewGLTest, HeroPoolListsTheRosterOverTheLoadingScreen)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    // A single-player campaign on the same map holds the roster.
    ReplaceCurrentCampaign(new GSinglePlayerCampaign(GetCurrentCampaign()->GetName()));
    GArray<GHeroInfo>* roster = GetCurrentCampaign()->GetRoster();
    ASSERT_NE(roster, nullptr);
    roster->Clear();
    const char16_t* names[4] = {u"KEY_Ranger_1", u"KEY_Ranger_2", u"KEY_Ranger_3", u"KEY_Ranger_4"};
    for (int i = 0; i < 4; ++i)
    {
        GHeroInfo& entry = (*roster)[roster->Add(GHeroInfo())];
        entry.Hero.UnitName = "units/QZR - Infantry/Ranger.unit";
        entry.Hero.HeroName = GWideString(names[i]);
        entry.Hero.XP = 300 * (i + 1);
        entry.Hero.SkillPoints = i;
        entry.Hero.Rank = i;
        entry.KeyFigure = i == 0;
        entry.Active = i < 2;
    }
    GetMissionVariables().MaxHeroes = 3;
    auto* pool = new GHeroPool(view->GetMenuBackground(), view, false, nullptr);
    EXPECT_EQ(pool->GetSquadList().GetItemCount(), 3);
    EXPECT_EQ(pool->GetPoolList().GetItemCount(), 2);
    GImage shot;
    Shoot("hero_pool", shot);
    // Rows: the row colour beside the photo; a hero's portrait (the
    // prototype names none: the sheet's first picture), not the dark
    // silhouette of an empty slot.
    const int squadX = GHeroPool::kX + GHeroPool::kSquadX + 6, poolX = GHeroPool::kX + GHeroPool::kPoolX + 6;
    const int rowY = GHeroPool::kY + GHeroPool::kListY + 6;
    constexpr uint32 kSilhouette = 0x303030u;
    for (int x : {squadX, poolX})
    {
        SCOPED_TRACE(x);
        EXPECT_GT(CountNear(shot, x + 100, rowY + 95, x + 130, rowY + 104, 0x202010u, 10), 100);
        // The portrait (42 x 58 from (10, 11)), inside its edges.
        EXPECT_EQ(CountNear(shot, x + 14, rowY + 16, x + 48, rowY + 66, 0x202010u, 10), 0);
        EXPECT_EQ(CountNear(shot, x + 14, rowY + 16, x + 48, rowY + 66, kSilhouette, 6), 0);
    }
    // The squad's third row is an empty slot: the silhouette, no names.
    const int emptyY = rowY + 2 * GHeroList::kRowHeight;
    EXPECT_GT(CountNear(shot, squadX + 14, emptyY + 16, squadX + 48, emptyY + 66, kSilhouette, 6), 1200);
    EXPECT_EQ(CountNear(shot, squadX + 90, emptyY + 2, squadX + 170, emptyY + 20, 0xFFFFFFu, 90), 0);
    pool->Dismiss();
    delete pool;
}
