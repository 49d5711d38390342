#pragma once
// Records exchanged with the graphics device: adapter identity, display
// modes, capabilities, presentation parameters, viewports, rectangles,
// locked memory, vertex elements and resource descriptions. Field names and
// meanings follow the Direct3D 9 records the game was written against; the
// numbers in them are those of platform/D3DTypes.h.

#include "platform/D3DTypes.h"
#include "platform/Types.h"

namespace Platform
{
// An HRESULT-like result: negative values are failures.
using GResult = int32;
inline bool Failed(GResult result)
{
    return result < 0;
}
inline bool Succeeded(GResult result)
{
    return result >= 0;
}

// The name of a result code as the game's "%s: %s" messages print it
// ("D3D_OK", "D3DERR_INVALIDCALL", ...); "Unknown" for other values.
const char* ResultName(GResult result);

// Device objects are reached through handles. 0 is never a valid handle; a
// released object's handle stays invalid (calls answer D3DERR_INVALIDCALL).
using GDeviceHandle = uint32;
using GTextureHandle = GDeviceHandle;     // 2D, cube or volume texture
using GSurfaceHandle = GDeviceHandle;     // render target, depth-stencil, texture level, plain surface
using GBufferHandle = GDeviceHandle;      // vertex or index buffer
using GDeclarationHandle = GDeviceHandle; // vertex declaration
using GShaderHandle = GDeviceHandle;      // vertex or pixel shader
using GQueryHandle = GDeviceHandle;
using GSwapChainHandle = GDeviceHandle;

struct GAdapterIdentifier
{
    char Driver[512] = {};
    char Description[512] = {};
    char DeviceName[32] = {};
    int64 DriverVersion = 0;
    uint32 VendorId = 0;
    uint32 DeviceId = 0;
    uint32 SubSysId = 0;
    uint32 Revision = 0;
    uint8 DeviceIdentifier[16] = {};
    uint32 WHQLLevel = 0;
};

struct GDeviceDisplayMode
{
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 RefreshRate = 0; // Hz; 0 when the system does not say
    uint32 Format = D3DFMT_UNKNOWN;
};

// The capability fields the engine checks and logs.
struct GDeviceCaps
{
    uint32 DeviceType = D3DDEVTYPE_HAL;
    uint32 AdapterOrdinal = 0;
    uint32 Caps = 0;
    uint32 Caps2 = 0;
    uint32 Caps3 = 0;
    uint32 PresentationIntervals = 0;
    uint32 CursorCaps = 0;
    uint32 DevCaps = 0;
    uint32 PrimitiveMiscCaps = 0;
    uint32 RasterCaps = 0;
    uint32 ZCmpCaps = 0;
    uint32 SrcBlendCaps = 0;
    uint32 DestBlendCaps = 0;
    uint32 AlphaCmpCaps = 0;
    uint32 ShadeCaps = 0;
    uint32 TextureCaps = 0;
    uint32 TextureFilterCaps = 0;
    uint32 CubeTextureFilterCaps = 0;
    uint32 VolumeTextureFilterCaps = 0;
    uint32 TextureAddressCaps = 0;
    uint32 VolumeTextureAddressCaps = 0;
    uint32 LineCaps = 0;
    uint32 MaxTextureWidth = 0;
    uint32 MaxTextureHeight = 0;
    uint32 MaxVolumeExtent = 0;
    uint32 MaxTextureRepeat = 0;
    uint32 MaxTextureAspectRatio = 0;
    uint32 MaxAnisotropy = 0;
    float MaxVertexW = 0.0f;
    float GuardBandLeft = 0.0f;
    float GuardBandTop = 0.0f;
    float GuardBandRight = 0.0f;
    float GuardBandBottom = 0.0f;
    float ExtentsAdjust = 0.0f;
    uint32 StencilCaps = 0;
    uint32 FVFCaps = 0;
    uint32 TextureOpCaps = 0;
    uint32 MaxTextureBlendStages = 0;
    uint32 MaxSimultaneousTextures = 0;
    uint32 VertexProcessingCaps = 0;
    uint32 MaxActiveLights = 0;
    uint32 MaxUserClipPlanes = 0;
    uint32 MaxVertexBlendMatrices = 0;
    uint32 MaxVertexBlendMatrixIndex = 0;
    float MaxPointSize = 0.0f;
    uint32 MaxPrimitiveCount = 0;
    uint32 MaxVertexIndex = 0;
    uint32 MaxStreams = 0;
    uint32 MaxStreamStride = 0;
    uint32 VertexShaderVersion = 0; // D3DVS_VERSION(major, minor)
    uint32 MaxVertexShaderConst = 0;
    uint32 PixelShaderVersion = 0; // D3DPS_VERSION(major, minor)
    float PixelShader1xMaxValue = 0.0f;
    uint32 DevCaps2 = 0;
    uint32 NumSimultaneousRTs = 0;
    uint32 StretchRectFilterCaps = 0;
    uint32 DeclTypes = 0;
    uint32 MaxVShaderInstructionsExecuted = 0;
    uint32 MaxPShaderInstructionsExecuted = 0;
    uint32 MaxVertexShader30InstructionSlots = 0;
    uint32 MaxPixelShader30InstructionSlots = 0;
};

struct GPresentParameters
{
    uint32 BackBufferWidth = 0; // 0 in a window: the window's size
    uint32 BackBufferHeight = 0;
    uint32 BackBufferFormat = D3DFMT_UNKNOWN; // UNKNOWN in a window: the display format
    uint32 BackBufferCount = 0;
    uint32 MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32 MultiSampleQuality = 0;
    uint32 SwapEffect = D3DSWAPEFFECT_DISCARD;
    GWindowHandle DeviceWindow = nullptr;
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    uint32 AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    uint32 Flags = 0;
    uint32 FullScreenRefreshRateInHz = 0;
    uint32 PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
};

struct GDeviceViewport
{
    uint32 X = 0;
    uint32 Y = 0;
    uint32 Width = 0;
    uint32 Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

// A pixel rectangle: right and bottom are exclusive.
struct GDeviceRect
{
    int32 Left = 0;
    int32 Top = 0;
    int32 Right = 0;
    int32 Bottom = 0;
};

struct GDeviceBox
{
    uint32 Left = 0;
    uint32 Top = 0;
    uint32 Right = 0;
    uint32 Bottom = 0;
    uint32 Front = 0;
    uint32 Back = 0;
};

struct GLockedRect
{
    int32 Pitch = 0; // bytes from one row (of blocks, for DXT) to the next
    void* Bits = nullptr;
};

struct GLockedBox
{
    int32 RowPitch = 0;
    int32 SlicePitch = 0;
    void* Bits = nullptr;
};

struct GVertexElement
{
    uint16 Stream = 0;
    uint16 Offset = 0;
    uint8 Type = D3DDECLTYPE_FLOAT3;
    uint8 Method = D3DDECLMETHOD_DEFAULT;
    uint8 Usage = D3DDECLUSAGE_POSITION;
    uint8 UsageIndex = 0;
};
// The element that ends a declaration list (D3DDECL_END).
constexpr GVertexElement kDeclarationEnd = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};
inline bool IsDeclarationEnd(const GVertexElement& e)
{
    return e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED;
}

struct GSurfaceDesc
{
    uint32 Format = D3DFMT_UNKNOWN;
    uint32 Type = D3DRTYPE_SURFACE;
    uint32 Usage = 0;
    uint32 Pool = D3DPOOL_DEFAULT;
    uint32 MultiSampleType = D3DMULTISAMPLE_NONE;
    uint32 MultiSampleQuality = 0;
    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Depth = 1; // volumes only
};

struct GBufferDesc
{
    uint32 Format = D3DFMT_VERTEXDATA; // INDEX16 or INDEX32 for index buffers
    uint32 Type = D3DRTYPE_VERTEXBUFFER;
    uint32 Usage = 0;
    uint32 Pool = D3DPOOL_DEFAULT;
    uint32 Size = 0;
    uint32 FVF = 0;
};

struct GGammaRamp
{
    uint16 Red[256] = {};
    uint16 Green[256] = {};
    uint16 Blue[256] = {};
};

// Number of vertices that `primitiveCount` primitives of `type` use; 0 for
// an unknown type.
uint32 PrimitiveVertexCount(uint32 type, uint32 primitiveCount);

// Bytes of one element of a declaration type; 0 for an unknown type.
uint32 DeclarationTypeSize(uint32 type);

// Vertex stride of an FVF code; 0 when the code is not valid.
uint32 FvfStride(uint32 fvf);
// The declaration an FVF code stands for (stream 0), ending with
// kDeclarationEnd. False when the code is not valid.
bool FvfToDeclaration(uint32 fvf, GVertexElement* elements, uint32 capacity);

// Pixel-format properties as the device lays out locked memory.
struct GFormatLayout
{
    bool Valid = false;
    bool Compressed = false; // 4 x 4 blocks
    uint32 BytesPerUnit = 0; // per pixel, or per block when compressed
    bool Depth = false;
    bool Stencil = false;
};
GFormatLayout FormatLayout(uint32 format);
// Pitch in bytes of a row of `width` pixels (a row of blocks when compressed).
uint32 FormatPitch(uint32 format, uint32 width);
// Rows of `height` pixels in memory (rows of blocks when compressed).
uint32 FormatRows(uint32 format, uint32 height);
} // namespace Platform
