// Boxes over forms as a player meets them on the main window, with the
// real screens and the game services' stand-in ("not available" for what
// is not built): what a modal box covers is dimmed so its own text reads,
// the menus close what a new choice replaces, and the main menu's picture
// covers the window. Pictures: build/pictures/dialogs_<name>.tga.

#include <gtest/gtest.h>

#include <string>

#include "core/dstruct/Localizer.h"
#include "engine/include/IEngine.h"
#include "engine/include/LayoutTypes.h"
#include "frontend/Commands.h"
#include "frontend/CreditsForm.h"
#include "frontend/FrontendTestSupport.h"
#include "frontend/MenuForms.h"
#include "frontend/MultiGameSettings.h"
#include "frontend/ProfileForms.h"
#include "frontend/ShellGLFixture.h"
#include "gui/EditBox.h"
#include "gui/GenericListBox.h"
#include "gui/ListBox.h"
#include "gui/MessageBox.h"
#include "gui/Scrollbar.h"
#include "gui/Slider.h"
#include "platform/Events.h"
#include "support/FakeTimer.h"

namespace
{
using Platform::GInputEvent;

constexpr uint32 kButton = 0x3A5A8Cu;
constexpr int kScanEnter = 0x1C, kScanEscape = 0x01, kScanSpace = 0x39;

class DialogsGLTest : public GShellTextsGLFixture
{
protected:
    // The main menu with a profile; the real screens and services.
    void StartMenus(int width = 1024, int height = 768)
    {
        Start(width, height);
        if (GetSettings().LoadProfiles() == 0)
        {
            ASSERT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        }
        SetScreenFactory(nullptr);
        SetGameServices(nullptr);
        Shell->OpenMainMenu();
    }
    void Key(int scanCode)
    {
        GInputEvent event;
        event.Type = GInputEvent::Kind::KeyDown;
        event.ScanCode = scanCode;
        Inject(event);
        event.Type = GInputEvent::Kind::KeyUp;
        Inject(event);
    }
    void Text(const char* text)
    {
        GInputEvent event;
        event.Type = GInputEvent::Kind::Text;
        event.Text = text;
        Inject(event);
    }
    void KeyDown(int scanCode, bool down = true)
    {
        GInputEvent event;
        event.Type = down ? GInputEvent::Kind::KeyDown : GInputEvent::Kind::KeyUp;
        event.ScanCode = scanCode;
        Inject(event);
    }
    void Shoot(const char* name) { GShellGLFixture::Shoot((std::string("dialogs_") + name).c_str(), Shot); }

    // A child's rectangle in client pixels.
    void ChildRect(GWidget* form, GWidget* child, int& x0, int& y0, int& x1, int& y1)
    {
        int fx = 0, fy = 0;
        for (GWidget* w = form; w != nullptr && w != Shell->GetDesktop() && w != Shell; w = w->GetParent())
        {
            fx += w->GetX();
            fy += w->GetY();
        }
        if (form->GetParent() == Shell)
        {
            // A child of the window itself: reference units from the origin.
            fx -= Shell->GetDesktop()->GetX();
            fy -= Shell->GetDesktop()->GetY();
        }
        ToClient(fx + child->GetX(), fy + child->GetY(), x0, y0);
        ToClient(fx + child->GetX() + child->GetWidth(), fy + child->GetY() + child->GetHeight(), x1, y1);
    }
    // The mean of the three channels over a child of a form, 0 to 255.
    double Brightness(GWidget* form, int32 id)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ChildRect(form, form->FindChild(id), x0, y0, x1, y1);
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32 p = At(Shot, x, y);
                sum += double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3;
            }
        return sum / double((x1 - x0) * (y1 - y0));
    }
    // Most of a button's left part (its caption is centred) in the skin's
    // push-button blue: drawn bright, not under a shade.
    bool ButtonIsPlain(GWidget* form, GWidget* button)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ChildRect(form, button, x0, y0, x1, y1);
        x0 += 3;
        y0 += 4;
        x1 = x0 + 21;
        y1 -= 4;
        return CountNear(Shot, x0, y0, x1, y1, kButton, 8) > (x1 - x0) * (y1 - y0) * 8 / 10;
    }

    // The way the white triangle of an arrow glyph in a rectangle (client
    // pixels) points: from the mean of its pixels, which lies towards its
    // broad base, to the middle of its extent. (dx, dy) is that direction.
    void ArrowPoints(int x0, int y0, int x1, int y1, double& dx, double& dy)
    {
        double sx = 0, sy = 0;
        int n = 0, left = x1, right = x0, top = y1, bottom = y0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (CountNear(Shot, x, y, x + 1, y + 1, 0xFFFFFFu, 24) == 1)
                {
                    sx += x;
                    sy += y;
                    ++n;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GT(n, 6) << "no arrow drawn";
        dx = (left + right) / 2.0 - sx / n;
        dy = (top + bottom) / 2.0 - sy / n;
    }
    // The absolute place of a widget in the desktop's reference units.
    void Place(GWidget* widget, int& x, int& y)
    {
        x = y = 0;
        for (GWidget* w = widget; w != nullptr && w != Shell->GetDesktop(); w = w->GetParent())
        {
            x += w->GetX();
            y += w->GetY();
        }
    }

    GImage Shot;
};

