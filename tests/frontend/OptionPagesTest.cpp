// The game and audio option pages: every control writes the current
// options and the profile file at once, the audio page applies its changes
// to the sound system, and the hot-key list binds keys with the modifiers
// held and refuses clashes with a red notice.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/AudioOptions.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/ShellFakes.h"
#include "frontend/GameOptions.h"
#include "frontend/Settings.h"
#include "frontend/WarningForm.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/GuiTestSupport.h"
#include "gui/MultiColumnList.h"
#include "gui/Slider.h"
#include "platform/Events.h"

namespace
{
using Lines = std::vector<std::string>;

// What the audio options set on the sound system.
class GRecordingOptionsSound : public GIProfileSound
{
public:
    // std::to_string prints a float with six decimals, so 0.25 on channel 5 is logged as "volume 5
    // 0.250000". The expected strings in the tests rely on that form.
    void SetVolume(int channel, float volume) override
    {
        Calls.push_back("volume " + std::to_string(channel) + " " + std::to_string(volume));
    }
    uint32 GetDeviceType() override { return Flags; }
    // Keeps the flags as well as logging them, so a caller that reads the flags, changes one bit
    // and writes them back sees its own earlier change. The log is decimal: 0x5 appears as "flags
    // 5".
    void SetDeviceType(uint32 flags) override
    {
        Flags = flags;
        Calls.push_back("flags " + std::to_string(flags));
    }
    void SetOutputFormat(int channels) override { Calls.push_back("format " + std::to_string(channels)); }

    uint32 Flags = 0x5;
    Lines Calls;
};

// Common ground for both option pages. The current options are global, so they are reset before
// and after each test; otherwise a volume or hot key changed by one test would be the starting
// value of the next.
class OptionPagesTest : public GWithGameTexts<GuiFormTest<>>
{
protected:
    void SetUp() override
    {
        GWithGameTexts::SetUp();
        GetCurrentOptions() = GProfile();
    }
    void TearDown() override
    {
        GWithGameTexts::TearDown();
        // Sound is a member of the fixture, while the settings live on after it. The pointer has
        // to be withdrawn here, before the fixture is destroyed.
        GetSettings().SetProfileSound(nullptr);
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
        GetCurrentOptions() = GProfile();
    }
    void DeleteWidgets() override
    {
        // The fixture owns the page that Open made. Clearing the pointer makes a second call
        // harmless, since deleting null does nothing.
        delete Page;
        Page = nullptr;
    }

    template <typename T>
    T* Open()
    {
        // The profile is created before the page, so that a change made through the page has a
        // file to go to. The log is cleared last, which keeps entries made while opening out of
        // the test's own checks. A test that needs the sound system sets it before calling this.
        MakeForm(1024, 768, 1024, 768);
        Owner->SetPosition(0, 0);
        EXPECT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        auto* page = new T(Owner, nullptr);
        Page = page;
        Window->RedrawDirty();
        Log.clear();
        return page;
    }

    // Reads the file anew on each call, so a check sees what is on disk at that moment and not
    // what the options hold in memory.
    std::string ProfileText() { return ReadWholeFile(Dir / "Profiles/Tester/Tester.pfs"); }
    bool ProfileHas(const std::string& text) { return ProfileText().find(text) != std::string::npos; }

    GForm* Page = nullptr;
    GRecordingOptionsSound Sound;
};

// --- Audio ------------------------------------------------------------------

TEST_F(OptionPagesTest, AudioVolumesFollowTheThumbOnTheirChannelsAndAreSavedEachTime)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GetSettings().SetProfileSound(&Sound);
    auto* page = Open<GAudioOptions>();
    EXPECT_EQ(page->GetX(), 11);
    EXPECT_EQ(page->GetY(), 87);
    auto* music = page->GetControl<GSliderH>(GAudioOptions::SliderMusic);
    // With 20 steps the default volumes 0.8, 0.9 and 1.0 put the thumbs at 16, 18 and 20.
    const int32 max = music->GetMaxValue();
    ASSERT_EQ(max, 20);
    // The controls show the defaults: truncated max x volume.
    EXPECT_EQ(music->GetValue(), 16);
    EXPECT_EQ(page->GetControl<GSliderH>(GAudioOptions::SliderEffects)->GetValue(), 18);
    EXPECT_EQ(page->GetControl<GSliderH>(GAudioOptions::SliderVoices)->GetValue(), 20);
    for (int32 id : {GAudioOptions::CheckEnvironment, GAudioOptions::HiddenFirst, GAudioOptions::HiddenSecond})
        EXPECT_FALSE(page->GetChild(id)->IsVisible()) << id;

