// preview map <file.map> <out.tga> [data folder] [side]: the map loaded into
// a world as the game loads it (with its ".ma2" archive), its terrain drawn
// from above with the map's tile layers and its placed units marked in
// their sides' colours, the map's own "MINI" picture beside it, scaled to
// the same side, then the whole scene seen from above (doodads, lakes and
// roads over the ground).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "engine/2d/Layout.h"
#include "engine/include/Engine.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/entities/EntityArchive.h"
#include "game/world/base/World.h"
#include "tools/preview/PreviewKinds.h"

bool LoadMapWorld(GWorld& world, const char* mapName, GAWorld* archiveOut)
{
    std::unique_ptr<GStream> map(GetFileSystem().OpenRead(mapName, nullptr));
    if (map == nullptr)
        return false;
    GBaseString<char> archiveName(mapName);
    archiveName.SetExtension("ma2");
    std::unique_ptr<GStream> text(GetFileSystem().OpenRead(archiveName.CStr(), nullptr));
    GAWorld ownArchive;
    GAWorld& archive = archiveOut != nullptr ? *archiveOut : ownArchive;
    if (text != nullptr)
    {
        try
        {
            archive.LoadFromStream(*text);
        }
        catch (const GError&)
        {
            return false;
        }
    }
    return world.Load(map.get(), text != nullptr ? &archive : nullptr, false, nullptr, nullptr, nullptr, nullptr);
}

uint32 PreviewSideColour(int32 colour)
{
    // Blue, red, yellow, cyan, magenta, orange, white, black: apart from
    // each other and from the ground's greens and browns.
    static const uint32 kSides[8] = {0xFF2848F0u, 0xFFE02020u, 0xFFF0E020u, 0xFF20E0F0u,
                                     0xFFE020E0u, 0xFFF08010u, 0xFFFFFFFFu, 0xFF000000u};
    return kSides[uint32(colour) % 8u];
}

namespace
{
// A square of 5 x 5 pixels in the side's colour at each placed unit that
// stands on the map (z grows upwards in the picture); carried and hidden
// units are left out.
void MarkPlacedUnits(GImage& picture, GWorld& world, const GAWorld& archive, int side, float span)
{
    GArray<uint8> carried;
    carried.Clear(archive.Units.GetCount());
    for (int32 i = 0; i < carried.GetCount(); ++i)
        carried[i] = 0;
    for (const GAUnit& unit : archive.Units)
        for (int32 stored : unit.StoredUnits)
            if (stored >= 0 && stored < carried.GetCount())
                carried[stored] = 1;
    for (int32 i = 0; i < archive.Units.GetCount(); ++i)
    {
        const GAUnit& unit = archive.Units[i];
        if (unit.Hidden || carried[i] != 0 || unit.Player < 0 || unit.Player >= kPlayerCount)
            continue;
        const uint32 colour = PreviewSideColour(world.GetPlayer(unit.Player).Colour);
        const int px = int(unit.Pos.x / span * float(side)), py = side - int(unit.Pos.y / span * float(side));
        for (int y = py - 2; y <= py + 2; ++y)
            for (int x = px - 2; x <= px + 2; ++x)
                if (x >= 0 && x < side && y >= 0 && y < side)
                    std::memcpy(picture.PixelAddress(x, y), &colour, 4);
    }
}

// The map's preview scaled (nearest pixel) into the square at (x0, 0).
void PutScaled(GImage& out, const GImage& source, int x0, int side)
{
    GImage converted;
    converted.CreateFrom(PF_A8R8G8B8, source);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const uint8* from = converted.PixelAddress(x * converted.Width / side, y * converted.Height / side);
            uint8* to = out.PixelAddress(x0 + x, y);
            for (int i = 0; i < 4; ++i)
                to[i] = from[i];
        }
}
} // namespace

GImage* DrawMapGround(GEngine& engine, GWorld& world, const char* mapName, int side, GAWorld* archive)
{
    GTerrain* terrain = nullptr;
    if (!LoadMapWorld(world, mapName, archive) || (terrain = world.GetTerrain()) == nullptr)
        return nullptr;
    terrain->BuildEdgeKinds();
    world.Initialize();
    const float w = float(world.GetWidth()), h = float(world.GetHeight());
    return DrawTerrainFromAbove(engine, *GetWorldScene(), *terrain, side, w * 0.5f, h * 0.5f, w > h ? w : h);
}

GImage* DrawMapPreview(GEngine& engine, const char* mapName, int side)
{
    uint32 root = 0;
    engine.GetLayoutObject()->AllocFrame(root, side, side, 0);
    GImage* picture = nullptr;
    {
        GWorld world(0u, root, 0u, 0);
        GAWorld archive;
        if (GImage* ground = DrawMapGround(engine, world, mapName, side, &archive))
        {
            const float w = float(world.GetWidth()), h = float(world.GetHeight());
            // The whole scene (models, water, roads) seen from straight
            // above its centre, the map's extent filling the view at the
            // base level of the ground.
            const float span = w > h ? w : h;
            const float height = span * 1.2f;
            const float fov = 2.0f * std::atan(span * 0.5f / height);
            GImage* view = GetWorldScene()->RenderViewToImage(side, side, GVector3(w * 0.5f, height, h * 0.5f),
                                                              0.0f, 1.5707964f, fov, 1.0f, 2.0f * height);
            picture = new GImage();
            picture->Create(PF_A8R8G8B8, 3 * side, side);
            picture->FillRaw32(0xFF000000u);
            picture->Blit(0, 0, side, side, *ground, 0, 0);
            MarkPlacedUnits(*picture, world, archive, side, w > h ? w : h);
            if (const GImage* mini = world.GetPreviewImage())
                PutScaled(*picture, *mini, side, side);
            if (view != nullptr)
                PutScaled(*picture, *view, 2 * side, side);
            delete ground;
            delete view;
        }
    }
    engine.GetLayoutObject()->FreeFrame(root);
    return picture;
}

int PreviewMap(GEngine& engine, const GPreviewArgs& args)
{
    const int side = args.ExtraCount >= 1 ? std::atoi(args.Extra[0]) : 512;
    if (side < 16 || side > 4096)
    {
        std::fprintf(stderr, "preview map: side %d out of range (16 to 4096)\n", side);
        return 2;
    }
    GImage* image = DrawMapPreview(engine, args.What, side);
    const bool saved = image != nullptr && image->SaveTGA(args.Out, "preview");
    delete image;
    if (!saved)
        std::fprintf(stderr, "preview: cannot load, draw or write %s\n", args.What);
    else
        std::printf("%s\n", args.Out);
    return saved ? 0 : 1;
}
