#pragma once
// The side flag images the unit registry loads, made at build time into a
// data folder: seven campaign sides and four multiplayer sides, each a
// field of horizontal bands with an emblem in a disc. The designs are our
// own; every build makes the same bytes. Textures have sides that are
// powers of two.

#include <string>

#include "platform/Types.h"

namespace FlagContent
{
constexpr int kFlagWidth = 64;
constexpr int kFlagHeight = 32;
constexpr int kFlagCount = 11;

// Names under the data root, campaign sides first, in the registry's slot
// order.
extern const char* const kFlagNames[kFlagCount];

// The colour (0xAARRGGBB, opaque) of a flag's pixel.
uint32 FlagPixel(int flag, int x, int y);

// Every flag under root (which must end in '/'); makes the folders.
bool GenerateFlagContent(const std::string& root, std::string* failure);
} // namespace FlagContent