    struct Case
    {
        int32 Slider;
        uint32 Code;
        uint32 Value;
        Lines Calls;
        std::string Saved;
    };
    // The volume is the position divided by 20: 5 gives 0.25 and 4 gives 0.2. Music drives channel
    // 5, effects drive 0 and 4, voices 1 to 3. Both KS00 and JS00 apply and save here, whereas the
    // game page stores a slider value only on JS00.
    const Case cases[] = {
        {GAudioOptions::SliderMusic, GCode("KS00"), 5, {"volume 5 0.250000"}, "float MusicVolume = 0.250000;"},
        {GAudioOptions::SliderMusic, GCode("KS00"), 10, {"volume 5 0.500000"}, "float MusicVolume = 0.500000;"},
        {GAudioOptions::SliderEffects, GCode("JS00"), 4, {"volume 0 0.200000", "volume 4 0.200000"},
         "float EffectVolume = 0.200000;"},
        {GAudioOptions::SliderVoices, GCode("JS00"), 0, {"volume 1 0.000000", "volume 2 0.000000", "volume 3 0.000000"},
         "float VoiceVolume = 0.000000;"},
    };
    for (const Case& c : cases)
    {
        Sound.Calls.clear();
        EXPECT_TRUE(page->OnCommand(page->GetChild(c.Slider), c.Code, c.Value));
        EXPECT_EQ(Sound.Calls, c.Calls) << c.Saved;
        EXPECT_TRUE(ProfileHas(c.Saved)) << c.Saved << "\n" << ProfileText();
    }
    EXPECT_FLOAT_EQ(GetCurrentOptions().MusicVolume, 0.5f);
    // Other slider codes are taken without effect.
    Sound.Calls.clear();
    // Position 0 would silence the music if this code were applied, so the unchanged 0.5 shows
    // that it was ignored. The true result only says that the page took the command.
    EXPECT_TRUE(page->OnCommand(music, GCode("HS00"), 0));
    EXPECT_EQ(Sound.Calls, Lines{});
    EXPECT_FLOAT_EQ(GetCurrentOptions().MusicVolume, 0.5f);
}

TEST_F(OptionPagesTest, AudioSpeakersMapToOutputChannelsAndReverseStereoToItsFlag)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GetSettings().SetProfileSound(&Sound);
    auto* page = Open<GAudioOptions>();
    auto* speakers = page->GetControl<GDropList>(GAudioOptions::DropSpeakers);
    // Selections 0, 1 and 2 ask for 2, 3 and 5 output channels. Stereo comes last so that it is
    // reached from another setting, and so that the profile line checked after the loop belongs to
    // the final choice.
    const struct
    {
        int32 Selection;
        const char* Call;
        GSpeaker Speakers;
    } cases[] = {{1, "format 3", SPEAK_QUAD}, {2, "format 5", SPEAK_51}, {0, "format 2", SPEAK_STEREO}};
    for (const auto& c : cases)
    {
        Sound.Calls.clear();
        speakers->SetSelection(c.Selection);
        EXPECT_TRUE(page->OnCommand(speakers, GCode("LD00"), uint32(c.Selection)));
        EXPECT_EQ(Sound.Calls, Lines{c.Call});
        EXPECT_EQ(GetCurrentOptions().Speakers, c.Speakers);
    }
    EXPECT_TRUE(ProfileHas("enum GSpeaker Speakers = SPEAK_STEREO;")) << ProfileText();

    auto* reverse = page->GetControl<GCheckBox>(GAudioOptions::CheckReverseStereo);
    reverse->SetChecked(true);
    Sound.Calls.clear();
    EXPECT_TRUE(page->OnCommand(reverse, GCode("UB00"), 0));
    // Reverse stereo is the bit 0x20: 0x5 becomes 0x25 when the box is checked and 0x5 again when
    // it is cleared. The other bits must survive both changes.
    EXPECT_EQ(Sound.Flags, 0x25u);
    EXPECT_TRUE(GetCurrentOptions().ReverseStereo);
    reverse->SetChecked(false);
    EXPECT_TRUE(page->OnCommand(reverse, GCode("UB00"), 0));
    EXPECT_EQ(Sound.Flags, 0x5u);
}

