// Writes a seed corpus for ArchiveFuzz: compressed streams of a few kinds
// of data and the directories of a few archives, made by the archive writer.
//
//     archive_fuzz_seeds CORPUS_FOLDER

#include <cstdio>
#include <string>
#include <vector>

#include "tools/pack/PackWriter.h"
#include "core/base/Memory.h"
#include "core/io/Archive.h"
#include "core/io/Decompress.h"
#include "core/io/Stream.h"

namespace
{
bool WriteSeed(const std::string& folder, const std::string& name, const std::vector<uint8>& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first in the test so that the file is closed even after a short write; a
    // failed close also counts, since buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && ok;
}

// The leading 0 is even and so selects the decompressor, then the unpacked size follows low byte
// first: 700 bytes give 0, 0xBC, 0x02, 0x00 before the packed data. Three bytes hold the size, so
// data must stay below 16 MB.
std::vector<uint8> DecompressSeed(const std::vector<uint8>& data)
{
    const std::vector<uint8> packed = GPackCompress(data.data(), data.size());
    std::vector<uint8> seed = {0, uint8(data.size()), uint8(data.size() >> 8), uint8(data.size() >> 16)};
    seed.insert(seed.end(), packed.begin(), packed.end());
    return seed;
}

std::vector<uint8> DirectorySeed(const GPackWriter& writer)
{
    const std::vector<uint8> archive = writer.Build();
    GPackHeader header;
    header.Parse(archive.data());
    // The stream takes ownership of this block, so it is not freed here. The copy below runs to
    // the archive's end and fits only while the directory is the archive's last part.
    void* block = GAlloc(header.DirectoryPackedSize + 1);
    std::copy(archive.begin() + header.DirectoryOffset, archive.end(), static_cast<uint8*>(block));
    GStreamBuffer2 stream(block, header.DirectoryPackedSize);
    uint8* directory = GDecompress(&stream, int(header.DirectoryUnpackedSize));
    // An odd first byte selects the directory walk, which expects unpacked bytes.
    std::vector<uint8> seed = {1};
    seed.insert(seed.end(), directory, directory + header.DirectoryUnpackedSize);
    GFree(directory);
    return seed;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<std::vector<uint8>> seeds;

    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "unit tank" + std::to_string(i % 17) + " moves to " + std::to_string(i * 7 % 101) + "\r\n";
    seeds.push_back(DecompressSeed(std::vector<uint8>(text.begin(), text.end())));
    seeds.push_back(DecompressSeed(std::vector<uint8>(700, 'a')));
    std::vector<uint8> noise;
    uint32 state = 1;
    for (int i = 0; i < 2000; ++i)
    {
        // The fixed start and wrapping 32-bit arithmetic give the same noise on every run; the
        // first byte is 2745024 >> 16 = 41.
        state = state * 214013u + 2531011u;
        noise.push_back(uint8(state >> 16));
    }
    seeds.push_back(DecompressSeed(noise));
    seeds.push_back(DecompressSeed(std::vector<uint8>{'x'}));

    GPackWriter small;
    // Both paths are among the names the fuzz target looks up, so those lookups have entries to
    // find.
    small.AddFile("maps/multi/a.map", {1, 2, 3});
    small.AddFile("units/tanks/t1.unit", {4});
    seeds.push_back(DirectorySeed(small));
    GPackWriter large;
    for (int i = 0; i < 60; ++i)
        large.AddFile("data/" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".bin", {uint8(i)});
    seeds.push_back(DirectorySeed(large));

    for (size_t i = 0; i < seeds.size(); ++i)
        if (!WriteSeed(folder, "seed" + std::to_string(i), seeds[i]))
        {
            std::fprintf(stderr, "%s: cannot write to %s\n", argv[0], folder.c_str());
            return 1;
        }
    std::printf("%zu seeds in %s\n", seeds.size(), folder.c_str());
    return 0;
}
