/*
 * Runs a tool's work inside a started engine and writes the pictures that work yields.
 * RunWithEngine sets up the search paths and the log before the engine, since startup may already
 * read files and log, then takes the engine and the log down in reverse order. SavePreviewImage
 * ends a drawing: it takes ownership of the image, and a null image counts as a failed drawing, so
 * callers can pass a draw result straight in.
 */
#include <cstdio>
#include <filesystem>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "tools/preview/PreviewKinds.h"

int RunWithEngine(const std::string& data, const char* tool, const std::function<int(GEngine&)>& run)
{
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(data.c_str()));
    // The images the build generates (sample material companions, sheet
    // fonts) are in the data folder beside the tool, searched after.
    std::error_code error;
    const std::filesystem::path generated =
        std::filesystem::canonical("/proc/self/exe", error).parent_path() / "data";
    if (!error && std::filesystem::is_directory(generated) && generated.string() != data)
        paths.Add(GBaseString<char>(generated.c_str()));
    GetFileSystem().SetSearchPaths(paths, data.c_str());
    const std::filesystem::path log = std::filesystem::temp_directory_path() / (std::string(tool) + ".log");
    GLogger::OpenLogFile(log.c_str(), "Tessarine", 1);
    // Declared here so that the pointer in params stays valid until after DestroyEngine.
    const GRTTIUnits units;
    GEngineStartParams params;
    params.SoundEnabled = 0;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    GEngine* engine = GEngine::GetCurrent();
    // Stays 1 unless run is reached and returns its own code.
    int code = 1;
    if (engine != nullptr)
        code = run(*engine);
    else
        std::fprintf(stderr, "%s: the engine did not start (see %s)\n", tool, log.c_str());
    EngineInit::DestroyEngine();
    GLogger::CloseLogFile();
    return code;
}

bool SavePreviewImage(GImage* image, const char* path, const char* what)
{
    if (image == nullptr)
    {
        std::fprintf(stderr, "preview: cannot find or draw %s\n", what);
        return false;
    }
    const bool saved = image->SaveTGA(path, "preview");
    // Deleted whether or not the save worked, so the caller must not touch the image afterwards.
    delete image;
    if (!saved)
        std::fprintf(stderr, "preview: cannot write %s\n", path);
    else
        std::printf("%s\n", path);
    return saved;
}
