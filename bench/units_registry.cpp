// The unit registry built over 300 ".unit" files (the authored set copied
// into 100 inheritance chains three files deep), beside the yardstick: the
// core's reflection reader parsing each of the same files once. A look-up
// of the last of 300 names is timed on its own.
//
// The registry's engine is the unit tests' counting engine: flag images
// and models are handles, so only the reading is measured.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"
#include "tests/game/units/FakeUnitEngine.h"

namespace
{
struct BenchData
{
    std::string Folder;
    std::vector<std::string> Names;

    BenchData()
    {
        Folder = (std::filesystem::temp_directory_path() / "tess-bench-units").string();
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder + "/units/gen");
        // The authored files that stand alone, as the roots of the chains.
        std::vector<std::string> roots;
        const std::string data = TESS_SOURCE_DIR "/data/";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data + "units"))
        {
            if (entry.path().extension() != ".unit")
                continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("InheritFrom") == std::string::npos)
                roots.push_back(text);
        }
        std::sort(roots.begin(), roots.end());
        const std::regex classLine(R"(UnitClass = (\w+))");
        for (int chain = 0; chain < 100; ++chain)
        {
            const std::string& root = roots[size_t(chain) % roots.size()];
            std::smatch match;
            std::regex_search(root, match, classLine);
            const std::string unitClass = match[1];
            const std::string base = "units/gen/c" + std::to_string(chain);
            Put(base + "a.unit", root);
            Put(base + "b.unit", Child(base + "a.unit", unitClass, 10 + chain));
            Put(base + "c.unit", Child(base + "b.unit", unitClass, 20 + chain));
        }
        // The registry reads the game variables too: the reduced test copy.
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Folder.c_str()));
        paths.Add(GBaseString<char>(TESS_SOURCE_DIR "/tests/data"));
        GetFileSystem().SetSearchPaths(paths, Folder.c_str());
        GLogger::OpenLogFile((Folder + "/bench.log").c_str(), "Tessarine", 0);
    }
    ~BenchData()
    {
        GLogger::CloseLogFile();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    static std::string Child(const std::string& parent, const std::string& unitClass, int price)
    {
        return "{\n\tunitfilename InheritFrom = \"" + parent + "\";\n\tstruct GPUnit* UnitClass = " + unitClass +
               "\n\t{\n\t\tint Price = " + std::to_string(price) + ";\n\t};\n}\n";
    }

    void Put(const std::string& name, const std::string& text)
    {
        std::ofstream(Folder + "/" + name, std::ios::binary) << text;
        Names.push_back(name);
    }
};

BenchData& Data()
{
    static BenchData data;
    return data;
}

void BM_RegistryBuild(benchmark::State& state)
{
    BenchData& data = Data();
    FakeUnitEngine engine;
    for (auto _ : state)
    {
        GUnitPrototypeRegistry registry(engine);
        benchmark::DoNotOptimize(registry.GetCount());
    }
    state.counters["files"] = double(data.Names.size());
}
BENCHMARK(BM_RegistryBuild)->Unit(benchmark::kMillisecond);

// The yardstick: each file parsed once by the reflection reader.
void BM_ReaderEachFileOnce(benchmark::State& state)
{
    BenchData& data = Data();
    for (auto _ : state)
        for (const std::string& name : data.Names)
        {
            GPUnitContainer container;
            GRTTI::LoadVariablesAsText(name.c_str(), GRTTIOf<GPUnitContainer>(), &container, &WorldUnits);
            benchmark::DoNotOptimize(container.UnitClass);
        }
    state.counters["files"] = double(data.Names.size());
}
BENCHMARK(BM_ReaderEachFileOnce)->Unit(benchmark::kMillisecond);

void BM_GetPUnitLastOf300(benchmark::State& state)
{
    BenchData& data = Data();
    FakeUnitEngine engine;
    GUnitPrototypeRegistry registry(engine);
    const std::string last = registry.GetPrototype(registry.GetCount() - 1)->FileName.CStr();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.GetPUnit(last.c_str(), false, false));
    state.counters["prototypes"] = double(registry.GetCount());
    (void)data;
}
BENCHMARK(BM_GetPUnitLastOf300)->Unit(benchmark::kMicrosecond);
} // namespace
