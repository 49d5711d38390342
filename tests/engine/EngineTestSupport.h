#pragma once
// A scratch file system, a fresh log and the recording graphics back end for
// one engine test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "engine/render/RenderTarget.h"
#include "engine/include/EngineInit.h"
#include "platform/RecordingDevice.h"
#include "support/TempDir.h"

class EngineTestBase : public testing::Test
{
public:
    void SetUp() override
    {
        EngineInit::RegisterHandleKinds();
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(Dir.Path().c_str()));
        GetFileSystem().SetSearchPaths(paths, Dir.Path().c_str());
        GEngineOptions::Get() = GEngineOptions();
        Recording = std::make_shared<Platform::GRecording>();
        UseRecording();
        GLogger::OpenLogFile(LogPath().c_str(), "Tessarine", 1);
    }

    void TearDown() override
    {
        // An assertion that ended a test early leaves its engine behind.
        GEngine* engine = GEngine::GetCurrent();
        if (engine != nullptr && !EngineOutlivesTest)
        {
            ADD_FAILURE() << "engine left alive";
            while (engine->Release() > 0)
            {
            }
        }
        GLogger::CloseLogFile();
        GEngine::SetPlatform(GEnginePlatform::Default());
    }

    // The next engine draws on the recording back end with this test's
    // record and the real physics SDK.
    void UseRecording()
    {
        GEnginePlatform platform = GEnginePlatform::Default();
        std::shared_ptr<Platform::GRecording> recording = Recording;
        platform.CreateGraphics = [recording](std::string*)
        { return Platform::CreateRecordingGraphics(recording); };
        GEngine::SetPlatform(platform);
    }

    Platform::GAdapterProfile& Adapter() { return Recording->Profile.Adapters[0]; }
    Platform::GDeviceCaps& AdapterCaps() { return Adapter().Caps; }

    int Start(GEngine& engine, bool hardwareDevice = true, bool disableDX9Path = false,
              bool onlyDX8ATIPath = false)
    {
        return engine.Initialize(nullptr, 0, true, hardwareDevice, nullptr, disableDX9Path, onlyDX8ATIPath,
                                 ScreenWidth, ScreenHeight);
    }

    std::string LogPath() const { return Dir / "engine.log"; }
    std::string Log() const { return ReadWholeFile(LogPath()); }

    TempDir Dir;
    std::shared_ptr<Platform::GRecording> Recording;
    uint32 ScreenWidth = 0;
    uint32 ScreenHeight = 0;
    // Set by a fixture whose suite shares one engine between its cases.
    bool EngineOutlivesTest = false;
};
