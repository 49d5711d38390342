// The in-game forms over the running mission, driven with injected input
// as a player meets them: a hint the mission's script shows, the
// objectives on Tab, a squad's icons in the unit info panel and an options
// page reached from the in-game menu. Pictures: build/pictures/
// gameview_forms_*.tga.

#include "frontend/GameViewGLFixture.h"

#include "engine/2d/Frames.h"
#include "engine/2d/Layout.h"
#include "frontend/Profile.h"
#include "frontend/Subtitles.h"
#include "game/mission/Mission.h"
#include "game/view/hud/InfoPanel.h"

namespace
{
// Samples of a rectangle that differ from an earlier picture.
int Changed(GImage& now, GImage& before, int x0, int y0, int x1, int y1, int& total)
{
    int changed = 0;
    total = 0;
    for (int y = y0; y < y1; y += 4)
        for (int x = x0; x < x1; x += 4, ++total)
            changed += (At(now, x, y) & 0xFFFFFFu) != (At(before, x, y) & 0xFFFFFFu) ? 1 : 0;
    return changed;
}
} // namespace

using GameViewFormsGLTest = GameViewGLTest;

TEST_F(GameViewFormsGLTest, HintObjectivesSquadAndOptionsPageOverTheRunningMission)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GGameLogic& logic = *view->GetMission().GetLogic();
    GProfile& profile = GetCurrentOptions();
    profile.DisabledHints.Clear();
    profile.Hints = true;
    GImage mission;
    Shoot("gameview_forms_mission", mission);

    // The script's hint action with the game's first hint: the dialog in
    // the middle over the paused mission, its button closes it and the
    // game goes on.
    GMission* script = view->GetMission().GetMission();
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(script->ShowHint(0), Script::OK);
    GHintDialog* hint = view->GetHintDialog();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(logic.GetSpeed(), 0);
    GImage shown;
    Shoot("gameview_forms_hint", shown);
    const int hx = hint->GetX(), hy = hint->GetY();
    EXPECT_EQ(hx, (view->GetWidth() - hint->GetWidth()) / 2);
    int total = 0;
    EXPECT_GT(Changed(shown, mission, hx + 8, hy + 8, hx + hint->GetWidth() - 8, hy + hint->GetHeight() - 8, total),
              total / 2);
    Click(hint, GHintDialog::ButtonClose);
    EXPECT_EQ(view->GetHintDialog(), nullptr);
    EXPECT_EQ(logic.GetSpeed(), 1);
    // Shown once for this profile.
    EXPECT_EQ(script->ShowHint(0), Script::OK);
    EXPECT_EQ(view->GetHintDialog(), nullptr);

    // Tab: the objectives beside the right edge; Tab again closes them.
    PressKey(0x0F);
    Frame();
    ASSERT_TRUE(view->IsObjectivesFormOpen());
    Shoot("gameview_forms_objectives", shown);
    const GObjectivesForm* objectives = view->GetObjectivesForm();
    EXPECT_EQ(objectives->GetX(), 1024 - 350);
    EXPECT_GT(Changed(shown, mission, objectives->GetX() + 8, objectives->GetY() + 8, 1016,
                      objectives->GetY() + objectives->GetHeight() - 8, total),
              total / 3);
    PressKey(0x0F);
    Frame();
    EXPECT_FALSE(view->IsObjectivesFormOpen());

    // The squad on foot selected: one group icon a soldier, in the panel.
    GWorld& world = *GetWorld();
    int32 soldiers = 0;
    for (int32 i = world.UnitHeap.FindNextUsed(-1); i >= 0; i = world.UnitHeap.FindNextUsed(i))
    {
        GUnit& unit = *world.UnitHeap[i];
        const bool mine = unit.Player == world.GetLocalPlayer() && unit.GetPrototype()->IsInfantry() && !unit.Hidden;
        unit.ClientSelection = mine ? 1 : 0;
        soldiers += mine ? 1 : 0;
    }
    ASSERT_GE(soldiers, 2);
    Frame();
    Shoot("gameview_forms_squad", shown);
    GInfoPanel& info = view->GetUnitInfo();
    EXPECT_FALSE(info.GetSingle().IsVisible());
    for (int32 i = 0; i < soldiers && i < 16; ++i)
    {
        GInfoPanelIcon& icon = info.GetGroupIcon(i);
        ASSERT_TRUE(icon.IsVisible()) << i;
        const int ix = view->GetInfoPanel().GetX() + info.GetX() + icon.GetX();
        const int iy = view->GetInfoPanel().GetY() + info.GetY() + icon.GetY();
        // The picture in the panel's black where nothing was before.
        EXPECT_GT(Changed(shown, mission, ix, iy, ix + icon.GetWidth(), iy + icon.GetHeight(), total), 20) << i;
    }
    if (soldiers < 16)
    {
        EXPECT_FALSE(info.GetGroupIcon(soldiers).IsVisible());
    }

    // Escape, Options: the options page on the menu background; its menu's
    // Back returns to the mission.
    PressKey(0x01);
    ASSERT_TRUE(view->IsGameMenuOpen());
    Click(view->GetGameMenu(), GGameMenu::ButtonOptions);
    ASSERT_NE(view->GetSubMenu(), nullptr);
    ASSERT_NE(view->GetSubForm(), nullptr);
    GImage options;
    Shoot("gameview_forms_options", options);
    GForm* page = view->GetSubForm();
    EXPECT_GT(Changed(options, mission, page->GetX() + 8, page->GetY() + 8, page->GetX() + page->GetWidth() - 8,
                      page->GetY() + page->GetHeight() - 8, total),
              total / 3);
    Click(view->GetSubMenu(), GOptionsMenuForm::ButtonBack);
    EXPECT_FALSE(view->IsGameMenuOpen());
    EXPECT_EQ(view->GetSubForm(), nullptr);
    EXPECT_EQ(logic.GetSpeed(), 1);
    profile.DisabledHints.Clear();
}

