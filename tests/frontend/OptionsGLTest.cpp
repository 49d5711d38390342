// The option pages as a player meets them on the main window, with clicks
// and keys injected through the window system: leaving each page with Back
// and Escape (pictures build/pictures/options_<page>_after_<key>.tga), key
// capture after a refused key, the resolution field for a size the display
// does not list, the sliders' value labels under their captions (pictures
// build/pictures/options_<page>_sliders.tga), and the window's title.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "frontend/GameOptions.h"
#include "frontend/GraphicsOptions.h"
#include "frontend/MenuForms.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/ShellGLFixture.h"
#include "frontend/WarningForm.h"
#include "gui/CheckBox.h"
#include "gui/DropList.h"
#include "gui/MultiColumnList.h"
#include "gui/SkinInfo.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "platform/Window.h"

namespace
{
// The skin's drop-list green: every page has a drop list.
constexpr uint32 kDropList = 0x2E7D6Eu;
constexpr int kEscape = 0x01;
constexpr int kEnter = 0x1C;

class OptionsGLTest : public GShellTextsGLFixture
{
protected:
    void SetUp() override
    {
        GShellTextsGLFixture::SetUp();
        GOptionsMenuForm::SetLastPage(0);
    }
    void TearDown() override
    {
        GShellTextsGLFixture::TearDown();
        GOptionsMenuForm::SetLastPage(0);
    }
    // The main menu of a player, the real option pages behind the factory.
    void StartMenus(int width = 1024, int height = 768)
    {
        Start(width, height);
        ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        Shell->OpenMainMenu();
        SetScreenFactory(nullptr);
    }
    GOptionsMenuForm* Menu() { return dynamic_cast<GOptionsMenuForm*>(Shell->GetSubMenu()); }
    void Shoot(const char* name) { GShellGLFixture::Shoot((std::string("options_") + name).c_str(), Shot); }
    // Pixels of the drop-list green in a rectangle of the desktop.
    int Green(int x, int y, int w, int h)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ToClient(x, y, x0, y0);
        ToClient(x + w, y + h, x1, y1);
        return CountNear(Shot, x0, y0, x1, y1, kDropList, 24);
    }

    // Pixels of a rectangle of the desktop that text could be: bright in
    // every channel.
    int Bright(int x, int y, int w, int h)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ToClient(x, y, x0, y0);
        ToClient(x + w, y + h, x1, y1);
        int count = 0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
            {
                const uint32 p = At(Shot, px, py);
                count += ((p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) > 150 && (p & 0xFF) > 150) ? 1 : 0;
            }
        return count;
    }

    GImage Shot;
};

TEST_F(OptionsGLTest, BackAndEscapeLeaveEveryOptionPageAndKeepWhatItSaved)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 4);
    ASSERT_NE(Menu(), nullptr);
    const struct
    {
        int32 Button;
        const char* Name;
        int32 Drop;
    } pages[] = {{0, "game", GGameOptions::DropAutoSave},
                 {1, "graphics", GGraphicsOptions::DropResolution},
                 {2, "audio", 10}};
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.Name);
        for (const char* how : {"escape", "back"})
        {
            Click(Menu(), page.Button);
            GForm* form = Shell->GetContentForm();
            ASSERT_NE(form, nullptr);
            GWidget* drop = form->GetChild(page.Drop);
            // Read before the page goes: the widget goes with it.
            const int x = form->GetX() + drop->GetX(), y = form->GetY() + drop->GetY();
            const int w = drop->GetWidth(), h = drop->GetHeight();
            Shoot("probe");
            ASSERT_GT(Green(x, y, w, h), 0);

            if (std::string(how) == "escape")
                PressKey(kEscape);
            else
                Click(Menu(), GOptionsMenuForm::ButtonBack);
            // The page is gone, the options menu stays with nothing chosen.
            EXPECT_EQ(Shell->GetContentForm(), nullptr) << how;
            ASSERT_NE(Menu(), nullptr) << how;
            EXPECT_EQ(Menu()->GetHighlightedButton(), nullptr) << how;
            Shoot((std::string(page.Name) + "_after_" + how).c_str());
            EXPECT_EQ(Green(x, y, w, h), 0) << how;
        }
    }
    // Back is never the page the menu reopens.
    EXPECT_EQ(GOptionsMenuForm::GetLastPage(), 2);

    // A change on a page is in the profile file once the page has gone.
    Click(Menu(), 0);
    auto* page = dynamic_cast<GGameOptions*>(Shell->GetContentForm());
    ASSERT_NE(page, nullptr);
    const bool tips = GetCurrentOptions().ToolTips;
    Click(page, GGameOptions::CheckToolTips);
    ASSERT_NE(GetCurrentOptions().ToolTips, tips);
    PressKey(kEscape);
    EXPECT_EQ(Shell->GetContentForm(), nullptr);
    ASSERT_EQ(GetSettings().LoadProfiles(), 1);
    EXPECT_EQ(GetSettings().Profiles[0].Profile.ToolTips, !tips);

    // Back from the menu alone: the main menu, nothing chosen in it.
    Click(Menu(), GOptionsMenuForm::ButtonBack);
    EXPECT_EQ(Shell->GetSubMenu(), nullptr);
    ASSERT_NE(Shell->GetMainMenu(), nullptr);
    EXPECT_EQ(Shell->GetMainMenu()->GetHighlightedButton(), nullptr);
    // Reopened, the menu shows the page chosen last.
    Click(Shell->GetMainMenu(), 4);
    EXPECT_NE(dynamic_cast<GGameOptions*>(Shell->GetContentForm()), nullptr);
}

