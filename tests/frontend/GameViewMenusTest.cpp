// The in-game screen's menus and forms on the recording back end: the
// in-game, abort and multiplayer menus, saving and loading from them, the
// auto-save, the objectives form, hints, the blame notice and the players'
// load progress.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "GameViewTestSupport.h"
#include "core/dstruct/Localizer.h"
#include "engine/include/LayoutTypes.h"
#include "engine/render/Viewport.h"
#include "frontend/InGameForms.h"
#include "frontend/SaveLoadForms.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/PromotionView.h"
#include "frontend/Profile.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"
#include "platform/Events.h"
#include "game/mission/Mission.h"
#include "game/view/mission/ViewMission.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/TextBox.h"
#include "engine/2d/Layout.h"
#include "game/network/Multiplayer.h"
#include "game/script/ScriptResult.h"
#include "game/world/base/GameVariables.h"

namespace
{
// A holder that keeps the codes that reach it.
class GCodeRecorder : public GForm
{
public:
    bool OnCommand(GWidget*, uint32 code, uint32) override
    {
        Codes.push_back(code);
        return true;
    }
    std::vector<uint32> Codes;
};

void ClickChild(GForm* form, int32 id) { form->OnCommand(form->FindChild(id), ButtonCode::Click, 0); }

std::vector<std::u16string> Lines(GTextBox& box)
{
    std::vector<std::u16string> lines;
    for (int32 i = 0; i < box.GetItemCount(); ++i)
        lines.emplace_back(box.GetLine(i).Text.CStr());
    return lines;
}

std::u16string Text(const char* key) { return std::u16string(GLocalizer::Get().Lookup(key).CStr()); }

// The box's text as runs of one colour, each run's lines joined without
// spaces (a long title wraps onto several lines in its colour).
std::vector<std::pair<std::u16string, uint32>> ColourRuns(GTextBox& box)
{
    std::vector<std::pair<std::u16string, uint32>> runs;
    for (int32 i = 0; i < box.GetItemCount(); ++i)
    {
        const GTextBoxLine& line = box.GetLine(i);
        if (runs.empty() || runs.back().second != line.Color)
            runs.emplace_back(std::u16string(), line.Color);
        for (const char16_t* c = line.Text.CStr(); *c != 0; ++c)
            if (*c != u' ')
                runs.back().first += *c;
    }
    return runs;
}

std::u16string NoSpaces(std::u16string text)
{
    std::erase(text, u' ');
    return text;
}
} // namespace

// Escape opens the in-game menu and pauses; each of its buttons opens its
// page on the menu background in place of the last one; Back closes the
// whole stack in one step and the game runs at the requested speed again.
TEST_F(GameViewTest, InGameMenuOpensEachPageAndClosesInOneStep)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    Frame();
    GGameLogic& logic = *view->GetMission().GetLogic();
    ASSERT_EQ(logic.GetSpeed(), 1);
    EXPECT_TRUE(view->OnKeyDown(Platform::VkEscape, 0x01));
    ASSERT_TRUE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 0);
    EXPECT_TRUE(view->GetMenuBackground()->IsVisible());
    auto* menu = dynamic_cast<GGameMenu*>(view->GetGameMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetHighlightedButton(), nullptr);

    struct Case
    {
        int32 button;
        bool subMenu;
        std::function<bool(GForm*)> isPage;
    };
    const Case cases[] = {
        {GGameMenu::ButtonSave, false, [](GForm* f) { return dynamic_cast<GGameSaveForm*>(f) != nullptr; }},
        {GGameMenu::ButtonLoad, false, [](GForm* f) { return f != nullptr && dynamic_cast<GGameSaveForm*>(f) == nullptr; }},
        // The options menu opens its last page at once.
        {GGameMenu::ButtonOptions, true, [](GForm* f) { return f != nullptr; }},
        {GGameMenu::ButtonAbort, false, [](GForm* f) { return dynamic_cast<GAbortMenu*>(f) != nullptr; }},
    };
    for (const Case& c : cases)
    {
        ClickChild(menu, c.button);
        EXPECT_TRUE(c.isPage(view->GetSubForm())) << c.button;
        EXPECT_EQ(view->GetSubMenu() != nullptr, c.subMenu) << c.button;
        EXPECT_EQ(menu->GetHighlightedButton(), menu->FindChild(c.button));
        EXPECT_EQ(logic.GetSpeed(), 0);
    }
    // With the menu open the HUD's codes are not taken.
    EXPECT_FALSE(view->OnMenuCommand(view, GCode("FU00"), 0));
    EXPECT_FALSE(view->IsObjectivesFormOpen());

    EXPECT_TRUE(menu->OnKeyDown(Platform::VkEscape, 0x01));
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(view->GetSubForm(), nullptr);
    EXPECT_EQ(view->GetSubMenu(), nullptr);
    EXPECT_FALSE(view->GetMenuBackground()->IsVisible());
    EXPECT_EQ(logic.GetSpeed(), 1);

    // Paused by the player: closing the menu keeps the pause.
    view->RequestedSpeed = 0;
    logic.SetSpeed(0);
    view->OpenGameMenu(-1);
    ClickChild(dynamic_cast<GForm*>(view->GetGameMenu()), GGameMenu::ButtonBack);
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(logic.GetSpeed(), 0);
}