TEST_F(OptionPagesTest, AudioDefaultsApplyEverythingAndRefillTheControls)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GetSettings().SetProfileSound(&Sound);
    auto* page = Open<GAudioOptions>();
    GProfile& options = GetCurrentOptions();
    // The options are changed behind the page's back, each to something other than its default, so
    // the button has to restore all five values itself. Flags starts with the reverse bit set for
    // the same reason.
    options.MusicVolume = 0.1f;
    options.EffectVolume = 0.2f;
    options.VoiceVolume = 0.3f;
    options.Speakers = SPEAK_51;
    options.ReverseStereo = true;
    Sound.Flags = 0x25;
    Sound.Calls.clear();
    EXPECT_TRUE(page->OnCommand(page->GetChild(GAudioOptions::ButtonDefaults), GCode("UB00"), 0));
    // The whole list is compared, so order counts as well: music, effects, voices, output format,
    // then the flags with 0x20 removed.
    EXPECT_EQ(Sound.Calls, (Lines{"volume 5 0.800000", "volume 0 0.900000", "volume 4 0.900000", "volume 1 1.000000",
                                  "volume 2 1.000000", "volume 3 1.000000", "format 2", "flags 5"}));
    EXPECT_EQ(page->GetControl<GSliderH>(GAudioOptions::SliderMusic)->GetValue(), 16);
    EXPECT_EQ(page->GetControl<GSliderH>(GAudioOptions::SliderEffects)->GetValue(), 18);
    EXPECT_EQ(page->GetControl<GSliderH>(GAudioOptions::SliderVoices)->GetValue(), 20);
    EXPECT_EQ(page->GetControl<GDropList>(GAudioOptions::DropSpeakers)->GetSelection(), 0);
    EXPECT_FALSE(page->GetControl<GCheckBox>(GAudioOptions::CheckReverseStereo)->IsChecked());
    EXPECT_TRUE(ProfileHas("float MusicVolume = 0.800000;")) << ProfileText();
}

TEST_F(OptionPagesTest, AudioWithoutSoundStillSavesAndEscapePostsClose)
{
    START_WINDOW_OR_SKIP(1024, 768);
    // No sound system is set in this test. The volume must still reach the options and the file:
    // position 2 of 20 is 0.1.
    auto* page = Open<GAudioOptions>();
    EXPECT_TRUE(page->OnCommand(page->GetChild(GAudioOptions::SliderMusic), GCode("JS00"), 2));
    EXPECT_FLOAT_EQ(GetCurrentOptions().MusicVolume, 0.1f);
    EXPECT_TRUE(ProfileHas("float MusicVolume = 0.100000;")) << ProfileText();
    // Ids the page does not own are not its business.
    EXPECT_FALSE(page->OnCommand(page->GetChild(98), GCode("UB00"), 0));
    EXPECT_FALSE(page->OnKeyDown('A', 30));
    EXPECT_TRUE(page->OnKeyDown(Platform::VkEscape, 1));
    EXPECT_EQ(PostedCommands(), Lines{"DMO0 0"});
}

// --- Game options -------------------------------------------------------------

