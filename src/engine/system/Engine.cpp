/*
 * Builds and shuts down the engine object, and runs its options, display modes, scenes, render
 * targets and the device reset. An option change goes from SetOption through kOptionTable to
 * OptionChanged, which acts at once or, for a device reset, may leave it to EndOptionUpdate.
 * ResetDevice has scenes, buffers, further targets and queries let go of the device, resets it
 * through render target 0, then rebuilds buffers and states. ResetOutstanding carries a failed
 * reset over to the next try. One engine may exist at a time, and scenes and further targets must
 * be gone before it is destroyed.
 */
#include "engine/include/Engine.h"

#include <cstring>

#include "core/base/Logger.h"
#include "core/math/Elementary.h"
#include "engine/2d/Layout.h"
#include "engine/include/EngineOptions.h"
#include "engine/system/EngineEffectResources.h"
#include "engine/render/RenderTarget.h"
#include "engine/scene/Scene.h"
#include "engine/cache/Cache.h"
#include "engine/model/ModelTable.h"
#include "engine/render/BufferTable.h"
#include "engine/render/Query.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/ShaderRecords.h"
#include "engine/resources/FontTable.h"
#include "engine/resources/MaterialTable.h"
#include "engine/resources/TextureTable.h"

namespace
{
constexpr const char* kEngineSource = "3d/Engine";

// Set by the constructor and cleared as the destructor's last step, so GetCurrent still answers
// while the tables shut down.
GEngine* CurrentEngine = nullptr;

// What changing an option does (options past kPerPixelShading have no side
// effect in the engine).
enum class GOptionEffect : uint8
{
    None,
    ResetDevice,       // the scenes' off-screen buffers follow it (only while scenes exist)
    ShadowBufferView,  // loads or releases the debugging view's texture
    TextureFilters,    // filtered textures get their filter set again
    ReloadTextures,    // dependent materials, then textures from files, reload
    DefaultStates,     // the default device states are set again
    InvalidateTerrain, // every scene's terrain rebuilds its detail
};

struct GOptionDesc
{
    int32 Default;
    GOptionEffect Effect;
    bool RefusedOnDX8; // the DX8 paths cannot draw it: SetOption keeps the old value
};

using E = GOptionEffect;
// Rows match options by position alone: row 8 is kShadowBufferSize, so that option starts at 1024
// and a change to it resets the device. A new option needs its row at the same position. A row
// missing at the end would still compile, as a zero default with no effect and no refusal, because
// left-out array elements are zeroed.
constexpr GOptionDesc kOptionTable[kEngineOptionCount] = {
    {0, E::ResetDevice, false},       // kShadowMethod
    {512, E::ResetDevice, false},     // kWaterBuffer1Width
    {512, E::ResetDevice, false},     // kWaterBuffer1Height
    {512, E::ResetDevice, false},     // kWaterBuffer2Width
    {512, E::ResetDevice, false},     // kWaterBuffer2Height
    {512, E::ResetDevice, false},     // kParticleDepthWidth
    {512, E::ResetDevice, false},     // kParticleDepthHeight
    {512, E::ResetDevice, false},     // kUnusedOption7
    {1024, E::ResetDevice, false},    // kShadowBufferSize
    {0, E::ShadowBufferView, false},  // kShowShadowBuffer
    {0, E::None, false},              // kModelRenderOption10
    {1, E::TextureFilters, false},    // kTextureFiltering
    {1, E::TextureFilters, false},    // kAnisotropy
    {1, E::ReloadTextures, false},    // kTextureDetail
    {0, E::ReloadTextures, false},    // kMipLevelColouring
    {0, E::DefaultStates, false},     // kFillMode
    // The OpenGL back end cannot honour this one: it offers neither sRGB
    // texture reads nor linear presentation, and the engine logs so at
    // start-up (GEngine::LogUnhonouredOptions).
    {0, E::DefaultStates, false},     // kGammaCorrectRendering
    {0, E::InvalidateTerrain, false}, // kTerrainDetail
    {2, E::None, false},              // kBumpMapping
    {0, E::None, false},              // kSceneOption19
    {1, E::None, false},              // kLazyShaderCompile
    {0, E::ResetDevice, true},        // kSoftParticles
    {0, E::ReloadTextures, true},     // kPerPixelShading
    {0, E::None, false},              // kOpaqueSortMode
    {0, E::None, false},              // kUnusedOption24
    {0, E::None, false},              // kUnusedOption25
    {1, E::None, false},              // kUnusedOption26
    {0, E::None, false},              // kUnusedOption27
    {0, E::None, false},              // kUnusedOption28
    {0, E::None, false},              // kModelRenderOption29
    {0, E::None, true},               // kWaterQuality
    {0, E::None, true},               // kCloudShadows
    {1, E::None, false},              // kViewportSceneOption32
    {1, E::None, false},              // kMaterialOption33
    {0, E::None, false},              // kParticleOption34
};
} // namespace