// The abort menu: Escape goes back only while the mission runs and is
// swallowed after it ended; quit to the main menu leaves the mission.
TEST_F(GameViewTest, AbortMenuEscapeAndQuitToTheMainMenu)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GCampaign* campaign = GetCurrentCampaign();
    const int32 states[] = {GCampaign::MapRunning, GCampaign::MapCompleted, GCampaign::MapFailed};
    for (int32 state : states)
    {
        campaign->MapState = state;
        view->OnMenuCommand(view, GCode("GU00"), 0);
        view->OnMenuCommand(view, GCode("JM00"), 0);
        auto* abort = dynamic_cast<GAbortMenu*>(view->GetSubForm());
        ASSERT_NE(abort, nullptr);
        EXPECT_FALSE(abort->OnKeyDown(Platform::VkReturn, 0x1C));
        EXPECT_TRUE(abort->OnKeyDown(Platform::VkEscape, 0x01)) << state;
        EXPECT_EQ(view->IsGameMenuOpen(), state != GCampaign::MapRunning) << state;
        view->CloseMenus(false);
    }
    campaign->MapState = GCampaign::MapRunning;
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("JM00"), 0);
    ClickChild(view->GetSubForm(), GAbortMenu::ButtonToMenu);
    EXPECT_EQ(Shell().GetGameView(), nullptr);
    EXPECT_NE(Shell().GetMainMenu(), nullptr);
}

// In a multiplayer game saving, loading and restarting are off; the
// highlight goes to the button named.
TEST_F(GameViewTest, MultiplayerMenusSwitchOffSaveLoadAndRestart)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    for (bool multiplayer : {false, true})
    {
        auto* menu = new GGameMenu(view->GetMenuBackground(), view, GGameMenu::ButtonLoad, multiplayer);
        const bool expected[5] = {true, !multiplayer, !multiplayer, true, true};
        for (int32 id = 0; id < 5; ++id)
            EXPECT_EQ(menu->FindChild(id)->IsEnabled(), expected[id]) << id << " " << multiplayer;
        EXPECT_EQ(menu->GetHighlightedButton(), menu->FindChild(GGameMenu::ButtonLoad));
        auto* abort = new GAbortMenu(view->GetMenuBackground(), view, multiplayer);
        EXPECT_EQ(abort->FindChild(GAbortMenu::ButtonRestart)->IsEnabled(), !multiplayer);
        EXPECT_TRUE(abort->FindChild(GAbortMenu::ButtonToMenu)->IsEnabled());
        delete abort;
        delete menu;
        EXPECT_FALSE(view->GetMenuBackground()->IsVisible());
    }
}

