// Pictures of the option pages, the load form and the credits on the main
// window at 1024 x 768, each checked at a few pixels of what it must show:
// build/pictures/screens_<name>.tga.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/dstruct/Localizer.h"
#include "frontend/CreditsForm.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/ShellGLFixture.h"
#include "support/FakeTimer.h"

namespace
{
// The skin's colours the pictures are checked against.
constexpr uint32 kDropList = 0x2E7D6Eu;
constexpr uint32 kButton = 0x3A5A8Cu;
constexpr uint32 kScreenBackground = 0x101418u;
constexpr uint32 kHeading = 0xCABC24u;

class ScreensGLTest : public GShellTextsGLFixture
{
protected:
    // The main menu with a profile, the real screens behind the factory.
    void StartMenus()
    {
        Start(1024, 768);
        ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        Shell->OpenMainMenu();
        SetScreenFactory(nullptr);
    }
    void Post(const char* code)
    {
        Shell->NotifyParents(uint32(uint8(code[0])) | uint32(uint8(code[1])) << 8 | uint32(uint8(code[2])) << 16 |
                                 uint32(uint8(code[3])) << 24,
                             0);
    }
    void Shoot(const char* name) { GShellGLFixture::Shoot((std::string("screens_") + name).c_str(), Shot); }
    // Pixels near the colour in a child's rectangle (inset by 3).
    int Near(GWidget* form, int32 id, uint32 rgb, int tolerance = 10)
    {
        GWidget* child = static_cast<GForm*>(form)->GetChild(id);
        const int x = form->GetX() + child->GetX(), y = form->GetY() + child->GetY();
        return CountNear(Shot, x + 3, y + 3, x + child->GetWidth() - 3, y + child->GetHeight() - 3, rgb, tolerance);
    }
    int Area(GWidget* form, int32 id)
    {
        GWidget* child = static_cast<GForm*>(form)->GetChild(id);
        return (child->GetWidth() - 6) * (child->GetHeight() - 6);
    }

    GImage Shot;
    uint32 PanelPixel = 0;
};

TEST_F(ScreensGLTest, TheThreeOptionPages)
{
    StartMenus();
    Post("EMM0");
    const struct
    {
        const char* Code;
        const char* Name;
        int32 Drop;
    } pages[] = {{"AMO0", "game_options", 5}, {"BMO0", "graphics_options", 2}, {"CMO0", "audio_options", 10}};
    Post("AMO0");
    Shoot("probe");
    PanelPixel = At(Shot, Shell->GetContentForm()->GetX() + 8, Shell->GetContentForm()->GetY() + 300);
    for (const auto& page : pages)
    {
        SCOPED_TRACE(page.Name);
        Post(page.Code);
        GForm* form = Shell->GetContentForm();
        ASSERT_NE(form, nullptr);
        Shoot(page.Name);
        // The page's drop list is drawn where the form file puts it, in the
        // skin's drop-list green for most of its box.
        EXPECT_GT(Near(form, page.Drop, kDropList, 24), Area(form, page.Drop) / 3);
        // The page's panel covers the menu behind it: its top-left inside
        // corner is the same on every page.
        EXPECT_EQ(At(Shot, form->GetX() + 8, form->GetY() + 300), PanelPixel) << page.Name;
    }
    // The hot-key list shows its gold headings.
    Post("AMO0");
    Shoot("game_options");
    EXPECT_GT(Near(Shell->GetContentForm(), 23, kHeading, 40), 20);
}

TEST_F(ScreensGLTest, TheLoadForm)
{
    StartMenus();
    // Two saved games whose headers the fake services read alike.
    Services.Header.GameType = 1;
    Services.Header.Description = GWideString(u"Before the bridge");
    Services.Header.CampaignName = "maps/scenario/Harbour.map";
    const std::string folder = GetSettings().GetProfileDirectory().CStr();
    std::filesystem::create_directories(folder);
    for (const char* name : {"/quick.save", "/Game0000A000.save"})
        std::ofstream(folder + name) << "saved";
    Post("BMM0");
    GForm* form = Shell->GetContentForm();
    ASSERT_NE(form, nullptr);
    Shoot("load_game");
    // Two rows of text in the list.
    GWidget* list = form->GetChild(0);
    const int lx = form->GetX() + list->GetX(), ly = form->GetY() + list->GetY();
    int text = 0;
    for (int y = ly + 6; y < ly + 60; ++y)
        for (int x = lx + 8; x < lx + 300; ++x)
            text += (At(Shot, x, y) >> 16 & 0xFF) > 0xB0 ? 1 : 0;
    EXPECT_GT(text, 100);
    for (int32 button : {1, 2, 3})
    {
        GWidget* child = form->GetChild(button);
        const int x = form->GetX() + child->GetX(), y = form->GetY() + child->GetY();
        EXPECT_GT(CountNear(Shot, x + 3, y + 4, x + 24, y + child->GetHeight() - 4, kButton, 30), 21 * 10) << button;
    }
}

TEST_F(ScreensGLTest, TheCreditsAfterTheFadeIn)
{
    FakeTimer clock;
    StartMenus();
    Post("FMM0");
    GICreditsForm* credits = Shell->GetCreditsForm();
    ASSERT_NE(credits, nullptr);
    for (int i = 0; i < 70; ++i)
    {
        clock.Counter.AdvanceMs(17);
        credits->Update();
    }
    Shoot("credits");
    // The full-screen background around the roll, the light lines inside.
    EXPECT_EQ(At(Shot, 60, 740), kScreenBackground);
    EXPECT_EQ(At(Shot, 980, 300), kScreenBackground);
    // Light grey text and the yellow of the "[b]" and "[n]" parts (the
    // glyphs' edges blend into the black, so only their kind is checked).
    int grey = 0, yellow = 0;
    for (int y = 64; y < 704; ++y)
        for (int x = 112; x < 912; ++x)
        {
            const uint32 p = At(Shot, x, y);
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            grey += r > 0x60 && r == g && g == b ? 1 : 0;
            yellow += r > 0x60 && g > 0x60 && b < r / 2 ? 1 : 0;
        }
    EXPECT_GT(grey, 500);
    EXPECT_GT(yellow, 50);
}
} // namespace
