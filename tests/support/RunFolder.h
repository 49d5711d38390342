#pragma once
// A run's own temporary folder, made below the one the process was given
// and set as the process's TMPDIR, so every scratch folder of the run goes
// below it. Its name is written into plain data: the exit handler that
// removes it runs after the statics made during the run, which may still
// write there.

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

// False (the process's temporary folder unchanged) when it cannot be made.
template <size_t N> bool MakeTemporaryRunFolder(const char* prefix, char (&folder)[N])
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        return false;
    const std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (pattern.size() >= N)
        return false;
    pattern.copy(folder, pattern.size());
    folder[pattern.size()] = 0;
    if (::mkdtemp(folder) == nullptr)
        return false;
    ::setenv("TMPDIR", folder, 1);
    return true;
}
