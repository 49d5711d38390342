// The water-material packer: a ".fluid" source (reflection text of
// GWaterMaterialProperties) and its two images become the packed
// "wmaterial" payload: the dependency list of the images, "ZAPP", the
// properties chunk, "ZAPP", the bump record (a normal-map mip chain made
// from the 8-bit height image), "ZAPP", the caustics record (the DDS volume
// file as it stands), "ZAPP".

#include <bit>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/cache/MaterialProperties.h"
#include "engine/cache/Cache.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kPackWaterMaterialSource = "resources/PackWaterMaterial";

// The volume header words are fixed: the texture takes its real size,
// format and levels from the DDS file itself.
constexpr uint32 kCausticsHeader[8] = {1, 0, 128, 128, 25, PF_L8, 1, 1};

bool IsPowerOfTwo(int32 value)
{
    return value > 0 && std::has_single_bit(uint32(value));
}

// The seven-word texture header and every level from the full size down to
// 1 x 1, each the normal map of the height image halved to that size, the
// scale halving with it.
void PackBump(GStream& out, GImage& heights, float bumpScale)
{
    out.WriteU32(1);
    out.WriteU32(0);
    out.WriteU32(uint32(heights.Width));
    out.WriteU32(uint32(heights.Height));
    out.WriteU32(PF_A8R8G8B8);
    out.WriteU32(1);
    out.WriteU32(1);
    float scale = bumpScale * 0.03125f;
    for (;;)
    {
        GImage normals;
        normals.Create(PF_A8R8G8B8, heights.Width, heights.Height);
        normals.MakeNormalMap(heights, scale);
        out.Write(normals.Data, uint32(normals.GetDataSize()));
        if (heights.Width == 1 && heights.Height == 1)
            break;
        heights.GenerateNextMipLevel(true, true);
        scale *= 0.5f;
    }
}

void PackCaustics(GStream& out, const char* path)
{
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(path, &data, &size, nullptr);
    // The file is there but cannot be read: refuse rather than cache a
    // material that silently lost its caustics.
    if (data == nullptr)
        throw GError::Formatted("%s: Cannot read the caustics file", path);
    out.WriteU32(1);
    for (const uint32 word : kCausticsHeader)
        out.WriteU32(word);
    out.WriteU32(uint32(size));
    out.Write(data, uint32(size));
    GFree(data);
}
} // namespace

void PackWaterMaterial(GStream& out, const char* sourcePath)
{
    GWaterMaterialProperties properties;
    properties.Load(sourcePath);
    const GBaseString<char>& bump = properties.Bump;
    const GBaseString<char>& caustics = properties.Caustics;

    GArray<GFileDependency> dependencies;
    if (!bump.IsEmpty())
        dependencies.Add(MakeFileDependency(bump.CStr()));
    if (!caustics.IsEmpty())
        dependencies.Add(MakeFileDependency(caustics.CStr()));
    WriteDependencyList(out, dependencies);
    out.WriteMarker();
    properties.WriteChunk(out);
    out.WriteMarker();

    GImage heights;
    // A missing bump image only leaves the water without one; one that is
    // there but unreadable has been warned about by the TGA reader.
    if (!bump.IsEmpty() && GetFileSystem().FileExists(bump.CStr()) &&
        heights.LoadTGA(bump.CStr(), "PackWaterMaterial"))
    {
        if (!IsPowerOfTwo(heights.Width))
            ThrowPackError(kPackWaterMaterialSource, __LINE__, "PackWaterMaterial", "%s: Width must be power of 2",
                           bump.CStr());
        if (!IsPowerOfTwo(heights.Height))
            ThrowPackError(kPackWaterMaterialSource, __LINE__, "PackWaterMaterial", "%s: Height must be power of 2",
                           bump.CStr());
        if (heights.Format != PF_L8)
            ThrowPackError(kPackWaterMaterialSource, __LINE__, "PackWaterMaterial", "%s: Must be 8 bit.", bump.CStr());
        out.WriteU32(1);
        PackBump(out, heights, properties.BumpScale);
    }
    else
        out.WriteU32(0);
    out.WriteMarker();

    if (!caustics.IsEmpty() && GetFileSystem().FileExists(caustics.CStr()))
        PackCaustics(out, caustics.CStr());
    else
        out.WriteU32(0);
    out.WriteMarker();
}
