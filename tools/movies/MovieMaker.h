#pragma once
// Our movies: a generated pattern whose colours tell the picture they
// belong to, so a test can see which picture was shown, and a person sees
// something move. The build makes the menu and intro movies with it
// (tools/makemovies.cpp); tests make their own small ones.

#include <string>
#include <vector>

#include "platform/Movie.h"

// The colour 0x00RRGGBB of pixel (x, y) in picture `index` (0-based) of a
// width x height movie: red is the picture's number modulo 256, green runs
// across and blue down the picture. No marker of its own: the menu shows
// the movie as its background, where a bar reads as a flaw of the window.
uint32 MoviePatternPixel(uint32 index, uint32 x, uint32 y, uint32 width, uint32 height);

// The movie of that pattern in memory; false with `failure` set.
bool MakePatternMovie(const Platform::GMovieSpec& spec, std::vector<uint8>& bytes, std::string* failure);

// The same written to a file (its folders are made); false with `failure`.
bool WritePatternMovie(const Platform::GMovieSpec& spec, const std::string& path, std::string* failure);
