// The OpenGL back end's graphics object: the adapter, its identifier and
// display modes, and the device it creates (GLDevice.cpp).
#include "platform/gl/GLDevice.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.h"

namespace Platform::GL
{
namespace
{
// Goes by bit depth alone and ignores channel order. SDL gives its XRGB format with four bytes per
// pixel a depth of 24, so 24 and 32 land on the same result.
uint32 ModeFormat(uint32 sdlFormat)
{
    switch (SDL_BITSPERPIXEL(sdlFormat))
    {
    case 24:
    case 32:
        return D3DFMT_X8R8G8B8;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

class GGLGraphics final : public GGraphics
{
public:
    // SDL counts subsystem initialisations, so the destructor's quit undoes just this one and
    // leaves video running for other users.
    GGLGraphics() { SDL_InitSubSystem(SDL_INIT_VIDEO); }
    ~GGLGraphics() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // SDL returns a negative number on error. The floor of 1 means adapter 0 passes the range
    // checks below even then.
    uint32 GetAdapterCount() override { return uint32(std::max(SDL_GetNumVideoDisplays(), 1)); }

    GResult GetAdapterIdentifier(uint32 adapter, uint32, GAdapterIdentifier& identifier) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        const GGLInfo& info = Probe();
        // Reset first, so VendorId keeps its default when none of the vendor names below match.
        identifier = GAdapterIdentifier{};
        std::snprintf(identifier.Driver, sizeof(identifier.Driver), "OpenGL %s", info.Version.c_str());
        std::snprintf(identifier.Description, sizeof(identifier.Description), "%s", info.Renderer.c_str());
        const char* display = SDL_GetDisplayName(int(adapter));
        std::snprintf(identifier.DeviceName, sizeof(identifier.DeviceName), "%s", display ? display : "");
        std::string vendor = info.Vendor;
        // The cast is needed because tolower is undefined for a negative char.
        for (char& ch : vendor)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // The blank in "ati " matters: "corporation" contains "ati", so without it other vendors'
        // names would match that branch.
        if (vendor.find("nvidia") != std::string::npos)
            identifier.VendorId = 0x10DE;
        else if (vendor.find("amd") != std::string::npos || vendor.find("ati ") != std::string::npos)
            identifier.VendorId = 0x1002;
        else if (vendor.find("intel") != std::string::npos)
            identifier.VendorId = 0x8086;
        return D3D_OK;
    }

    uint32 GetAdapterModeCount(uint32 adapter, uint32 format) override
    {
        return uint32(Modes(adapter, format).size());
    }

    // The index refers to the sorted list that Modes builds afresh on each call, so it fits
    // GetAdapterModeCount's answer for the same adapter and format as long as SDL reports the same
    // displays. On failure the result is left untouched.
    GResult EnumAdapterModes(uint32 adapter, uint32 format, uint32 mode, GDeviceDisplayMode& result) override
    {
        std::vector<GDeviceDisplayMode> modes = Modes(adapter, format);
        if (mode >= modes.size())
            return D3DERR_INVALIDCALL;
        result = modes[mode];
        return D3D_OK;
    }

    GResult GetAdapterDisplayMode(uint32 adapter, GDeviceDisplayMode& mode) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(int(adapter), &m) != 0)
            return D3DERR_NOTAVAILABLE;
        // A refresh rate of 0 is SDL's "unspecified" and is passed on; negative values are raised
        // to 0.
        mode = GDeviceDisplayMode{uint32(m.w), uint32(m.h), uint32(std::max(m.refresh_rate, 0)),
                                  ModeFormat(m.format)};
        // A desktop depth that ModeFormat doesn't know is still reported as a displayable format.
        // Modes has no such fallback and compares exactly.
        if (mode.Format == D3DFMT_UNKNOWN)
            mode.Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    // D3DERR_INVALIDCALL answers a bad adapter or device type, D3DERR_NOTAVAILABLE a well-formed
    // question whose answer is no. The other checks below keep the same split.
    GResult CheckDeviceFormat(uint32 adapter, uint32 deviceType, uint32 adapterFormat, uint32 usage,
                              uint32 resourceType, uint32 checkFormat) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        if (!DisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        return FormatUsable(checkFormat, resourceType, usage) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    GResult CheckDeviceMultiSampleType(uint32 adapter, uint32 deviceType, uint32 surfaceFormat, bool,
                                       uint32 multiSampleType, uint32* qualityLevels) override
    {
        // Cleared before the first check, so each failing return leaves the caller with 0 levels.
        if (qualityLevels)
            *qualityLevels = 0;
        if (adapter >= GetAdapterCount() || !ValidType(deviceType) || multiSampleType > 16)
            return D3DERR_INVALIDCALL;
        const GGLFormat* f = FindFormat(surfaceFormat);
        if (f == nullptr || !(f->Renderable || f->Depth))
            return D3DERR_NOTAVAILABLE;
        // Without multisampling there is one level. The nonmaskable type has one level per sample
        // count that Probe found, so three counts give 3 and an empty list makes the type
        // unavailable. A numbered type has one level if SampleCount can serve it.
        uint32 levels = 0;
        if (multiSampleType == D3DMULTISAMPLE_NONE)
            levels = 1;
        else if (multiSampleType == D3DMULTISAMPLE_NONMASKABLE)
            levels = uint32(Probe().SampleCounts.size());
        else
            levels = SampleCount(multiSampleType, 0) != 0 ? 1 : 0;
        if (levels == 0)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels)
            *qualityLevels = levels;
        return D3D_OK;
    }

    GResult CheckDepthStencilMatch(uint32 adapter, uint32 deviceType, uint32 adapterFormat,
                                   uint32 renderTargetFormat, uint32 depthStencilFormat) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        if (!DisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // The two formats are tested separately, as surfaces; there is no test of the pair
        // together, so two usable formats match.
        bool target = FormatUsable(renderTargetFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET);
        bool depth = FormatUsable(depthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL);
        return target && depth ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    GResult GetDeviceCaps(uint32 adapter, uint32 deviceType, GDeviceCaps& caps) override
    {
        if (adapter >= GetAdapterCount() || !ValidType(deviceType))
            return D3DERR_INVALIDCALL;
        caps = MakeCaps(adapter, deviceType);
        return D3D_OK;
    }

    // Needs at least one of the three vertex processing flags. The device is emptied before the
    // checks, so a failing return leaves it null.
    GResult CreateDevice(uint32 adapter, uint32 deviceType, GWindowHandle focusWindow, uint32 behaviorFlags,
                         GPresentParameters& parameters, std::unique_ptr<GDevice>& device) override
    {
        device.reset();
        if (adapter >= GetAdapterCount() || !ValidType(deviceType) ||
            !(behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                               D3DCREATE_MIXED_VERTEXPROCESSING)))
            return D3DERR_INVALIDCALL;
        auto created = std::make_unique<GGLDevice>(MakeCaps(adapter, deviceType));
        // Create works on a copy, so the caller's parameters change only once the device has been
        // created.
        GPresentParameters p = parameters;
        GResult r = created->Create(focusWindow, p);
        if (Failed(r))
        {
            // Must be copied here, because the failed device and its error text are destroyed on
            // return.
            LastError = created->GetLastErrorDetail();
            return r;
        }
        parameters = p;
        device = std::move(created);
        return D3D_OK;
    }

    GResult GetVideoMemory(uint32& megabytes) override
    {
        megabytes = Probe().VideoMemoryMB;
        return D3D_OK;
    }

    // Set when a device's Create fails and kept until the next such failure; a rejected argument
    // doesn't change it.
    std::string LastError;

private:
    // The hardware and the reference device are the same OpenGL driver.
    static bool ValidType(uint32 type) { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

    // Collects the display's modes in the given format, drops duplicates, falls back to the
    // desktop mode if none are left, and sorts. An adapter out of range gives an empty list, which
    // the callers see as a count of 0.
    std::vector<GDeviceDisplayMode> Modes(uint32 adapter, uint32 format)
    {
        std::vector<GDeviceDisplayMode> modes;
        if (adapter >= GetAdapterCount())
            return modes;
        // A negative count on error skips the loop and leads to the desktop fallback.
        int count = SDL_GetNumDisplayModes(int(adapter));
        for (int i = 0; i < count; ++i)
        {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(int(adapter), i, &m) != 0 || ModeFormat(m.format) != format)
                continue;
            GDeviceDisplayMode mode{uint32(m.w), uint32(m.h), uint32(std::max(m.refresh_rate, 0)), format};
            // SDL may list one size and rate once per pixel format, and several of its formats
            // share one ModeFormat result. The caller couldn't tell such entries apart, so the
            // first one stands for them.
            bool duplicate = false;
            for (const GDeviceDisplayMode& other : modes)
                duplicate |= other.Width == mode.Width && other.Height == mode.Height &&
                             other.RefreshRate == mode.RefreshRate;
            if (!duplicate)
                modes.push_back(mode);
        }
        // A display that lists no usable mode (SDL's offscreen driver lists
        // one of size 0) still has the mode it shows the desktop in.
        SDL_DisplayMode desktop;
        // The order of the conditions matters: desktop is uninitialised until the SDL call has
        // succeeded.
        if (modes.empty() && SDL_GetDesktopDisplayMode(int(adapter), &desktop) == 0 && desktop.w > 0 &&
            desktop.h > 0 && ModeFormat(desktop.format) == format)
            modes.push_back(GDeviceDisplayMode{uint32(desktop.w), uint32(desktop.h),
                                               uint32(std::max(desktop.refresh_rate, 0)), format});
        // The original lists modes from the smallest up.
        std::sort(modes.begin(), modes.end(),
                  [](const GDeviceDisplayMode& a, const GDeviceDisplayMode& b)
                  {
                      // Width decides, then height, then rate: 800x600 at 60 comes before 800x600
                      // at 75, and both before 1024x768 at 60.
                      if (a.Width != b.Width)
                          return a.Width < b.Width;
                      if (a.Height != b.Height)
                          return a.Height < b.Height;
                      return a.RefreshRate < b.RefreshRate;
                  });
        return modes;
    }
};
} // namespace
} // namespace Platform::GL

namespace Platform
{
// Returns null when the probe fails and copies its error if the caller passed a string; on success
// the string isn't touched. Probe runs before the object is built, so it can't count on the
// constructor having started SDL video.
std::unique_ptr<GGraphics> CreateGLGraphics(std::string* failure)
{
    const GL::GGLInfo& info = GL::Probe();
    if (!info.Ok)
    {
        if (failure != nullptr)
            *failure = info.Error;
        return nullptr;
    }
    return std::make_unique<GL::GGLGraphics>();
}
} // namespace Platform
