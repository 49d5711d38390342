/*
 * Builds a material from a packed stream or around one existing texture, and answers size and
 * alpha questions by asking the engine about the diffuse texture. Load reads in file order:
 * dependencies, properties, then the diffuse, specular, bump and illumination records, with a
 * marker after the properties and after each record. Textures are held as engine handles, 0
 * meaning none, and the destructor gives them back. Both ways of filling a material overwrite the
 * handles without releasing them, so they expect a fresh one.
 */
#include "engine/resources/Material.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kMaterialSource = "resources/Material";

const GRefCountNames kCountNames = {kMaterialSource, "GMaterial::Release", "Material has 0 reference",
                                    "GMaterial::~GMaterial", "material"};
} // namespace

GMaterial::GMaterial(GEngine& engine) : GRefCounted(kCountNames), Engine(engine)
{
}

GMaterial::~GMaterial()
{
    // The report needs Name, and the releases follow whether or not references remain. Empty slots
    // pass handle 0.
    ReportIfReferenced(Name.CStr());
    Engine.ReleaseTexture(DiffuseTexture);
    Engine.ReleaseTexture(SpecularTexture);
    Engine.ReleaseTexture(BumpTexture);
    Engine.ReleaseTexture(IllumTexture);
}

uint32 GMaterial::ReadTexture(GStream& stream, bool detailReduction)
{
    const uint32 present = stream.ReadU32();
    if (present == 0)
        return 0;
    // Any word but 0 or 1 means the stream is out of step or damaged, so reading on would take
    // other data for a texture.
    if (present != 1)
        throw GError::Formatted("Invalid texture presence %u", present);
    uint32 handle = 0;
    Engine.CreateTextureFromStream(handle, &stream, detailReduction);
    if (handle == 0)
        throw GError("Texture could not be created");
    return handle;
}

bool GMaterial::Load(GStream& stream)
{
    Name.Empty();
    ReadDependencyList(stream, Dependencies);
    Properties.ReadChunk(stream);
    stream.ReadMarker();

    DiffuseTexture = ReadTexture(stream, true);
    if (DiffuseTexture != 0)
    {
        // A 512 x 256 diffuse texture gives Aspect 2 and InverseAspect 0.5; without a texture both
        // are 1.
        DiffuseHasAlpha = Engine.GetTextureAlpha(DiffuseTexture) != 0;
        int width = 0, height = 0;
        Engine.GetTextureSize(DiffuseTexture, width, height);
        Aspect = float(width) / float(height);
        InverseAspect = float(height) / float(width);
    }
    else
    {
        Aspect = 1.0f;
        InverseAspect = 1.0f;
    }
    stream.ReadMarker();

    SpecularTexture = ReadTexture(stream, false);
    SpecularHasAlpha = SpecularTexture != 0 && Engine.GetTextureAlpha(SpecularTexture) != 0;
    stream.ReadMarker();

    // The record is consumed also when bump mapping is off, so that the
    // next marker is found.
    BumpTexture = ReadTexture(stream, false);
    OffsetMapping = BumpTexture != 0 && Properties.OffsetMapping;
    if (BumpTexture != 0 && Engine.GetOption(kPerPixelShading) == 0)
    {
        // The handle is cleared after the release so that the destructor does not release it a
        // second time. Offset mapping goes with it, as it is set only together with a bump
        // texture.
        Engine.ReleaseTexture(BumpTexture);
        BumpTexture = 0;
        OffsetMapping = false;
    }
    stream.ReadMarker();

    IllumTexture = ReadTexture(stream, false);
    stream.ReadMarker();
    return true;
}

bool GMaterial::CreateFromTexture(uint32 texture)
{
    Name.Empty();
    // The destructor releases this handle although no reference is added here, so the caller's
    // reference passes to the material.
    DiffuseTexture = texture;
    DiffuseHasAlpha = Engine.GetTextureAlpha(texture) != 0;
    int width = 0, height = 0;
    Engine.GetTextureSize(texture, width, height);
    // A texture without a size (an invalid handle) keeps the square aspect
    // rather than dividing by zero.
    Aspect = width > 0 && height > 0 ? float(width) / float(height) : 1.0f;
    InverseAspect = width > 0 && height > 0 ? float(height) / float(width) : 1.0f;
    SpecularTexture = 0;
    BumpTexture = 0;
    IllumTexture = 0;
    SpecularHasAlpha = false;
    OffsetMapping = false;
    return true;
}

uint32 GMaterial::GetTextureAlpha() const
{
    return Engine.GetTextureAlpha(DiffuseTexture);
}

void GMaterial::GetTextureSize(int& width, int& height) const
{
    Engine.GetTextureSize(DiffuseTexture, width, height);
}