// Skirmish from the start menu while the campaign panel is open: the panel
// goes and the skirmish's settings take its place.
TEST_F(DialogsGLTest, SkirmishReplacesTheCampaignPanelWithItsSettings)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 0);
    Click(Shell->GetSubMenu(), 0);
    ASSERT_NE(dynamic_cast<GDifficultyForm*>(Shell->GetContentForm()), nullptr);
    Shoot("campaign");
    const double options = Brightness(Shell->GetMainMenu(), 4);

    // Skirmish opens its settings in the campaign panel's place, with no
    // box or shade over the menus, also where the game skin is not loaded.
    Click(Shell->GetSubMenu(), 2);
    EXPECT_NE(dynamic_cast<GMultiGameSettings*>(Shell->GetContentForm()), nullptr);
    EXPECT_EQ(Shell->GetMessageBox(), nullptr);
    EXPECT_EQ(Shell->GetModalShade(), 0u);
    Shoot("skirmish_settings");
    EXPECT_NEAR(Brightness(Shell->GetMainMenu(), 4), options, 8);
}

// The campaign difficulty panel's buttons lie inside the panel and clear
// of each other: Cancel covers neither Normal nor Hard.
TEST_F(DialogsGLTest, TheDifficultyButtonsStayInsideThePanelAndApart)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 0);
    Click(Shell->GetSubMenu(), 0);
    GForm* panel = Shell->GetContentForm();
    ASSERT_NE(dynamic_cast<GDifficultyForm*>(panel), nullptr);
    Shoot("campaign_difficulty");
    const int32 ids[] = {GDifficultyForm::ButtonNormal, GDifficultyForm::ButtonHard, GDifficultyForm::ButtonCancel};
    for (int a = 0; a < 3; ++a)
    {
        GWidget* button = panel->GetChild(ids[a]);
        ASSERT_NE(button, nullptr);
        EXPECT_GE(button->GetX(), 0);
        EXPECT_GE(button->GetY(), 0);
        EXPECT_LE(button->GetX() + button->GetWidth(), panel->GetWidth()) << ids[a];
        EXPECT_LE(button->GetY() + button->GetHeight(), panel->GetHeight()) << ids[a];
        for (int b = a + 1; b < 3; ++b)
        {
            GWidget* other = panel->GetChild(ids[b]);
            const bool apart = button->GetX() + button->GetWidth() <= other->GetX() ||
                               other->GetX() + other->GetWidth() <= button->GetX() ||
                               button->GetY() + button->GetHeight() <= other->GetY() ||
                               other->GetY() + other->GetHeight() <= button->GetY();
            EXPECT_TRUE(apart) << ids[a] << " and " << ids[b];
        }
    }
}

