/*
 * Creates 2D, normal-map, cube and volume textures on the device, from packed streams or from
 * images, and fills them level by level. The usual path is to read and check the description,
 * store it in the members, create the device texture from them, then lock, fill and unlock one
 * level at a time through GTextureImage, and set the filter mode last. The size, Format and
 * HasMipmaps must therefore be set before the device texture is created. Failed creation and lock
 * calls stop the program, while the checks on a packed header and its length throw GError.
 */
#include "engine/resources/Texture.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "engine/resources/TextureDds.h"
#include "engine/cache/Cache.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kTextureSource = "3d/Texture";

// Indexed by level - 1, so level 1 is red and level 2 green; levels 7 to 12 are black.
constexpr uint32 kMipColours[12] = {0xFF0000, 0x00FF00, 0xFF00FF, 0x00FFFF, 0x0000FF, 0xFFFF00,
                                    0,        0,        0,        0,        0,        0};

// The caller passes its own line and function name, so the log points at the failed call and not
// at this helper. It does not return, so callers need no path after it.
[[noreturn]] void DeviceFailure(int line, const char* function, const char* call, Platform::GResult result)
{
    GLogger::SetLocation(kTextureSource, line, function);
    GLogger::Panic("%s: %s", call, Platform::ResultName(result));
}

[[noreturn]] void Fatal(int line, const char* function, const char* text)
{
    GLogger::SetLocation(kTextureSource, line, function);
    GLogger::Panic("%s", text);
}

bool IsPowerOfTwo(int32 value)
{
    // A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, but 96 & 95 is
    // 64. The first test keeps out 0, which would pass the second.
    return value > 0 && (value & (value - 1)) == 0;
}

int32 Half(int32 side)
{
    // A side stops at 1 and never reaches 0, as in a mip chain: 8 x 2 goes to 4 x 1, 2 x 1 and 1 x
    // 1.
    return side > 1 ? side / 2 : 1;
}

// The header of a packed "texture" payload.
struct GPackedHeader
{
    uint32 HasMipmaps;
    uint32 AlphaKind;
    uint32 Width;
    uint32 Height;
    uint32 Format;
    uint32 WrapX;
    uint32 WrapY;
};

GPackedHeader ReadPackedHeader(GStream& stream)
{
    GPackedHeader header;
    // The order of these reads is the layout of the file, so they must not be rearranged.
    header.HasMipmaps = stream.ReadU32();
    header.AlphaKind = stream.ReadU32();
    header.Width = stream.ReadU32();
    header.Height = stream.ReadU32();
    header.Format = stream.ReadU32();
    header.WrapX = stream.ReadU32();
    header.WrapY = stream.ReadU32();
    return header;
}

// A packed header names a texture of our own packer: sizes the device can
// hold and a format with a size. Anything else is a damaged file.
void CheckPackedHeader(const GPackedHeader& header)
{
    if (header.Width == 0 || header.Height == 0 || header.Width > GImage::MaxSide ||
        header.Height > GImage::MaxSide || !IsPixelFormatSized(GPixelFormat(header.Format)))
        throw GError::Formatted("Invalid texture header (%u x %u, format %u)", header.Width, header.Height,
                                header.Format);
}