// The scenario won by its own script (the ridge held for two minutes):
// the end-of-mission form's Continue plays the scenario's outro with its
// subtitles over the letterboxed view, the lines following the movie's
// time, and the debriefing opens when the movie ends. Pictures:
// build/pictures/gameview_outro_1.tga, gameview_outro_2.tga.
TEST_F(GameViewFormsGLTest, ScriptWinsTheScenarioAndItsOutroPlaysWithSubtitles)
{
    GGameViewForm* view = StartScenario(true);
    ASSERT_NE(view, nullptr);
    RunUntilMissionShows();
    GProfile& profile = GetCurrentOptions();
    profile.Subtitles = true;
    // The relief's hint would stand in front of the verdict.
    profile.Hints = false;
    GGameLogic& logic = *view->GetMission().GetLogic();
    GCampaign& campaign = *GetCurrentCampaign();
    ASSERT_EQ(campaign.MapState, GCampaign::MapRunning);
    // The script's two minutes in logic frames, without drawing.
    for (int i = 0; i < 3000 && campaign.MapState == GCampaign::MapRunning; ++i)
        logic.Update(GGameLogic::kStepMicroseconds * 2);
    ASSERT_EQ(campaign.MapState, GCampaign::MapCompleted) << "logic frame " << logic.GetFrame();
    EXPECT_GE(logic.GetFrame(), 2400);
    Frame();
    GEndMissionMessage* message = view->GetEndMissionMessage();
    ASSERT_NE(message, nullptr);
    Click(message, GEndMissionMessage::ButtonContinue);
    ASSERT_TRUE(Shell->IsMoviePlaying());
    ASSERT_EQ(Shell->GetSubtitles().GetCount(), 2);
    EXPECT_EQ(view->GetViewportMode(), 1);

    // Each line in light text over the movie's lower part, the second a
    // second later in place of the first.
    const uint32* lines = Shell->GetSubtitleFrames();
    auto lineText = [&] {
        std::string text;
        for (int i = 0; i < kSubtitleLines; ++i)
            if (const auto* frame = dynamic_cast<const GTextFrame*>(GLayout::GetCurrent()->GetFrame(lines[i])))
                text += Narrow(frame->Text.CStr());
        return text;
    };
    Frame(200000);
    GImage first;
    Shoot("gameview_outro_1", first);
    EXPECT_EQ(lineText(), "The ridge held until the relief came.");
    int lx = 0, ly = 0;
    GLayout::GetCurrent()->GetPosition(lines[kSubtitleLines - 1], lx, ly);
    EXPECT_GT(CountNear(first, 0, ly - 24, 1024, ly + 24, 0xFFFFFFu, 40), 50);
    Frame(1000000);
    GImage second;
    Shoot("gameview_outro_2", second);
    EXPECT_EQ(lineText(), "The column moves on at dawn.");
    int total = 0;
    EXPECT_GT(Changed(second, first, 0, ly - 24, 1024, ly + 24, total), 20);

    // The movie's end: the debriefing over the won mission.
    for (int i = 0; i < 40 && Shell->IsMoviePlaying(); ++i)
        Frame();
    EXPECT_FALSE(Shell->IsMoviePlaying());
    EXPECT_NE(dynamic_cast<GPromotionView*>(view->GetModalSlot()), nullptr);
    profile.Hints = true;
}
