// Compiles every record of the shader table (every define combination of
// every row) from a data folder and reports the failures and the time.
//
//     shadercheck [data folder] [shadow method] [member] [stride] [k/n]
//
// (defaults: "data", 5, every member, every record, 0/1). A member name
// ("" or "all" for every row) limits the run to that row; a stride above 1
// compiles every stride-th record of each row, its first and its last. A
// full run is long (over a hundred thousand records), so it can be split
// into shards run as separate processes: shard k of n compiles the records
// whose position in the run's order is k modulo n.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/io/FileSystem.h"
#include "engine/render/Shader.h"

int main(int argc, char** argv)
{
    const std::string data = std::filesystem::absolute(argc > 1 ? argv[1] : "data").string();
    const int shadowMethod = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string member = argc > 3 ? argv[3] : "";
    if (member == "all")
        member.clear();
    const uint32 stride = argc > 4 ? uint32(std::max(1, std::atoi(argv[4]))) : 1;
    int shard = 0;
    int shards = 1;
    if (argc > 5 && (std::sscanf(argv[5], "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 ||
                     shard >= shards))
    {
        std::fprintf(stderr, "shadercheck: the shard must be k/n with 0 <= k < n, not \"%s\"\n", argv[5]);
        return 2;
    }
    std::map<std::string, uint32> counts;
    EnumerateShaderTable(shadowMethod, nullptr, [&](const GShaderRecordDesc& desc, uint32*) { ++counts[desc.Member]; });
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(data.c_str()));
    GetFileSystem().SetSearchPaths(paths, data.c_str());

    const auto start = std::chrono::steady_clock::now();
    long position = 0;
    int total = 0;
    int failures = 0;
    EnumerateShaderTable(shadowMethod, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*)
                         {
                             if (!member.empty() && member != desc.Member)
                                 return;
                             if (desc.Index % stride != 0 && desc.Index + 1 != counts[desc.Member])
                                 return;
                             if (position++ % shards != shard)
                                 return;
                             ++total;
                             std::string errors;
                             if (!CompileShaderRecordDesc(desc, 0, 0x0300, errors))
                             {
                                 ++failures;
                                 std::printf("FAIL %s[%u] %s \"%s\": %s\n", desc.Member, desc.Index, desc.File,
                                             desc.Defines, errors.c_str());
                             }
                             if (total % 5000 == 0)
                                 std::fprintf(stderr, "%d records\n", total);
                         });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d records, %d failed, %.1f s\n", total, failures, seconds);
    return failures == 0 ? 0 : 1;
}