// The levels come from the stream: a short one must fail before the device
// texture (possibly hundreds of megabytes) is made.
void CheckPackedLevels(const GPackedHeader& header, GStream& stream)
{
    bool compressed = false;
    // For a compressed format this is the size of a 4 x 4 block, otherwise that of one pixel.
    const uint64 pixelSize = uint64(GetPixelFormatSize(GPixelFormat(header.Format), &compressed));
    uint64 bytes = 0;
    uint32 width = header.Width, height = header.Height;
    while (true)
    {
        // Partly covered blocks count as whole ones. A 16 x 16 DXT1 texture with 8-byte blocks
        // needs 128 + 32 + 8 + 8 + 8 = 184 bytes for its five levels.
        bytes += compressed ? uint64((width + 3) / 4) * ((height + 3) / 4) * pixelSize
                            : uint64(width) * height * pixelSize;
        // Without mipmaps the stream holds just the top level; with them the chain runs down to 1
        // x 1, whatever detail the device texture will have.
        if (header.HasMipmaps == 0 || (width == 1 && height == 1))
            break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    const uint64 left = stream.GetBytesLeft();
    if (bytes > left)
        throw GError::Formatted("Texture levels need %llu bytes, the stream holds %llu",
                                static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(left));
}

// Reads one level of a packed stream into a locked level, tinted with the
// level's colour when asked; a level the device keeps in another format
// (decoded blocks) is converted on the way.
void ReadLevel(GStream& stream, GTextureImage& lock, GPixelFormat format, uint32 level, bool colour)
{
    // Level 0 keeps its true colours even when colouring is on, so a tint on screen shows that a
    // smaller level is being drawn.
    const bool tint = level > 0 && colour;
    if (tint || lock.Format != format)
    {
        // The temporary has the stream's format and the level's size, so it takes in exactly the
        // bytes stored for this level; the blit then converts to the format of the locked memory.
        GImage temporary;
        temporary.Create(format, lock.Width, lock.Height);
        stream.Read(temporary.Data, uint32(temporary.GetDataSize()));
        if (tint)
            temporary.BlendWithColor(GetMipLevelColour(level));
        lock.Blit(0, 0, lock.Width, lock.Height, temporary, 0, 0);
    }
    else
        lock.ReadFrom(stream);
}

// Blits work, or a tinted copy of it, into a locked level.
void WriteLevel(GTextureImage& lock, const GImage& work, uint32 level, bool colour)
{
    if (level > 0 && colour)
    {
        // The tint goes into a copy because the caller makes the next smaller level from work;
        // tinting work itself would carry the colour down the chain.
        GImage tinted;
        tinted.CreateFrom(PF_A8R8G8B8, work);
        tinted.BlendWithColor(GetMipLevelColour(level));
        lock.Blit(0, 0, tinted.Width, tinted.Height, tinted, 0, 0);
    }
    else
        lock.Blit(0, 0, work.Width, work.Height, work, 0, 0);
}
} // namespace

GPixelFormat ConvertPixelFormatFromD3D(uint32 d3dFormat)
{
    return GetPixelFormatFromD3D(d3dFormat);
}

uint32 ConvertPixelFormatToD3D(GPixelFormat format)
{
    return GetD3DFromPixelFormat(format);
}

uint32 GetMipLevelColour(uint32 level)
{
    return level >= 1 && level <= 12 ? kMipColours[level - 1] : 0;
}

// ---------------------------------------------------------------------------
// GBaseTexture

GBaseTexture::GBaseTexture(GEngine& engine) : Engine(engine)
{
}

GBaseTexture::~GBaseTexture()
{
    ReleaseTexture();
}

Platform::GDevice& GBaseTexture::Device() const
{
    Platform::GDevice* device = Engine.GetDevice();
    // A missing device is fatal here. ReleaseTexture asks the engine directly instead, so that a
    // texture can still be destroyed after the device is gone.
    if (device == nullptr)
        Fatal(__LINE__, "GBaseTexture::Device", "pDevice is NULL.");
    return *device;
}

void GBaseTexture::ReleaseTexture()
{
    if (Texture != 0)
    {
        if (Platform::GDevice* device = Engine.GetDevice())
            device->Release(Texture);
        // The handle is cleared even without a device, which makes a second call do nothing and
        // lets Reload create anew.
        Texture = 0;
    }
}

void GBaseTexture::SetFilterMode(uint32 mode)
{
    // An explicit mode is stored as given. kFilterFromOptions is worked out from the options at
    // this moment, so a later change of the options needs another call; the flag itself stays in
    // FilterMode beside the chosen filters.
    if (mode != kFilterFromOptions)
    {
        FilterMode = mode;
        return;
    }
    FilterMode = kFilterFromOptions | (Engine.GetOption(kAnisotropy) != 0 ? kFilterAnisotropic : kFilterLinear) |
                 (Engine.GetOption(kTextureFiltering) > 0 ? kFilterMipLinear : 0u);
}