TEST_F(OptionsGLTest, KeyCaptureGoesOnAtOnceAfterARefusedKey)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 4);
    auto* page = dynamic_cast<GGameOptions*>(Shell->GetContentForm());
    ASSERT_NE(page, nullptr);
    GMultiColumnList* list = page->GetHotkeyList();
    int32 row = -1;
    for (int32 i = 0; i < list->GetItemCount() && row < 0; ++i)
        if (list->GetItemData(i) == 9)
            row = i;
    ASSERT_GE(row, 0);
    list->SetSelectionSilent(row);
    const GHotkey before = GetCurrentOptions().Hotkeys[9];

    struct Case
    {
        int Scan;
        const char* Holder; // what the notice names
    };
    // Space is the pause key; F6 is this row's own; F1 is kept by the game.
    const Case refused[] = {{0x39, "'Pause'"}, {int(before.BaseScancode), "this action's key"},
                            {0x3B, "keeps it"}};
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.Holder);
        PressKey(kEnter);
        ASSERT_EQ(page->GetCaptureRow(), row);
        PressKey(c.Scan);
        GWarningForm* warning = page->GetWarning();
        ASSERT_NE(warning, nullptr);
        auto* box = warning->GetControl<GTextBox>(0);
        std::string text;
        for (int32 i = 0; i < box->GetItemCount(); ++i)
            text += Narrow(box->GetLine(i).Text) + " ";
        EXPECT_NE(text.find("already in use"), std::string::npos) << text;
        EXPECT_NE(text.find(c.Holder), std::string::npos) << text;
        EXPECT_NE(text.find("any key or click"), std::string::npos) << text;
        Shoot("key_conflict");
        // Any key dismisses the notice; the next Enter captures again.
        PressKey(0x1E);
        EXPECT_EQ(page->GetWarning(), nullptr);
        EXPECT_EQ(Shell->GetModalForm(), nullptr);
    }
    PressKey(kEnter);
    EXPECT_EQ(page->GetCaptureRow(), row);
    EXPECT_EQ(Narrow(list->GetCellText(row, 1)), "_");
    PressKey(0x15); // Y, bound to nothing
    EXPECT_EQ(page->GetCaptureRow(), -1);
    EXPECT_EQ(GetCurrentOptions().Hotkeys[9].BaseScancode, 0x15u);
    ASSERT_EQ(GetSettings().LoadProfiles(), 1);
    EXPECT_EQ(GetSettings().Profiles[0].Profile.Hotkeys[9].BaseScancode, 0x15u);
}