TEST(GameOptionsScale, SliderFormulasAtTheEndsAndTheMiddle)
{
    // The three points of each scale lie on a straight line. For kMouseScroll one of the 20 steps
    // is worth 0.03, so position 10 gives -0.1 + 10 x 0.03 = 0.2.
    const struct
    {
        const GGameOptions::GSpeedScale* Scale;
        float Low, Middle, High;
    } cases[] = {
        {&GGameOptions::kMouseScroll, -0.1f, 0.2f, 0.5f},
        {&GGameOptions::kKeyboardScroll, -0.00001f, 0.00002f, 0.00005f},
        {&GGameOptions::kDragScroll, 0.0f, 1.0f, 2.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(GGameOptions::FieldValue(*c.Scale, 0, 20), c.Low, 1e-6f);
        EXPECT_FLOAT_EQ(GGameOptions::FieldValue(*c.Scale, 10, 20), c.Middle);
        EXPECT_NEAR(GGameOptions::FieldValue(*c.Scale, 20, 20), c.High, 1e-6f);
        // The defaults sit in the middle; an odd maximum halves down.
        EXPECT_EQ(GGameOptions::SliderValue(*c.Scale, c.Middle, 20), 10);
        // Half of 21 is 10.5, which is cut to 10.
        EXPECT_EQ(GGameOptions::SliderValue(*c.Scale, c.Middle, 21), 10);
    }
    EXPECT_EQ(GGameOptions::SliderValue(GGameOptions::kMouseScroll, 0.5f, 20), 20);
    EXPECT_EQ(GGameOptions::SliderValue(GGameOptions::kDragScroll, 0.0f, 20), 0);
}

class GameOptionsTest : public OptionPagesTest
{
protected:
    GGameOptions* OpenGame() { return Open<GGameOptions>(); }
    // The cast holds only for a page made by OpenGame, so that must come before List, Row or Cell.
    GMultiColumnList* List() { return static_cast<GGameOptions*>(Page)->GetHotkeyList(); }
    // The row of an action name; -1 when none.
    int32 Row(const char16_t* name)
    {
        for (int32 row = 0; row < List()->GetItemCount(); ++row)
            if (List()->GetCellText(row, 0) == GWideString(name))
                return row;
        return -1;
    }
    std::string Cell(int32 row, int32 column) { return GBaseString<char>(List()->GetCellText(row, column)).CStr(); }
};

TEST_F(GameOptionsTest, SlidersStoreOnlySettledValuesAndBoxesEveryChange)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GGameOptions* page = OpenGame();
    for (int32 id : {GGameOptions::SliderMouseScroll, GGameOptions::SliderKeyboardScroll, GGameOptions::SliderDragScroll})
        EXPECT_EQ(page->GetControl<GSliderH>(id)->GetValue(), 10) << id;
    GWidget* mouse = page->GetChild(GGameOptions::SliderMouseScroll);
    // KS00 is accepted but leaves the speed at 0.2; the same position sent with JS00 stores the
    // top of the scale, 0.5.
    EXPECT_TRUE(page->OnCommand(mouse, GCode("KS00"), 20));
    EXPECT_FLOAT_EQ(GetCurrentOptions().MouseScrollSpeed, 0.2f);
    EXPECT_TRUE(page->OnCommand(mouse, GCode("JS00"), 20));
    EXPECT_NEAR(GetCurrentOptions().MouseScrollSpeed, 0.5f, 1e-6f);
    // The search text stops after the first decimal because the computed speed is only near 0.5;
    // further digits in the file do not matter.
    EXPECT_TRUE(ProfileHas("float MouseScrollSpeed = 0.5")) << ProfileText();

    auto* hints = page->GetControl<GCheckBox>(GGameOptions::CheckHints);
    EXPECT_TRUE(hints->IsChecked());
    hints->SetChecked(false);
    EXPECT_TRUE(page->OnCommand(hints, GCode("UB00"), 0));
    EXPECT_FALSE(GetCurrentOptions().Hints);
    EXPECT_TRUE(ProfileHas("bool Hints = false;")) << ProfileText();

    auto* occlusion = page->GetControl<GCheckBox>(GGameOptions::CheckUnitOcclusion);
    occlusion->SetChecked(false);
    EXPECT_TRUE(page->OnCommand(occlusion, GCode("UB00"), 0));
    // This box is checked through the engine's own option, which must be 0 as soon as the command
    // returns.
    EXPECT_EQ(GEngine::GetCurrent()->GetOption(GGameOptions::kOptionUnitOcclusion), 0);

    auto* autosave = page->GetControl<GDropList>(GGameOptions::DropAutoSave);
    // The enum value serves directly as the row of the drop list, in both directions.
    EXPECT_EQ(autosave->GetSelection(), int32(AUTOSAVE_5_MIN));
    autosave->SetSelection(int32(AUTOSAVE_30_MIN));
    EXPECT_TRUE(page->OnCommand(autosave, GCode("LD00"), 4));
    EXPECT_EQ(GetCurrentOptions().AutoSave, AUTOSAVE_30_MIN);

    // The defaults button puts everything back and refills.
    EXPECT_TRUE(page->OnCommand(page->GetChild(GGameOptions::ButtonDefaults), GCode("UB00"), 0));
    EXPECT_FLOAT_EQ(GetCurrentOptions().MouseScrollSpeed, 0.2f);
    EXPECT_TRUE(GetCurrentOptions().Hints);
    EXPECT_EQ(page->GetControl<GSliderH>(GGameOptions::SliderMouseScroll)->GetValue(), 10);
    // The pointer was fetched before the defaults button was pressed, so this also relies on the
    // page refilling its controls and not building new ones.
    EXPECT_TRUE(hints->IsChecked());
}

