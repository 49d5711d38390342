/*
 * Builds a water material from its packed stream and frees its textures again. Load reads the
 * records in the one order the stream holds them (dependencies, properties, bump texture, caustics
 * volume, a marker after each) and derives the fog values the render set-ups use. A failure leaves
 * through an exception, and the destructor releases whatever texture handles were stored by then.
 * GetRefractionVariant turns the loaded opacity into a shader index.
 */
#include "engine/resources/WaterMaterial.h"

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kWaterMaterialSource = "resources/WaterMaterial";
// 1/255 as a float, so a colour byte of 255 becomes 1 and 51 becomes 0.2.
constexpr float kByteToUnit = 0.003921569f;
// Above this opacity the water is drawn without refraction.
constexpr float kOpaqueWater = 0.99f;

const GRefCountNames kCountNames = {kWaterMaterialSource, "GWaterMaterial::Release", "Water material has 0 reference",
                                    "GWaterMaterial::~GWaterMaterial", "material"};
} // namespace

GWaterMaterial::GWaterMaterial(GEngine& engine) : GRefCounted(kCountNames), Engine(engine)
{
}

GWaterMaterial::~GWaterMaterial()
{
    ReportIfReferenced(Name.CStr());
    Engine.ReleaseTexture(BumpTexture);
    Engine.ReleaseTexture(CausticsTexture);
}

bool GWaterMaterial::ReadPresence(GStream& stream)
{
    const uint32 present = stream.ReadU32();
    if (present > 1)
        throw GError::Formatted("Invalid texture presence %u", present);
    return present == 1;
}

bool GWaterMaterial::Load(GStream& stream)
{
    Name.Empty();
    ReadDependencyList(stream, Dependencies);
    stream.ReadMarker();
    Properties.ReadChunk(stream);
    FogColor[0] = float(Properties.FogRed) * kByteToUnit;
    FogColor[1] = float(Properties.FogGreen) * kByteToUnit;
    FogColor[2] = float(Properties.FogBlue) * kByteToUnit;
    FogColor[3] = 1.0f;
    NegativeFogDensity = -Properties.FogDensity;
    stream.ReadMarker();

    // Zeroed first, so that the check below sees a creation that stored no handle, and a material
    // without the texture keeps 0.
    BumpTexture = 0;
    if (ReadPresence(stream))
    {
        Engine.CreateDot3Texture(BumpTexture, &stream);
        if (BumpTexture == 0)
            throw GError("Bump texture could not be created");
    }
    stream.ReadMarker();

    CausticsTexture = 0;
    if (ReadPresence(stream))
    {
        Engine.CreateVolumeTexture(CausticsTexture, &stream);
        if (CausticsTexture == 0)
            throw GError("Caustics texture could not be created");
    }
    stream.ReadMarker();
    return true;
}

GWaterRefraction GWaterMaterial::GetRefractionVariant(bool simple) const
{
    if (Properties.Opacity > kOpaqueWater)
        return WaterRefractionNone;
    return simple ? WaterRefractionLow : WaterRefractionFull;
}