GEngine* GEngine::GetCurrent()
{
    return CurrentEngine;
}

// ---------------------------------------------------------------------------
// Construction and shutdown.

GEngine::GEngine()
    : TextureTable(std::make_unique<GTextureTable>(*this)),
      MaterialTable(std::make_unique<GMaterialTable>(*this)), FontTable(std::make_unique<GFontTable>()),
      ModelTable(std::make_unique<GModelTable>(*this)), BufferTable(std::make_unique<GBufferTable>(*this)),
      RenderQueue(std::make_unique<GRenderQueue>(*this, *BufferTable)),
      ShaderRecords(std::make_unique<GShaderRecords>(*this)), Cache(std::make_unique<GAssetCache>()),
      QueryTable(std::make_unique<GQueryTable>(*this)),
      EffectResources(std::make_unique<GEngineEffectResources>(*this))
{
    // This check runs in the body, after the member initialisers have already built this engine's
    // tables.
    if (CurrentEngine != nullptr)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GEngine");
        GLogger::Panic("Duplicate Engine creation");
    }
    CurrentEngine = this;
    // Effect prototypes reach materials and sounds through this global service, so the destructor
    // withdraws it after they are destroyed.
    SetEffectResources(EffectResources.get());
    // The inverted load result is kept until shutdown, where the destructor passes it to
    // SaveEngineOptions.
    KeepEngineOptionsFile = !LoadEngineOptions();
    // Written straight into the array and not through SetOption, so no side effect runs during
    // construction.
    for (int i = 0; i < kEngineOptionCount; ++i)
        Options[i] = kOptionTable[i].Default;
    OptionUpdateInProgress = 0;
    ResetPending = 0;
    std::memset(Caps, 0, sizeof Caps);
}

GEngine::~GEngine()
{
    SaveEngineOptions(KeepEngineOptionsFile);
    // Scenes are not deleted here. They must have left the table by now, through RemoveScene, or
    // their number is reported in a panic.
    if (Scenes.GetUsedCount() > 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("%d scenes are leaked on shutdown", Scenes.GetUsedCount());
    }
    QueryTable->DestroyAllQueries();
    ShaderRecords->DestroyShaderTable();
    // Models hold materials and animation references.
    ModelTable->DestroyModelPrototypes();
    ModelTable->DestroyAnimationPrototypes();
    DestroyEffectPrototypes();
    // Prototypes released what they held through it above.
    if (::GetEffectResources() == EffectResources.get())
        SetEffectResources(nullptr);
    MaterialTable->ReleaseFallbackMaterial();
    if (ShadowBufferDebugTexture != 0)
    {
        ReleaseTexture(ShadowBufferDebugTexture);
        ShadowBufferDebugTexture = 0;
    }
    if (Device != nullptr)
        BufferTable->ReleaseAll();

    // The primary target goes before the device it draws with (released
    // below). After a start-up that failed before it was made there is none.
    if (RenderTargets.IsValidIndex(0))
    {
        delete RenderTargets[0];
        RenderTargets.Remove(0);
    }
    // Slot 0 was emptied just above, so a target still counted here is one that a caller made and
    // did not destroy.
    if (RenderTargets.GetUsedCount() > 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("RenderTargets leaked on shutdown");
    }
    // An entry left here means a SelectRenderTarget without its UnselectRenderTarget.
    if (!RenderTargetStack.IsEmpty())
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::~GEngine");
        GLogger::Panic("RenderTargetStack leaked on shutdown");
    }

    // Drops the engine's own reference; a caller that took one through GetLayout still has to
    // release it.
    if (Layout != nullptr)
    {
        Layout->Release();
        Layout = nullptr;
    }
    // The device goes before Graphics, and after the buffers, targets and layout that use it.
    // CloseCooking needs the SDK object, so it is called before that is dropped.
    Device.reset();
    if (PhysicsSDK != nullptr)
        PhysicsSDK->CloseCooking();
    PhysicsSDK.reset();
    Graphics.reset();

    GLogger::Message(0, "Engine: 3D Engine shutdown completed");
    CurrentEngine = nullptr;
}

