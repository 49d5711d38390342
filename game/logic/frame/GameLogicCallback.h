#pragma once
// What the game logic and its mission ask of the game view: hints, the
// in-game movie with its subtitles. The game view implements it and installs
// itself in the logic it loads. A logic without a view (the headless runner,
// tests) answers with the stand-in: nothing is shown, no movie plays, and the
// log says so once. Hints and movies are presentation only: nothing in the
// logic frames reads them.

#include "platform/Types.h"

class GGameLogicCallback
{
public:
    virtual ~GGameLogicCallback() = default;
    virtual void ShowHint(const char* text) = 0;
    virtual void PlayMovie(const char* path) = 0;
    virtual void StopMovie() = 0;
    // True while an in-game movie plays.
    virtual bool IsMoviePlaying() = 0;
    virtual void ShowSubtitle(const char* path) = 0;
};

class GGameLogicCallbackStandIn : public GGameLogicCallback
{
public:
    void ShowHint(const char* text) override;
    void PlayMovie(const char* path) override;
    void StopMovie() override {}
    bool IsMoviePlaying() override { return false; }
    void ShowSubtitle(const char* path) override;

private:
    void Missing();
    bool Logged = false;
};
