// makemovies <data folder>: writes the menu background movie and the intro
// logo movies under <data folder>/movies/menu/. Small pictures: the video
// frame stretches them over its rectangle.

#include <cstdio>
#include <string>

#include "tools/movies/MovieMaker.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: makemovies <data folder>\n");
        return 2;
    }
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
    };
    for (const Movie& movie : movies)
    {
        std::string failure;
        const std::string path = std::string(argv[1]) + "/" + movie.Name;
        if (!WritePatternMovie(movie.Spec, path, &failure))
        {
            std::fprintf(stderr, "makemovies: %s: %s\n", movie.Name, failure.c_str());
            return 1;
        }
    }
    return 0;
}