// ---------------------------------------------------------------------------
// Options and caps.

void GEngine::SetOption(int index, int value)
{
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends:
    // -1 becomes 4294967295.
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::SetOption");
        GLogger::Panic("Invalid option %d", index);
    }
    const GOptionDesc& option = kOptionTable[index];
    // The refusal is silent; a caller can notice it through GetOption, which still gives the old
    // value.
    if (option.RefusedOnDX8 && Caps[kCapRenderPath] != kRenderPathDX9)
        return;
    // The new value is stored before OptionChanged runs, because the handlers read Options; the
    // old one is passed along for the case that compares both. Setting an equal value has no
    // effect, which spares a needless device reset.
    const int32 old = Options[index];
    Options[index] = value;
    if (value != old)
        OptionChanged(index, old);
}

// Looks up the effect in the option's row and carries it out. Options[index] must already hold the
// new value.
void GEngine::OptionChanged(int index, int oldValue)
{
    switch (kOptionTable[index].Effect)
    {
    case GOptionEffect::ResetDevice:
        if (Scenes.GetUsedCount() > 0)
            RequestReset();
        break;
    case GOptionEffect::ShadowBufferView:
        // Loading happens just on the step away from zero. A change from 1 to 2 matches neither
        // branch and keeps the texture, so it is not loaded twice.
        if (Options[kShowShadowBuffer] != 0 && oldValue == 0)
            LoadTexture(ShadowBufferDebugTexture, "editor/shadow_buffer_256.tga", false, false);
        else if (Options[kShowShadowBuffer] == 0)
        {
            // The handle is cleared after the release; otherwise the destructor, which tests it
            // against 0, would release the texture again.
            ReleaseTexture(ShadowBufferDebugTexture);
            ShadowBufferDebugTexture = 0;
        }
        break;
    case GOptionEffect::TextureFilters:
        TextureTable->RefreshTextureFilters();
        break;
    case GOptionEffect::ReloadTextures:
        MaterialTable->ReloadMaterials();
        ReloadTextures();
        break;
    case GOptionEffect::DefaultStates:
        if (Device != nullptr)
            SetDefaultDeviceStates();
        break;
    case GOptionEffect::InvalidateTerrain:
        // FindNextUsed looks past the index it is given, so -1 starts the walk at slot 0.
        for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
            Scenes[i]->InvalidateTerrain();
        break;
    case GOptionEffect::None:
        break;
    }
}

// Gathers resets while an option update is open: changing a buffer's width and height between
// BeginOptionUpdate and EndOptionUpdate costs one reset instead of two. Outside an update the
// reset runs immediately and its result is dropped, though a failure stays recorded in
// ResetOutstanding.
void GEngine::RequestReset()
{
    if (OptionUpdateInProgress != 0)
        ResetPending = 1;
    else
        ResetDevice();
}

// Stores the value without the DX8 refusal and without OptionChanged, so a caller that needs the
// side effect must use SetOption.
void GEngine::SetOptionWord(int index, int32 value)
{
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::SetOptionWord");
        GLogger::Panic("Invalid option %d", index);
    }
    Options[index] = value;
}

int GEngine::GetOption(int index)
{
    if (uint32(index) >= uint32(kEngineOptionCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GetOption");
        GLogger::Panic("Invalid option %d", index);
    }
    return Options[index];
}

// This sets a flag and counts nothing: updates do not nest, and the first EndOptionUpdate closes
// them. Device resets are held back, while the other option effects still run on the spot.
void GEngine::BeginOptionUpdate()
{
    OptionUpdateInProgress = 1;
}

// Closes the update and runs the one reset that was put off. It also retries a reset that failed
// earlier, even if no option changed this time. False means that the device could not be reset;
// true is also the answer when nothing was due.
bool GEngine::EndOptionUpdate()
{
    OptionUpdateInProgress = 0;
    if (ResetPending != 0 || ResetOutstanding)
    {
        // Cleared before the try, since a failure is remembered in ResetOutstanding from here on.
        ResetPending = 0;
        return ResetDevice();
    }
    return true;
}

// The constructor zeroes Caps, so a cap that has not been filled in reads 0.
int GEngine::GetCap(int index)
{
    if (uint32(index) >= uint32(kEngineCapCount))
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::GetCap");
        GLogger::Panic("Invalid cap %d", index);
    }
    return Caps[index];
}

