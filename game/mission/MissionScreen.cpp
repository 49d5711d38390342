// The mission's requests to the screen: hints and in-game movies.

#include <string>

#include "core/dstruct/Localizer.h"
#include "game/mission/Mission.h"
#include "game/world/GameVariables.h"

// Forwards script requests for hints and in-game movies to the view callback, and a movie's sound
// to the presentation; a hint that cannot be shown still returns OK, while a movie row out of
// range is refused before anything plays.
int GMission::ScriptShowHint(int32 number)
{
    const GArray<GBaseString<char>>& hints = GetGameVariables().Hints;
    if (ViewCallback != nullptr && number >= 0 && number < hints.GetCount())
        ViewCallback->ShowHint(GBaseString<char>(hints[number]).CStr());
    return Script::OK;
}

int GMission::ScriptPlayInGameMovie(int32 row)
{
    const GLocalizer& localizer = GLocalizer::Get();
    if (row < 0 || row >= localizer.GetMissionRowCount())
        return Script::PARAM_Fail_InvalidValue;
    // One row key names all three files: the key "intro" gives movies/ingame/intro.bik,
    // sounds/ingame/intro.wav and subtitles/intro.sub.
    const std::string key = GBaseString<char>(localizer.GetMissionRow(row).Key).CStr();
    const std::string movie = "movies/ingame/" + key + ".bik";
    const std::string sound = "sounds/ingame/" + key + ".wav";
    const std::string subtitles = "subtitles/" + key + ".sub";
    // What one machine shows and plays: nothing here touches lock-step
    // state.
    if (Presentation->HasSound())
        Presentation->PlaySound2D(sound.c_str(), 3);
    if (ViewCallback != nullptr)
    {
        ViewCallback->PlayMovie(movie.c_str());
        ViewCallback->ShowSubtitle(subtitles.c_str());
    }
    return Script::OK;
}
