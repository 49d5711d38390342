// makemovies ROOT: writes the menu background movie and the intro logo
// movies under ROOT/movies/menu/, and the campaign's movies between its
// maps and the authored scenario's outro under ROOT/movies/ingame/. Small
// pictures: the video frame stretches them over its rectangle. Their sound
// tracks: the menu's a musical cue, the others their titles spoken by the
// speech synthesizer (its takes in a temporary folder of the run's own). The outro and
// the scenario's TV clip have no track of their own: their sound is a file
// the game plays beside them (the TV clip's goes under ROOT/sounds/TV/).

#include <filesystem>
#include <string>
#include <vector>

#include "tools/movies/MovieMaker.h"
#include "tools/support/ContentFiles.h"
#include "tools/support/ContentTool.h"
#include "tools/support/SpokenLines.h"

int main(int argc, char** argv)
{
    struct Movie
    {
        const char* Name;
        Platform::GMovieSpec Spec;
        // The spoken title; null for the musical cue (or, without a sound
        // rate, no track).
        const char* Title;
    };
    // Width, height, pictures, rate, divisor, sound samples per second.
    const Movie movies[] = {
        {"movies/menu/menu.bik", {160, 120, 100, 25, 1, 11025}, nullptr},
        {"movies/menu/01 TRELQA.bik", {128, 96, 25, 25, 1, 11025}, "Trelqa"},
        {"movies/menu/02 Pomerix.bik", {128, 96, 25, 25, 1, 11025}, "Pomerix"},
        {"movies/menu/03 Skarvel.bik", {128, 96, 25, 25, 1, 11025}, "Skarvel"},
        {"movies/menu/04 Vantrosk.bik", {128, 96, 25, 25, 1, 11025}, "Vantrosk"},
        {"movies/menu/05 QZR.bik", {128, 96, 25, 25, 1, 11025}, "Q, Z, R."},
        // The campaign's movies between its two maps.
        {"movies/ingame/campaign_01_intro.bik", {160, 120, 50, 25, 1, 11025}, "Campaign one. The landing."},
        {"movies/ingame/campaign_01_outro.bik", {160, 120, 50, 25, 1, 11025}, "The beach is ours."},
        {"movies/ingame/campaign_02_intro.bik", {160, 120, 50, 25, 1, 11025}, "The river crossing."},
        // The authored scenario's outro: two subtitle lines of a second each.
        {"movies/ingame/alder_ridge_outro.bik", {160, 120, 50, 25, 1, 0}, nullptr},
    };
    return RunContentTool(argc, argv,
                          [&movies](const std::string& root, std::string* failure)
                          {
                              const SpokenLines::GTakeFolder folder;
                              if (folder.Path().empty())
                                  return ContentFiles::Fail(failure,
                                                            "cannot make a temporary folder for the titles' takes");
                              const std::string& takes = folder.Path();
                              std::error_code error;
                              std::vector<SpokenLines::GLine> lines;
                              for (const Movie& movie : movies)
                                  if (movie.Title != nullptr)
                                      lines.push_back({movie.Title, {"en-gb", 35, 150},
                                                       takes + std::to_string(lines.size()) + ".wav"});
                              std::vector<std::vector<int16>> titles;
                              if (!SpokenLines::SpeakAll(lines, 11025, titles, failure))
                                  return false;
                              size_t title = 0;
                              for (const Movie& movie : movies)
                              {
                                  const std::vector<int16> sound =
                                      movie.Title != nullptr ? titles[title++] : MovieCue(movie.Spec);
                                  if (!WritePatternMovie(movie.Spec, root + movie.Name, failure, sound))
                                  {
                                      *failure = movie.Name + (": " + *failure);
                                      return false;
                                  }
                              }
                              const std::string clip = std::string(kScenarioTVClipKey);
                              std::filesystem::create_directories(root + "sounds/TV", error);
                              Platform::GMovieSpec silentClip = kScenarioTVClip;
                              silentClip.AudioRate = 0;
                              return WritePatternMovie(silentClip, root + "movies/TV/" + clip + ".bik", failure) &&
                                     ContentFiles::WriteMonoWave(root + "sounds/TV/" + clip + ".wav",
                                                                 TVClipSound(kScenarioTVClip), kScenarioTVClip.AudioRate,
                                                                 failure);
                          });
}