TEST_F(OptionsGLTest, TheResolutionFieldShowsASizeTheDisplayDoesNotList)
{
    // A window of a size of its own: the display lists no such mode. The
    // settings' full-screen size is another: a window shows its own.
    StartMenus(1000, 700);
    GArray<GResolution> modes;
    GEngine::GetCurrent()->GetDisplayModes(modes);
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    g.FullScreenWidth = 1280;
    g.FullScreenHeight = 1024;
    for (const GResolution& mode : modes)
        ASSERT_FALSE(mode.Width == 1000 && mode.Height == 700);
    Click(Shell->GetMainMenu(), 4);
    Click(Menu(), 1);
    auto* page = dynamic_cast<GGraphicsOptions*>(Shell->GetContentForm());
    ASSERT_NE(page, nullptr);
    auto* field = page->GetControl<GDropList>(GGraphicsOptions::DropResolution);
    const int32 selection = field->GetSelection();
    ASSERT_GE(selection, 0);
    EXPECT_EQ(field->GetItemData(selection), 1000u | 700u << 16);
    EXPECT_EQ(Narrow(field->GetItem(selection).Text), "1000 x 700");
    // In its place among the listed modes, by width and then height.
    for (int32 i = 1; i < field->GetItemCount(); ++i)
    {
        const uint32 a = field->GetItemData(i - 1), b = field->GetItemData(i);
        EXPECT_TRUE((a & 0xFFFF) < (b & 0xFFFF) || ((a & 0xFFFF) == (b & 0xFFFF) && (a >> 16) < (b >> 16)))
            << i;
    }
}

TEST_F(OptionsGLTest, InAWindowTheResolutionIsTheWindowsSizeAndChangesIt)
{
    // A window of a size the display does not list, so that the display's
    // own mode is another choice.
    StartMenus(1000, 700);
    GGraphicsSettings& g = GetSettings().GraphicsSettings;
    g.FullScreenWidth = 1280;
    g.FullScreenHeight = 1024;
    Click(Shell->GetMainMenu(), 4);
    Click(Menu(), 1);
    auto* page = dynamic_cast<GGraphicsOptions*>(Shell->GetContentForm());
    ASSERT_NE(page, nullptr);
    auto* field = page->GetControl<GDropList>(GGraphicsOptions::DropResolution);
    ASSERT_GE(field->GetSelection(), 0);
    EXPECT_EQ(Narrow(field->GetItem(field->GetSelection()).Text), "1000 x 700");
    // Another size the display offers: the window takes it, the
    // full-screen size stays.
    int32 other = -1;
    for (int32 i = 0; i < field->GetItemCount() && other < 0; ++i)
        if (i != field->GetSelection())
            other = i;
    ASSERT_GE(other, 0) << "the display offers no other size";
    const int32 width = int32(field->GetItemData(other) & 0xFFFF), height = int32(field->GetItemData(other) >> 16);
    const std::string text = Narrow(field->GetItem(other).Text);
    field->SetSelection(other);
    page->OnCommand(field, DropListCode::Picked, uint32(other));
    EXPECT_EQ(Shell->GetWidth(), width);
    EXPECT_EQ(Shell->GetHeight(), height);
    EXPECT_EQ(g.WindowedWidth, width);
    EXPECT_EQ(g.FullScreenWidth, 1280);
    EXPECT_EQ(Narrow(field->GetItem(field->GetSelection()).Text), text);
    // Not confirmed (Escape on the question): the window's size again.
    ASSERT_NE(page->GetConfirmation(), nullptr);
    PressKey(kEscape);
    EXPECT_EQ(page->GetConfirmation(), nullptr);
    EXPECT_EQ(Shell->GetWidth(), 1000);
    EXPECT_EQ(Shell->GetHeight(), 700);
    EXPECT_EQ(g.WindowedWidth, 1000);
    EXPECT_EQ(Narrow(field->GetItem(field->GetSelection()).Text), "1000 x 700");
}

