// Fuzz target: a ".unit" file and the ancestor it may inherit from, read
// the way the unit registry reads them (two files in a scratch folder of
// the file system, the child read over its parent's fully inherited
// prototype). The input is the child's text, a zero byte and the parent's
// text ("units/parent.unit"). A damaged file must end in the reader's
// refusal, never in a crash, a read outside a buffer or an endless
// inheritance; an accepted one gives a prototype, and an infantry
// prototype ends with its five walker states.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "FuzzSupport.h"
#include "core/io/FileSystem.h"
#include "game/units/unit/PUnit.h"
#include "game/units/unit/UnitRegistry.h"

namespace
{
// One folder for the whole run; tmpfs when there is one, so the files stay
// in memory.
// Held through a pointer that is never freed: the clean-up below runs at
// exit, after a static string would already have been destroyed.
const std::string& Folder()
{
    static const std::string& folder = *new std::string([] {
        const std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string made = base + "/tess-unitfuzz-" + std::to_string(::getpid());
        std::filesystem::create_directories(made + "/units");
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(made.c_str()));
        GetFileSystem().SetSearchPaths(paths, made.c_str());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return made;
    }());
    return folder;
}

void Put(const std::string& name, const std::string& bytes)
{
    std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    Put("units/child.unit", input.substr(0, split));
    if (split != std::string::npos)
        Put("units/parent.unit", input.substr(split + 1));
    else
        std::filesystem::remove(Folder() + "/units/parent.unit");

    GPUnitContainer container;
    try
    {
        GUnitPrototypeRegistry::LoadUnitFile("units/child.unit", container);
    }
    catch (const GFuzzPanic&)
    {
        return 0;
    }
    catch (const GError&)
    {
        return 0;
    }
    FUZZ_CHECK(container.UnitClass != nullptr);
    const GPUnit& unit = *container.UnitClass;
    if (unit.IsInfantry())
    {
        FUZZ_CHECK(unit.UnitStateDescriptions.GetCount() == 5);
        FUZZ_CHECK(unit.GetUnitStateText(UNITSTATE_VEHICLE).CompareCStr("vehicle", false) == 0);
    }
    // Every kind answers its questions on whatever the file gave.
    (void)unit.IsStandardUnitKind();
    (void)unit.GetDefaultMovementMask();
    return 0;
}
