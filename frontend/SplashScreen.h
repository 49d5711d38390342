#pragma once
// GSplashScreen: the form that plays one intro movie over the whole window
// on opaque black. It reports Cmd::SplashDone (through NotifyParents
// from its parent) to its parent (the main window)
// when the movie has ended, when no movie could be started, or at once
// when the player presses a key; the main window deletes it then.

#include "frontend/Commands.h"
#include "gui/Form.h"

class GSplashScreen : public GForm
{
public:
    static constexpr uint32 kBackColor = 0xFF000000u;

    // Fills the parent's whole rectangle; plays the movie when the file
    // exists.
    GSplashScreen(GWidget* parent, const char* movie);
    // Closes the movie and destroys its frame.
    ~GSplashScreen() override;

    // Once a frame: reports Cmd::SplashDone when no movie runs any more.
    void CheckFinished();
    // Any key skips the movie.
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;

    uint32 GetVideoFrame() const { return VideoFrame; }

private:
    void Finish();

    uint32 VideoFrame = 0;
};