GPixelFormat GBaseTexture::DeviceFormat(GPixelFormat format) const
{
    // Drawing on the processor keeps DXT1 and DXT5 textures decoded. The Format member still names
    // the stored format, and ReadLevel sees the difference to the locked level and converts.
    if ((format == PF_DXT1 || format == PF_DXT5) && Engine.DrawsOnProcessor())
        return PF_A8R8G8B8;
    return format;
}

void GBaseTexture::BindToStage(uint32 stage)
{
    Device().SetTexture(stage, Texture);
}

// ---------------------------------------------------------------------------
// GTexture

void GTexture::GetDimensions(int& width, int& height, int& depth)
{
    width = Width;
    height = Height;
    depth = 0;
}

void GTexture::GetSize(int& width, int& height)
{
    width = Width;
    height = Height;
}

bool GTexture::FullDetail() const
{
    // The top level is dropped only when the detail option is 0 and there is a smaller level to
    // start from, which needs mipmaps and a side above 1.
    return Engine.GetOption(kTextureDetail) != 0 || !HasMipmaps || (Width <= 1 && Height <= 1);
}

bool GTexture::CreateDeviceTexture()
{
    const bool full = FullDetail();
    // At reduced detail a 256 x 128 texture is made as 128 x 64 on the device, while Width and
    // Height go on reporting 256 x 128.
    const uint32 width = uint32(full ? Width : Half(Width));
    const uint32 height = uint32(full ? Height : Half(Height));
    // A level count of 0 asks the device for the whole chain down to 1 x 1, a count of 1 for the
    // top level alone.
    const Platform::GResult result =
        Device().CreateTexture(width, height, HasMipmaps ? 0 : 1, 0,
                               ConvertPixelFormatToD3D(DeviceFormat(Format)), D3DPOOL_MANAGED, Texture);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GTexture::CreateDeviceTexture", "CreateTexture", result);
    // True means that the device's level 0 is the source's level 1, so the caller has to pass over
    // the full-size level before filling.
    return !full;
}

