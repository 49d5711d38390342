// Replays committed corpora through the fuzz targets without a fuzzing
// engine. Every target of tests/fuzz is linked into this one program (one
// link instead of one per target), each entry point renamed after its
// target at compile time (tests/CMakeLists.txt):
//
//     fuzz_replay --target TARGET FILE_OR_FOLDER...
//     fuzz_replay --list
//
// Every file (folders: every file in them, in name order) goes once to the
// target's LLVMFuzzerTestOneInput. A finding aborts the program, so the test
// fails; otherwise it prints how many inputs ran. The replay's temporary
// folder is one of its own (TMPDIR): a target that leaves anything in it
// once its own clean-up has run at exit fails the replay too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RunFolder.h"

// ReplayTargets.h, written by CMake: TESS_REPLAY_TARGET(Name) per target.
#define TESS_REPLAY_TARGET(name) extern "C" int name##_TestOneInput(const uint8_t* data, size_t size);
#include "ReplayTargets.h"
#undef TESS_REPLAY_TARGET

namespace
{
struct GReplayTarget
{
    const char* Name;
    int (*TestOneInput)(const uint8_t* data, size_t size);
};

const GReplayTarget kTargets[] = {
#define TESS_REPLAY_TARGET(name) {#name, name##_TestOneInput},
#include "ReplayTargets.h"
#undef TESS_REPLAY_TARGET
};

char gRunFolder[4096];

// Registered before any target runs, so it runs at exit after every clean-up
// the targets register (on first use): whatever is still there was left
// behind.
void RemoveRunFolder()
{
    std::error_code error;
    bool left = false;
    for (const auto& entry : std::filesystem::directory_iterator(gRunFolder, error))
    {
        std::fprintf(stderr, "left in the temporary folder: %s\n", entry.path().filename().c_str());
        left = true;
    }
    std::filesystem::remove_all(gRunFolder, error);
    if (left)
        std::_Exit(1);
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s --target TARGET FILE_OR_FOLDER...\n       %s --list\n", program, program);
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0)
    {
        for (const GReplayTarget& target : kTargets)
            std::printf("%s\n", target.Name);
        return 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "--target") != 0)
        return Usage(argv[0]);
    const auto found = std::find_if(std::begin(kTargets), std::end(kTargets),
                                    [&](const GReplayTarget& target) { return std::strcmp(target.Name, argv[2]) == 0; });
    if (found == std::end(kTargets))
    {
        std::fprintf(stderr, "%s: no fuzz target %s (--list names them)\n", argv[0], argv[2]);
        return 2;
    }

    if (!MakeTemporaryRunFolder("tess-replay", gRunFolder))
    {
        std::fprintf(stderr, "%s: cannot make a temporary folder\n", argv[0]);
        return 1;
    }
    std::atexit(RemoveRunFolder);
    std::vector<std::filesystem::path> files;
    for (int i = 3; i < argc; ++i)
    {
        const std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path))
        {
            for (const auto& entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        }
        else
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
    {
        std::fprintf(stderr, "%s: no input files\n", argv[0]);
        return 1;
    }
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], file.c_str());
            return 1;
        }
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        found->TestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", found->Name, files.size());
    return 0;
}