// ---------------------------------------------------------------------------
// Gamma and display modes.

void GEngine::SetGamma(float gamma)
{
    Platform::GGammaRamp ramp;
    for (int i = 0; i < 256; ++i)
    {
        // The same curve fills all three channels, so no tint is added. Gamma 1 gives a straight
        // line with entry 128 near 32900; gamma 2 lifts that entry to about 46400.
        float value = GMath::Pow(float(i) / 255.0f, 1.0f / gamma) * 65535.0f;
        // A gamma of 0, below 0 or not a number would leave the range.
        if (!(value > 0.0f))
            value = 0.0f;
        // A negative gamma makes the exponent negative, which lifts fractions above 1: with -1,
        // entry 128 comes out near 130600 and is cut to 65535, the most a uint16 holds.
        if (value > 65535.0f)
            value = 65535.0f;
        const uint16 entry = uint16(value);
        ramp.Red[i] = entry;
        ramp.Green[i] = entry;
        ramp.Blue[i] = entry;
    }
    if (Device != nullptr)
        Device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, ramp);
}

// Gives the index of the first mode with exactly this size, or a fallback picked by pixel count if
// none matches. The result is -1 if no mode has a refresh rate.
int GEngine::FindDisplayMode(int width, int height) const
{
    // Widened before multiplying, so that the product of two large int values cannot overflow.
    const int64 wanted = int64(width) * int64(height);
    int best = -1;
    int64 bestDifference = 0;
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        const GDisplayMode& mode = DisplayModes[i];
        // A mode without refresh rates is passed over, even if its size matches.
        if (mode.RefreshRates.IsEmpty())
            continue;
        if (int64(mode.Width) == width && int64(mode.Height) == height)
            return i;
        const int64 difference = int64(mode.Width) * int64(mode.Height) - wanted;
        if (best < 0 || difference < bestDifference)
        {
            best = i;
            bestDifference = difference;
        }
    }
    return best;
}

// Steps one entry up the mode list from the one FindDisplayMode gives. From the last entry, say
// index 2 of 3, it answers false and leaves width and height as they were.
bool GEngine::GetNextDisplayMode(int& width, int& height)
{
    const int next = FindDisplayMode(width, height) + 1;
    if (next < 0 || next >= DisplayModes.GetCount())
        return false;
    width = int(DisplayModes[next].Width);
    height = int(DisplayModes[next].Height);
    return true;
}

// Steps one entry down the list. From index 0 the previous index is -1, so the answer is false and
// both arguments stay untouched.
bool GEngine::GetPreviousDisplayMode(int& width, int& height)
{
    const int found = FindDisplayMode(width, height);
    const int previous = found - 1;
    if (found < 0 || previous < 0 || previous >= DisplayModes.GetCount())
        return false;
    width = int(DisplayModes[previous].Width);
    height = int(DisplayModes[previous].Height);
    return true;
}

// Fills the caller's array with one entry per mode, those without refresh rates included, so its
// indices agree with DisplayModes.
int GEngine::GetDisplayModes(GArray<GResolution>& modes)
{
    modes.Resize(DisplayModes.GetCount());
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        modes[i].Width = int(DisplayModes[i].Width);
        modes[i].Height = int(DisplayModes[i].Height);
    }
    return DisplayModes.GetCount();
}

// Copies the rates of the first mode with exactly this size and returns their number. If there is
// none, the result is 0 and the array keeps its earlier contents, so callers should go by the
// return value.
int GEngine::GetRefreshRates(int width, int height, GArray<int>& rates)
{
    for (int i = 0; i < DisplayModes.GetCount(); ++i)
    {
        const GDisplayMode& mode = DisplayModes[i];
        if (int64(mode.Width) != width || int64(mode.Height) != height)
            continue;
        rates.Resize(mode.RefreshRates.GetCount());
        for (int r = 0; r < mode.RefreshRates.GetCount(); ++r)
            rates[r] = mode.RefreshRates[r];
        return mode.RefreshRates.GetCount();
    }
    return 0;
}

