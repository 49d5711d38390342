#pragma once
// What the HUD widget tests share: a holder widget that logs every code its
// children send up, as "CODE parameter" (the parameter signed), and a window
// test on the game skin's sheets with the holder on a form filling the
// window.

#include <string>
#include <vector>

#include "engine/include/Engine.h"
#include "game/view/hud/GameResources.h"
#include "gui/GuiTestSupport.h"
#include "gui/Widget.h"

namespace
{
using Lines = std::vector<std::string>;

class GRecorder : public GWidget
{
public:
    explicit GRecorder(Lines* log, int x = 100, int y = 100, int width = 600, int height = 400) : Log(log)
    {
        X = x;
        Y = y;
        Width = width;
        Height = height;
    }
    bool OnCommand(GWidget*, uint32 code, uint32 parameter) override
    {
        Log->push_back(std::string(reinterpret_cast<const char*>(&code), 4) + " " +
                       std::to_string(int32(parameter)));
        return true;
    }

private:
    Lines* Log;
};

class HudWidgetTest : public GuiFormTest<GForm>
{
protected:
    // Loads the game skin's sheets and puts the holder on a form filling
    // the window; the test's widgets go into the holder.
    void StartHolder(GRecorder* holder)
    {
        GameResources::LoadGameResources(*GEngine::GetCurrent(), false);
        SheetsLoaded = true;
        Form = new GForm();
        Window->InsertChild(Form);
        Form->CreateFilled(0, 0, 0, 1024, 768, nullptr, nullptr);
        Holder = holder;
        Form->InsertChild(Holder);
        Holder->Create();
    }
    // For DeleteWidgets, after the holder's children are gone.
    void RemoveHolder()
    {
        if (Holder == nullptr)
            return;
        Form->RemoveChild(Holder);
        delete Holder;
        Holder = nullptr;
    }
    void TearDown() override
    {
        // The sheets go while the engine that holds them still exists.
        if (SheetsLoaded && GEngine::GetCurrent() != nullptr)
            GameResources::ReleaseTextures(*GEngine::GetCurrent());
        GuiFormTest<GForm>::TearDown();
    }

    GRecorder* Holder = nullptr;
    Lines Codes;
    bool SheetsLoaded = false;
};
} // namespace