// The new-player form over the players panel: the panel's buttons and
// list are shaded, the form's own buttons are not.
TEST_F(DialogsGLTest, TheNewPlayerFormDimsThePlayersPanel)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 7);
    GForm* players = Shell->GetContentForm();
    ASSERT_NE(dynamic_cast<GProfileForm*>(players), nullptr);
    Shoot("players");
    const double play = Brightness(players, GProfileForm::ButtonSelect);

    Click(players, GProfileForm::ButtonNew);
    GAddUserForm* form = Shell->GetAddUserForm();
    ASSERT_NE(form, nullptr);
    Shoot("new_player_over_players");
    EXPECT_LT(Brightness(players, GProfileForm::ButtonSelect), play / 2);
    EXPECT_TRUE(ButtonIsPlain(form, form->GetChild(GAddUserForm::ButtonCreate)));
    EXPECT_TRUE(ButtonIsPlain(form, form->GetChild(GAddUserForm::ButtonCancel)));
}

// Multiplayer opens its menu with the LAN lobby's form: no box stands in
// for it any more.
TEST_F(DialogsGLTest, MultiplayerOpensTheLanLobby)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 2);
    ASSERT_NE(dynamic_cast<GMultiMenuForm*>(Shell->GetSubMenu()), nullptr);
    EXPECT_EQ(Shell->GetMessageBox(), nullptr);
    EXPECT_NE(dynamic_cast<GLobbyForm*>(Shell->GetContentForm()), nullptr);
    ASSERT_NE(Shell->GetMultiplayer(), nullptr);
    EXPECT_EQ(Shell->GetMultiplayer()->GetMode(), GMultiplayer::ModeLan);
    Shoot("multiplayer_menu");
}

// The campaign's difficulty form goes back to the start menu by Escape and
// by its Cancel button; the start menu's choice is no longer shown down.
TEST_F(DialogsGLTest, TheDifficultyFormHasAWayBack)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 0);
    for (const bool escape : {true, false})
    {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        Click(Shell->GetSubMenu(), 0);
        ASSERT_NE(dynamic_cast<GDifficultyForm*>(Shell->GetContentForm()), nullptr);
        if (escape)
            Key(kScanEscape);
        else
            Click(Shell->GetContentForm(), GDifficultyForm::ButtonCancel);
        EXPECT_EQ(Shell->GetContentForm(), nullptr);
        ASSERT_NE(dynamic_cast<GStartMenuForm*>(Shell->GetSubMenu()), nullptr);
        Shoot(escape ? "campaign_escaped" : "campaign_cancelled");
        EXPECT_TRUE(ButtonIsPlain(Shell->GetSubMenu(), Shell->GetSubMenu()->GetChild(0)));
    }
}

// A key held to skip the intro: its repeats and the characters it types
// neither skip the next movie nor reach the new-player name field; the next
// key typed after its release does.
TEST_F(DialogsGLTest, TheKeyThatSkipsAMovieStaysWithTheMovie)
{
    Start(1024, 768);
    SetGameServices(nullptr);
    Shell->OpenIntro();
    ASSERT_NE(Shell->GetSplashScreen(), nullptr);
    KeyDown(kScanSpace);
    Text(" ");
    EXPECT_EQ(Shell->GetIntroIndex(), 1);
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        KeyDown(kScanSpace);
        Text(" ");
    }
    EXPECT_EQ(Shell->GetIntroIndex(), 1) << "a held key skipped more than one movie";
    KeyDown(kScanSpace, false);
    // Each further movie by its own key; the last key is held on into the
    // first screen.
    while (Shell->GetIntroIndex() < 4)
        Key(kScanEscape);
    KeyDown(kScanSpace);
    Text(" ");
    ASSERT_EQ(Shell->GetIntroIndex(), 5);
    ASSERT_EQ(Shell->GetSplashScreen(), nullptr);
    Shell->OpenMainMenu();
    ASSERT_NE(Shell->GetAddUserForm(), nullptr);
    GEditBox* name = Shell->GetAddUserForm()->GetControl<GEditBox>(GAddUserForm::EditName);
    const GWideString offered(name->GetText());
    for (int repeat = 0; repeat < 3; ++repeat)
    {
        KeyDown(kScanSpace);
        Text(" ");
    }
    KeyDown(kScanSpace, false);
    EXPECT_TRUE(GWideString(name->GetText()) == offered);
    Text("x");
    EXPECT_TRUE(GWideString(name->GetText()) == offered + GWideString(u"x"));
    Shoot("new_player_after_intro");
}