// The save form's request writes the game into the profile's folder and
// the load form's choice loads it back through the main window.
TEST_F(GameViewTest, SaveAndLoadFromTheInGameMenu)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    for (int i = 0; i < 5; ++i)
        Frame();
    GetCurrentCampaign()->MapState = GCampaign::MapRunning;
    GGameLogic* logic = view->GetMission().GetLogic();
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("GM00"), 0);
    ASSERT_NE(dynamic_cast<GGameSaveForm*>(view->GetSubForm()), nullptr);
    const int32 savedFrame = logic->GetFrame();
    GSaveRequest request;
    request.FileName = "menu.save";
    request.DisplayName = u"from the menu";
    view->GetSubForm()->SendCommand(GCode("AVS0"), GSaveRequests::Put(request));
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(logic->GetSpeed(), 1);
    const GBaseString<char> directory = GetSettings().GetProfileDirectory();
    EXPECT_TRUE(std::filesystem::exists(GSaveGame::JoinPath(directory.CStr(), "menu.save").CStr()));
    const auto& lines = view->GetMission().GetMission()->MessageLines;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::u16string(lines.back().Text.CStr()), Text("KEY_Msg_Save"));

    // A name the campaign cannot write shows the failure; the game goes on.
    EXPECT_FALSE(view->SaveGame("no/such/folder/x.save", GWideString(u"x")));
    EXPECT_EQ(std::u16string(view->GetMission().GetMission()->MessageLines.back().Text.CStr()),
              Text("KEY_Msg_SaveFailed"));

    for (int i = 0; i < 10; ++i)
        Frame();
    ASSERT_GT(logic->GetFrame(), savedFrame);
    Services.Header.GameType = 1;
    Services.Header.AtMissionStart = false;
    Services.Header.CampaignName = kScenario;
    view->OnMenuCommand(view, GCode("GU00"), 0);
    view->OnMenuCommand(view, GCode("HM00"), 0);
    ASSERT_NE(view->GetSubForm(), nullptr);
    view->GetSubForm()->SendCommand(GCode("AGL0"), GCommandNames::Put("menu.save"));
    ASSERT_EQ(Shell().GetGameView(), view);
    EXPECT_FALSE(view->IsGameMenuOpen());
    ASSERT_TRUE(view->GetLoadFailure().empty()) << view->GetLoadFailure();
    EXPECT_EQ(view->GetMission().GetLogic()->GetFrame(), savedFrame);
}

// The profile's auto-save interval writes a rotating auto-save into the
// profile's folder at the logic frame that is due, once.
TEST_F(GameViewTest, TheGameAutoSavesIntoTheProfileAtItsInterval)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    GetCurrentOptions().AutoSave = AUTOSAVE_1_MIN;
    PastLoading([this] { Frame(); });
    GetCurrentCampaign()->MapState = GCampaign::MapRunning;
    GGameLogic* logic = view->GetMission().GetLogic();
    ASSERT_NE(logic, nullptr);
    logic->SetSpeed(1);
    const std::filesystem::path directory(GetSettings().GetProfileDirectory().CStr());
    const auto autoSaves = [&directory] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            count += entry.path().filename().string().rfind("auto", 0) == 0 ? 1 : 0;
        return count;
    };
    const int before = autoSaves();
    for (int i = 0; i < 1400 && logic->GetFrame() < 1200; ++i)
    {
        EXPECT_EQ(autoSaves(), before) << "frame " << logic->GetFrame();
        Frame();
    }
    ASSERT_EQ(logic->GetFrame(), 1200);
    EXPECT_EQ(autoSaves(), before + 1);
    EXPECT_EQ(view->GetAutoSaveCount(), 1);
    Frame();
    EXPECT_EQ(autoSaves(), before + 1) << "one save per due frame";
    GetCurrentOptions().AutoSave = AUTOSAVE_DISABLED;
}

