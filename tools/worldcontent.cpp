// worldcontent: makes the images of the world's overlay decals beside their
// authored materials under "decals/11 Misc/": the selection marks, the cover
// points, the air-strike targets, the hero selections, the eleven range
// rings and the objective target. Each is a 64 x 64 image with alpha: a
// white or tinted mark on a clear ground, so the decal's colour comes from
// the image (and the objective target's from its marker).
//
//     worldcontent ROOT

#include <cmath>
#include <filesystem>
#include <string>

#include "core/imagelib/Image.h"
#include "tools/support/ContentFiles.h"
#include "tools/support/ContentTool.h"

namespace
{
constexpr int kSide = 64;

enum class Shape
{
    Square,    // a square outline
    Line,      // a bar across the middle
    Arrow,     // an arrow pointing up
    Ring,      // a ring near the edge
    Dot,       // a filled disc
    Crosshair, // a ring with a cross
    ThinRing,  // a thin ring at the edge (ranges)
};

struct Decal
{
    const char* Name;
    Shape Form;
    uint8 R, G, B;
};

const Decal kDecals[] = {
    {"selection rect", Shape::Square, 255, 255, 255},
    {"selection line1", Shape::Line, 255, 255, 255},
    {"selection line2", Shape::Line, 200, 255, 200},
    {"arrow", Shape::Arrow, 255, 255, 255},
    {"cover point", Shape::Dot, 120, 200, 255},
    {"cover point active", Shape::Dot, 255, 220, 80},
    {"selection_infantry_camou", Shape::Ring, 150, 200, 120},
    {"direct_selection", Shape::Ring, 255, 255, 80},
    {"airstrike_a10", Shape::Crosshair, 255, 80, 60},
    {"airstrike_air photo", Shape::Crosshair, 120, 200, 255},
    {"airstrike_f117", Shape::Crosshair, 255, 160, 40},
    {"airstrike_tomahawk", Shape::Crosshair, 255, 40, 200},
    {"selection_infantry_hero_ammo", Shape::Ring, 255, 200, 60},
    {"selection_infantry_hero_defense", Shape::Ring, 90, 140, 255},
    {"selection_infantry_hero_repair", Shape::Ring, 200, 200, 200},
    {"selection_infantry_hero_medic", Shape::Ring, 255, 70, 70},
    {"range_bullet", Shape::ThinRing, 255, 255, 255},
    {"range_hb", Shape::ThinRing, 255, 230, 120},
    {"range_he", Shape::ThinRing, 255, 120, 60},
    {"range_ap", Shape::ThinRing, 120, 200, 255},
    {"range_bullet_min", Shape::ThinRing, 160, 160, 160},
    {"range_hb_min", Shape::ThinRing, 160, 145, 80},
    {"range_he_min", Shape::ThinRing, 160, 80, 40},
    {"range_ap_min", Shape::ThinRing, 80, 130, 160},
    {"range_buy", Shape::ThinRing, 120, 255, 120},
    {"ranges_repair", Shape::ThinRing, 200, 200, 255},
    {"range_airstrike", Shape::ThinRing, 255, 60, 60},
    // White: the objective target's decal takes its colour from the marker.
    {"target", Shape::Crosshair, 255, 255, 255},
};

// Coverage 0..1 of the shape at the pixel centre (x, y), both -1..1.
float Coverage(Shape shape, float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    const float ax = std::fabs(x), ay = std::fabs(y);
    switch (shape)
    {
    case Shape::Square:
        return (ax > 0.8f || ay > 0.8f) && ax < 0.95f && ay < 0.95f ? 1.0f : 0.0f;
    case Shape::Line:
        return ay < 0.12f && ax < 0.95f ? 1.0f : 0.0f;
    case Shape::Arrow:
        return (ax < 0.12f && y > -0.9f && y < 0.3f) || (y >= 0.3f && y < 0.9f && ax < (0.9f - y) * 0.8f)
                   ? 1.0f
                   : 0.0f;
    case Shape::Ring:
        return r > 0.72f && r < 0.9f ? 1.0f : 0.0f;
    case Shape::Dot:
        return r < 0.5f ? 1.0f : r < 0.6f ? 0.5f : 0.0f;
    case Shape::Crosshair:
        return (r > 0.6f && r < 0.75f) || ((ax < 0.06f || ay < 0.06f) && r < 0.95f) ? 1.0f : 0.0f;
    case Shape::ThinRing:
        return r > 0.9f && r < 0.97f ? 1.0f : 0.0f;
    }
    return 0.0f;
}

bool MakeDecal(const std::string& folder, const Decal& decal, std::string* failure)
{
    GImage image;
    image.Create(PF_A8R8G8B8, kSide, kSide);
    for (int py = 0; py < kSide; ++py)
        for (int px = 0; px < kSide; ++px)
        {
            const float x = (float(px) + 0.5f) * 2.0f / kSide - 1.0f;
            const float y = 1.0f - (float(py) + 0.5f) * 2.0f / kSide;
            const float a = Coverage(decal.Form, x, y);
            uint8* p = image.PixelAddress(px, py);
            p[0] = decal.B;
            p[1] = decal.G;
            p[2] = decal.R;
            p[3] = uint8(a * 255.0f);
        }
    return ContentFiles::SaveImage(image, folder + decal.Name + ".tga", "worldcontent", failure);
}
} // namespace

int main(int argc, char** argv)
{
    return RunContentTool(argc, argv,
                          [](const std::string& root, std::string* failure)
                          {
                              const std::string folder = root + "decals/11 Misc/";
                              std::error_code error;
                              std::filesystem::create_directories(folder, error);
                              for (const Decal& decal : kDecals)
                                  if (!MakeDecal(folder, decal, failure))
                                      return false;
                              return true;
                          });
}
