#pragma once
// What the main window needs of the in-game screen (built with the game
// view and HUD): a form that runs the mission's frames, loads maps and
// saved games, plays in-game movies through the main window and shows the
// promotion screen. The main window creates it through the screen factory
// (frontend/ScreenFactory.h) and owns it.

#include "core/templates/BaseString.h"
#include "gui/Form.h"

class GChatCallback;

class GGameView : public GForm
{
public:
    // What the end of an in-game movie does.
    enum : int32
    {
        ActionNone = 0,
        ActionLoadMap = 1,
        ActionLoadSavedGame = 2,
        ActionPromotion = 3,
    };

    // Builds the HUD for the reference size.
    virtual void BuildHud(int x, int y, int width, int height) = 0;
    // The per-frame update: logic frames, camera, HUD.
    virtual void Update() = 0;
    // Loads the campaign's current map.
    virtual void LoadMap() = 0;
    // Loads a saved game from the current profile's folder.
    virtual void LoadSavedGame(const char* saveName) = 0;
    // Pauses the view and plays the named in-game movie through the main
    // window, keeping the action and the saved-game name for its end.
    virtual void PlayIngameMovie(const char* movie, int32 action, const char* saveName) = 0;
    // Opens the promotion screen after a mission: whether the mission was
    // won, and whether a next map (the kept saved-game name) follows.
    virtual void ShowPromotionView(bool missionFinished, bool hasFile) = 0;
    // Lays the 3D viewport out for mode 0 (HUD), 1 (letterbox) or 2 (full
    // screen), for the window's client size; unless always is set, only
    // when the mode or the size changed.
    virtual void SetViewportMode(int32 mode, bool always) = 0;
    // Places the HUD again after a size change.
    virtual void RefreshLayout() = 0;
    // Clears the keys held, the modifiers and the scroll speeds.
    virtual void ResetInput() = 0;
    // The view as the multiplayer object's chat listener.
    virtual GChatCallback* GetChatListener() = 0;

    // Read by the main window after a movie.
    int32 DeferredAction = ActionNone;
    GBaseString<char> DeferredSaveName;
    bool PromotionFlag = false;
    // The movie's sound and its prototype; 0 for none.
    uint32 MovieSound = 0;
    uint32 MovieSoundPrototype = 0;
};
