/*
 * Builds file names for screenshots and movie frames; it touches no disk itself and asks the
 * caller's exists callback which names are taken.
 */
#include "game/view/hud/Screenshots.h"

#include <cstdio>

namespace Screenshots
{
std::string BaseName(const std::tm& utc)
{
    char name[64];
    // tm counts months from 0 and years from 1900, so 14:05:09 on 3 March 2024 gives
    // "14_05_09_03_03_2024.tga".
    std::snprintf(name, sizeof(name), "%02d_%02d_%02d_%02d_%02d_%04d.tga", utc.tm_hour, utc.tm_min, utc.tm_sec,
                  utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    return name;
}

std::string UniqueName(const std::string& base, const std::function<bool(const std::string&)>& exists)
{
    if (!exists(base))
        return base;
    const size_t dot = base.rfind('.');
    // Without a dot, substr takes the whole name as stem and the extension stays empty.
    const std::string stem = base.substr(0, dot), extension = dot == std::string::npos ? "" : base.substr(dot);
    // A bound keeps a directory full of names from hanging the frame; the
    // last candidate is then written over.
    for (int n = 2;; ++n)
    {
        const std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (n >= 1000 || !exists(candidate))
            return candidate;
    }
}

std::string MovieFolderName(int64_t seconds)
{
    char name[32];
    // Keeps the low 32 bits as eight hex digits: 255 gives "movie_000000FF".
    std::snprintf(name, sizeof(name), "movie_%08X", unsigned(uint32_t(seconds)));
    return name;
}

std::string MovieFrameName(const std::string& folder, int32_t frame)
{
    char name[16];
    std::snprintf(name, sizeof(name), "/%05d.tga", int(frame));
    return folder + name;
}
} // namespace Screenshots
