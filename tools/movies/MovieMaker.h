#pragma once
// Our movies: a generated pattern whose colours tell the picture they
// belong to, so a test can see which picture was shown, and a person sees
// something move. The build makes the menu and intro movies with it
// (tools/makemovies.cpp); tests make their own small ones.

#include <string>
#include <vector>

#include "platform/Movie.h"

// The authored scenario's clip for the picture-in-picture TV. The mission
// text of this key names its movie ("movies/TV/" + key + ".bik") and its
// sound ("sounds/TV/" + key + ".wav"); the movie is the TV picture's size,
// 75 pictures at 25 a second, and the sound as long at AudioRate (the
// movie itself is made without a track, so the clip is heard once).
constexpr const char* kScenarioTVClipKey = "KEY_AR_TVScouts";
constexpr Platform::GMovieSpec kScenarioTVClip = {200, 150, 75, 25, 1, 11025};

// The colour 0x00RRGGBB of pixel (x, y) in picture `index` (0-based) of a
// width x height movie: red is the picture's number modulo 256, green runs
// across and blue down the picture. No marker of its own: the menu shows
// the movie as its background, where a bar reads as a flaw of the window.
uint32 MoviePatternPixel(uint32 index, uint32 x, uint32 y, uint32 width, uint32 height);

// The movie of that pattern in memory, its sound track `sound` (mono at
// spec.AudioRate; a soft tone when empty); false with `failure` set.
bool MakePatternMovie(const Platform::GMovieSpec& spec, std::vector<uint8>& bytes, std::string* failure,
                      const std::vector<int16>& sound = {});

// The same written to a file (its folders are made); false with `failure`.
bool WritePatternMovie(const Platform::GMovieSpec& spec, const std::string& path, std::string* failure,
                       const std::vector<int16>& sound = {});

// A musical cue as long as the movie of `spec` at its AudioRate: a chord
// that swells and fades, its notes entering one after another.
std::vector<int16> MovieCue(const Platform::GMovieSpec& spec);

// The sound of a TV clip: a field radio's hiss that breathes, under an
// engine's drone, spec.Frames / spec.FrameRate x FrameRateDivisor seconds
// at spec.AudioRate samples a second, faded in and out.
std::vector<int16> TVClipSound(const Platform::GMovieSpec& spec);
