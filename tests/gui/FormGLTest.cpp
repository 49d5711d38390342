// A form with a header, a bordered panel, a tooltip and the software cursor
// drawn by the window on OpenGL in a real window under the offscreen
// driver; the picture is saved as "gui_form_gl.tga" in the build tree for a
// person to look at, and checked at a few of its pixels.

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/render/RenderTarget.h"
#include "gui/Form.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Device.h"
#include "platform/Events.h"
#include "support/TempDir.h"

#include "GuiGLTestSupport.h"
#include "support/DisplaySkip.h"


TEST(FormGLTest, FormWithHeaderTooltipAndSoftwareCursor)
{
    std::string failure;
    if (Platform::CreateGLGraphics(&failure) == nullptr)
        SKIP_WITHOUT_DISPLAY() << "no OpenGL 4.5 context: " << failure;
    GToolkitGL toolkit;
    GTestWindow& window = toolkit.Window;
    window.SetTooltipFont(GWidgetResources::GetFont(STD_FONT_SMALL));

    GForm* form = new GForm();
    window.InsertChild(form);
    form->CreateWithImage(GWidgetResources::GetBackground(STD_BACK_MEDIUM_MENU), 100, 80, nullptr, u"Options");
    form->SetCursor(0, 0xFFFFFFFFu);
    // A bordered panel with a button glyph on it, the tooltip's owner.
    GWidget* panel = new GWidget();
    form->InsertChild(panel);
    panel->SetRect(40, 80, 260, 120);
    panel->Create();
    GWidget::CreateBorderFrames(panel->GetFrame(), 0, 0, 260, 120);
    GWidget* button = new GWidget();
    button->SetImage(GWidgetResources::GetWidgetSheet(), 3);
    button->SetTooltip(u"Applies the settings", 0x1C, HOTKEY_CTRL);
    panel->InsertChild(button);
    button->SetPosition(40, 40);
    button->Create();

    window.SetSoftwareCursor(true);
    Platform::GInputEvent move;
    move.Type = Platform::GInputEvent::Kind::MouseMove;
    move.X = 100 + 40 + 40 + 60;
    move.Y = 80 + 80 + 40 + 10;
    ASSERT_TRUE(Platform::InjectInput(window.GetHandle(), move));
    window.PumpMessages();
    ASSERT_EQ(window.GetTooltipOwner(), button);
    window.Draw();

    const std::string file = TESS_BINARY_DIR "/gui_form_gl.tga";
    GImage shot;
    ASSERT_TRUE(ShootClientArea(window, file.c_str(), shot));
    ASSERT_EQ(shot.Width, 1024);
    ASSERT_EQ(shot.Height, 768);

    // Outside the form the window is cleared black; the form's background
    // lies where it was placed.
    EXPECT_EQ(At(shot, 50, 50), 0u);
    EXPECT_NE(At(shot, 100 + 200, 80 + 300), 0u);
    // The header text in the header's colour (white) from (21, 14).
    EXPECT_GT(CountNear(shot, 100 + 21, 80 + 14, 100 + 140, 80 + 44, 0xFFFFFF, 24), 30);
    // The tooltip's background (0x373739, 88% opaque) below and right of
    // the pointer, and its white text on it.
    const int tipX = move.X + 24, tipY = move.Y + 19;
    EXPECT_GT(CountNear(shot, tipX, tipY, tipX + 120, tipY + 18, 0x373739, 40), 200);
    EXPECT_GT(CountNear(shot, tipX, tipY, tipX + 120, tipY + 18, 0xFFFFFF, 90), 10);
    // The software cursor: the arrow's white body just right of its tip.
    EXPECT_GT(CountNear(shot, move.X, move.Y, move.X + 10, move.Y + 18, 0xFFFFFF, 24), 20);

    // The panel is a plain widget: it does not own the button.
    delete button;
    window.Destroy();
    EXPECT_EQ(window.GetHandle(), nullptr);
}
