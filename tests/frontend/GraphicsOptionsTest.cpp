// The graphics page on the main window: resolutions by video memory, the
// ten-second confirmation of a new mode, the anti-aliasing levels the
// device offers, the detail changes that restart the device, and the
// notice when the device had to fall back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/GraphicsOptions.h"
#include "frontend/GraphicsStart.h"
#include "frontend/MenuForms.h"
#include "frontend/ShellTestSupport.h"
#include "frontend/WarningForm.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/MessageBox.h"
#include "gui/Slider.h"

namespace
{
using Lines = std::vector<std::string>;

// Drives the page without input or real time: the tests set a control's value themselves and then
// hand the page the command or timer tick by a direct call. What came of it is read from three
// places: the settings object, the settings file in Dir, and the calls the recording back end took
// down.
class GraphicsOptionsTest : public ShellTest
{
protected:
    // The page was built on the shell's desktop and main menu, so it has to go before the base
    // class takes the shell down. Deleting a null Page is harmless, which covers a test that ends
    // before Open.
    void TearDown() override
    {
        delete Page;
        Page = nullptr;
        ShellTest::TearDown();
    }
    // The order matters: the extra modes are in the adapter's profile before the shell starts, and
    // the memory size is in the settings before the page is built, because the resolution list
    // depends on both.
    GGraphicsOptions* Open(int32 videoMemoryMB = 256)
    {
        // Two larger modes than the recording adapter's own.
        for (uint32 s : {0u, 1u})
        {
            const uint32 w = s == 0 ? 1600 : 1920, h = 1200;
            Recording->Profile.Adapters[0].Modes.push_back(Platform::GDeviceDisplayMode{w, h, 60, D3DFMT_X8R8G8B8});
        }
        StartShell();
        // On the whole screen, where the resolution row is the full-screen
        // mode's (in a window it is the window's size: OptionsGLTest).
        GWindowDisplayMode mode;
        Shell().GetModeInfo(mode);
        mode.FullScreen = true;
        Shell().SetDisplayMode(mode);
        GetSettings().GraphicsSettings.FullScreen = true;
        Shell().OpenMainMenu();
        // Replaces whatever the start of the shell left here, so the limit on resolutions comes
        // from the test's own number. The default of 256 lets every size up to 1920 x 1200
        // through.
        GetSettings().GraphicsSettings.System.GraphMemory = videoMemoryMB;
        Page = new GGraphicsOptions(Shell().GetDesktop(), Shell().GetMainMenu());
        return Page;
    }
    // The texts are in row order and narrowed, so a list's selection can index the result and a
    // row can be compared with a plain literal.
    Lines Items(int32 id)
    {
        auto* list = Page->GetControl<GDropList>(id);
        Lines out;
        for (int32 i = 0; i < list->GetItemCount(); ++i)
            out.push_back(GBaseString<char>(GWideString(list->GetItem(i).Text)).CStr());
        return out;
    }
    // Gives the first row whose text matches in full, or -1. Pick takes the number unchecked, so a
    // text passed on to it has to be in the list.
    int32 ItemOf(int32 id, const std::string& text)
    {
        const Lines items = Items(id);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text)
                return int32(i);
        return -1;
    }
    // Does what a choice by hand does: the list holds the new row first, and then the page hears
    // of it, with the row number as the command's last argument.
    void Pick(int32 id, int32 item)
    {
        auto* list = Page->GetControl<GDropList>(id);
        list->SetSelection(item);
        Page->OnCommand(list, GCode("LD00"), uint32(item));
    }
    std::string SettingsFile() { return ReadWholeFile(Dir / "settings.ini"); }
    // Only the difference of two readings means something: it is the number of frames presented in
    // between.
    size_t Frames() { return Recording->Count("Present"); }

    // Owned by the fixture from Open until TearDown.
    GGraphicsOptions* Page = nullptr;
};

