#pragma once
// The pieces of the material packer that the material loader, the preview
// and the tests share: companion image names, the storage-format tables and
// the player-colour recolouring.

#include "core/imagelib/PixelFormat.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GMaterialProperties;

// Diffuse, specular, bump, self-illumination.
inline constexpr int kMaterialImageCount = 4;

// The companion image of a material file: "x/tank.mat" gives "x/tank.tga",
// "x/tank_spec.tga", "x/tank_bump.tga", "x/tank_illum.tga" for 0..3.
GBaseString<char> GetMaterialImageName(const char* materialName, int index);

struct GMaterialFormat
{
    int32 AlphaKind = 0;
    GPixelFormat Format = PF_UNKNOWN;
};

// The alpha kind and stored format of image index (0..3) loaded with the
// pixel format source; a source the image cannot take throws GPackError
// with imageName in the message.
GMaterialFormat ChooseMaterialFormat(int index, const GMaterialProperties& properties, GPixelFormat source,
                                     const char* imageName);

// Saturation and value as whole percentages of r, g, b in 0..1.
void GetColourSaturationValue(float r, float g, float b, uint32& saturation, uint32& value);

// One 0xAARRGGBB pixel of a multi-colour diffuse map: where the alpha marks
// the player-colour area the colour becomes the grey (1 - s) v and the alpha
// carries v; elsewhere the pixel keeps its colour.
uint32 RecolourMultiColorPixel(uint32 argb);
