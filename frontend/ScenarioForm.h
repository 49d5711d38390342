#pragma once
// GScenarioForm: the choice of a single map outside the campaign. It lists
// the map files of "maps/scenario/" (the names only: the files are not
// read) sorted as a file listing is, case-insensitively; the start button
// or a double click makes a new scenario the running game description and
// posts Cmd::StartCurrentGame so the main window starts the game.

#include "frontend/Commands.h"
#include "gui/Form.h"

class GListBox;

class GScenarioForm : public GForm
{
public:
    enum : int32
    {
        ListMaps = 0,
        ButtonStart = 1,
    };
    static constexpr const char* kFormFile = "menu/forms/Scenario.form";
    static constexpr const char* kFolder = "maps/scenario/";
    static constexpr const char* kPattern = "maps/scenario/*.map";

    GScenarioForm(GWidget* parent, GForm* owner);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

private:
    GListBox* List();
    bool Start();
};