TEST_F(GameOptionsTest, UnitAcknowledgementReachesARunningGameOnly)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GShellLog calls;
    GFakeGameServices services(&calls);
    SetGameServices(&services);
    GGameOptions* page = OpenGame();
    auto* box = page->GetControl<GCheckBox>(GGameOptions::CheckUnitAcknowledgement);
    box->SetChecked(false);
    EXPECT_TRUE(page->OnCommand(box, GCode("UB00"), 0));
    EXPECT_FALSE(GetCurrentOptions().UnitAcknowledgement);
    EXPECT_TRUE(calls.empty()); // no game: only the profile changes
    // With HasLogic set the fake counts as a running game. The same command now makes one call to
    // the services besides changing the option.
    services.HasLogic = true;
    box->SetChecked(true);
    EXPECT_TRUE(page->OnCommand(box, GCode("UB00"), 0));
    EXPECT_TRUE(GetCurrentOptions().UnitAcknowledgement);
    EXPECT_EQ(calls, (std::vector<std::string>{"acknowledgement on"}));
    // The services object lives on this test's stack and must be unregistered before it goes out
    // of scope.
    SetGameServices(nullptr);
}

TEST_F(GameOptionsTest, HotkeyListPutsHeadingsBetweenEmptyRowsAndGildsFixedBindings)
{
    START_WINDOW_OR_SKIP(1024, 768);
    OpenGame();
    GMultiColumnList* list = List();
    // An assertion, because the fixed rows 0 to 3 are read next.
    ASSERT_GT(list->GetItemCount(), 70);
    // "General\nGame menu": empty, heading, empty, then the action.
    EXPECT_EQ(Cell(0, 0), "");
    EXPECT_EQ(Cell(1, 0), "General");
    EXPECT_EQ(Cell(2, 0), "");
    for (int32 row = 0; row < 3; ++row)
    {
        EXPECT_FALSE(list->GetRowFlag(row)) << row;
        EXPECT_EQ(list->GetItemData(row), 0u) << row;
    }
    EXPECT_EQ(Cell(3, 0), "Game menu");
    EXPECT_EQ(list->GetItemData(3), 7u);
    // Escape is fixed: gold and not selectable.
    EXPECT_FALSE(list->GetRowFlag(3));
    const int32 quickSave = Row(u"Quick save");
    ASSERT_GT(quickSave, 3);
    EXPECT_TRUE(list->GetRowFlag(quickSave));
    // The item data of an action row is its index in the Hotkeys array: 9 for quick save, the same
    // index passed to GetHotkeyText. Heading and spacer rows carry 0.
    EXPECT_EQ(list->GetItemData(quickSave), 9u);
    EXPECT_EQ(GWideString(list->GetCellText(quickSave, 1)), GSettings::GetHotkeyText(9));
    // Every heading of the table shows once.
    int headings = 0;
    // The conditional operator binds more loosely than &&, so the whole test decides between 1 and
    // 0. Spacer rows drop out for their empty text, and a fixed action such as row 3 for its item
    // data of 7.
    for (int32 row = 0; row < list->GetItemCount(); ++row)
        headings += !list->GetRowFlag(row) && list->GetItemData(row) == 0 && !Cell(row, 0).empty() ? 1 : 0;
    EXPECT_EQ(headings, 7);
}

TEST_F(GameOptionsTest, CaptureBindsWithEitherShiftHeld)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GGameOptions* page = OpenGame();
    const int32 row = Row(u"Quick save");
    List()->SetSelectionSilent(row);
    // Enter starts the capture on the selected row and shows "_" in place of the binding until a
    // key arrives.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    EXPECT_EQ(page->GetCaptureRow(), row);
    EXPECT_EQ(Cell(row, 1), "_");
    // Both shifts down, the left one up again: shift is still held.
    EXPECT_FALSE(page->OnKeyDown(Platform::VkShift, 42));
    EXPECT_FALSE(page->OnKeyDown(Platform::VkShift, 54));
    EXPECT_FALSE(page->OnKeyUp(Platform::VkShift, 42));
    EXPECT_EQ(page->GetCaptureRow(), row);
    // Y (21) is free in the default table.
    EXPECT_TRUE(page->OnKeyDown('Y', 21));
    // A reference into the live options, so the checks below read what the capture has just
    // stored.
    const GHotkey& bound = GetCurrentOptions().Hotkeys[9];
    EXPECT_EQ(bound.BaseScancode, 21u);
    EXPECT_EQ(bound.BaseCombo, uint8(HOTKEY_SHIFT));
    EXPECT_EQ(page->GetCaptureRow(), -1);
    EXPECT_EQ(GWideString(List()->GetCellText(row, 1)), GSettings::GetHotkeyText(9));
    EXPECT_EQ(page->GetWarning(), nullptr);
    EXPECT_TRUE(ProfileHas("BaseScancode = 21;")) << ProfileText();

    // With every shift released, the next binding has no modifier.
    EXPECT_FALSE(page->OnKeyUp(Platform::VkShift, 54));
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    EXPECT_TRUE(page->OnKeyDown(0xDE, 0x28));
    EXPECT_EQ(GetCurrentOptions().Hotkeys[9].BaseCombo, 0);
    EXPECT_EQ(PostedCommands(), Lines{});
}

