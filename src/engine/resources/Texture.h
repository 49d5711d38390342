#pragma once
// The engine's texture objects: GTexture (2D with its mip chain),
// GDot3Texture (a 2D normal map made from a height map), GCubeTexture and
// GVolumeTexture, all GBaseTexture. They are made from packed "texture"
// streams (header and DXT levels, engine/cache/PackTexture.cpp) or from
// images, live in the engine's texture table under "Texture" handles, and
// bind themselves to device stages.
//
// Two engine options steer creation: 13, texture detail (0: mip-mapped 2D
// textures are created at half size, while GetSize still answers the full
// size), and 14, mip colouring (levels below the top are tinted half-way
// towards a fixed colour per level).
//
// A texture reaches the device through the engine it is given. Failures of
// the device to create or lock, and broken size rules of our own data, stop
// the program; a short packed stream throws the stream's read error.
//
// Differences from the plain rules: a mip-mapped texture of 1 x 1 is not
// reduced by the detail option (its half size would be 0 x 0); a volume
// texture whose DDS bytes cannot be read logs why and stays without a
// device texture (binding it leaves the stage empty).

#include "core/dstruct/BaseObject.h"
#include "core/imagelib/Image.h"
#include "core/templates/BaseString.h"
#include "platform/DeviceTypes.h"

class GEngine;
class GStream;
namespace Platform
{
class GDevice;
}

// The two directions of the pixel-format mapping (core/imagelib/PixelFormat.h);
// any other value stops the program with "Invalid conversion".
GPixelFormat ConvertPixelFormatFromD3D(uint32 d3dFormat);
uint32 ConvertPixelFormatToD3D(GPixelFormat format);

// The tint of mip level 1..12 under option 14 (0xRRGGBB, alpha 0); 0 for
// any other level.
uint32 GetMipLevelColour(uint32 level);

// A texture's sampling mode (GBaseTexture::FilterMode, the stage cache and
// SetTextureFilterMode): bits 0-1 the filter, bit 2 the linear mip filter,
// bit 3 "follows the engine options".
enum GTextureFilterMode : uint32
{
    kFilterPoint = 0,
    kFilterLinear = 1,
    kFilterAnisotropic = 2,
    kFilterUnchanged = 3, // sets no filter
    kFilterMask = 3,
    kFilterMipLinear = 4,
    kFilterFromOptions = 8,
};

class GBaseTexture : public GBaseObject
{
public:
    explicit GBaseTexture(GEngine& engine);
    // Releases the device texture.
    ~GBaseTexture() override;

    // A mode other than kFilterFromOptions is stored as it is; that one
    // stores itself plus anisotropic filtering when kAnisotropy is on (else
    // linear) plus the linear mip filter when kTextureFiltering is above 0.
    virtual void SetFilterMode(uint32 mode);
    // 2D textures read their packed source again; the others warn.
    virtual void Reload() = 0;
    virtual void GetDimensions(int& width, int& height, int& depth) = 0;
    virtual void GetSize(int& width, int& height) = 0;
    // Sets the device texture of the stage.
    virtual void BindToStage(uint32 stage);
    // The format the device keeps a texture of this format in: a device
    // that draws on the processor would decode block-compressed texels at
    // every sample (a fifth of a frame's work on Mesa's llvmpipe), so it
    // gets them decoded once, at load. Format stays the packed one.
    GPixelFormat DeviceFormat(GPixelFormat format) const;

    GBaseString<char> Name;
    uint64 SourceTime = 0;
    int32 AlphaKind = 0;        // 0 opaque, 1 alpha test, 2 alpha blend
    GPixelFormat Format = PF_UNKNOWN;
    uint32 FilterMode = 0;      // GTextureFilterMode bits
    bool WrapX = false;
    bool WrapY = false;
    bool HasMipmaps = false;
    Platform::GTextureHandle Texture = 0;

protected:
    Platform::GDevice& Device() const;
    // Releases the device texture (when there is one).
    void ReleaseTexture();

    GEngine& Engine;
};

class GTexture : public GBaseTexture
{
public:
    using GBaseTexture::GBaseTexture;