TEST_F(OptionsGLTest, SlidersNameTheirEndsBelowTheirCaptions)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 4);
    ASSERT_NE(Menu(), nullptr);
    // Each slider with the caption above it.
    const struct
    {
        int32 Button;
        const char* Name;
        std::vector<std::pair<int32, int32>> Sliders;
    } pages[] = {{0, "game", {{0, 40}, {2, 41}, {10, 42}}},
                 {1, "graphics", {{0, 40}, {6, 43}, {8, 44}, {12, 45}, {14, 46}, {24, 47}, {26, 48}, {28, 49}}},
                 {2, "audio", {{0, 40}, {2, 41}, {4, 42}}}};
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.Name);
        Click(Menu(), page.Button);
        auto* form = dynamic_cast<GForm*>(Shell->GetContentForm());
        ASSERT_NE(form, nullptr);
        Shoot((std::string(page.Name) + "_sliders").c_str());
        for (const auto& [id, captionId] : page.Sliders)
        {
            SCOPED_TRACE(id);
            auto* slider = form->GetControl<GSliderH>(id);
            GWidget* caption = form->GetChild(captionId);
            ASSERT_NE(caption, nullptr);
            ASSERT_EQ(slider->GetLabelFrames().GetCount(), 2);
            const int32 band = slider->GetLabelHeight();
            ASSERT_GT(band, 0);
            // The label band starts below the caption's box: nothing of the
            // slider is drawn over the caption.
            EXPECT_GE(slider->GetY(), caption->GetY() + caption->GetHeight());
            const int x = form->GetX() + slider->GetX(), y = form->GetY() + slider->GetY();
            const int w = slider->GetWidth();
            // "Low" or "Slow" over the left end of the track, "High" or
            // "Fast" over the right end, nothing between them.
            const int low = slider->GetArrowWidth() + 2 + slider->GetThumbWidth() / 2;
            EXPECT_GT(Bright(x + low - 16, y, 32, band), 8) << "no left label";
            EXPECT_GT(Bright(x + w - low - 16, y, 32, band), 8) << "no right label";
            EXPECT_EQ(Bright(x + w / 2 - 10, y, 20, band), 0);
            // The caption's own text reads in its box.
            const int cx = form->GetX() + caption->GetX(), cy = form->GetY() + caption->GetY();
            EXPECT_GT(Bright(cx, cy, caption->GetWidth(), caption->GetHeight()), 20) << "caption hidden";
        }
        // Moving the sliders down must not push the column's other
        // controls onto each other or off the page.
        for (GWidget* a = form->GetFirstChild(); a; a = a->GetNextSibling())
        {
            if (!a->IsVisible())
                continue;
            EXPECT_LE(a->GetY() + a->GetHeight(), form->GetHeight()) << a->GetIdentifier();
            for (GWidget* b = a->GetNextSibling(); b; b = b->GetNextSibling())
            {
                if (!b->IsVisible())
                    continue;
                const bool apart = a->GetX() + a->GetWidth() <= b->GetX() || b->GetX() + b->GetWidth() <= a->GetX() ||
                                   a->GetY() + a->GetHeight() <= b->GetY() || b->GetY() + b->GetHeight() <= a->GetY();
                const bool frame = a->GetWidth() == form->GetWidth() || b->GetWidth() == form->GetWidth();
                EXPECT_TRUE(apart || frame) << a->GetIdentifier() << " overlaps " << b->GetIdentifier();
            }
        }
        PressKey(kEscape);
        ASSERT_EQ(Shell->GetContentForm(), nullptr);
    }
}

TEST_F(OptionsGLTest, EveryAutoSaveChoiceFitsItsBoxLeftOfTheArrow)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 4);
    auto* page = dynamic_cast<GGameOptions*>(Shell->GetContentForm());
    ASSERT_NE(page, nullptr);
    auto* drop = page->GetControl<GDropList>(GGameOptions::DropAutoSave);
    ASSERT_EQ(drop->GetItemCount(), 6);
    // The box's text frame stands at x = 2 and is 140 wide; the arrow is
    // drawn in the box's last 24 pixels.
    const int room = std::min(140, drop->GetWidth() - 24 - 2);
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM);
    for (int32 i = 0; i < drop->GetItemCount(); ++i)
    {
        const GWideString& text = drop->GetItem(i).Text;
        SCOPED_TRACE(Narrow(text));
        EXPECT_LE(GEngine::GetCurrent()->GetTextWidth(font, text.CStr(), text.GetLength()), room);
    }
    // The chosen one as drawn: nothing of it right of the box.
    const int x = page->GetX() + drop->GetX(), y = page->GetY() + drop->GetY();
    Shoot("autosave");
    EXPECT_EQ(Bright(x + drop->GetWidth() + 1, y, 60, drop->GetHeight()), 0);
}

TEST_F(OptionsGLTest, TheWindowIsTitledWithTheGamesName)
{
    StartMenus();
    EXPECT_EQ(Platform::GetWindowTitle(Shell->GetHandle()), "Tessarine");
}
} // namespace
