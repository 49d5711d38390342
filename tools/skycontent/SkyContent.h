#pragma once
// The sky and weather content, made at build time into a data folder: the
// six faces of the default sky box (a gradient sky with a sun glow), the
// cloud-layer texture, the snow, rain and sand sprites, the wire ribbons,
// and the rain loops and thunder claps as 16-bit mono RIFF WAVE files (the
// engine's cache packs them into Ogg Vorbis when they are first loaded).
// Everything is drawn from fixed seeds, so every build makes the same bytes.

#include <string>
#include <vector>

#include "platform/Types.h"

namespace SkyContent
{
constexpr int kSkyFaceSize = 128;
constexpr int kCloudSize = 256;
constexpr int kSoundRate = 22050;

// The sun of the default sky (a unit vector towards it); its glow is
// brightest on the front face, above the horizon.
extern const float kSunDirection[3];

// Base name of the default sky box under the data root: the faces are
// kSkyBase + "_front.tga" and so on.
constexpr const char* kSkyBase = "sky/default";
constexpr const char* kCloudName = "sky/clouds.tga";

// The direction a texel of a sky face looks along (face in the texture
// order front, right, back, left, top, bottom; u, v in 0..1), as the scene
// maps the face onto its cube.
void SkyFaceDirection(int face, float u, float v, float out[3]);
// The sky's colour (0xAARRGGBB, opaque) in a direction.
uint32 SkyColour(const float direction[3]);

// Samples of one sound, 16-bit mono at kSoundRate.
std::vector<int16> RainLoop(int strength);   // 1 light .. 3 heavy; loops without a seam
std::vector<int16> Thunder(int variant);     // 1 .. 6

// Everything under root (which must end in '/'); makes the folders.
bool GenerateSkyContent(const std::string& root, std::string* failure);
} // namespace SkyContent
