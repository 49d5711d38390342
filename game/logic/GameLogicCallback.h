#pragma once
// What the game logic and its mission ask of the game view: hints, the
// in-game movie with its subtitles. The game view implements it; until it
// does, the stand-in logs "In-game movies and hints: not available in this
// build" once and reports no movie playing.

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
