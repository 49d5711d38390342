#pragma once
// The recording graphics back end: every call to the graphics object and
// its device is logged with its arguments and result, and answers come from
// a configurable profile (adapters, display modes, capabilities, format and
// multisample support), so tests can check exactly what the engine sent and
// drive every render path and failure branch without a GPU.
//
// The recording device keeps the contents of its resources in memory, so a
// test can also read back what the engine wrote into a buffer or texture.
//
//   auto recording = std::make_shared<Platform::GRecording>();
//   recording->Profile.Adapters[0].Caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
//   recording->Fail("CreateDevice", D3DERR_NOTAVAILABLE);
//   auto graphics = Platform::CreateRecordingGraphics(recording);
//   ... run the engine ...
//   EXPECT_EQ(recording->Count("Present"), 1u);

#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace Platform
{
struct GAdapterProfile
{
    GAdapterIdentifier Identifier;
    GDeviceDisplayMode CurrentMode;
    std::vector<GDeviceDisplayMode> Modes; // in enumeration order, any formats
    GDeviceCaps Caps;
};

// One supported (format, resource type): the usages it supports.
struct GFormatSupport
{
    uint32 Format = D3DFMT_UNKNOWN;
    uint32 ResourceType = D3DRTYPE_TEXTURE;
    uint32 Usage = 0;
};

struct GMultiSampleSupport
{
    uint32 Format = D3DFMT_X8R8G8B8;
    bool Windowed = true;
    uint32 Type = D3DMULTISAMPLE_NONE;
    uint32 QualityLevels = 1;
};

struct GGraphicsProfile
{
    std::vector<GAdapterProfile> Adapters;
    std::vector<GFormatSupport> Formats;
    std::vector<GMultiSampleSupport> MultiSample;
    uint32 VideoMemoryMB = 256;
    // The size a windowed back buffer of size 0 takes (the "window" size).
    uint32 WindowWidth = 800;
    uint32 WindowHeight = 600;

    // Adds (or widens) support for a format.
    void Support(uint32 format, uint32 resourceType, uint32 usage);
    // Removes every entry of a format (all resource types).
    void Unsupport(uint32 format);
};

// A DX9-class adapter: shader model 3.0, all compare and blend caps,
// 4096-pixel textures, DXT1-5, D24X8 depth textures, R32F render targets,
// 2x and 4x multisampling, display modes 640x480 to 1280x1024 (32 and
// 16-bit) with 1024x768 current.
GGraphicsProfile DefaultRecordingProfile();

struct GDeviceCall
{
    std::string Name;
    std::vector<int64> Args;   // integer arguments in call order (handles, enum numbers, sizes)
    std::vector<float> Floats; // float arguments (clear depth, constants, viewport depths)
    std::vector<uint8> Data;   // memory the call passed (vertices and indices drawn from memory)
    std::vector<int64> Out;    // values handed back (created handles, counts)
    GResult Result = D3D_OK;

    std::string Text() const; // "SetRenderState(7, 1) = D3D_OK"
};

class GMemoryDevice;

// The shared record and control of a recording back end.
class GRecording
{
public:
    explicit GRecording(GGraphicsProfile profile = DefaultRecordingProfile());

    GGraphicsProfile Profile;
    std::vector<GDeviceCall> Calls;
    bool Enabled = true; // false: calls are not logged

    // Failure injection: the next `times` calls of that name (-1: all of
    // them) fail with `result` and do nothing else.
    void Fail(const std::string& call, GResult result, int32 times = -1);
    void ClearFailures();

    // Device loss: D3D_OK, D3DERR_DEVICELOST (Present and query reads fail,
    // Reset fails) or D3DERR_DEVICENOTRESET (Reset succeeds and makes the
    // device operational again).
    void SetCooperativeLevel(GResult level) { Level = level; }
    GResult CooperativeLevel() const { return Level; }

    // Occlusion queries answer this many pixels, after this many polls
    // that answer S_FALSE.
    uint32 OcclusionPixels = 0;
    uint32 QueryPendingPolls = 0;

    size_t Count(const std::string& name) const;
    std::vector<const GDeviceCall*> Named(const std::string& name) const;
    const GDeviceCall* Last(const std::string& name) const;
    std::string Text() const; // one line per call
    void ClearCalls() { Calls.clear(); }

    // What the live device holds in one level (and face) of a texture, a
    // surface or a buffer; false when there is no such object.
    bool ReadContents(GDeviceHandle object, uint32 level, uint32 face, std::vector<uint8>& bytes) const;

    // Used by the back end.
    size_t Begin(const char* name);
    GResult Injected(const char* name);
    GMemoryDevice* LiveDevice = nullptr;

private:
    struct Failure
    {
        std::string Call;
        GResult Result;
        int32 Times;
    };
    std::vector<Failure> Failures;
    GResult Level = D3D_OK;
};
// Wraps any device (the OpenGL one too) so that every call is recorded and
// failures can be injected: the decorator behind CreateRecordingGraphics.
std::unique_ptr<GDevice> CreateRecordingDevice(std::unique_ptr<GDevice> device,
                                               std::shared_ptr<GRecording> recording);
} // namespace Platform
