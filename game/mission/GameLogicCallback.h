#pragma once
// What the running mission asks of the screen it runs in: a hint for the
// player, a full-screen in-game movie with its subtitles, and whether one
// plays (camera flights wait for it). The game view implements it; without
// a view (headless runs, tests) the mission has none and these requests
// do nothing.

class GGameLogicCallback
{
public:
    virtual ~GGameLogicCallback() = default;
    virtual void OnGameEvent() {}
    // The hint of a text key, once per player profile.
    virtual void ShowHint(const char* key) = 0;
    virtual void PlayMovie(const char* path) = 0;
    virtual void StopMovie() = 0;
    virtual bool IsMoviePlaying() = 0;
    // A ".sub" file shown with the movie when the player wants subtitles.
    virtual void ShowSubtitle(const char* path) = 0;
};
