#pragma once
// The screens the main window opens through a factory: the game view, the
// load-game form, the option pages, the credits, the lobby and the two
// game-settings forms. The default factory makes the load form, the option
// pages, the credits, the lobby and the skirmish, multiplayer and
// co-operative game settings (the last three for the running multiplayer
// object, which the main window makes before it asks: asking without one
// is the caller's fault and stops the program). Tests set fakes.

#include "frontend/gameview/GameView.h"
#include "game/network/Multiplayer.h"
#include "gui/Form.h"

// The lobby of a LAN or internet game.
class GLobbyForm : public GForm, public GLobbyGUICallback
{
public:
    virtual void RefreshButtons() = 0;
    virtual void SetBusy(bool busy) = 0;
    // Focuses the form and its chat box.
    virtual void FocusChat() = 0;
    // Posts the start the command line chose ("[BL0", "\BL0" or "^BL0");
    // true once it has posted.
    virtual bool PostPendingAction() = 0;
    // The selected game's join address; empty without a selection.
    virtual GBaseString<char> GetSelectedAddress() = 0;
    virtual bool IsSelectedCoop() = 0;
};

// The multiplayer, skirmish or co-operative game settings.
class GGameSettingsForm : public GForm, public GSettingsGUICallback, public GChatCallback
{
public:
    virtual void FocusChat() = 0;
    virtual void CloseConnectingBox() = 0;
};

// The credits (frontend/CreditsForm.h).
class GICreditsForm : public GForm
{
public:
    // Once a frame: fades and scrolls on; posts "FC00" at the end.
    virtual void Update() = 0;
};

class GIScreenFactory
{
public:
    enum : int32
    {
        OptionsGame = 0,
        OptionsGraphics = 1,
        OptionsAudio = 2,
    };
    enum : int32
    {
        LobbyJoin = 3,
        LobbyHost = 1,
        LobbyHostCoop = 2,
    };

    virtual ~GIScreenFactory() = default;
    virtual GGameView* CreateGameView() = 0;
    // Each created on parent (the desktop) with owner and the mode the
    // router passes; the caller inserts nothing, the factory has.
    virtual GForm* CreateGameLoadForm(GWidget* parent, GForm* owner, int32 mode) = 0;
    virtual GForm* CreateOptionsPage(int32 page, GWidget* parent, GForm* owner, int32 mode) = 0;
    virtual GICreditsForm* CreateCreditsForm(GWidget* parent) = 0;
    // kind: 0 LAN, 1 internet; join 0 or a join/host mode; address for a
    // join from the command line.
    virtual GLobbyForm* CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address) = 0;
    // coop false: a multiplayer (skirmish 1) settings form.
    virtual GGameSettingsForm* CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32 skirmish) = 0;
};

GIScreenFactory& GetScreenFactory();
// The caller keeps ownership; null restores the default factory.
void SetScreenFactory(GIScreenFactory* factory);

class GScreenFactoryDefault : public GIScreenFactory
{
public:
    GGameView* CreateGameView() override;
    GForm* CreateGameLoadForm(GWidget* parent, GForm* owner, int32 mode) override;
    GForm* CreateOptionsPage(int32 page, GWidget* parent, GForm* owner, int32 mode) override;
    GICreditsForm* CreateCreditsForm(GWidget* parent) override;
    GLobbyForm* CreateLobbyForm(GWidget* parent, int32 kind, int32 mode, const char* address) override;
    GGameSettingsForm* CreateGameSettings(bool coop, GWidget* parent, GForm* owner, int32 skirmish) override;
};
