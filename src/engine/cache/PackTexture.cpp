// The texture packer: a 24- or 32-bit TGA source becomes the packed
// "texture" payload: seven u32 (mip flag 1, alpha kind, width, height,
// pixel format 33 or 37, wrap x 0, wrap y 0) and the whole DXT mip chain
// from the top level down to 1 x 1, nothing between or after the levels.

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/cache/Packers.h"

namespace
{
constexpr const char* kPackTextureSource = "cache/PackTexture";

bool IsPowerOfTwo(int32 value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

void PackTexture(GStream& out, const char* sourcePath)
{
    GImage source;
    // LoadTGA has logged why; without a picture there is nothing to pack.
    if (!source.LoadTGA(sourcePath, "PackTexture"))
        throw GError::Formatted("%s: Not a readable TGA file", sourcePath);
    if (!IsPowerOfTwo(source.Width))
        ThrowPackError(kPackTextureSource, __LINE__, "PackTexture", "%s: Width must be power of 2", sourcePath);
    if (!IsPowerOfTwo(source.Height))
        ThrowPackError(kPackTextureSource, __LINE__, "PackTexture", "%s: Height must be power of 2", sourcePath);
    if (source.Format != PF_A8R8G8B8 && source.Format != PF_R8G8B8)
        ThrowPackError(kPackTextureSource, __LINE__, "PackTexture", "%s: Must be 24 bit or 32 bit", sourcePath);

    const bool alpha = source.Format == PF_A8R8G8B8;
    const GPixelFormat packed = alpha ? PF_DXT5 : PF_DXT1;
    out.WriteU32(1);
    out.WriteU32(alpha ? 2 : 0);
    out.WriteU32(uint32(source.Width));
    out.WriteU32(uint32(source.Height));
    out.WriteU32(uint32(packed));
    out.WriteU32(0);
    out.WriteU32(0);

    GImage work;
    work.CreateFrom(PF_A8R8G8B8, source);
    source.Free();
    for (;;)
    {
        GImage level;
        level.CreateFrom(packed, work);
        out.Write(level.Data, uint32(level.GetDataSize()));
        if (work.Width == 1 && work.Height == 1)
            break;
        work.GenerateNextMipLevel(false, false);
    }
}
