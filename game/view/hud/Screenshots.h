#pragma once
// Names of screenshot files: the time of day and the date in UTC, and a
// suffix when a file of that name exists already (two pictures within one
// second), so that no picture replaces another. Movie captures get a
// folder each by the same rule.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace Screenshots
{
// "HH_mm_ss_dd_MM_yyyy.tga".
std::string BaseName(const std::tm& utc);
// base itself when exists answers false for it, else base with "_2",
// "_3", ... before its extension, the first that does not exist.
std::string UniqueName(const std::string& base, const std::function<bool(const std::string&)>& exists);
// "movie_%08X" with the low 32 bits of the calendar time in seconds.
std::string MovieFolderName(int64_t seconds);
// The captured frame's file in its folder: "%s/%05d.tga".
std::string MovieFrameName(const std::string& folder, int32_t frame);
} // namespace Screenshots