bool GTexture::CreateFromStream(GStream& stream, bool colourLevels)
{
    const GPackedHeader header = ReadPackedHeader(stream);
    CheckPackedHeader(header);
    CheckPackedLevels(header, stream);
    HasMipmaps = header.HasMipmaps != 0;
    AlphaKind = int32(header.AlphaKind);
    Width = int32(header.Width);
    Height = int32(header.Height);
    Format = GPixelFormat(header.Format);
    // Wrapping already set on the object stays on; the header can add it but not take it away.
    WrapX = WrapX || header.WrapX != 0;
    WrapY = WrapY || header.WrapY != 0;

    if (CreateDeviceTexture())
    {
        // Only the describing fields are filled in, to learn how many bytes the stored top level
        // takes. Skipping them puts the stream at level 1, which becomes level 0 of the device
        // texture.
        GImage top;
        top.Format = Format;
        top.Width = Width;
        top.Height = Height;
        top.UpdatePixelSize();
        stream.Seek(top.GetDataSize(), GStream::SeekCurrent);
    }
    Platform::GDevice& device = Device();
    const uint32 levels = device.GetLevelCount(Texture);
    for (uint32 level = 0; level < levels; ++level)
    {
        // The lock ends with the loop body, so each level is unlocked before the next one is
        // locked.
        GTextureImage lock(device, Texture, level);
        ReadLevel(stream, lock, Format, level, colourLevels);
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

void GTexture::Describe(const char* function, const char* name, const GImage& image, GPixelFormat format,
                        int32 alphaKind, bool hasMipmaps, bool wrapX, bool wrapY)
{
    Name = name;
    // Marks the texture so that Reload leaves it alone.
    FromImage = true;
    Width = image.Width;
    Height = image.Height;
    Format = format;
    AlphaKind = alphaKind;
    HasMipmaps = hasMipmaps;
    WrapX = wrapX;
    WrapY = wrapY;
    // Sizes that are not powers of two are accepted as long as no mip chain is asked for.
    if (HasMipmaps && (!IsPowerOfTwo(Width) || !IsPowerOfTwo(Height)))
    {
        G_LOG_LOCATION(kTextureSource, function);
        GLogger::Panic("%s: Width (%d) and height (%d) must be power-of-two.", Name.CStr(), Width, Height);
    }
}

bool GTexture::CreateFromImage(const char* name, GImage& image, GPixelFormat format, int32 alphaKind,
                               bool hasMipmaps, bool wrapX, bool wrapY)
{
    Describe("GTexture::CreateFromImage", name, image, format, alphaKind, hasMipmaps, wrapX, wrapY);
    const bool colour = Engine.GetOption(kMipLevelColouring) != 0 && HasMipmaps;
    const bool reduced = CreateDeviceTexture();

    GImage work;
    // The working copy is 32-bit whatever the target format is, and the caller's image stays
    // unchanged; the blit into the locked level converts.
    work.CreateFrom(PF_A8R8G8B8, image);
    Platform::GDevice& device = Device();
    const uint32 levels = device.GetLevelCount(Texture);
    for (uint32 level = 0; level < levels; ++level)
    {
        // Each level is halved from the one before, so work must run through the loop in order. At
        // reduced detail it is halved once before level 0 as well: a 256 x 256 image then fills
        // level 0 at 128 x 128.
        if (level > 0 || reduced)
            work.GenerateNextMipLevel(WrapX, WrapY);
        GTextureImage lock(device, Texture, level);
        WriteLevel(lock, work, level, colour);
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

void GTexture::UpdateFromImage(const GImage& image, int32 x, int32 y)
{
    if (Texture == 0)
        Fatal(__LINE__, "GTexture::UpdateFromImage", "pTexture is NULL.");
    // Only level 0 is written; the smaller levels keep what they hold. The position counts in
    // texels of the device's level 0.
    GTextureImage lock(Device(), Texture, 0);
    lock.Blit(x, y, image.Width, image.Height, image, 0, 0);
}

void GTexture::Reload()
{
    // A texture made from an image is kept as it is, since the code below can only read a packed
    // file.
    if (FromImage)
        return;
    // The object stays and only its device texture is replaced, so pointers to it remain valid.
    ReleaseTexture();
    bool created = false;
    try
    {
        std::unique_ptr<GStream> stream;
        if (GetFileSystem().FileExists(Name.CStr()))
            stream.reset(OpenPackedOrStop(Engine, EntityTexture, Name.CStr()));
        if (stream != nullptr)
            created = CreateFromStream(*stream, Engine.GetOption(kMipLevelColouring) != 0);
    }
    catch (const GError& error)
    {
        // The reason is logged here, and the shared check below then stops the program. A file
        // that does not exist reaches that check without a message of its own.
        GLogger::Message(0, "%s: %s", Name.CStr(), error.What());
    }
    if (!created)
        Fatal(__LINE__, "GTexture::Reload", "Reload failed.");
}

// ---------------------------------------------------------------------------
// GDot3Texture

bool GDot3Texture::CreateFromStream(GStream& stream, bool)
{
    // Clearing the flags first leaves the wrapping to the header alone, since the base method only
    // adds to them. The colouring argument is dropped because a tint would change the stored
    // normals.
    WrapX = false;
    WrapY = false;
    return GTexture::CreateFromStream(stream, false);
}

bool GDot3Texture::CreateFromImage(const char* name, GImage& image, GPixelFormat format, int32 alphaKind,
                                   bool hasMipmaps, bool wrapX, bool wrapY)
{
    Describe("GDot3Texture::CreateFromImage", name, image, format, alphaKind, hasMipmaps, wrapX, wrapY);
    const bool reduced = CreateDeviceTexture();

    // The factor is 1/32, so a BumpScale of 4 starts at 0.125 and has 0.0625 on the next level.
    float scale = BumpScale * 0.03125f;
    Platform::GDevice& device = Device();
    const uint32 levels = device.GetLevelCount(Texture);
    for (uint32 level = 0; level < levels; ++level)
    {
        if (level > 0 || reduced)
        {
            // Heights are reduced and normals made from them afresh, rather than normals being
            // averaged. Halving the image doubles the height step between neighbouring texels of
            // the same slope, so the scale is halved to match. The caller's image is shrunk in
            // place.
            image.GenerateNextMipLevel(WrapX, WrapY);
            scale *= 0.5f;
        }
        GTextureImage lock(device, Texture, level);
        GImage normals;
        // A new normal image is needed per level because its size follows the shrinking height
        // image.
        normals.Create(Format, image.Width, image.Height);
        normals.MakeNormalMap(image, scale);
        lock.Blit(0, 0, normals.Width, normals.Height, normals, 0, 0);
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

// ---------------------------------------------------------------------------
// GCubeTexture

void GCubeTexture::Reload()
{
    G_LOG_LOCATION(kTextureSource, "GCubeTexture::Reload");
    // Reloading is not supported for cube textures: the call logs a warning and the texture stays
    // as it is.
    GLogger::Warning("Invalid call.");
}

void GCubeTexture::GetDimensions(int& width, int& height, int& depth)
{
    width = height = depth = EdgeLength;
}

void GCubeTexture::GetSize(int& width, int& height)
{
    width = height = EdgeLength;
}

// Takes six streams, one for each face. The first header sets the size, format and mipmaps of the
// whole cube, and the others are checked against it.
bool GCubeTexture::CreateFromStreams(GStream* const* streams)
{
    const GPackedHeader first = ReadPackedHeader(*streams[0]);
    // A cube face must be square, so the width alone can serve as EdgeLength from here on.
    if (first.Height != first.Width)
        Fatal(__LINE__, "GCubeTexture::CreateFromStreams", "All width and height must be equal.");
    CheckPackedHeader(first);
    CheckPackedLevels(first, *streams[0]);
    HasMipmaps = first.HasMipmaps != 0;
    AlphaKind = int32(first.AlphaKind);
    EdgeLength = int32(first.Width);
    Format = GPixelFormat(first.Format);
    const bool colour = Engine.GetOption(kMipLevelColouring) != 0 && HasMipmaps;

    Platform::GDevice& device = Device();
    const Platform::GResult result =
        device.CreateCubeTexture(uint32(EdgeLength), HasMipmaps ? 0 : 1, 0,
                                 ConvertPixelFormatToD3D(DeviceFormat(Format)), D3DPOOL_MANAGED, Texture);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GCubeTexture::CreateFromStreams", "CreateCubeTexture", result);
    const uint32 levels = device.GetLevelCount(Texture);
    for (uint32 face = 0; face < 6; ++face)
    {
        GStream& stream = *streams[face];
        // The header of face 0 was read above. The other headers must be read here even though
        // little of them is used, because the level data begins right after them.
        if (face > 0)
        {
            const GPackedHeader header = ReadPackedHeader(stream);
            if (header.Width != uint32(EdgeLength) || header.Height != uint32(EdgeLength))
                Fatal(__LINE__, "GCubeTexture::CreateFromStreams", "All width and height must be equal.");
            if (header.Format != uint32(Format))
                Fatal(__LINE__, "GCubeTexture::CreateFromStreams", "Pixel format doesn't match.");
        }
        for (uint32 level = 0; level < levels; ++level)
        {
            GTextureImage lock(device, Texture, level, face);
            ReadLevel(stream, lock, Format, level, colour);
        }
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

bool GCubeTexture::CreateFromImages(const char* name, GImage* images, GPixelFormat format, int32 alphaKind,
                                    bool hasMipmaps)
{
    Name = name;
    EdgeLength = images[0].Width;
    Format = format;
    AlphaKind = alphaKind;
    HasMipmaps = hasMipmaps;
    for (int face = 0; face < 6; ++face)
        if (images[face].Width != EdgeLength || images[face].Height != EdgeLength)
        {
            G_LOG_LOCATION(kTextureSource, "GCubeTexture::CreateFromImages");
            GLogger::Panic("%s: All width and height must be equal.", Name.CStr());
        }
    // Unlike a 2D texture, a cube needs a power-of-two edge even without mipmaps.
    if (!IsPowerOfTwo(EdgeLength))
    {
        G_LOG_LOCATION(kTextureSource, "GCubeTexture::CreateFromImages");
        GLogger::Panic("%s: Size (%d) must be power-of-two.", Name.CStr(), EdgeLength);
    }
    const bool colour = Engine.GetOption(kMipLevelColouring) != 0 && HasMipmaps;
    Platform::GDevice& device = Device();
    const Platform::GResult result =
        device.CreateCubeTexture(uint32(EdgeLength), HasMipmaps ? 0 : 1, 0,
                                 ConvertPixelFormatToD3D(DeviceFormat(Format)), D3DPOOL_MANAGED, Texture);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GCubeTexture::CreateFromImages", "CreateCubeTexture", result);
    const uint32 levels = device.GetLevelCount(Texture);
    for (uint32 face = 0; face < 6; ++face)
    {
        // Every face starts from a full-size copy of its own, which is then halved level by level;
        // the images passed in are not changed.
        GImage work;
        work.CreateFrom(PF_A8R8G8B8, images[face]);
        for (uint32 level = 0; level < levels; ++level)
        {
            if (level > 0)
                work.GenerateNextMipLevel(false, false);
            GTextureImage lock(device, Texture, level, face);
            WriteLevel(lock, work, level, colour);
        }
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

// ---------------------------------------------------------------------------
// GVolumeTexture

void GVolumeTexture::Reload()
{
    G_LOG_LOCATION(kTextureSource, "GVolumeTexture::Reload");
    // As for cubes, the call only logs a warning and keeps the texture.
    GLogger::Warning("Invalid call.");
}

void GVolumeTexture::GetDimensions(int& width, int& height, int& depth)
{
    width = Width;
    height = Height;
    depth = Depth;
}

void GVolumeTexture::GetSize(int& width, int& height)
{
    width = Width;
    height = Height;
}

bool GVolumeTexture::CreateFromStream(GStream& stream, bool)
{
    // These values are provisional: once the embedded DDS data is parsed, its own size and format
    // replace them. They remain when that data is rejected.
    HasMipmaps = stream.ReadU32() != 0;
    AlphaKind = int32(stream.ReadU32());
    Width = int32(stream.ReadU32());
    Height = int32(stream.ReadU32());
    Depth = int32(stream.ReadU32());
    Format = GPixelFormat(stream.ReadU32());
    WrapX = stream.ReadU32() != 0;
    WrapY = stream.ReadU32() != 0;
    const uint32 count = stream.ReadU32();
    // The count comes from a file: never allocate more than it still holds.
    const uint64 position = stream.Seek(0, GStream::SeekCurrent);
    const uint64 end = stream.Seek(0, GStream::SeekEnd);
    stream.Seek(int64(position), GStream::SeekStart);
    if (count > end - position)
        throw GError("Invalid volume texture size");
    std::vector<uint8> file(count);
    stream.Read(file.data(), count);

    GDdsVolume volume;
    try
    {
        ReadDdsVolume(file.data(), count, volume);
    }
    catch (const GError& error)
    {
        G_LOG_LOCATION(kTextureSource, "GVolumeTexture::CreateFromStream");
        GLogger::Warning("Volume texture not created: %s", error.What());
        // Data that cannot be parsed costs only a warning: the method still returns true, with the
        // header's values in place and no device texture made. A byte count beyond the end of the
        // stream, by contrast, throws.
        SetFilterMode(kFilterFromOptions);
        return true;
    }
    Width = int32(volume.Width);
    Height = int32(volume.Height);
    Depth = int32(volume.Depth);
    Format = volume.Format;
    Platform::GDevice& device = Device();
    const Platform::GResult result =
        device.CreateVolumeTexture(volume.Width, volume.Height, volume.Depth, volume.Levels, 0,
                                   ConvertPixelFormatToD3D(volume.Format), D3DPOOL_MANAGED, Texture);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GVolumeTexture::CreateFromStream", "CreateVolumeTexture", result);
    // The levels lie one after another in the data, so source moves on by the size of each level
    // once it is copied.
    const uint8* source = volume.Data;
    for (uint32 level = 0; level < volume.Levels; ++level)
    {
        uint32 width, height, depth;
        const uint64 size = GetDdsLevelSize(volume, level, width, height, depth);
        Platform::GLockedBox locked;
        const Platform::GResult lockResult = device.LockBox(Texture, level, locked, nullptr, 0);
        if (Platform::Failed(lockResult))
            DeviceFailure(__LINE__, "GVolumeTexture::CreateFromStream", "LockBox", lockResult);
        const uint32 rowBytes = width * volume.PixelSize;
        // The source is tightly packed, while the device may pad rows and slices, so each row is
        // copied on its own. With a height of 4, row 1 of slice 2 is source row 2 * 4 + 1 = 9.
        for (uint32 z = 0; z < depth; ++z)
            for (uint32 y = 0; y < height; ++y)
                std::memcpy(static_cast<uint8*>(locked.Bits) + int64(z) * locked.SlicePitch +
                                int64(y) * locked.RowPitch,
                            source + (uint64(z) * height + y) * rowBytes, rowBytes);
        device.UnlockBox(Texture, level);
        source += size;
    }
    SetFilterMode(kFilterFromOptions);
    return true;
}

// ---------------------------------------------------------------------------
// GTextureImage

GTextureImage::GTextureImage(Platform::GDevice& device, Platform::GTextureHandle texture, uint32 level)
    : LockedDevice(device), LockedTexture(texture), Level(level), Face(0), IsCube(false)
{
    Platform::GLockedRect locked;
    const Platform::GResult result = device.LockRect(texture, level, locked, nullptr, 0);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GTextureImage::GTextureImage", "LockRect", result);
    Pitch = locked.Pitch;
    Data = static_cast<uint8*>(locked.Bits);
    Describe();
}

GTextureImage::GTextureImage(Platform::GDevice& device, Platform::GTextureHandle texture, uint32 level,
                             uint32 face)
    : LockedDevice(device), LockedTexture(texture), Level(level), Face(face), IsCube(true)
{
    Platform::GLockedRect locked;
    // The same as above for one face of a cube; IsCube makes the destructor use the matching
    // unlock call.
    const Platform::GResult result = device.LockCubeRect(texture, face, level, locked, nullptr, 0);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GTextureImage::GTextureImage", "LockRect", result);
    Pitch = locked.Pitch;
    Data = static_cast<uint8*>(locked.Bits);
    Describe();
}

void GTextureImage::Describe()
{
    // The device is asked for the level's real format and size, since both can differ from the
    // texture object's members through decoding or reduced detail. The pixel size must be updated
    // before GetDataSize is used.
    Platform::GSurfaceDesc desc;
    const Platform::GResult result = LockedDevice.GetLevelDesc(LockedTexture, Level, desc);
    if (Platform::Failed(result))
        DeviceFailure(__LINE__, "GTextureImage::GTextureImage", "GetLevelDesc", result);
    Format = ConvertPixelFormatFromD3D(desc.Format);
    Width = int32(desc.Width);
    Height = int32(desc.Height);
    UpdatePixelSize();
    DataSize = GetDataSize();
}

GTextureImage::~GTextureImage()
{
    if (IsCube)
        LockedDevice.UnlockCubeRect(LockedTexture, Face, Level);
    else
        LockedDevice.UnlockRect(LockedTexture, Level);
    // The memory belongs to the device and is no longer valid after the unlock, so the base image
    // must not be left with a pointer to it.
    Data = nullptr;
}

void GTextureImage::ReadFrom(GStream& stream)
{
    // A row of a compressed level is a row of 4 x 4 blocks: a 16 x 16 DXT1 level of 128 bytes has
    // 4 rows of 32 bytes.
    const int32 rows = BlockCompressed ? (Height + 3) / 4 : Height;
    const int32 rowBytes = rows > 0 ? GetDataSize() / rows : 0;
    // Without padding the level can be read in one go. Otherwise each row goes to its own pitch
    // offset, and the padding between rows is not touched.
    if (Pitch == rowBytes)
    {
        stream.Read(Data, uint32(GetDataSize()));
        return;
    }
    for (int32 row = 0; row < rows; ++row)
        stream.Read(Data + int64(row) * Pitch, uint32(rowBytes));
}