TEST_F(GraphicsOptionsTest, ResolutionsAreLimitedByVideoMemory)
{
    // The three sizes have 1310720, 1920000 and 2304000 pixels. So the limit for 64 MB must lie
    // from the first up to just under the second, for 128 MB from the second up to just under the
    // third, and for 256 MB at the third or above.
    const struct
    {
        int32 Memory;
        bool Has1280, Has1600, Has1920;
    } cases[] = {{64, true, false, false}, {128, true, true, false}, {256, true, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Memory);
        EXPECT_EQ(GGraphicsOptions::PixelLimit(c.Memory) >= 1280 * 1024, c.Has1280);
        EXPECT_EQ(GGraphicsOptions::PixelLimit(c.Memory) >= 1600 * 1200, c.Has1600);
        EXPECT_EQ(GGraphicsOptions::PixelLimit(c.Memory) >= 1920 * 1200, c.Has1920);
    }
    Open(64);
    EXPECT_NE(ItemOf(GGraphicsOptions::DropResolution, "1280 x 1024"), -1);
    EXPECT_EQ(ItemOf(GGraphicsOptions::DropResolution, "1600 x 1200"), -1);
    EXPECT_EQ(ItemOf(GGraphicsOptions::DropResolution, "640 x 480"), 0);
    auto* resolutions = Page->GetControl<GDropList>(GGraphicsOptions::DropResolution);
    EXPECT_EQ(Items(GGraphicsOptions::DropResolution)[size_t(resolutions->GetSelection())], "1024 x 768");
    // A row's data packs the size into one number, the width in the low 16 bits and the height
    // above them. The shift binds tighter than the or, so this is 1024 + 768 * 65536 = 50332672.
    EXPECT_EQ(resolutions->GetItemData(resolutions->GetSelection()), 1024u | 768u << 16);
    // The refresh rates of the configured size after the default.
    EXPECT_EQ(Items(GGraphicsOptions::DropRefreshRate), (Lines{"KEY_GUI_Default", "60", "75"}));
    EXPECT_EQ(Page->GetControl<GDropList>(GGraphicsOptions::DropRefreshRate)->GetSelection(), 0);

    // The size the game runs at is shown even over the limit (the field is
    // never blank), in its place by size; other sizes over it are not.
    GetSettings().GraphicsSettings.FullScreenWidth = 1600;
    GetSettings().GraphicsSettings.FullScreenHeight = 1200;
    // The size was written straight into the settings and no command told the page, so the list is
    // only expected to show it after this drawing.
    Page->Draw();
    ASSERT_GE(resolutions->GetSelection(), 0);
    EXPECT_EQ(Items(GGraphicsOptions::DropResolution)[size_t(resolutions->GetSelection())], "1600 x 1200");
    EXPECT_EQ(Items(GGraphicsOptions::DropResolution).back(), "1600 x 1200");
    EXPECT_EQ(ItemOf(GGraphicsOptions::DropResolution, "1920 x 1200"), -1);
}

TEST_F(GraphicsOptionsTest, ANewResolutionIsTakenBackAfterTenSilentSeconds)
{
    Open();
    // Read before anything is picked, to prove at the end that a mode nobody confirmed leaves no
    // trace in the file.
    const std::string saved = SettingsFile();
    GWindowDisplayMode before;
    Shell().GetModeInfo(before);
    const std::string current =
        std::to_string(before.FullScreenWidth) + " x " + std::to_string(before.FullScreenHeight);
    // A window already at 1280 x 1024 would make the pick below no change at all, and no box would
    // come up.
    ASSERT_NE(current, "1280 x 1024");
    // The size the window has asks nothing.
    Pick(GGraphicsOptions::DropResolution, ItemOf(GGraphicsOptions::DropResolution, current));
    EXPECT_EQ(Page->GetConfirmation(), nullptr);

    Pick(GGraphicsOptions::DropResolution, ItemOf(GGraphicsOptions::DropResolution, "1280 x 1024"));
    GMessageBox* box = Page->GetConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Shell().GetModalForm(), box);
    GWindowDisplayMode now;
    Shell().GetModeInfo(now);
    // The new mode is already in force, in the window and in the settings, while the question is
    // still open. Silence therefore has to undo both, which the end of the test checks.
    EXPECT_EQ(now.FullScreenWidth, 1280);
    EXPECT_EQ(now.FullScreenRefreshRate, 0);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, 1280);
    EXPECT_EQ(Narrow(box->GetTextBox().GetLine(0).Text.CStr()), "KEY_Msg_ConfirmWarn  10");
    ASSERT_GE(Page->GetTimer(), 0);
    // Each call stands for one second. Nine ticks take the text from 10 down to 1 with the same
    // box still open; the tenth, after the loop, closes it and brings the old mode back.
    for (int second = 9; second >= 1; --second)
    {
        Page->OnTimer(uint32(Page->GetTimer()));
        ASSERT_EQ(Page->GetConfirmation(), box);
        EXPECT_EQ(Narrow(box->GetTextBox().GetLine(0).Text.CStr()), "KEY_Msg_ConfirmWarn  " + std::to_string(second));
    }
    Page->OnTimer(uint32(Page->GetTimer()));
    EXPECT_EQ(Page->GetConfirmation(), nullptr);
    EXPECT_EQ(Page->GetTimer(), -1);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    Shell().GetModeInfo(now);
    EXPECT_EQ(now.FullScreenWidth, before.FullScreenWidth);
    EXPECT_EQ(now.FullScreenHeight, before.FullScreenHeight);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenWidth, before.FullScreenWidth);
    EXPECT_EQ(SettingsFile(), saved);
    auto* resolutions = Page->GetControl<GDropList>(GGraphicsOptions::DropResolution);
    EXPECT_EQ(Items(GGraphicsOptions::DropResolution)[size_t(resolutions->GetSelection())], current);
}

