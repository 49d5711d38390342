#pragma once
// Widgets that record what reaches them, and the started toolkit: a window
// created on the recording graphics back end with an input-only system
// window (no OpenGL), the real layout, and a sheet font made in a scratch
// folder for tooltips and headers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Frames.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/IEngine.h"
#include "gui/Form.h"
#include "gui/SkinInfo.h"
#include "gui/Window.h"
#include "platform/Events.h"
#include "platform/RecordingDevice.h"
#include "support/SearchPaths.h"
#include "support/TempDir.h"
#include "support/DisplaySkip.h"

// A widget that logs the calls it gets as short lines ("enter", "move 3,4",
// "down 0 3,4", "command TB00 7", "timer 2", ...), with a shared log so a
// test sees the order across widgets.
class GProbe : public GWidget
{
public:
    GProbe(std::vector<std::string>* log, const char* name, int x, int y, int w, int h) : Log(log), Name(name)
    {
        X = x;
        Y = y;
        Width = w;
        Height = h;
    }

    bool Focusable = false;
    bool HandlesKeys = false;
    uint32 HandledCode = 0;

    bool CanFocus() override { return Focusable; }
    bool OnKeyDown(uint32 key, int scan) override
    {
        Add("key " + std::to_string(key) + " " + std::to_string(scan));
        return HandlesKeys;
    }
    bool OnChar(uint32 character) override
    {
        Add("char " + std::to_string(character));
        return HandlesKeys;
    }
    void OnMouseDown(int button, int x, int y) override { Add("down " + std::to_string(button) + " " + Point(x, y)); }
    void OnMouseUp(int button, int x, int y) override { Add("up " + std::to_string(button) + " " + Point(x, y)); }
    void OnMouseMove(int x, int y) override { Add("move " + Point(x, y)); }
    void OnMouseWheel(int steps, int x, int y) override
    {
        Add("wheel " + std::to_string(steps) + " " + Point(x, y));
    }
    void OnMouseEnter() override { Add("enter"); }
    void OnMouseLeave() override { Add("leave"); }
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override
    {
        Add("command " + std::string(reinterpret_cast<const char*>(&code), 4) + " " + std::to_string(parameter) +
            (sender == this ? " self" : ""));
        return code == HandledCode;
    }
    void OnTimer(uint32 id) override { Add("timer " + std::to_string(id)); }
    void Draw() override { Add("draw"); }

private:
    static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    void Add(const std::string& what)
    {
        if (Log != nullptr)
            Log->push_back(Name + ": " + what);
    }

    std::vector<std::string>* Log;
    std::string Name;
};

// A form that logs like GProbe and deletes itself with its children.
class GProbeForm : public GForm
{
public:
    GProbeForm(std::vector<std::string>* log, const char* name, int x, int y, int w, int h) : Log(log), Name(name)
    {
        X = x;
        Y = y;
        Width = w;
        Height = h;
    }
    bool OnKeyDown(uint32 key, int scan) override
    {
        if (Log != nullptr)
            Log->push_back(Name + ": key " + std::to_string(key) + " " + std::to_string(scan));
        return GForm::OnKeyDown(key, scan);
    }
    void OnMouseDown(int button, int x, int y) override
    {
        if (Log != nullptr)
            Log->push_back(Name + ": down " + std::to_string(button) + " " + std::to_string(x) + "," +
                           std::to_string(y));
    }

private:
    std::vector<std::string>* Log;
    std::string Name;
};

// A window that is never rendered into: its system window takes input only.
// Like the game's main window it deletes its forms and releases the widget
// resources before the engine goes.
class GInputWindow : public GWindow
{
public:
    void OnDestroy() override
    {
        while (GetFirstChild() != nullptr)
            delete GetFirstChild();
        GWidgetResources::Release();
        GWindow::OnDestroy();
    }

protected:
    GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
    {
        return Platform::CreateToolkitWindow(title, width, height, false, failure);
    }
};

// One pointer event of a scripted sequence (GuiTest::Play), at a point
// relative to an origin the test chooses.
enum class PointerOp
{
    Move,
    Down,
    Up,
};

struct PointerStep
{
    PointerOp What;
    int X;
    int Y;
    int Button = 0;
};