// The objectives form: which objectives show under the two check boxes,
// each title's text and colour, and check boxes that outlive the form.
TEST_F(GameViewTest, ObjectivesFormFiltersColoursAndKeepsItsBoxes)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    view->OnMenuCommand(view, GCode("FU00"), 0);
    GObjectivesForm* form = view->GetObjectivesForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->IsPlayersVariant());
    EXPECT_EQ(form->GetX(), view->GetWidth() - 350);
    EXPECT_EQ(form->GetY(), 65);
    // Optional objectives show, finished ones not, at first.
    EXPECT_TRUE(form->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_FALSE(form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());

    auto objective = [](const char16_t* name, bool primary, int32 state)
    {
        GMissionObjectiveInfo info;
        info.Name = name;
        info.Description = GWideString(name) + GWideString(u" text");
        info.Primary = primary;
        info.Secondary = !primary;
        info.State = state;
        return info;
    };
    GArray<GMissionObjectiveInfo> all;
    all.Add(objective(u"A", true, 1));
    all.Add(objective(u"B", false, 1));
    all.Add(objective(u"C", true, 2));
    all.Add(objective(u"D", false, 3));
    const std::u16string primary = Text("KEY_GUI_PRIMARY"), optional = Text("KEY_GUI_OPTIONAL");
    struct Title
    {
        std::u16string text;
        uint32 colour;
        uint32 description;
    };
    const Title titles[] = {
        {u"A (" + primary + u")", 0xFFFFFF3Fu, 0xFFFFFFFFu},
        {u"B (" + optional + u")", 0xFFCCAA20u, 0xFFFFFFFFu},
        {u"C (" + primary + u" : " + Text("KEY_GUI_SUCCEEDED") + u")", 0xFF3FAFAFu, 0xFFAFAFAFu},
        {u"D (" + optional + u" : " + Text("KEY_GUI_FAILED") + u")", 0xFFCA4324u, 0xFFAFAFAFu},
    };
    struct Filter
    {
        bool optional, finished;
        std::vector<int> shown;
    };
    const Filter filters[] = {
        {true, true, {0, 1, 2, 3}}, {true, false, {0, 1}}, {false, true, {0, 2}}, {false, false, {0}}};
    GTextBox& list = *form->GetControl<GTextBox>(GObjectivesForm::TextList);
    for (const Filter& f : filters)
    {
        form->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->SetChecked(f.optional);
        form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->SetChecked(f.finished);
        view->FillObjectives(all);
        // Title, description, then a blank line before the next one.
        std::vector<std::pair<std::u16string, uint32>> expected;
        for (size_t i = 0; i < f.shown.size(); ++i)
        {
            const Title& t = titles[f.shown[i]];
            if (i > 0)
                expected.emplace_back(u"", GObjectivesForm::kSeparatorColor);
            expected.emplace_back(NoSpaces(t.text), t.colour);
            expected.emplace_back(NoSpaces(std::u16string(all[f.shown[i]].Description.CStr())), t.description);
        }
        EXPECT_EQ(ColourRuns(list), expected) << f.optional << f.finished;
    }
    // Only optional or finished objectives with both boxes clear: nothing.
    GArray<GMissionObjectiveInfo> rest;
    for (int i = 1; i < 4; ++i)
        rest.Add(all[i]);
    view->FillObjectives(rest);
    EXPECT_EQ(list.GetItemCount(), 0);

    // The boxes as the player left them survive closing, reopening and a
    // new mission.
    form->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->SetChecked(true);
    ClickChild(form, GObjectivesForm::CheckFinished);
    view->OnMenuCommand(view, GCode("FU00"), 0);
    EXPECT_FALSE(view->IsObjectivesFormOpen());
    view->OpenObjectivesForm();
    EXPECT_FALSE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_TRUE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());
    view->LoadMap();
    EXPECT_FALSE(view->IsObjectivesFormOpen());
    view->OpenObjectivesForm();
    EXPECT_FALSE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckOptional)->IsChecked());
    EXPECT_TRUE(view->GetObjectivesForm()->GetControl<GCheckBox>(GObjectivesForm::CheckFinished)->IsChecked());
}

