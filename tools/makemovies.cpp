// makemovies ROOT: writes the menu background movie and the intro logo
// movies under ROOT/movies/menu/, and the campaign's movies between its
// maps and the authored scenario's outro under ROOT/movies/ingame/. Small pictures: the video frame stretches
// them over its rectangle. The scenario's TV clip goes under ROOT/movies/TV/
// with its sound under ROOT/sounds/TV/.

#include <filesystem>
#include <string>

#include "tools/movies/MovieMaker.h"
#include "tools/support/ContentFiles.h"
#include "tools/support/ContentTool.h"

int main(int argc, char** argv)
{
    struct Movie
    {
        const char* Name;
        Platform::GMovieSpec Spec;
    };
    // Width, height, pictures, rate, divisor, sound samples per second.
    const Movie movies[] = {
        {"movies/menu/menu.bik", {160, 120, 100, 25, 1, 11025}},
        {"movies/menu/01 TRELQA.bik", {128, 96, 25, 25, 1, 11025}},
        {"movies/menu/02 Pomerix.bik", {128, 96, 25, 25, 1, 11025}},
        {"movies/menu/03 Skarvel.bik", {128, 96, 25, 25, 1, 11025}},
        {"movies/menu/04 Vantrosk.bik", {128, 96, 25, 25, 1, 11025}},
        {"movies/menu/05 QZR.bik", {128, 96, 25, 25, 1, 11025}},
        // The campaign's movies between its two maps.
        {"movies/ingame/campaign_01_intro.bik", {160, 120, 50, 25, 1, 11025}},
        {"movies/ingame/campaign_01_outro.bik", {160, 120, 50, 25, 1, 11025}},
        {"movies/ingame/campaign_02_intro.bik", {160, 120, 50, 25, 1, 11025}},
        // The authored scenario's outro: two subtitle lines of a second each.
        {"movies/ingame/alder_ridge_outro.bik", {160, 120, 50, 25, 1, 11025}},
    };
    return RunContentTool(argc, argv,
                          [&movies](const std::string& root, std::string* failure)
                          {
                              for (const Movie& movie : movies)
                                  if (!WritePatternMovie(movie.Spec, root + movie.Name, failure))
                                  {
                                      *failure = movie.Name + (": " + *failure);
                                      return false;
                                  }
                              const std::string clip = std::string(kScenarioTVClipKey);
                              std::error_code error;
                              std::filesystem::create_directories(root + "sounds/TV", error);
                              return WritePatternMovie(kScenarioTVClip, root + "movies/TV/" + clip + ".bik", failure) &&
                                     ContentFiles::WriteMonoWave(root + "sounds/TV/" + clip + ".wav",
                                                                 TVClipSound(kScenarioTVClip), kScenarioTVClip.AudioRate,
                                                                 failure);
                          });
}
