#pragma once
// The small forms the game view opens over a running mission: the in-game
// menu, the abort menu, the blame notice, the hint dialog, the objectives
// form and the end-of-mission message. Each is built from its ".form" file
// under "menu/forms/"; they only show text and turn clicks and keys into
// four-character commands sent upward. The game view acts on the commands
// (closing, pausing, resuming, opening the next form) and owns every form
// it opens.

#include "core/templates/Array.h"
#include "core/templates/Relocatable.h"
#include "frontend/MenuForms.h"
#include "gui/Form.h"

class GMenuBackground;
class GTextBox;

namespace InGameCode
{
constexpr uint32 MenuBack = GCode("FM00");
constexpr uint32 MenuSave = GCode("GM00");
constexpr uint32 MenuLoad = GCode("HM00");
constexpr uint32 MenuOptions = GCode("IM00");
constexpr uint32 MenuAbort = GCode("JM00");
constexpr uint32 AbortRestart = GCode("FA00");
constexpr uint32 AbortToMenu = GCode("GA00");
constexpr uint32 AbortQuit = GCode("HA00");
constexpr uint32 AbortBack = GCode("IA00");
constexpr uint32 AbortMultiplayer = GCode("JA00");
constexpr uint32 AbortCredits = GCode("KA00");
constexpr uint32 HintClose = GCode("IH00");
constexpr uint32 ObjectivesOptions = GCode("BO00");
constexpr uint32 EndMissionContinue = GCode("ME00");
constexpr uint32 HudObjectives = GCode("FU00");
constexpr uint32 HudMenu = GCode("GU00");
} // namespace InGameCode

// Adds a text to a text box in one colour: cut at each line feed, each
// piece wrapped to the box's text width.
void AddTextLines(GTextBox& box, const GWideString& text, uint32 colour);

class GGameMenu : public GGameMenuForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/InGameMenu.form";
    enum : int32
    {
        ButtonBack = 0,
        ButtonSave = 1,
        ButtonLoad = 2,
        ButtonOptions = 3,
        ButtonAbort = 4,
    };
    static constexpr uint32 kCodes[5] = {InGameCode::MenuBack, InGameCode::MenuSave, InGameCode::MenuLoad,
                                         InGameCode::MenuOptions, InGameCode::MenuAbort};

    // Inserted into the background, which shows with its edge bands in
    // front of parent; highlightId names the highlighted button (none
    // below 0). Save and load are off in a multiplayer game.
    GGameMenu(GMenuBackground* background, GWidget* parent, int highlightId, bool multiplayer);
    // Hides the background and its edges.
    ~GGameMenu() override;

    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

private:
    GMenuBackground* Background = nullptr;
};

class GAbortMenu : public GForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/AbortMenu.form";
    enum : int32
    {
        ButtonRestart = 0,
        ButtonToMenu = 1,
        ButtonQuit = 2,
        ButtonBack = 3,
    };
    static constexpr uint32 kCodes[4] = {InGameCode::AbortRestart, InGameCode::AbortToMenu,
                                         InGameCode::AbortQuit, InGameCode::AbortBack};

    // Restart is off in a multiplayer game.
    GAbortMenu(GMenuBackground* background, GWidget* parent, bool multiplayer);
    // Escape goes back only while the mission runs; it never travels on.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
};

class GBlameMessage : public GForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/Blames.form";
    static constexpr uint32 kLabelColor = 0xFFFF3F3Fu;
    static constexpr int kSlots = 8;
    enum : int32
    {
        LabelTitle = 1,
        TextNames = 2,
    };

    GBlameMessage(GWidget* holder, GWidget* parent);
    // One line per slot whose flag is set, in slot order, in its colour.
    void SetBlamedPlayers(const bool flags[kSlots], const GWideString names[kSlots],
                          const uint32 colours[kSlots]);
};

class GHintDialog : public GForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/Hint.form";
    enum : int32
    {
        TextHint = 1,
        ButtonClose = 2,
    };

    // The key's text (the key itself when no table has it), then the form
    // becomes the window's modal form: the caller makes sure no other is.
    GHintDialog(GWidget* holder, GWidget* parent, const GBaseString<char>& textKey);
    // Leaves the modal state first.
    ~GHintDialog() override;
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
};

// One player of the competitive variant's list.
struct GObjectivesPlayer
{
    GWideString Name;
    uint32 Colour = 0;
    int32 Team = 0;
    // In the game, or played by the computer.
    bool TakesPart = false;
};
// A string and plain values: moved byte by byte like the string alone.
G_RELOCATABLE(GObjectivesPlayer)

class GObjectivesForm : public GForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/Objectives.form";
    static constexpr const char* kMultiFormFile = "menu/forms/MultiInfo.form";
    static constexpr uint32 kSeparatorColor = 0xFF000000u;
    static constexpr int kRightMargin = 350;
    static constexpr int kTop = 65;
    enum : int32
    {
        TextList = 1,
        CheckFinished = 4,
        CheckOptional = 5,
        CheckShareVision = 6,
        CheckTeamChat = 7,
    };

    // Beside the parent's right edge; the players variant in a competitive
    // multiplayer game. The parent keeps the key focus.
    GObjectivesForm(GWidget* parent, GForm* owner, bool players);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // The players variant: teams 1 to 4 in turn, a blank line after each
    // team that had players, then the players without a team separated by
    // blank lines. Only the first eight records count.
    void RefreshPlayerList(const GArray<GObjectivesPlayer>& players);
    bool IsPlayersVariant() const { return Players; }

private:
    bool Players = false;
};

class GEndMissionMessage : public GForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/EndMission.form";
    static constexpr uint32 kSuccessColor = 0xFF3FFF3Fu;
    static constexpr uint32 kFailureColor = 0xFFFF3F3Fu;
    enum : int32
    {
        ButtonContinue = 1,
        LabelVerdict = 2,
        TextMessages = 3,
    };

    // Centred on the background; modal, or waiting behind the modal form
    // that is open.
    GEndMissionMessage(GMenuBackground* background, GWidget* parent, bool success,
                       const GArray<GWideString>* messages);
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Leaves the modal state and hides the background.
    void Dismiss() override;

private:
    GMenuBackground* Background = nullptr;
    bool Modal = false;
};
