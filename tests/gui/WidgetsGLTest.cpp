// One of each basic widget on a form, in a few states, drawn by the window
// on OpenGL under the offscreen driver; the picture is saved as
// "gui_widgets_gl.tga" in the build tree for a person to look at, and
// checked where the states show.

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/EditBox.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/ListBox.h"
#include "gui/Scrollbar.h"
#include "gui/SkinInfo.h"
#include "gui/TextBox.h"
#include "gui/Window.h"
#include "platform/Device.h"
#include "platform/Events.h"
#include "support/TempDir.h"

#include "GuiGLTestSupport.h"
#include "support/DisplaySkip.h"


TEST(WidgetsGLTest, OneOfEachWidgetInAFewStates)
{
    std::string failure;
    if (Platform::CreateGLGraphics(&failure) == nullptr)
        SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 context: " << failure;
    GToolkitGL toolkit;
    GTestWindow& window = toolkit.Window;
    const uint32 font = GWidgetResources::GetFont(STD_FONT_MEDIUM);

    GForm* form = new GForm();
    window.InsertChild(form);
    form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
    auto place = [&](GWidget* widget, int x, int y, int width, int height)
    {
        widget->SetRect(x, y, width, height);
        form->InsertChild(widget);
    };

    // Buttons: plain, highlighted, and a sheet button.
    auto* start = new GComplexButton();
    place(start, 20, 20, 0, 0);
    start->Create(1, u"Start");
    auto* highlighted = new GComplexButton();
    place(highlighted, 20, 80, 0, 0);
    highlighted->Create(1, u"Options");
    highlighted->SetHighlight(true);
    // Check boxes: unchecked and checked.
    auto* sound = new GCheckBox();
    place(sound, 260, 20, 0, 0);
    sound->Create();
    sound->SetText(u"Sound");
    auto* music = new GCheckBox();
    place(music, 260, 60, 0, 0);
    music->Create();
    music->SetText(u"Music");
    music->SetChecked(true);
    // A label inside a bordered group box.
    auto* group = new GGroupBox();
    place(group, 260, 100, 200, 60);
    group->Create(true);
    auto* label = new GLabel();
    place(label, 270, 120, 180, 20);
    label->Create(font);
    label->SetText(u"Label text");
    // A list with a selected line and its scroll bar.
    auto* list = new GListBox();
    place(list, 20, 200, 220, 0);
    list->Create(font, 5, true, true, 0, true);
    const GWChar* names[] = {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot", u"Golf"};
    for (const GWChar* name : names)
        list->AddItem(name, "", 0xFFFFFFFFu, 0);
    list->SetSelectionSilent(1);
    // An edit box with text, and a wrapped text box.
    auto* edit = new GEditBox();
    place(edit, 260, 200, 240, 5);
    edit->Create(font, true, false);
    edit->SetText(u"Player one");
    auto* text = new GTextBox();
    place(text, 260, 260, 240, 10);
    text->Create(font, 4, true, true, 0, false);
    text->AddText(u"A text box wraps its lines at spaces to the width of the box and scrolls.", 0xFFFFFFFFu);

    window.Draw();
    const std::string file = TESS_BINARY_DIR "/gui_widgets_gl.tga";
    GImage shot;
    ASSERT_TRUE(ShootClientArea(window, file.c_str(), shot));
    ASSERT_EQ(shot.Width, 1024);
    ASSERT_EQ(shot.Height, 768);

    // The selected list line lies on the selection colour.
    int lineX = 0, lineY = 0, lineWidth = 0, lineHeight = 0;
    list->GetRect(lineX, lineY, lineWidth, lineHeight);
    EXPECT_GT(CountNear(shot, lineX, lineY, lineX + lineWidth, lineY + lineHeight, 0xFFF5CD, 8), 200);
    // The plain and the highlighted button differ (down glyph), and each
    // shows something over the form.
    int bx = 0, by = 0, bw = 0, bh = 0;
    start->GetRect(bx, by, bw, bh);
    ASSERT_GT(bw, 0);
    int hx = 0, hy = 0, hw = 0, hh = 0;
    highlighted->GetRect(hx, hy, hw, hh);
    int differing = 0;
    for (int y = 0; y < std::min(bh, hh); ++y)
        for (int x = 0; x < std::min(bw, hw); ++x)
            differing += At(shot, bx + x, by + y) != At(shot, hx + x, hy + y) ? 1 : 0;
    EXPECT_GT(differing, 50);
    // The checked and the unchecked box differ in their marks.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    sound->GetRect(sx, sy, sw, sh);
    int mx = 0, my = 0, mw = 0, mh = 0;
    music->GetRect(mx, my, mw, mh);
    differing = 0;
    for (int y = 0; y < std::min(sh, mh); ++y)
        for (int x = 0; x < 16; ++x)
            differing += At(shot, sx + x, sy + y) != At(shot, mx + x, my + y) ? 1 : 0;
    EXPECT_GT(differing, 10);
    // The checked mark carries a white tick (light where it blends with the
    // green), the unchecked one none: on and off read as more than two shades
    // of one green.
    auto whiteInMark = [&](int x0, int y0) {
        int white = 0;
        for (int y = y0; y < y0 + 20; ++y)
            for (int x = x0; x < x0 + 16; ++x)
            {
                const uint32 p = At(shot, x, y);
                white += (p & 0xFF) > 0x90 && (p >> 8 & 0xFF) > 0x90 && (p >> 16 & 0xFF) > 0x90 ? 1 : 0;
            }
        return white;
    };
    EXPECT_EQ(whiteInMark(sx, sy), 0);
    EXPECT_GE(whiteInMark(mx, my), 6);

    window.Destroy();
    EXPECT_EQ(window.GetHandle(), nullptr);
}