// The toolkit started on the recording back end: a created window of the
// given client size, the layout, and the widget resources of the project's
// skin (the authored data/ and what the build makes in its own data/), the
// skin's small font being the tooltip font. The home folder is scratch.
class GuiTest : public testing::Test
{
public:
    void SetUp() override
    {
        EngineInit::RegisterHandleKinds();
        UseScratchSearchPaths(Dir, {TESS_BINARY_DIR "/data", TESS_SOURCE_DIR "/data"});
        GLogger::OpenLogFile((Dir / "gui.log").c_str(), "Tessarine", 1);
        GEnginePlatform platform = GEnginePlatform::Default();
        Recording = std::make_shared<Platform::GRecording>();
        std::shared_ptr<Platform::GRecording> recording = Recording;
        platform.CreateGraphics = [recording](std::string*) { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
        Platform::ClearWindowMessages();
        GetSkin() = GSkinInfo();
    }

    void TearDown() override
    {
        if (Window)
        {
            if (Window->GetHandle() != nullptr)
                Window->Destroy();
            Window.reset();
        }
        Platform::ClearWindowMessages();
        GLogger::CloseLogFile();
        GEngine::SetPlatform(GEnginePlatform::Default());
    }

    // False (the test skips) when no system window can be made.
    bool StartWindow(int width, int height)
    {
        std::string failure;
        GWindowHandle probe = Platform::CreateToolkitWindow("probe", 64, 64, false, &failure);
        if (probe == nullptr)
            return false;
        Platform::DestroyToolkitWindow(probe);
        // The recording device's idea of the window's client area.
        Recording->Profile.WindowWidth = uint32(width);
        Recording->Profile.WindowHeight = uint32(height);
        Window = std::make_unique<GInputWindow>();
        Window->SetSoundEnabled(Sound);
        GWindowDisplayMode mode;
        mode.WindowedWidth = width;
        mode.WindowedHeight = height;
        Window->Create(mode, u"Tessarine", &Units);
        if (!LoadSkin)
            return true;
        GWidgetResources::LoadWidgetResources(false);
        Font = GWidgetResources::GetFont(STD_FONT_SMALL);
        Window->SetTooltipFont(Font);
        return true;
    }

    GILayout& Layout() { return *GLayout::GetCurrent(); }
    const GFrame* Frame(uint32 handle) { return GLayout::GetCurrent()->GetFrame(handle); }
    // Null when the frame is not a text frame.
    const GTextFrame* TextFrame(uint32 handle) { return dynamic_cast<const GTextFrame*>(Frame(handle)); }
    GWideString LineText(uint32 handle)
    {
        const GTextFrame* text = TextFrame(handle);
        return text != nullptr ? text->Text : GWideString();
    }

    // The window's messages handled as the main loop does.
    void Inject(const Platform::GInputEvent& event)
    {
        ASSERT_TRUE(Platform::InjectInput(Window->GetHandle(), event));
        Window->PumpMessages();
    }
    void MoveTo(int x, int y)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::MouseMove;
        event.X = x;
        event.Y = y;
        Inject(event);
    }
    // A move there, then a left press and release.
    void Click(int x, int y)
    {
        Platform::GInputEvent event;
        event.Type = Platform::GInputEvent::Kind::MouseMove;
        event.X = x;
        event.Y = y;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonDown;
        Inject(event);
        event.Type = Platform::GInputEvent::Kind::ButtonUp;
        Inject(event);
    }

    // The steps at their points plus (originX, originY), then the dirty
    // frames drawn.
    void Play(const std::vector<PointerStep>& steps, int originX, int originY)
    {
        for (const PointerStep& step : steps)
        {
            Platform::GInputEvent event;
            event.Type = step.What == PointerOp::Move   ? Platform::GInputEvent::Kind::MouseMove
                         : step.What == PointerOp::Down ? Platform::GInputEvent::Kind::ButtonDown
                                                        : Platform::GInputEvent::Kind::ButtonUp;
            event.X = originX + step.X;
            event.Y = originY + step.Y;
            event.Button = step.Button;
            Inject(event);
        }
        Window->RedrawDirty();
    }

    // The codes a probe named "owner" received since the last call, each
    // as its probe logged it after "owner: command ", and forgets them.
    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        for (const std::string& line : Log)
            if (line.rfind("owner: command", 0) == 0)
                out.push_back(line.substr(15));
        Log.clear();
        return out;
    }

    // Commands() without the buttons' and lists' own notifications that
    // pass a form on their way up ("?B00", "?L00"): what the forms posted.
    std::vector<std::string> PostedCommands()
    {
        std::vector<std::string> out;
        for (const std::string& line : Commands())
            if (line.compare(1, 3, "B00") != 0 && line.compare(1, 3, "L00") != 0)
                out.push_back(line);
        return out;
    }

    // The window messages already waiting (timers the fake counter made
    // due), handled without polling the system for new input.
    void DispatchWaiting()
    {
        Platform::GWindowMessage message;
        while (Platform::PeekWindowMessage(message))
            Window->WindowProc(message.Message, message.WParam, message.LParam);
    }

    // False: StartWindow leaves the widget resources to the test.
    bool LoadSkin = true;
    // Whether the window starts a sound system (the silent device, headless).
    bool Sound = false;
    TempDir Dir;
    std::shared_ptr<Platform::GRecording> Recording;
    GRTTIUnits Units;
    std::unique_ptr<GWindow> Window;
    uint32 Font = 0;
    std::vector<std::string> Log;
};

#define START_WINDOW_OR_SKIP(w, h)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        if (!StartWindow(w, h))                                                                              \
            SKIP_WITHOUT_DISPLAY() << "no system window";                                                              \
    } while (false)

// The started toolkit with one form the test puts in the window, and
// optionally a logging probe "owner" at (100, 100) that the widgets under
// test report to. Finish (and TearDown) deletes the widgets through
// DeleteWidgets while they can still reach the window, then the form, and
// leaves the window for the next case (a window the test destroyed already
// deleted them).
template <typename TForm = GProbeForm> class GuiFormTest : public GuiTest
{
public:
    void TearDown() override
    {
        Finish();
        GuiTest::TearDown();
    }

protected:
    // A filled full-window form; an owner width of 0 leaves the owner out.
    void MakeForm(int width, int height, int ownerWidth = 0, int ownerHeight = 0)
    {
        Form = new GProbeForm(nullptr, "form", 0, 0, 0, 0);
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, width, height, nullptr, nullptr);
        if (ownerWidth == 0)
            return;
        Owner = new GProbe(&Log, "owner", 100, 100, ownerWidth, ownerHeight);
        Form->InsertChild(Owner);
        Owner->Create();
    }

    void Finish()
    {
        if (Window && Window->GetHandle() != nullptr && Form != nullptr)
        {
            DeleteWidgets();
            Window->RemoveChild(Form);
            delete Form;
        }
        Form = nullptr;
        Owner = nullptr;
        Log.clear();
    }

    // Deletes and forgets the widgets under test (each leaves its parent
    // itself).
    virtual void DeleteWidgets() {}

    TForm* Form = nullptr;
    GProbe* Owner = nullptr;
};
