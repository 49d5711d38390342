#pragma once
// The one ASCII case fold: names, keys and comparisons "without regard to
// case" fold the letters A-Z to a-z and leave every other unit as it is
// (bytes of UTF-8 and UTF-16 units above 127 included).

template <typename T> constexpr T FoldAscii(T unit)
{
    return unit >= T('A') && unit <= T('Z') ? T(unit - T('A') + T('a')) : unit;
}
