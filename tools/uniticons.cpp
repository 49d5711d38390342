// uniticons: paints the unit icon sheets the skin's sheet maker wrote under
// a build's data folder with pictures of the unit models, drawn by the
// engine off screen (see tools/uniticons/UnitIconSheets.h).
//
//     uniticons OUT SOURCE
//
// OUT is the build's data folder holding the sheets (the packed models go
// to its cache), SOURCE the authored data with the units, models and the
// game skin; both are searched, SOURCE first, as the game searches them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "game/units/unit/UnitRegistry.h"
#include "game/view/hud/GameSkin.h"
#include "tools/uniticons/UnitIconSheets.h"

namespace
{
int Paint(GEngine& engine, const std::string& out)
{
    GGameSkinInfo skin;
    if (!GGameSkinInfo::Load(GGameSkinInfo::kFileName, skin))
    {
        std::fprintf(stderr, "uniticons: no %s in the data folders\n", GGameSkinInfo::kFileName);
        return 1;
    }
    std::vector<GUnitIconSheets::GIconModel> models;
    std::string failure;
    bool made = false;
    {
        const GUnitPrototypeRegistry registry(engine);
        made = GUnitIconSheets::CollectIconModels(registry, models, &failure) &&
               GUnitIconSheets::PaintSheets(engine, skin, models, out, &failure);
    }
    if (!made)
    {
        std::fprintf(stderr, "uniticons: %s\n", failure.c_str());
        return 1;
    }
    std::printf("uniticons: %zu unit models drawn into the icon sheets\n", models.size());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s OUT SOURCE\n", argv[0]);
        return 2;
    }
    // A build step never opens a window or plays a sound, whatever display
    // the shell has.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::error_code error;
    std::string out = std::filesystem::absolute(argv[1], error).string();
    const std::string source = std::filesystem::absolute(argv[2], error).string();
    if (!out.empty() && out.back() != '/')
        out += '/';
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(source.c_str()));
    paths.Add(GBaseString<char>(out.c_str()));
    GetFileSystem().SetSearchPaths(paths, out.c_str());
    // Beside the sheets: builds of other trees run the tool at the same time.
    const std::string log = out + "uniticons.log";
    GLogger::OpenLogFile(log.c_str(), "Tessarine", 1);
    const GRTTIUnits units;
    GEngineStartParams params;
    params.SoundEnabled = 0;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    int code = 1;
    if (GEngine* engine = GEngine::GetCurrent())
        code = Paint(*engine, out);
    else
        std::fprintf(stderr, "uniticons: the engine did not start (see %s)\n", log.c_str());
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    return code;
}
