#pragma once
// The main window started on the recording graphics back end with an
// input-only system window, fakes behind both of its doors (the game
// services and the screen factory), a scratch home folder for the settings
// and profiles, and a small locale of the texts the router looks up.

#include <fstream>
#include <string>

#include "core/dstruct/Localizer.h"
#include "frontend/CommandLine.h"
#include "frontend/Commands.h"
#include "frontend/Settings.h"
#include "frontend/SuperWindow.h"
#include "frontend/ShellFakes.h"
#include "gui/GuiTestSupport.h"
#include "gui/MessageBox.h"

class GTestShell : public GSuperWindow
{
protected:
    GWindowHandle CreateSystemWindow(const char* title, int width, int height, std::string* failure) override
    {
        return Platform::CreateToolkitWindow(title, width, height, false, failure);
    }
};

class ShellTest : public GuiTest
{
public:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The settings are the process's own: a case that changes them must
        // not leave its sizes and rates to the next case in the same run.
        KeptGraphics = GetSettings().GraphicsSettings;
        SetGameServices(&Services);
        SetScreenFactory(&Screens);
        static const char* const args[] = {"tessarine"};
        SetProcessArguments(1, args);
    }

    void TearDown() override
    {
        GuiTest::TearDown();
        SetGameServices(nullptr);
        SetScreenFactory(nullptr);
        ReplaceCurrentCampaign(nullptr);
        GCommandNames::Clear();
        GetSettings().Profiles.Clear(0);
        GetSettings().CurrentProfile = GWideString();
        GetSettings().GraphicsSettings = KeptGraphics;
    }

    // The window after the front-end start, without a first screen; with
    // a profile "Tester" unless firstRun; with sound, the engine's sound
    // system on its silent device.
    GSuperWindow& StartShell(int width = 1024, int height = 768, bool firstRun = false, bool sound = false)
    {
        std::string failure;
        GWindowHandle probe = Platform::CreateToolkitWindow("probe", 64, 64, false, &failure);
        EXPECT_NE(probe, nullptr) << failure;
        Platform::DestroyToolkitWindow(probe);
        Recording->Profile.WindowWidth = uint32(width);
        Recording->Profile.WindowHeight = uint32(height);
        GetSettings().GraphicsSettings.WindowedWidth = width;
        GetSettings().GraphicsSettings.WindowedHeight = height;
        auto* shell = new GTestShell();
        Window.reset(shell);
        // After the window's own table: the texts the tests look for.
        WriteLocale();
        if (!firstRun)
        {
            EXPECT_TRUE(GetSettings().CreateProfile(GWideString(u"Tester")));
        }
        shell->SetSoundEnabled(sound);
        shell->CreateMainWindow();
        EXPECT_TRUE(shell->StartGraphics());
        shell->StartFrontEnd();
        return *shell;
    }
    GSuperWindow& Shell() { return *static_cast<GSuperWindow*>(Window.get()); }

    void Post(uint32 code, uint32 parameter = 0) { Shell().NotifyParents(code, parameter); }
    // A code by its four characters.
    void Post(const char* code, uint32 parameter = 0)
    {
        Post(uint32(uint8(code[0])) | uint32(uint8(code[1])) << 8 | uint32(uint8(code[2])) << 16 |
                 uint32(uint8(code[3])) << 24,
             parameter);
    }

    // The last line of the shared log that starts with prefix; "" for none.
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : Calls)
            if (l == line)
                return true;
        return false;
    }
    int CountLogged(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : Calls)
            n += l == line ? 1 : 0;
        return n;
    }

    // What the run has logged so far.
    std::string ReadLog() const
    {
        std::ifstream in(Dir / "gui.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    GShellLog Calls;
    GFakeGameServices Services{&Calls};
    GFakeScreenFactory Screens{&Calls};

private:
    GGraphicsSettings KeptGraphics;

    void WriteLocale()
    {
        const std::string file = Dir / "shell.loc";
        WriteShellLocale(file);
        GLocalizer::Get().LoadCommon(file.c_str());
    }
};
