#pragma once
// Shared by the fuzz targets of the player's own files: the reader never
// stops the program; whatever it reports unusable still writes; whatever it
// accepted writes, reads back to the same values and writes to the same
// text. A scratch home folder lets the targets go through the files
// themselves: load, save, load again.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/dstruct/PlayerFile.h"
#include "core/io/FileSystem.h"

// The same values in every member the record's file holds.
template <typename T>
bool FuzzSameValues(const T& a, const T& b)
{
    return GRTTI::IsValueDefault(GRTTIOf<T>(), &a, &b);
}

template <typename T>
std::string FuzzWritePlayerRecord(const T& record)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, record, GRTTIUnits()));
    return FuzzContents(stream);
}

// Reads the input into first; true (with second read back from first's
// text) when the reader accepted it.
template <typename T>
bool FuzzReadPlayerRecord(const uint8_t* data, size_t size, T& first, T& second)
{
    GBaseString<char> reason;
    const GPlayerFileStatus status =
        ReadPlayerText(reinterpret_cast<const char*>(data), uint32(size), GRTTIOf<T>(), &first, nullptr, reason);
    FUZZ_CHECK(status != GPlayerFileStatus::Missing);
    const std::string written = FuzzWritePlayerRecord(first);
    if (status != GPlayerFileStatus::Read)
    {
        FUZZ_CHECK(reason.GetLength() > 0);
        return false;
    }
    FUZZ_CHECK(ReadPlayerText(written.data(), uint32(written.size()), GRTTIOf<T>(), &second, nullptr, reason) ==
               GPlayerFileStatus::Read);
    FUZZ_CHECK(FuzzSameValues(second, first));
    FUZZ_CHECK(FuzzWritePlayerRecord(second) == written);
    return true;
}

// A scratch folder as the file system's home path (nothing on the search
// list), emptied for every input; in memory where the system has a
// memory-backed folder, since every save is synced.
class GFuzzHome
{
public:
    static GFuzzHome& Get()
    {
        static GFuzzHome home;
        home.Clear();
        return home;
    }

    std::string File(const std::string& name) const { return Path + "/" + name; }

    void Write(const std::string& name, const uint8_t* data, size_t size) const
    {
        const std::filesystem::path path = File(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }

    // Every file and folder under the home, with the files' bytes.
    std::vector<std::string> Contents() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Path))
        {
            std::string line = entry.path().string();
            if (entry.is_regular_file())
            {
                std::ifstream in(entry.path(), std::ios::binary);
                line += '\n';
                line.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            found.push_back(line);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    GFuzzHome()
    {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/fuzz_home_XXXXXX"
                                                                         : "/tmp/fuzz_home_XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        Path = pattern;
        GArray<GBaseString<char>> none;
        GetFileSystem().SetSearchPaths(none, (Path + "/").c_str());
    }
    ~GFuzzHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }

    void Clear() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(Path))
            std::filesystem::remove_all(entry.path());
    }

    std::string Path;
};
