// packtool: builds a "PACK" archive from a folder.
//
//     packtool OUTPUT.pak FOLDER [--stored | --compressed]
//
// Every file below FOLDER becomes a member named by its path relative to
// FOLDER (lower-cased, '/' separators); every folder gets a directory entry.
// By default a member is compressed when that makes it smaller.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/pack/PackWriter.h"
// The writer is compiled into each program that needs it; the game's
// libraries never contain it.

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: %s OUTPUT.pak FOLDER [--stored | --compressed]\n", argv[0]);
        return 2;
    }
    GPackWriter::Storage storage = GPackWriter::Storage::Smallest;
    if (argc == 4)
    {
        if (std::strcmp(argv[3], "--stored") == 0)
            storage = GPackWriter::Storage::Stored;
        else if (std::strcmp(argv[3], "--compressed") == 0)
            storage = GPackWriter::Storage::Compressed;
        else
        {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[3]);
            return 2;
        }
    }

    namespace fs = std::filesystem;
    const fs::path root(argv[2]);
    std::error_code failure;
    if (!fs::is_directory(root, failure))
    {
        std::fprintf(stderr, "%s: %s is not a folder\n", argv[0], argv[2]);
        return 1;
    }
    GPackWriter writer;
    int files = 0;
    try
    {
        for (fs::recursive_directory_iterator it(root, failure), end; it != end; it.increment(failure))
        {
            if (failure)
                break;
            const std::string name = fs::relative(it->path(), root).generic_string();
            if (it->is_directory())
            {
                writer.AddDirectory(name);
                continue;
            }
            if (!it->is_regular_file())
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::vector<uint8> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof())
            {
                std::fprintf(stderr, "%s: cannot read %s\n", argv[0], it->path().c_str());
                return 1;
            }
            writer.AddFile(name, data, storage);
            ++files;
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    if (failure)
    {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], failure.message().c_str());
        return 1;
    }
    std::string error;
    if (!writer.WriteFile(argv[1], error))
    {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    std::printf("%s: %d files\n", argv[1], files);
    return 0;
}