TEST_F(GameOptionsTest, EscapeDuringCaptureIsTheKeyAndAClashOpensTheRedNotice)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GGameOptions* page = OpenGame();
    const int32 row = Row(u"Quick save");
    List()->SetSelectionSilent(row);
    // A copy, not a reference, since it is compared with the live entry after the refused binding.
    const GHotkey before = GetCurrentOptions().Hotkeys[9];
    const std::string shown = Cell(row, 1);
    // A double click starts the capture too.
    EXPECT_TRUE(page->OnCommand(List(), GCode("DL00"), 0));
    EXPECT_EQ(page->GetCaptureRow(), row);
    // Escape is the game menu's fixed key: refused, not "DMO0".
    EXPECT_TRUE(page->OnKeyDown(Platform::VkEscape, 1));
    EXPECT_EQ(PostedCommands(), Lines{});
    GWarningForm* warning = page->GetWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(Window->GetModalForm(), warning);
    int rowX = 0, rowY = 0;
    List()->GetRowPosition(row, rowX, rowY);
    // The notice starts at the row's left edge and is centred on the row's y position. At a height
    // of 40, for example, its top would lie 20 pixels above that position.
    EXPECT_EQ(warning->GetX(), List()->GetX() + rowX);
    EXPECT_EQ(warning->GetY() + warning->GetHeight() / 2, List()->GetY() + rowY);
    EXPECT_EQ(GetCurrentOptions().Hotkeys[9].BaseScancode, before.BaseScancode);
    // A refused key must also put the old text back in place of the "_".
    EXPECT_EQ(Cell(row, 1), shown);
    EXPECT_EQ(page->GetCaptureRow(), -1);
    // Any key closes the notice; the page forgets it.
    warning->OnKeyDown('A', 30);
    EXPECT_EQ(page->GetWarning(), nullptr);
    EXPECT_EQ(Window->GetModalForm(), nullptr);

    // The binding the row already has clashes with itself.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    // The scancode is what gets compared and stored, as the 21 for Y shows in the previous test,
    // so the row's own scancode is sent back here.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkF1, int(before.BaseScancode)));
    EXPECT_NE(page->GetWarning(), nullptr);
    // A mouse press closes the notice just as a key does.
    page->GetWarning()->OnMouseDown(0, 1, 1);
    EXPECT_EQ(page->GetWarning(), nullptr);

    // A selection change ends a capture without change; without a capture
    // Escape closes the page.
    EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
    EXPECT_TRUE(page->OnCommand(List(), GCode("BL00"), 0));
    EXPECT_EQ(page->GetCaptureRow(), -1);
    EXPECT_EQ(Cell(row, 1), shown);
    EXPECT_TRUE(page->OnKeyDown(Platform::VkEscape, 1));
    EXPECT_EQ(PostedCommands(), Lines{"DMO0 0"});
}

TEST_F(GameOptionsTest, EnterOnAFixedOrHeadingRowStartsNoCapture)
{
    START_WINDOW_OR_SKIP(1024, 768);
    GGameOptions* page = OpenGame();
    // Row 1 is a heading and row 3 the fixed game menu binding. Enter is still taken on both, but
    // the capture row stays at -1.
    for (int32 row : {1, 3})
    {
        List()->SetSelectionSilent(row);
        EXPECT_TRUE(page->OnKeyDown(Platform::VkReturn, 28));
        EXPECT_EQ(page->GetCaptureRow(), -1) << row;
    }
    // With nothing selected, a direct call must leave the capture off and not treat -1 as a row.
    List()->SetSelectionSilent(-1);
    page->BeginKeyCapture();
    EXPECT_EQ(page->GetCaptureRow(), -1);
}
} // namespace