// The small forms' own codes and texts: the hint dialog, the blame notice,
// the players list and the end-of-mission message.
TEST_F(GameViewTest, HintBlameAndPlayerFormsShowTheirTexts)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    auto* holder = new GCodeRecorder();
    view->InsertChild(holder);
    holder->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);

    // A key no table has shows itself; the dialog is modal until deleted.
    auto* hint = new GHintDialog(holder, view, GBaseString<char>("KEY_Hint_Nowhere"));
    EXPECT_EQ(Lines(*hint->GetControl<GTextBox>(GHintDialog::TextHint)),
              std::vector<std::u16string>{u"KEY_Hint_Nowhere"});
    EXPECT_EQ(Shell().GetModalForm(), hint);
    EXPECT_TRUE(hint->OnKeyDown(Platform::VkReturn, 0x1C));
    EXPECT_TRUE(hint->OnKeyDown(Platform::VkSpace, 0x39));
    EXPECT_TRUE(hint->OnCommand(nullptr, GCode("ZZ00"), 0));
    ClickChild(hint, GHintDialog::ButtonClose);
    EXPECT_EQ(holder->Codes, (std::vector<uint32>{GCode("IH00"), GCode("IH00")}));
    delete hint;
    EXPECT_EQ(Shell().GetModalForm(), nullptr);

    // Slots 2 and 5 blamed: their names in slot order, in their colours.
    auto* blame = new GBlameMessage(holder, view);
    bool flags[8] = {};
    flags[5] = flags[2] = true;
    GWideString names[8];
    uint32 colours[8];
    for (int i = 0; i < 8; ++i)
    {
        names[i] = GWideString(u"P") + GWideString(std::u16string(1, char16_t(u'0' + i)).c_str());
        colours[i] = 0xFF000000u + uint32(i);
    }
    blame->SetBlamedPlayers(flags, names, colours);
    GTextBox& blamed = *blame->GetControl<GTextBox>(GBlameMessage::TextNames);
    EXPECT_EQ(Lines(blamed), (std::vector<std::u16string>{u"P2", u"P5"}));
    EXPECT_EQ(blamed.GetLine(1).Color, 0xFF000005u);

    // Teams 1 to 4 first, each followed by a blank line, then the players
    // without a team apart; players not taking part and past the eighth
    // record are left out.
    auto* players = new GObjectivesForm(holder, view, true);
    GArray<GObjectivesPlayer> list;
    const std::pair<const char16_t*, int32> entries[] = {{u"n1", 0}, {u"t2a", 2}, {u"t1", 1}, {u"out", 1},
                                                         {u"n2", 0}, {u"t2b", 2}, {u"n3", 0}, {u"t4", 4},
                                                         {u"ninth", 1}};
    for (const auto& [name, team] : entries)
    {
        GObjectivesPlayer player;
        player.Name = name;
        player.Team = team;
        player.TakesPart = std::u16string(name) != u"out";
        list.Add(player);
    }
    players->RefreshPlayerList(list);
    EXPECT_EQ(Lines(*players->GetControl<GTextBox>(GObjectivesForm::TextList)),
              (std::vector<std::u16string>{u"t1", u"", u"t2a", u"t2b", u"", u"t4", u"", u"n1", u"", u"n2", u"",
                                           u"n3"}));
    ClickChild(players, GObjectivesForm::CheckTeamChat);
    EXPECT_EQ(holder->Codes.back(), GCode("BO00"));

    // End lines: each message split at its line feeds, a blank line after
    // each; no messages, no lines.
    GArray<GWideString> messages;
    messages.Add(GWideString(u"one\ntwo"));
    messages.Add(GWideString(u"three"));
    auto* end = new GEndMissionMessage(view->GetMenuBackground(), view, false, &messages);
    GTextBox& endLines = *end->GetControl<GTextBox>(GEndMissionMessage::TextMessages);
    EXPECT_EQ(Lines(endLines), (std::vector<std::u16string>{u"one", u"two", u"", u"three", u""}));
    EXPECT_EQ(endLines.GetLine(0).Color, GEndMissionMessage::kFailureColor);
    EXPECT_EQ(Shell().GetModalForm(), end);
    end->Dismiss();
    delete end;
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    auto* empty = new GEndMissionMessage(view->GetMenuBackground(), view, true, nullptr);
    EXPECT_EQ(empty->GetControl<GTextBox>(GEndMissionMessage::TextMessages)->GetItemCount(), 0);
    empty->Dismiss();
    delete empty;
    delete holder;
}

// A hint opens once per profile whatever the letter case, pausing the
// game until it is closed; one that comes while another modal form is open
// waits for it and only then counts as shown; with hints off none opens.
TEST_F(GameViewTest, HintsOpenOncePerProfileAndWaitForAModalForm)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GGameLogic& logic = *view->GetMission().GetLogic();
    GProfile& profile = GetCurrentOptions();
    profile.DisabledHints.Clear();
    profile.Hints = true;

    view->ShowHint("KEY_Hint_First");
    GHintDialog* hint = view->GetHintDialog();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(Shell().GetModalForm(), hint);
    EXPECT_EQ(logic.GetSpeed(), 0);
    EXPECT_EQ(hint->GetX(), (view->GetWidth() - hint->GetWidth()) / 2);
    ASSERT_EQ(profile.DisabledHints.GetCount(), 1);
    ClickChild(hint, GHintDialog::ButtonClose);
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    EXPECT_EQ(logic.GetSpeed(), 1);
    for (const char* again : {"KEY_Hint_First", "key_hint_FIRST"})
    {
        view->ShowHint(again);
        EXPECT_EQ(view->GetHintDialog(), nullptr) << again;
    }

    auto* modal = new GEndMissionMessage(view->GetMenuBackground(), view, true, nullptr);
    view->ShowHint("KEY_Hint_Second");
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    EXPECT_EQ(profile.DisabledHints.GetCount(), 1);
    Frame();
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    modal->Dismiss();
    delete modal;
    Frame();
    ASSERT_NE(view->GetHintDialog(), nullptr);
    EXPECT_EQ(profile.DisabledHints.GetCount(), 2);
    EXPECT_TRUE(view->GetHintDialog()->OnKeyDown(Platform::VkReturn, 0x1C));
    EXPECT_EQ(view->GetHintDialog(), nullptr);

    profile.Hints = false;
    view->ShowHint("KEY_Hint_Third");
    Frame();
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    profile.Hints = true;
    profile.DisabledHints.Clear();
}

