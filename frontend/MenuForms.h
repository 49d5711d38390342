#pragma once
// The front end's menus. Each is built from its ".form" file, reacts only to
// the clicks ("UB00") of its buttons and turns a click into one command code
// posted upward with SendCommand (parameter 0); the main window's router
// opens what the code names. A menu never opens another form.
//
// The main menu also carries the looping background movie, the menu music
// and the version, build and player-name labels. The options menu reopens
// the page chosen last and the multiplayer menu the connection kind chosen
// last: both values live for the whole process.

#include "frontend/Commands.h"
#include "frontend/MenuMusic.h"
#include "gui/Button.h"
#include "gui/Form.h"

class GGameMenuForm : public GForm
{
public:
    // Takes the highlight from the previous button and gives it to this
    // one; null only removes it.
    void SetHighlightedButton(GWidget* button);
    GWidget* GetHighlightedButton() const { return Highlighted; }

protected:
    // A click ("UB00") of a button of this form whose id indexes codes:
    // highlights it, stores the id in remember (when given) and posts its
    // code. False, nothing done, for anything else.
    bool PostButtonCode(GWidget* sender, uint32 code, const uint32* codes, int count, int32* remember = nullptr);
    // A sub-menu's creation: inserted into the parent, built at (11, 47)
    // from its file, and the button with the id reopen (none below 0)
    // clicked again.
    void CreateSubMenu(GWidget* parent, const char* fileName, GForm* owner, int32 reopen);

    GWidget* Highlighted = nullptr;
};

class GMainMenuForm : public GGameMenuForm
{
public:
    // Buttons 0 to 7 in order.
    static constexpr uint32 kCodes[8] = {Cmd::MainStart,   Cmd::MainLoadGame, Cmd::MainMultiplayer,
                                         Cmd::MainTutorial, Cmd::MainOptions,  Cmd::MainCredits,
                                         Cmd::MainQuit,     Cmd::MainProfiles};
    enum : int32
    {
        LabelVersion = 8,
        LabelBuild = 9,
        ButtonSilent = 10,
        LabelPlayerName = 11,
    };
    static constexpr const char* kFormFile = "menu/forms/MainMenu.form";
    static constexpr const char* kMovie = "movies/menu/menu.bik";
    static constexpr const char* kMusic = "music/menu.wav";
    static constexpr const char* kBuildFile = "build.ver";
    static constexpr int kVersion[3] = {1, 20, 92252};

    // Builds the form at (0, 0) of the parent, with the movie under it when
    // the movie exists and the music when a menu sound is set.
    explicit GMainMenuForm(GWidget* parent);
    // Stops the music and closes the movie.
    ~GMainMenuForm() override;

    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Once a frame: the movie starts again when it has ended.
    void RestartMovie();
    void SetPlayerName(const GWChar* text);

    uint32 GetMovieFrame() const { return MovieFrame; }
    uint32 GetMusic() const { return Music; }

    // "version: 1.20.92252".
    static GWideString VersionText();
    // "build: 0.N" from the first number of "build.ver"; "build: 00" when
    // the file is missing or unreadable.
    static GWideString BuildText();

private:
    uint32 Music = 0;
    uint32 MovieFrame = 0;
};

class GStartMenuForm : public GGameMenuForm
{
public:
    // Campaign, scenario, skirmish.
    static constexpr uint32 kCodes[3] = {Cmd::StartCampaign, Cmd::StartScenario, Cmd::StartSkirmish};
    static constexpr const char* kFormFile = "menu/forms/StartGameMenu.form";

    GStartMenuForm(GWidget* parent, GForm* owner);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
};

class GOptionsMenuForm : public GGameMenuForm
{
public:
    // Game, graphics, audio options; close.
    static constexpr uint32 kCodes[4] = {Cmd::OpenGameOptions, Cmd::OpenGraphicsOptions,
                                         Cmd::OpenAudioOptions, Cmd::CloseOptions};
    static constexpr const char* kFormFile = "menu/forms/OptionsMenu.form";
    static constexpr int32 ButtonBack = 3;

    // Opens the page chosen last (the game options the first time).
    GOptionsMenuForm(GWidget* parent, GForm* owner);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

    // The process-wide last page, 0 to 2 (Back is never remembered).
    static int32 GetLastPage();
    static void SetLastPage(int32 page);
};

class GMultiMenuForm : public GGameMenuForm
{
public:
    // Local network, internet, back (the router does nothing with "CPM0").
    static constexpr uint32 kCodes[3] = {Cmd::MultiLan, Cmd::MultiInternet, GCode("CPM0")};
    static constexpr int32 kNoChoice = 2;
    static constexpr const char* kFormFile = "menu/forms/MultiMenu.form";

    // Opens the connection kind chosen last (the local network the first
    // time); nothing after ClearSelection when the file has no button 2.
    explicit GMultiMenuForm(GWidget* parent);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // The player left the lobby: no choice is remembered and the menu shows
    // none.
    void ClearSelection();

    static int32 GetLastChoice();
    static void SetLastChoice(int32 choice);
};

class GDifficultyForm : public GForm
{
public:
    enum : int32
    {
        WidgetHidden = 2,
        ButtonNormal = 3,
        ButtonHard = 4,
        ButtonCancel = 5, // only where the form file gives one
    };
    static constexpr const char* kFormFile = "menu/forms/DifficultySettings.form";
    static constexpr const char* kPanelImage = "menu/panel/ingame_menu_success_fail.tga";

    // Centred on the parent, 120 units above its middle, on the panel image.
    GDifficultyForm(GWidget* parent, GForm* owner);
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    // Escape leaves the form as its Cancel does.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
};