// The format in DisplayMode picks the 32-bit or the 16-bit set; other formats give 0.
uint32 GEngine::GetWindowedMultiSampleTypes()
{
    switch (DisplayMode.Format)
    {
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return MultiSample32Windowed;
    case D3DFMT_R5G6B5:
        return MultiSample16Windowed;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Layout, scenes and render targets.

GILayout* GEngine::GetLayout()
{
    // A non-null result carries a reference of its own, which the caller must release.
    if (Layout == nullptr)
        return nullptr;
    Layout->AddRef();
    return Layout;
}

// The slot is reserved first because the scene is told its index on construction. Its table entry
// is filled after the constructor returns, so the scene cannot be looked up by index before then.
GIScene* GEngine::CreateScene(bool withPhysics)
{
    const int index = Scenes.Add();
    GScene* scene = new GScene(*this, index, withPhysics);
    Scenes[index] = scene;
    return scene;
}

// Frees the slot without deleting the scene, unlike DestroyRenderTarget, which does both. An index
// not in use is ignored.
void GEngine::RemoveScene(int index)
{
    if (Scenes.IsValidIndex(index))
        Scenes.Remove(index);
}

GIRenderTarget* GEngine::GetRenderTarget(int index)
{
    return GetRenderTargetObject(index);
}

GRenderTarget* GEngine::GetRenderTargetObject(int index)
{
    // Indices come from callers that keep them across mode changes: an
    // index not in use answers null instead of reading outside the heap.
    return RenderTargets.IsValidIndex(index) ? RenderTargets[index] : nullptr;
}

// The target is entered in the table before CreateWindowed runs, so it can already be found by its
// index. The slot must be given back through DestroyRenderTarget before shutdown, except slot 0,
// which the destructor deletes itself.
int GEngine::CreateRenderTarget(GWindowHandle window, uint32 multiSampleType)
{
    const int slot = RenderTargets.Add();
    GRenderTarget* target = new GRenderTarget(*this);
    RenderTargets[slot] = target;
    target->CreateWindowed(slot, window, false, multiSampleType,
                           GRenderTarget::FlagDepth | GRenderTarget::FlagStencil);
    return slot;
}

// The flags pass through as given, whereas CreateRenderTarget asks for depth and stencil itself.
int GEngine::CreateOffscreenRenderTarget(uint32 width, uint32 height, uint32 colourFormat, uint32 flags)
{
    const int slot = RenderTargets.Add();
    GRenderTarget* target = new GRenderTarget(*this);
    RenderTargets[slot] = target;
    target->CreateOffscreen(slot, width, height, colourFormat, flags);
    return slot;
}

void GEngine::DestroyRenderTarget(int index)
{
    if (!RenderTargets.IsValidIndex(index))
        return;
    delete RenderTargets[index];
    RenderTargets.Remove(index);
}

// Remembers the current index and then switches; each call needs a matching UnselectRenderTarget.
// With 0 current, selecting 3 and then 5 pushes 0 and 3, and two unselects lead back to 3 and then
// 0. Selecting the target that is already current pushes too, which keeps the pairs even.
void GEngine::SelectRenderTarget(int index)
{
    RenderTargetStack.Push(CurrentRenderTarget);
    MakeRenderTargetCurrent(index);
}

void GEngine::UnselectRenderTarget()
{
    if (RenderTargetStack.IsEmpty())
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::UnselectRenderTarget");
        GLogger::Panic("called without SelectRenderTarget");
    }
    MakeRenderTargetCurrent(RenderTargetStack.Pop());
}

// The old target is unselected before the new one is selected. An index not in use also becomes
// current, but then no target is selected.
void GEngine::MakeRenderTargetCurrent(int index)
{
    if (index == CurrentRenderTarget)
        return;
    if (GRenderTarget* current = GetRenderTargetObject(CurrentRenderTarget))
        current->Unselect();
    CurrentRenderTarget = index;
    if (GRenderTarget* target = GetRenderTargetObject(index))
        target->Select();
}

// Marks a render as running. A start while the mark is set, such as a nested one, is logged and
// answered with false, and the mark stays set.
bool GEngine::StartRender()
{
    if (RenderSemaphore != 0)
    {
        G_LOG_LOCATION(kEngineSource, "GEngine::StartRender");
        GLogger::Message(0, "RenderSemaphore == true!");
        return false;
    }
    RenderSemaphore = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Device reset and default states.

bool GEngine::ResetDevice()
{
    // Without a device nothing lives in the default pool.
    if (Device == nullptr || !RenderTargets.IsValidIndex(0))
        return true;
    // After a failed reset everything is released already.
    if (!ResetOutstanding)
    {
        // Direct3D 9 refuses a reset while default-pool resources exist, so their holders let go
        // first. The vertex and index sources are unset before the buffers are released, because
        // the device keeps a reference to a bound buffer.
        for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
            Scenes[i]->ReleaseDynamicResources();
        BufferTable->UnsetVertexSource();
        BufferTable->UnsetIndexSource();
        BufferTable->ReleaseDynamicIB();
        BufferTable->ReleaseDynamicVB();
        // Starting after 0 leaves out the primary target, which carries out the reset itself
        // below.
        for (int i = RenderTargets.FindNextUsed(0); i >= 0; i = RenderTargets.FindNextUsed(i))
            RenderTargets[i]->DestroyBuffers();
        QueryTable->ReleaseQueryObjects();
        if (Layout != nullptr)
            Layout->ReleaseVideoFrames();
    }

    const Platform::GResult result = RenderTargets[0]->ResetDevice();
    if (Platform::Failed(result))
    {
        // Nothing is rebuilt on a device that is not reset; the caller (the
        // graphics start among them) may try again with other parameters.
        ResetOutstanding = true;
        G_LOG_LOCATION(kEngineSource, "GEngine::ResetDevice");
        GLogger::Warning("%s: %s", "Reset failed", Platform::ResultName(result));
        return false;
    }
    ResetOutstanding = false;
    // Counted on success alone; a failed try leaves ResetCount unchanged.
    ++ResetCount;

    // The further targets get their surfaces back first, since the selected one is bound again
    // with them just below.
    for (int i = RenderTargets.FindNextUsed(0); i >= 0; i = RenderTargets.FindNextUsed(i))
        RenderTargets[i]->CreateBuffers();
    // The reset bound the back buffer again: a selected further target is
    // set on the device once more, with its new surfaces, while the primary
    // holds its back buffer. (The primary's own viewports may not fit the
    // new back buffer until its caller resizes them.)
    if (CurrentRenderTarget != 0)
        if (GRenderTarget* current = GetRenderTargetObject(CurrentRenderTarget))
        {
            RenderTargets[0]->Unselect();
            current->Select();
        }
    for (int i = Scenes.FindNextUsed(-1); i >= 0; i = Scenes.FindNextUsed(i))
        Scenes[i]->CreateRenderBuffers();
    if (Layout != nullptr)
        Layout->RecoverVideoFrames();
    // A Direct3D 9 reset puts the device states back to the API's defaults, so the engine's own
    // are set again.
    SetDefaultDeviceStates();
    BufferTable->CreateDynamicVB();
    BufferTable->CreateDynamicIB();
    return true;
}

// Sets the sampler and render states the engine starts from. It runs after a reset and when the
// fill mode or gamma option changes, and does nothing without a device.
void GEngine::SetDefaultDeviceStates()
{
    if (Device == nullptr)
        return;
    for (uint32 stage = 0; stage < TextureStages; ++stage)
    {
        // The calls below go straight to the device, past the texture table, so its record of the
        // stage has to be dropped.
        TextureTable->ForgetStageStates(stage);
        Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, MaxAnisotropy);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        Device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        Device->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, Options[kGammaCorrectRendering] != 0 ? 1 : 0);
        Device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED);
    }
    Device->SetRenderState(D3DRS_DITHERENABLE, 1);
    Device->SetRenderState(D3DRS_LOCALVIEWER, 0);
    Device->SetRenderState(D3DRS_FILLMODE, Options[kFillMode] != 0 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
    // The render states above were set directly as well, so the render block cache is reset to
    // keep it from relying on older values.
    GRenderBlock::ResetStateCache();
}