// The mission's script reaches the hint dialog once per profile, also
// after a restart; a hint number outside the list does nothing.
TEST_F(GameViewTest, ScriptHintsOpenOncePerProfileAcrossRestarts)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    ASSERT_EQ(&view->GetMission().GetLogic()->GetCallback(), static_cast<GGameLogicCallback*>(view));
    GGameVariables& variables = GetGameVariables();
    const GArray<GBaseString<char>> keptHints = variables.Hints;
    variables.Hints.Clear();
    variables.Hints.Add(GBaseString<char>("KEY_Hint_Script"));
    GProfile& profile = GetCurrentOptions();
    profile.DisabledHints.Clear();
    profile.Hints = true;

    const struct
    {
        bool Restart;
        int32 Number;
        bool Opens;
    } cases[] = {{false, 3, false}, {false, -1, false}, {false, 0, true}, {false, 0, false}, {true, 0, false}};
    for (const auto& c : cases)
    {
        if (c.Restart)
        {
            view->LoadMap();
            PastLoading([this] { Frame(); });
        }
        GMission* mission = view->GetMission().GetMission();
        ASSERT_NE(mission, nullptr);
        EXPECT_EQ(mission->ShowHint(c.Number), Script::OK);
        EXPECT_EQ(view->GetHintDialog() != nullptr, c.Opens) << c.Number << " " << c.Restart;
        if (GHintDialog* hint = view->GetHintDialog())
            ClickChild(hint, GHintDialog::ButtonClose);
    }
    EXPECT_EQ(profile.DisabledHints.GetCount(), 1);
    variables.Hints = keptHints;
    profile.DisabledHints.Clear();
}

// An in-game movie without a request keeps the viewport and shows no
// subtitles; one that cannot be opened still runs its request at once.
TEST_F(GameViewTest, InGameMovieRequestsRunEvenWithoutAMovie)
{
    GGameViewForm* view = Start(kScenario);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    GetCurrentOptions().Subtitles = true;
    const int32 mode = view->GetViewportMode();
    view->PlayIngameMovie("Nowhere", GGameView::ActionNone, nullptr);
    EXPECT_FALSE(Shell().IsMoviePlaying());
    EXPECT_EQ(view->GetViewportMode(), mode);
    EXPECT_EQ(Shell().GetSubtitles().GetCount(), 0);
    EXPECT_EQ(view->DeferredAction, GGameView::ActionNone);
    EXPECT_NE(ReadLog().find("movies/ingame/Nowhere.bik could not be opened"), std::string::npos);

    const int32 framesBefore = view->GetMission().GetLogic()->GetFrame();
    ASSERT_GT(framesBefore, GGameViewForm::kLoadingHoldFrames);
    view->PlayIngameMovie("Nowhere", GGameView::ActionLoadMap, nullptr);
    EXPECT_FALSE(Shell().IsMoviePlaying());
    EXPECT_EQ(view->DeferredAction, GGameView::ActionNone);
    // The map was loaded again: a new game logic counting from the start.
    ASSERT_NE(view->GetMission().GetLogic(), nullptr);
    EXPECT_LT(view->GetMission().GetLogic()->GetFrame(), framesBefore);

    // The movie letterboxes the view; its end gives the HUD its viewport
    // back before the promotion screen opens.
    view->PlayIngameMovie("Nowhere", GGameView::ActionPromotion, "maps/Next.map");
    EXPECT_EQ(view->GetViewportMode(), 0);
    EXPECT_NE(dynamic_cast<GPromotionView*>(view->GetModalSlot()), nullptr);
    GetCurrentOptions().Subtitles = false;
}

