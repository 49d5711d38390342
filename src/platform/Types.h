#pragma once
// Basic types shared by every layer.
//
// Wide text is UTF-16 everywhere (memory, files, wire). Linux wchar_t is 32
// bits, so the game's wide character is char16_t under this one alias.

#include <cstddef>
#include <cstdint>

using GWChar = char16_t;

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

// An operating-system window as the game passes it around (an SDL_Window*
// inside the platform layer; opaque everywhere else).
using GWindowHandle = void*;
