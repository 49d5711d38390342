#pragma once
// The engine started on the OpenGL back end, off screen, in a scratch
// folder: its search path and home, its log in "gl.log" there.

#include <string>

#include "core/base/Logger.h"
#include "core/dstruct/RTTI.h"
#include "core/io/FileSystem.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineInit.h"
#include "engine/include/EngineStartParams.h"
#include "platform/Device.h"
#include "support/TempDir.h"

// The started engine, or null with failure saying why there is no OpenGL
// context (the caller skips). units must outlive the engine; params are
// filled by the start.
inline GEngine* StartGLEngine(const TempDir& dir, const GRTTIUnits& units, GEngineStartParams& params,
                              std::string& failure)
{
    if (Platform::CreateGLGraphics(&failure) == nullptr)
    {
        failure = "no OpenGL 4.5 context: " + failure;
        return nullptr;
    }
    GArray<GBaseString<char>> paths;
    paths.Add(GBaseString<char>(dir.Path().c_str()));
    GetFileSystem().SetSearchPaths(paths, dir.Path().c_str());
    GLogger::OpenLogFile((dir / "gl.log").c_str(), "Tessarine", 1);
    GEngine::SetPlatform(GEnginePlatform::Default());
    params.SoundEnabled = 0;
    params.Units = &units;
    EngineInit::CreateEngine(params);
    return GEngine::GetCurrent();
}