// Other players' loading reports from the network: bad stages, slots and
// step counts are ignored, the steps done are clamped to the count.
TEST_F(GameViewTest, OtherPlayersLoadProgressIsCheckedAndChatNeedsALine)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    GLoadForm* form = GLoadForm::Get();
    ASSERT_NE(form, nullptr);
    GPlayerSlot slots[8];
    for (int i = 0; i < 8; ++i)
    {
        slots[i].Name = u"Player";
        slots[i].Flags = GMultiplayer::kSlotHuman;
    }
    auto fillWidth = [&](int slot) {
        int w = -1, h = -1;
        GLayout::GetCurrent()->GetSize(form->GetPlayerFill(slot), w, h);
        return w;
    };
    auto report = [&](int32 slot, int32 stage, int32 total, int32 done) {
        GLoadProgressRecord record;
        record.Stage = uint8(stage);
        record.Total = total;
        record.Done = done;
        view->OnLoadProgress(slot, record, slots, 0);
    };
    report(1, 3, 10, 10);
    const int full = fillWidth(1);
    report(1, 3, 10, 5);
    const int half = fillWidth(1);
    ASSERT_GT(full, half);
    const struct
    {
        const char* What;
        int32 Slot, Stage, Total, Done;
        int Width;
    } cases[] = {
        {"stage past the table", 1, 10, 10, 10, half},
        {"no steps", 1, 3, 0, 0, half},
        {"negative steps", 1, 3, -4, 2, half},
        {"slot past the eighth", 8, 3, 10, 10, half},
        {"negative slot", -1, 3, 10, 10, half},
        {"more done than counted", 1, 3, 10, 500, full},
    };
    for (const auto& c : cases)
    {
        report(c.Slot, c.Stage, c.Total, c.Done);
        EXPECT_EQ(fillWidth(1), c.Width) << c.What;
    }

    PastLoading([this] { Frame(); });
    GMission& mission = *view->GetMission().GetMission();
    const size_t lines = mission.MessageLines.size();
    view->OnChatMessage(nullptr);
    EXPECT_EQ(mission.MessageLines.size(), lines);
    // Private lines in colour 3, team lines in colour 4, the rest in 0.
    const std::pair<int32, int32> kinds[] = {{1, 3}, {4, 4}, {2, 0}, {0, 0}};
    for (const auto& [kind, colour] : kinds)
    {
        GMsgChat line;
        line.Text = u"hello";
        line.Kind = kind;
        view->OnChatMessage(&line);
        ASSERT_FALSE(mission.MessageLines.empty());
        const uint32 shown = mission.MessageLines.back().Colour;
        mission.AddMessage(GMissionText(u"probe"), colour, true);
        EXPECT_EQ(shown, mission.MessageLines.back().Colour) << kind;
    }
    // No multiplayer game: no blame notice.
    uint8 flags[8] = {0, 0, 1, 0, 0, 1, 0, 0};
    view->OnBlame(flags, slots);
    EXPECT_EQ(view->GetBlameMessage(), nullptr);
}

// In a multiplayer game a blame notice lists the flagged slots' players in
// slot order, centred on the view; all flags clear hide it again.
TEST_F(GameViewTest, BlameNoticeFollowsTheFlags)
{
    GGameViewForm* view = Start(kMap);
    ASSERT_NE(view, nullptr);
    PastLoading([this] { Frame(); });
    Shell().StartMultiplayer();
    ASSERT_NE(Shell().GetMultiplayer(), nullptr);
    ASSERT_EQ(Shell().GetGameView(), view);
    GPlayerSlot slots[8];
    for (int i = 0; i < 8; ++i)
        slots[i].Name = GWideString(u"P") + GWideString(std::u16string(1, char16_t(u'0' + i)).c_str());
    const uint8 flags[8] = {0, 0, 1, 0, 0, 1, 0, 0};
    view->OnBlame(flags, slots);
    GBlameMessage* blame = view->GetBlameMessage();
    ASSERT_NE(blame, nullptr);
    EXPECT_TRUE(blame->IsVisible());
    EXPECT_EQ(Lines(*blame->GetControl<GTextBox>(GBlameMessage::TextNames)),
              (std::vector<std::u16string>{u"P2", u"P5"}));
    EXPECT_EQ(blame->GetX(), (view->GetWidth() - blame->GetWidth()) / 2);
    const uint8 none[8] = {};
    view->OnBlame(none, slots);
    EXPECT_FALSE(blame->IsVisible());
    Shell().DeleteMultiplayer();
}