// The main menu's background covers the desktop to its edges: no strip of
// another colour along the left edge, at a plain and at wider windows.
TEST_F(DialogsGLTest, TheMenuBackgroundHasNoStripAtItsEdge)
{
    const struct
    {
        int Width, Height;
    } sizes[] = {{1024, 768}, {1280, 1024}, {1366, 768}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height));
        StartMenus(size.Width, size.Height);
        Shoot(("main_menu_" + std::to_string(size.Width) + "x" + std::to_string(size.Height)).c_str());
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ToClient(0, 0, x0, y0);
        ToClient(24, 768, x1, y1);
        // The movie's gradient runs from black at the top to blue at the
        // bottom along this edge; nothing light.
        int light = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const uint32 p = At(Shot, x, y);
                light += (p >> 16 & 0xFF) > 0x80 && (p >> 8 & 0xFF) > 0x80 ? 1 : 0;
            }
        EXPECT_EQ(light, 0);
        CloseShell();
    }
}
// The credits roll the whole file at one step per 17 ms: still rolling
// after four seconds, the side pictures whole inside the background's
// window, and the fade-out only once the file's last line has come up.
TEST_F(DialogsGLTest, TheCreditsRollToTheEndOfTheFileWithWholePictures)
{
    FakeTimer clock;
    StartMenus();
    Click(Shell->GetMainMenu(), 5);
    auto* credits = dynamic_cast<GCreditsForm*>(Shell->GetCreditsForm());
    ASSERT_NE(credits, nullptr);
    const int lines = credits->GetLines().GetCount();
    ASSERT_GT(lines, 20);
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    // The full-screen background's see-through window, as the skin makes it.
    constexpr int kWindowLeft = 112, kWindowRight = 912;
    int pictures = 0, steps = 0;
    bool shot = false;
    while (!credits->IsFadingOut() && steps < 5000)
    {
        clock.Counter.AdvanceMs(17);
        credits->Update();
        ++steps;
        for (uint32 frame : credits->GetPictureFrames())
        {
            int x = 0, y = 0, w = 0, h = 0;
            layout.GetPosition(frame, x, y);
            layout.GetSize(frame, w, h);
            EXPECT_GE(x, kWindowLeft) << "a picture cut off at the left";
            EXPECT_LE(x + w, kWindowRight) << "a picture cut off at the right";
            pictures = std::max(pictures, int(credits->GetPictureFrames().GetCount()));
        }
        // Mid-roll, with a side picture on the screen.
        if (!shot && steps * 17 > 4000 && credits->GetPictureFrames().GetCount() >= 1)
        {
            Shoot("credits_mid_roll");
            shot = true;
            EXPECT_FALSE(credits->IsFadingOut());
            int light = 0;
            for (int y = 64; y < 704; ++y)
                for (int x = kWindowLeft; x < kWindowRight; ++x)
                    light += (At(Shot, x, y) & 0xFF) > 0x60 ? 1 : 0;
            EXPECT_GT(light, 1000) << "lines or pictures on the screen";
        }
    }
    EXPECT_TRUE(shot);
    EXPECT_GE(pictures, 1);
    // The last line was laid out and had risen to the middle before the end.
    EXPECT_EQ(credits->GetNextLine(), lines);
    ASSERT_FALSE(credits->GetTextFrames().IsEmpty());
    int x = 0, y = 0;
    layout.GetPosition(credits->GetTextFrames()[credits->GetTextFrames().GetCount() - 1], x, y);
    EXPECT_NEAR(y, credits->GetHeight() / 2, 1);
    // The fade-out ends the screen three seconds later.
    for (int t = 0; t < 3100 && Shell->GetCreditsForm() != nullptr; t += 17)
    {
        clock.Counter.AdvanceMs(17);
        Shell->GetCreditsForm()->Update();
    }
    EXPECT_EQ(Shell->GetCreditsForm(), nullptr);
    EXPECT_NE(Shell->GetMainMenu(), nullptr);
}
// Escape, Space and Return leave the credits as a click does, though the
// main menu that opened them is gone; and no picture covers a line of text
// anywhere in the roll.
TEST_F(DialogsGLTest, KeysLeaveTheCreditsAndNoPictureCoversALine)
{
    FakeTimer clock;
    StartMenus();
    for (const int scanCode : {kScanEscape, kScanSpace, kScanEnter})
    {
        SCOPED_TRACE(scanCode);
        Click(Shell->GetMainMenu(), 5);
        ASSERT_NE(Shell->GetCreditsForm(), nullptr);
        Key(scanCode);
        for (int t = 0; t < 3100 && Shell->GetCreditsForm() != nullptr; t += 17)
        {
            clock.Counter.AdvanceMs(17);
            Shell->GetCreditsForm()->Update();
        }
        EXPECT_EQ(Shell->GetCreditsForm(), nullptr);
        ASSERT_NE(Shell->GetMainMenu(), nullptr);
    }

    Click(Shell->GetMainMenu(), 5);
    auto* credits = dynamic_cast<GCreditsForm*>(Shell->GetCreditsForm());
    ASSERT_NE(credits, nullptr);
    GILayout& layout = *GEngine::GetCurrent()->GetLayout();
    int overlaps = 0, steps = 0, sidePictures = 0;
    while (!credits->IsFadingOut() && steps < 5000)
    {
        clock.Counter.AdvanceMs(17);
        credits->Update();
        ++steps;
        for (uint32 picture : credits->GetPictureFrames())
        {
            const GFrameRect p = layout.GetRect(picture);
            sidePictures += p.X + p.Width < credits->GetWidth() / 2 || p.X > credits->GetWidth() / 2 ? 1 : 0;
            for (uint32 text : credits->GetTextFrames())
            {
                const GFrameRect t = layout.GetRect(text);
                if (t.Width <= 4)
                    continue;
                const bool apart = t.X + t.Width <= p.X || p.X + p.Width <= t.X || t.Y + t.Height <= p.Y ||
                                   p.Y + p.Height <= t.Y;
                overlaps += apart ? 0 : 1;
            }
        }
    }
    EXPECT_GT(sidePictures, 0);
    EXPECT_EQ(overlaps, 0) << "a picture over a line of text";
}
// The widgets of the option pages and the players panel as a player reads
// them: slider arrows point left and right, scroll arrows up and down, the
// hot-key list's thumb is as long as the share of the list it shows, button
// captions sit in the middle of their buttons and the selected player's
// name is dark on the light selection.
TEST_F(DialogsGLTest, WidgetsReadTheWayTheyWork)
{
    StartMenus();
    Click(Shell->GetMainMenu(), 4);
    Click(Shell->GetSubMenu(), 0);
    GForm* page = Shell->GetContentForm();
    ASSERT_NE(page, nullptr);
    Shoot("game_options_widgets");

    // The hot-key list: arrows and a thumb in proportion.
    auto* keys = dynamic_cast<GGenericListBox*>(page->FindChild(23));
    ASSERT_NE(keys, nullptr);
    GScrollbar* bar = keys->GetScrollbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->GetTotal(), bar->GetPage()) << "the list must scroll for this check";
    int bx = 0, by = 0;
    Place(bar, bx, by);
    double dx = 0, dy = 0;
    ArrowPoints(bx, by, bx + GScrollbar::ArrowHeight, by + GScrollbar::ArrowHeight, dx, dy);
    EXPECT_LT(dy, -0.3) << "the up arrow points up";
    const int downY = by + bar->GetHeight() - GScrollbar::ArrowHeight;
    ArrowPoints(bx, downY, bx + GScrollbar::ArrowHeight, downY + GScrollbar::ArrowHeight, dx, dy);
    EXPECT_GT(dy, 0.3) << "the down arrow points down";
    // Light rows down the middle of the bar between the arrows: the thumb.
    int thumb = 0;
    for (int y = by + GScrollbar::ArrowHeight; y < downY; ++y)
    {
        const uint32 p = At(Shot, bx + 10, y);
        thumb += (p >> 16 & 0xFF) > 0x80 ? 1 : 0;
    }
    const int track = bar->GetHeight() - 2 * GScrollbar::ArrowHeight;
    EXPECT_NEAR(thumb, track * bar->GetPage() / bar->GetTotal(), 6);
    EXPECT_LT(thumb, track * 3 / 4);

    // A slider of the sound page: arrows outward.
    Click(Shell->GetSubMenu(), 2);
    page = Shell->GetContentForm();
    ASSERT_NE(page, nullptr);
    Shoot("audio_options_widgets");
    auto* music = dynamic_cast<GSliderH*>(page->FindChild(0));
    ASSERT_NE(music, nullptr);
    int sx = 0, sy = 0;
    Place(music, sx, sy);
    const int arrowTop = sy + music->GetLabelHeight(), arrowW = music->GetArrowWidth();
    ArrowPoints(sx, arrowTop, sx + arrowW, arrowTop + 22, dx, dy);
    EXPECT_LT(dx, -0.3) << "the left arrow points left";
    const int rightX = sx + music->GetWidth() - arrowW;
    ArrowPoints(rightX, arrowTop, rightX + arrowW, arrowTop + 22, dx, dy);
    EXPECT_GT(dx, 0.3) << "the right arrow points right";
    // The options menu reopens the page chosen last, for the whole process:
    // back to the first page for the cases that follow.
    Click(Shell->GetSubMenu(), 0);

    // Button captions: the caption's light rows are centred on the button.
    for (int32 id : {0, 4, 7})
    {
        GWidget* button = Shell->GetMainMenu()->GetChild(id);
        int x0 = 0, y0 = 0;
        Place(button, x0, y0);
        int top = -1, bottom = -1;
        for (int y = y0 + 2; y < y0 + button->GetHeight() - 2; ++y)
            if (CountNear(Shot, x0 + 4, y, x0 + button->GetWidth() - 4, y + 1,
                          GetSkin().NormalColor & 0xFFFFFF, 24) > 0)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        ASSERT_GE(top, 0) << id;
        // Glyphs without descenders sit a little above the line's middle.
        EXPECT_NEAR((top + bottom) / 2.0, y0 + button->GetHeight() / 2.0, 4) << id;
    }

    // The players panel: the selected name in dark ink on the selection.
    Click(Shell->GetMainMenu(), 7);
    page = Shell->GetContentForm();
    ASSERT_NE(page, nullptr);
    Shoot("players_selection");
    auto* names = dynamic_cast<GGenericListBox*>(page->FindChild(GProfileForm::ListNames));
    ASSERT_NE(names, nullptr);
    int lx = 0, ly = 0;
    Place(names, lx, ly);
    ly += GGenericListBox::Margin;
    int ink = 0, selection = 0;
    for (int y = ly; y < ly + names->GetLineHeight(); ++y)
        for (int x = lx + 8; x < lx + 200; ++x)
        {
            const uint32 p = At(Shot, x, y);
            const int luma =
                (299 * int(p >> 16 & 0xFF) + 587 * int(p >> 8 & 0xFF) + 114 * int(p & 0xFF)) / 1000;
            ink += luma < 60 ? 1 : 0;
            selection += CountNear(Shot, x, y, x + 1, y + 1, GListBox::DefaultSelectionColor & 0xFFFFFF, 8);
        }
    EXPECT_GT(selection, 200 * names->GetLineHeight() / 2);
    EXPECT_GT(ink, 20) << "the selected name in dark ink";
}
// The first-run form closed by the router without its own Close (the
// credits take the screen): the window keeps no modal form and no shade.
TEST_F(DialogsGLTest, ANewPlayerFormClosedByTheMenusTakesItsShadeAlong)
{
    Start(1024, 768);
    SetScreenFactory(nullptr);
    SetGameServices(nullptr);
    Shell->OpenMainMenu();
    ASSERT_NE(Shell->GetAddUserForm(), nullptr);
    EXPECT_NE(Shell->GetModalShade(), 0u);
    Shell->NotifyParents(Cmd::MainCredits, 0);
    EXPECT_EQ(Shell->GetAddUserForm(), nullptr);
    EXPECT_EQ(Shell->GetModalForm(), nullptr);
    EXPECT_EQ(Shell->GetModalShade(), 0u);
    ASSERT_NE(Shell->GetCreditsForm(), nullptr);
}
} // namespace