TEST_F(GraphicsOptionsTest, KeepingANewRefreshRateWritesTheSettings)
{
    Open();
    GWindowDisplayMode before;
    Shell().GetModeInfo(before);
    // Takes whichever of the two offered rates is not the current one, so that the pick is a real
    // change: 75 gives 60, and 60 or the default 0 gives 75.
    const int rate = before.FullScreenRefreshRate == 75 ? 60 : 75;
    Pick(GGraphicsOptions::DropRefreshRate, ItemOf(GGraphicsOptions::DropRefreshRate, std::to_string(rate)));
    ASSERT_NE(Page->GetConfirmation(), nullptr) << before.FullScreenRefreshRate;
    // The answer reaches the page as a command with the box as its sender, so no button has to be
    // pressed.
    Page->OnCommand(Page->GetConfirmation(), GMessageBox::ResultYes, 0);
    EXPECT_EQ(Page->GetConfirmation(), nullptr);
    EXPECT_EQ(Page->GetTimer(), -1);
    EXPECT_EQ(GetSettings().GraphicsSettings.FullScreenRefreshRate, rate);
    EXPECT_NE(SettingsFile().find("FullScreenRefreshRate = " + std::to_string(rate) + ";"), std::string::npos)
        << SettingsFile();
}

TEST_F(GraphicsOptionsTest, AnUnofferedAntiAliasLevelSnapsBackWithoutAWaitNotice)
{
    Open();
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    g.AntiAlias = 2;
    Page->Draw();
    auto* slider = Page->GetControl<GSliderH>(GGraphicsOptions::SliderAntiAlias);
    EXPECT_EQ(slider->GetValue(), 1);
    // The recording adapter offers 2 and 4 samples, not 6.
    const size_t frames = Frames();
    // The slider is moved before the command, as a drag would leave it. Without this it would
    // still stand at 1, and the check for the snap back would prove nothing. Positions are half
    // the sample count: 1 is 2 samples, 2 is 4, 3 is 6.
    slider->SetValue(3);
    Page->OnCommand(slider, GCode("JS00"), 3);
    EXPECT_EQ(slider->GetValue(), 1);
    EXPECT_EQ(g.AntiAlias, 2);
    EXPECT_EQ(Frames(), frames);
    // An offered level shows the notice (a frame at once), restarts and saves.
    slider->SetValue(2);
    Page->OnCommand(slider, GCode("JS00"), 2);
    EXPECT_EQ(g.AntiAlias, 4);
    EXPECT_GT(Frames(), frames);
    // The notice lives only within the command: its frame has been counted, yet by the time the
    // call returns it is closed and no longer modal.
    EXPECT_EQ(Page->GetWaitWarning(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    GWindowDisplayMode now;
    Shell().GetModeInfo(now);
    EXPECT_EQ(now.AntiAlias, 4);
    EXPECT_NE(SettingsFile().find("AntiAlias = 4;"), std::string::npos);
}

TEST_F(GraphicsOptionsTest, ShadingOffDisablesWaterAndDetailsRestartTheDevice)
{
    Open();
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    ASSERT_TRUE(g.System.DX9Card);
    EXPECT_FALSE(Page->GetChild(GGraphicsOptions::SliderEffectDetail)->IsVisible());
    EXPECT_FALSE(Page->GetChild(17)->IsVisible());
    EXPECT_FALSE(Page->GetChild(31)->IsVisible());
    auto* shading = Page->GetControl<GSliderH>(GGraphicsOptions::SliderShading);
    auto* water = Page->GetChild(GGraphicsOptions::SliderWaterDetail);
    EXPECT_TRUE(water->IsEnabled());
    const size_t frames = Frames();
    // The slider itself is not moved here; the page takes the new level from the command's last
    // argument.
    Page->OnCommand(shading, GCode("JS00"), 0);
    EXPECT_EQ(g.Shading, SHADE_BASIC);
    EXPECT_FALSE(water->IsEnabled());
    EXPECT_EQ(Frames(), frames + 1);
    EXPECT_NE(SettingsFile().find("Shading = SHADE_BASIC;"), std::string::npos) << SettingsFile();
    Page->OnCommand(shading, GCode("JS00"), 2);
    EXPECT_TRUE(water->IsEnabled());
    // The same value again is no change: nothing rendered, nothing restarted.
    Page->OnCommand(shading, GCode("JS00"), 2);
    // Two real changes, to 0 and back to 2, gave one frame each, so the count must still stand at
    // two after the repeat.
    EXPECT_EQ(Frames(), frames + 2);
    // Texture detail goes to the engine's option 13 too.
    Page->OnCommand(Page->GetChild(GGraphicsOptions::SliderTextureDetail), GCode("JS00"), 0);
    EXPECT_EQ(g.TextureDetail, TEXDETAIL_LOW);
    EXPECT_EQ(GEngine::GetCurrent()->GetOption(GGraphicsOptions::kOptionTextureDetail), 0);
    // Brightness moves the gamma live and saves when it settles.
    auto* brightness = Page->GetControl<GSliderH>(GGraphicsOptions::SliderBrightness);
    // While the slider is moving, the setting changes but the file keeps the old 0.000000; the
    // "JS00" command below is what writes it. Position 35 lies 10 steps above 25, the position of
    // brightness 0.
    Page->OnCommand(brightness, GCode("KS00"), 35);
    EXPECT_NEAR(g.Brightness, 0.2f, 1e-6f);
    EXPECT_NE(SettingsFile().find("Brightness = 0.000000;"), std::string::npos);
    Page->OnCommand(brightness, GCode("JS00"), 35);
    // Saved with every digit of the slider's value (10 steps of 0.02f).
    EXPECT_NE(SettingsFile().find("Brightness = 0.19999999;"), std::string::npos) << SettingsFile();
    // Escape posts "DMO0"; the front end does nothing with it.
    EXPECT_TRUE(Page->OnKeyDown(Platform::VkEscape, 1));
    EXPECT_FALSE(Page->OnKeyDown('A', 30));
}

TEST_F(GraphicsOptionsTest, AFallBackStartIsToldToThePlayer)
{
    Open();
    GRefusingOptions device;
    // Two refusals use up both tries with the player's own settings, so the third one starts with
    // the fall-back.
    device.Refusals = 2;
    Shell().SetGraphicsOptions(&device);
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    Page->OnCommand(Page->GetChild(GGraphicsOptions::SliderShadow), GCode("JS00"), 2);
    GWarningForm* notice = Page->GetNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->IsClosable());
    EXPECT_EQ(Shell().GetModalForm(), notice);
    // The page shows what did start: the fall-back's lowest shadows.
    EXPECT_EQ(g.Shadow, SHADOW_OFF);
    EXPECT_EQ(Page->GetControl<GSliderH>(GGraphicsOptions::SliderShadow)->GetValue(), 0);
    EXPECT_NE(SettingsFile().find("Shadow = SHADOW_OFF;"), std::string::npos);
    notice->OnKeyDown('A', 30);
    EXPECT_EQ(Page->GetNotice(), nullptr);
    EXPECT_EQ(Shell().GetModalForm(), nullptr);
    // The device is a local of this test and is gone before TearDown runs, so the shell must let
    // go of the pointer here.
    Shell().SetGraphicsOptions(nullptr);
}
} // namespace