    // Releases the device texture and creates it again from the packed
    // stream of Name; "Reload failed." when the source is gone or cannot
    // be read. A texture made from an image has no source to read again
    // and keeps what it has.
    void Reload() override;
    void GetDimensions(int& width, int& height, int& depth) override;
    void GetSize(int& width, int& height) override;

    // From a packed "texture" stream positioned at its payload. The wrap
    // flags of the header are added to those already set.
    virtual bool CreateFromStream(GStream& stream, bool colourLevels);
    // From an image; mip levels are filtered from it (with the wrap flags)
    // and converted to format on the way into the device.
    virtual bool CreateFromImage(const char* name, GImage& image, GPixelFormat format, int32 alphaKind,
                                 bool hasMipmaps, bool wrapX, bool wrapY);
    // Copies image into the top level at (x, y); the copy is clipped.
    void UpdateFromImage(const GImage& image, int32 x, int32 y);

    int32 Width = 0;   // the full size of the top level, whatever the detail option
    int32 Height = 0;
    bool FromImage = false; // made by CreateFromImage, not from a packed file

protected:
    // The description of a texture made from an image; a mip-mapped one
    // whose sides are not powers of two stops the program (for function).
    void Describe(const char* function, const char* name, const GImage& image, GPixelFormat format,
                  int32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY);
    // Options 13 and 14 as creation applies them.
    bool FullDetail() const;
    // Creates the device texture at full size, or at half size when the
    // detail option asks for it; true when reduced.
    bool CreateDeviceTexture();
};

class GDot3Texture : public GTexture
{
public:
    using GTexture::GTexture;

    // Levels are never coloured; the wrap flags become the header's.
    bool CreateFromStream(GStream& stream, bool colourLevels) override;
    // image is an L8 height map; each level is the normal map of the height
    // map halved to its size (the caller's image is left at the last size).
    bool CreateFromImage(const char* name, GImage& image, GPixelFormat format, int32 alphaKind,
                         bool hasMipmaps, bool wrapX, bool wrapY) override;

    float BumpScale = 0.0f;
};

class GCubeTexture : public GBaseTexture
{
public:
    using GBaseTexture::GBaseTexture;

    void Reload() override;
    void GetDimensions(int& width, int& height, int& depth) override;
    void GetSize(int& width, int& height) override;

    // Six packed streams, faces +X, -X, +Y, -Y, +Z, -Z.
    bool CreateFromStreams(GStream* const* streams);
    // Six images of one power-of-two edge length, faces as above.
    bool CreateFromImages(const char* name, GImage* images, GPixelFormat format, int32 alphaKind,
                          bool hasMipmaps);

    int32 EdgeLength = 0;
};

class GVolumeTexture : public GBaseTexture
{
public:
    using GBaseTexture::GBaseTexture;

    void Reload() override;
    void GetDimensions(int& width, int& height, int& depth) override;
    void GetSize(int& width, int& height) override;

    // Eight u32 (mip flag, alpha kind, width, height, depth, format, wrap
    // x, wrap y), a u32 byte count and that many bytes of a DDS volume
    // file, whose own header decides the size, format and levels.
    bool CreateFromStream(GStream& stream, bool colourLevels);

    int32 Width = 0;
    int32 Height = 0;
    int32 Depth = 0;
};

// One locked level (and cube face) of a device texture seen as a GImage, so
// uploads and downloads go through GImage::Blit. Buffer stays null: the
// pixels are the locked memory. The destructor unlocks.
class GTextureImage : public GImage
{
public:
    GTextureImage(Platform::GDevice& device, Platform::GTextureHandle texture, uint32 level);
    GTextureImage(Platform::GDevice& device, Platform::GTextureHandle texture, uint32 level, uint32 face);
    ~GTextureImage();

    // Reads the level's bytes from stream into the locked memory, row by row
    // when the device's pitch is not the tight one.
    void ReadFrom(GStream& stream);

private:
    void Describe();

    Platform::GDevice& LockedDevice;
    Platform::GTextureHandle LockedTexture;
    uint32 Level;
    uint32 Face;
    bool IsCube;
};
