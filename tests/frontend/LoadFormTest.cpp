// The loading screen: progress arithmetic on the loader's scale, the last
// step, the briefing lines with their speakers, the per-player rows, the
// briefing sounds and the main window's loading flag.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/2d/Frames.h"
#include "frontend/LoadForm.h"
#include "frontend/MenuBackground.h"
#include "frontend/MenuMusic.h"
#include "frontend/ShellTestSupport.h"
#include "gui/SkinInfo.h"
#include "frontend/RecordingMenuSound.h"

namespace
{
using Lines = std::vector<std::string>;

// Volume changes are not part of what these tests follow.
class GBriefingSound : public GRecordingMenuSound
{
public:
    void SetStreamingSoundVolume(uint32, float) override {}
};

struct GPoint
{
    int X = 0, Y = 0;
};

class LoadFormTest : public ShellTest
{
protected:
    // Screen goes before View because its destructor hides the menu background, which hangs under
    // View. Deleting a null pointer does nothing, so a test may delete Screen itself as long as it
    // also sets the pointer to nullptr.
    void TearDown() override
    {
        delete Screen;
        Screen = nullptr;
        delete View;
        View = nullptr;
        // A test's sound object is a local of the test body and is gone by now, so MenuMusic must
        // not keep its address for the next test.
        MenuMusic::SetSound(nullptr);
        ShellTest::TearDown();
    }
    // A stand-in game view over the desktop holding the menu background.
    GLoadForm* Open()
    {
        // The shell has to start first, since it supplies the desktop that View goes into. View
        // and Menu must in turn exist before the loading screen is built on them.
        StartShell();
        View = new GProbeForm(nullptr, "view", 0, 0, 0, 0);
        Shell().GetDesktop()->InsertChild(View);
        View->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Menu = new GMenuBackground();
        View->InsertChild(Menu);
        Menu->CreateEdges();
        Menu->SetRect(0, 0, 1024, 768);
        Screen = new GLoadForm(Menu, View);
        return Screen;
    }
    int Width(uint32 frame)
    {
        int w = 0, h = 0;
        Layout().GetSize(frame, w, h);
        return w;
    }
    GPoint Position(uint32 frame)
    {
        GPoint p;
        Layout().GetPosition(frame, p.X, p.Y);
        return p;
    }
    std::string Text(uint32 frame) { return GBaseString<char>(LineText(frame)).CStr(); }
    GProbeForm* View = nullptr;
    GMenuBackground* Menu = nullptr;
    GLoadForm* Screen = nullptr;
};

TEST_F(LoadFormTest, ProgressFillsTheBarOnTheLoadersScaleAndTheLastStepEndsTheLoading)
{
    GLoadForm* screen = Open();
    EXPECT_EQ(GLoadForm::Get(), screen);
    EXPECT_TRUE(Shell().IsLoadingInProgress());
    EXPECT_TRUE(Menu->IsVisible());
    EXPECT_EQ(screen->GetWidth(), 1024);
    EXPECT_EQ(Text(screen->GetStatusFrame()), "KEY_GUI_Preparing");
    // The bar is the window width less 40, which is 984, and the fill widths below are measured
    // against that length.
    EXPECT_EQ(Width(screen->GetBarFrame()), 1024 - 40);
    EXPECT_EQ(Width(screen->GetFillFrame()), 0);
    screen->SetProgressTotal(GLoadForm::kTotalSteps);
    // Each fill is step * 984 / total with the fraction dropped, and the figures fit a total of
    // 1880: 95 gives 49.7 and so 49, 940 gives exactly 492, and 1879 gives 983.47 and so 983, one
    // pixel short of full.
    const struct
    {
        int32 Step;
        int Fill;
    } cases[] = {{95, 49}, {676, 353}, {940, 492}, {1879, 983}};
    for (const auto& c : cases)
    {
        screen->SetProgress(c.Step, "KEY_Sub_A");
        EXPECT_EQ(Width(screen->GetFillFrame()), c.Fill) << c.Step;
    }
    EXPECT_EQ(Text(screen->GetStatusFrame()), "Line A");
    EXPECT_TRUE(Layout().IsVisible(screen->GetTitleFrame()));
    // The last step hides the title and clears the flag, and leaves the
    // stage text and the fill as they were.
    screen->SetProgress(GLoadForm::kTotalSteps, "KEY_Sub_B");
    EXPECT_TRUE(screen->IsFinished());
    EXPECT_FALSE(Layout().IsVisible(screen->GetTitleFrame()));
    EXPECT_FALSE(Shell().IsLoadingInProgress());
    EXPECT_EQ(Text(screen->GetStatusFrame()), "Line A");
    // 983 is left over from step 1879; working out the fill again for the last step would give
    // 984.
    EXPECT_EQ(Width(screen->GetFillFrame()), 983);
    screen->FinishLoading();
    EXPECT_FALSE(Layout().IsVisible(screen->GetBarFrame()));
    EXPECT_FALSE(Layout().IsVisible(screen->GetStatusFrame()));
    // Every key is swallowed.
    EXPECT_TRUE(screen->OnKeyDown(Platform::VkEscape, 1));
}

TEST_F(LoadFormTest, DestroyingTheScreenMidwayClearsTheLoadingFlag)
{
    GLoadForm* screen = Open();
    screen->SetProgressTotal(GLoadForm::kTotalSteps);
    // Step 500 is well below the total, so the flag is still set and the destructor is what has to
    // clear it.
    screen->SetProgress(500, "KEY_Sub_A");
    ASSERT_TRUE(Shell().IsLoadingInProgress());
    delete Screen;
    Screen = nullptr;
    EXPECT_FALSE(Shell().IsLoadingInProgress());
    EXPECT_EQ(GLoadForm::Get(), nullptr);
    EXPECT_FALSE(Menu->IsVisible());
}

TEST_F(LoadFormTest, BriefingLinesNameTheirSpeakersInGold)
{
    Open();
    // The shell hands the registry out as const, while the test has to fill in its speakers. The
    // static_cast makes no run-time check, so this relies on the test shell using a
    // GFakeUnitRegistry.
    auto* units = const_cast<GFakeUnitRegistry*>(static_cast<const GFakeUnitRegistry*>(Shell().GetUnitRegistry()));
    ASSERT_NE(units, nullptr);
    units->Speakers = {{"units/vale.unit", "KEY_Hero_Vale"}};
    GLoadMissionInfo info;
    // The four elements cover a text without a unit, an empty text, a text whose unit has a
    // speaker, and a text whose unit is missing from Speakers.
    info.Briefing.Add(GBriefingElement{"KEY_Brief_Orders", ""});
    info.Briefing.Add(GBriefingElement{"KEY_Brief_Empty", "units/vale.unit"});
    info.Briefing.Add(GBriefingElement{"KEY_Brief_Report", "units/vale.unit"});
    info.Briefing.Add(GBriefingElement{"KEY_Brief_Orders", "units/tank.unit"});
    info.Covert = true;
    info.Assault = true;
    const uint32 normal = GetSkin().NormalColor, gold = GLoadForm::kGold;
    // Vale is named once although two elements carry that unit, and the orders from
    // units/tank.unit get no name line. Blank lines hold a single space and take a colour too.
    // Assault comes before Covert.
    const std::vector<std::pair<std::string, uint32>> expected = {
        {"Take the bridge.", normal}, {" ", normal},   {"Vale:", gold},   {" ", gold},
        {"Two tanks.", normal},       {" ", normal},   {"No air.", normal}, {"Take the bridge.", normal},
        {" ", normal},                {"Mission type:", normal}, {"Assault", normal}, {"Covert", normal},
    };
    // A width of 1000 leaves these short paragraphs uncut, so the line count can be compared
    // exactly.
    const GArray<GBriefingLine> lines =
        GLoadForm::BuildBriefing(info, GWidgetResources::GetFont(STD_FONT_BRIEFING), 1000);
    // This has to stop the test on a mismatch, because the loop uses the same index for both
    // lists.
    ASSERT_EQ(lines.GetCount(), int(expected.size()));
    for (int i = 0; i < lines.GetCount(); ++i)
    {
        EXPECT_EQ(std::string(GBaseString<char>(lines[i].Text).CStr()), expected[size_t(i)].first) << i;
        EXPECT_EQ(lines[i].Color, expected[size_t(i)].second) << i;
    }
    // A narrow box cuts a paragraph into lines that fit.
    const GArray<GBriefingLine> narrow =
        GLoadForm::BuildBriefing(info, GWidgetResources::GetFont(STD_FONT_BRIEFING), 60);
    EXPECT_GT(narrow.GetCount(), lines.GetCount());

    Screen->SetMissionInfo(info);
    EXPECT_TRUE(Screen->IsBriefingShown());
    EXPECT_NE(Screen->GetPanelFrame(), 0u);
    EXPECT_EQ(Screen->GetBriefing().GetX(), 21);
}

TEST_F(LoadFormTest, AMapWithoutBriefingShowsNoPanelAndOnlyTheTextsItHas)
{
    Open();
    GLoadMissionInfo info;
    info.MissionNameKey = "KEY_Map_Name";
    info.TimeKey = "KEY_Map_Time";
    // This key is set but its text is empty, so the weather gets no frame. It is the text that
    // decides, not the key.
    info.WeatherKey = "KEY_Brief_Empty";
    Screen->SetMissionInfo(info);
    EXPECT_FALSE(Screen->IsBriefingShown());
    EXPECT_EQ(Screen->GetPanelFrame(), 0u);
    EXPECT_EQ(Text(Screen->GetMissionFrame(0)), "Harbour");
    // 1004 is 20 pixels in from the right edge of the 1024 wide window.
    EXPECT_EQ(Position(Screen->GetMissionFrame(0)).X, 1004);
    EXPECT_EQ(Screen->GetMissionFrame(1), 0u);
    EXPECT_EQ(Position(Screen->GetMissionFrame(2)).X, 535);
    EXPECT_EQ(Layout().GetColor(Screen->GetMissionFrame(2)), GLoadForm::kGold);
    EXPECT_EQ(Screen->GetMissionFrame(3), 0u);
}

TEST_F(LoadFormTest, OnlyOtherHumansGetAProgressRow)
{
    Open();
    Screen->SetProgressTotal(GLoadForm::kTotalSteps);
    // Slot 0 is human but is the local player, named by the last argument below, and slot 2 is not
    // human. That leaves slot 1 as the one row to show.
    GPlayerSlot slots[GLoadForm::kSlots];
    slots[0] = {GWideString(u"Me"), GMultiplayer::kSlotHuman};
    slots[1] = {GWideString(u"Ann"), GMultiplayer::kSlotHuman};
    slots[2] = {GWideString(u"Computer"), 0};
    Screen->UpdatePlayerProgress(1, 940, slots, 0);
    for (int i = 0; i < GLoadForm::kSlots; ++i)
        EXPECT_EQ(Layout().IsVisible(Screen->GetPlayerBar(i)), i == 1) << i;
    EXPECT_EQ(Text(Screen->GetPlayerName(1)), "Ann");
    EXPECT_EQ(Position(Screen->GetPlayerName(1)).Y, 768 - 126);
    EXPECT_EQ(Position(Screen->GetPlayerName(1)).X, 20);
    // Half of 1880 steps fills half of the 292 pixel bar, which is 146.
    EXPECT_EQ(Width(Screen->GetPlayerFill(1)), 146);
    Screen->UpdatePlayerProgress(1, 1880, slots, 0);
    EXPECT_EQ(Width(Screen->GetPlayerFill(1)), 292);
    // Slots out of range change nothing.
    Screen->UpdatePlayerProgress(8, 100, slots, 0);
    Screen->UpdatePlayerProgress(-1, 100, slots, 0);
}

TEST_F(LoadFormTest, BriefingMusicAndSpeechPlayAndStop)
{
    GBriefingSound sound;
    MenuMusic::SetSound(&sound);
    Open();
    GLoadMissionInfo info;
    info.BriefingMusic = "music/menu.wav";
    info.BriefingSpeech = "music/credits.wav";
    Screen->SetMissionInfo(info);
    // The whole call list is compared, so the order counts: the music is preloaded and started
    // before the speech plays.
    EXPECT_EQ(sound.Calls, (Lines{"preload music/menu.wav", "create music/menu.wav 0.700000 1 1",
                                  "play music/credits.wav 3 1.000000"}));
    sound.Calls.clear();
    Screen->StopSounds();
    EXPECT_EQ(sound.Calls, (Lines{"destroy 7", "stop 9"}));
    sound.Calls.clear();
    delete Screen;
    Screen = nullptr;
    // The sounds were already stopped above, so the destructor adds no second destroy or stop and
    // just releases the music file. Screen is deleted here, while the local sound object still
    // exists.
    EXPECT_EQ(sound.Calls, (Lines{"collect", "unload music/menu.wav"}));
}
} // namespace
