#include "frontend/MenuMusic.h"

#include <cstring>
#include <memory>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"

namespace
{
GIMenuSound* Sound = nullptr;

// The WAV header's chunks: "fmt " and "data" after the RIFF "WAVE" head,
// each chunk padded to an even length. Only the headers are read.
const char* WaveProblem(GStream& stream)
{
    char head[12];
    if (stream.ReadSome(head, sizeof(head)) != sizeof(head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return "not a RIFF WAVE file";
    bool format = false;
    while (stream.GetBytesLeft() >= 8)
    {
        char id[4];
        stream.Read(id, 4);
        const uint32 size = stream.ReadU32();
        if (std::memcmp(id, "data", 4) == 0)
        {
            if (!format)
                return "its data comes before its format";
            if (size == 0 || size > stream.GetBytesLeft())
                return "its data chunk is empty or cut short";
            return nullptr;
        }
        if (std::memcmp(id, "fmt ", 4) == 0)
        {
            if (size < 16 || size > stream.GetBytesLeft())
                return "its format chunk is damaged";
            format = true;
        }
        const uint64 skip = uint64(size) + (size & 1);
        if (skip > stream.GetBytesLeft())
            return "a chunk runs past the end";
        stream.Seek(int64(skip), GStream::SeekCurrent);
    }
    return "it has no data chunk";
}
} // namespace

namespace MenuMusic
{
GIMenuSound* GetSound() { return Sound; }

void SetSound(GIMenuSound* sound) { Sound = sound; }

bool IsPlayable(const char* name)
{
    GFileSystem& files = GetFileSystem();
    if (!files.FileExists(name))
    {
        GLogger::Warning("Menu music %s is missing; the menu plays no music", name);
        return false;
    }
    std::unique_ptr<GStream> stream(files.OpenRead(name, nullptr));
    if (!stream)
    {
        GLogger::Warning("Menu music %s cannot be opened; the menu plays no music", name);
        return false;
    }
    const char* problem = WaveProblem(*stream);
    if (problem != nullptr)
    {
        GLogger::Warning("Menu music %s cannot be played (%s); the menu plays no music", name, problem);
        return false;
    }
    return true;
}

uint32 Start(const char* name)
{
    if (Sound == nullptr || !IsPlayable(name))
        return 0;
    Sound->PreloadStreamingSound(name);
    return Sound->CreateStreamingSound(name, 1.0f, 1, true);
}

void Stop(uint32 handle, const char* name)
{
    if (Sound == nullptr)
        return;
    if (handle != 0)
        Sound->DestroyStreamingSound(handle);
    Sound->CollectFinishedSounds();
    if (handle != 0)
        Sound->UnloadStreamingSound(name);
}
} // namespace MenuMusic
