/*
 * Creates and tears down the one world and its scene, sizes its grids, and keeps locations, paths
 * and dirty ground regions consistent. The constructor sets up what needs no map: cameras,
 * players, default weather, icons, decals and the damage table. The grids come next, through
 * CreateGrids or CreateLoadGrids, and Initialize then finishes the terrain and marks what must be
 * computed. The destructor takes things down while the scene and the world pointer still exist,
 * and clears both near its end.
 */
#include "game/world/base/World.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "core/io/FileSystem.h"
#include "core/time/Timer.h"
#include "engine/include/Engine.h"
#include "engine/include/EngineOptions.h"
#include "game/world/base/AIGroupServices.h"
#include "engine/include/LayoutTypes.h"
#include "engine/scene/IScene.h"
#include "engine/terrain/Terrain.h"
#include "game/world/base/GameVariables.h"
#include "game/world/base/WorldServices.h"

namespace
{
// Set by the constructor and cleared late in the destructor. GetWorld and GetWorldScene return
// null outside that span.
GWorld* g_World = nullptr;
GIScene* g_Scene = nullptr;
GWorldSceneMaker g_SceneMaker;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kWorldScale = 2.0f / 3.0f;
constexpr float kIconScale = 1.0f / 150.0f;
constexpr float kRedCrossScale = 1.0f / 300.0f;
// The position of the red cross in kIconNames, which gets half the scale of the other icons. It
// must be changed together with the order of that list.
constexpr int kRedCrossIcon = 2;
// Overlay frames: plain images aligned by the flags 5.
constexpr int kOverlayFrameKind = 1;
constexpr uint32 kOverlayFrameAlign = 5;

const char* const kSelectionFont = "menu/selection.gui";

// Empty names leave their handle empty.
const char* const kDecalNames[kWorldDecalCount] = {
    "decals/11 Misc/selection rect.mat",
    "decals/11 Misc/selection line1.mat",
    "decals/11 Misc/selection line2.mat",
    "decals/11 Misc/arrow.mat",
    "decals/11 Misc/cover point.mat",
    "decals/11 Misc/cover point active.mat",
    "decals/11 Misc/cover point.mat",
    "decals/11 Misc/selection_infantry_camou.mat",
    "decals/11 Misc/direct_selection.mat",
    "decals/11 Misc/airstrike_a10.mat",
    "decals/11 Misc/airstrike_air photo.mat",
    "decals/11 Misc/airstrike_f117.mat",
    "decals/11 Misc/airstrike_tomahawk.mat",
    "decals/11 Misc/selection_infantry_hero_ammo.mat",
    "decals/11 Misc/selection_infantry_hero_defense.mat",
    "decals/11 Misc/selection_infantry_camou.mat",
    "",
    "",
    "",
    "decals/11 Misc/selection_infantry_hero_repair.mat",
    "decals/11 Misc/selection_infantry_hero_medic.mat",
};

// The position in this list is the index into IconPrototypes, so reordering the names changes
// which icon is shown where.
const char* const kIconNames[kWorldIconCount] = {
    "objects/11 Icons/hero icon_green_star.4DP",
    "objects/11 Icons/hero icon_red_star.4DP",
    "objects/11 Icons/red_cross.4DP",
    "objects/11 Icons/tcs_support_ikon.4DP",
    "objects/11 Icons/infantry in house_green.4DP",
    "objects/11 Icons/infantry in house.4DP",
    "objects/11 Icons/infantry in house_red.4DP",
};

const char* const kRangeMaterialNames[kRangeMaterialCount] = {
    "decals/11 Misc/range_bullet.mat",     "decals/11 Misc/range_hb.mat",
    "decals/11 Misc/range_he.mat",         "decals/11 Misc/range_ap.mat",
    "decals/11 Misc/range_bullet_min.mat", "decals/11 Misc/range_hb_min.mat",
    "decals/11 Misc/range_he_min.mat",     "decals/11 Misc/range_ap_min.mat",
    "decals/11 Misc/range_buy.mat",        "decals/11 Misc/ranges_repair.mat",
    "decals/11 Misc/range_airstrike.mat",
};

GIEngine& Engine()
{
    // Panics instead of returning null, so users of the reference need no check of their own.
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        GLogger::Panic("World created without an engine");
    return *engine;
}

// A resource that is missing leaves its handle empty and the world goes on
// (the engine's loaders stop the program on a missing file).
bool IsPresent(const char* name)
{
    if (GetFileSystem().FileExists(name))
        return true;
    GLogger::Warning("World resource not found: %s", name);
    return false;
}

// The engine's layout for one use: GetLayout adds a reference that this
// gives back.
class GLayoutUse
{
public:
    explicit GLayoutUse(GIEngine& engine) : Layout(engine.GetLayout()) {}
    ~GLayoutUse()
    {
        if (Layout != nullptr)
            Layout->Release();
    }
    // A copy would release the same reference a second time when it is destroyed.
    GLayoutUse(const GLayoutUse&) = delete;
    GLayoutUse& operator=(const GLayoutUse&) = delete;
    GILayout* Layout;
};

// Fills a table with one row per armour type and one column per kind of damage, copying the
// factors as the game variables hold them at this moment. The local enum numbers the columns from
// 0 for Bullet to 5 for Gas.
void FillDamageTable(float table[kDamageRows][kDamageColumns], const GGameVariables& v)
{
    enum
    {
        Bullet,
        HB,
        AP,
        HE,
        Fire,
        Gas
    };
    // Zeroing first gives a meaning to the pairs not assigned below: bullets do nothing to stone
    // or concrete, and gas harms only men and exposed crews.
    for (int row = 0; row < kDamageRows; ++row)
        for (int column = 0; column < kDamageColumns; ++column)
            table[row][column] = 0.0f;
    float* wood = table[ARMORTYPE_WOOD];
    wood[Bullet] = v.Damage_Bullet_To_Wood;
    wood[HB] = v.Damage_HB_To_Wood;
    wood[AP] = v.Damage_AP_To_Wood;
    wood[HE] = v.Damage_HE_To_Wood;
    wood[Fire] = v.Damage_Incendiary_To_Wood;
    float* stone = table[ARMORTYPE_STONE];
    stone[AP] = v.Damage_AP_To_Stone;
    stone[HE] = v.Damage_HE_To_Stone;
    stone[Fire] = v.Damage_Incendiary_To_Stone;
    float* concrete = table[ARMORTYPE_CONCRETE];
    concrete[AP] = v.Damage_AP_To_Concrete;
    concrete[HE] = v.Damage_HE_To_Concrete;
    float* soft = table[ARMORTYPE_SOFT_VEHICLE];
    soft[Bullet] = v.Damage_Bullet_To_SoftVehicle;
    soft[HB] = v.Damage_HB_To_SoftVehicle;
    soft[AP] = v.Damage_AP_To_SoftVehicle;
    soft[HE] = v.Damage_HE_To_SoftVehicle;
    soft[Fire] = v.Damage_Incendiary_To_SoftVehicle;
    // The incendiary factors against light and heavy armour stay out of
    // this table: the units' own damage rules read them.
    float* light = table[ARMORTYPE_LIGHTARMOURED_VEHICLE];
    light[HB] = v.Damage_HB_To_LightArmour;
    light[AP] = v.Damage_AP_To_LightArmour;
    light[HE] = v.Damage_HE_To_LightArmour;
    float* heavy = table[ARMORTYPE_HEAVYARMOURED_VEHICLE];
    heavy[AP] = v.Damage_AP_To_HeavyArmour;
    heavy[HE] = v.Damage_HE_To_HeavyArmour;
    float* man = table[ARMORTYPE_MANPOWER];
    man[Bullet] = v.Damage_Bullet_To_ManPower;
    man[HB] = v.Damage_HB_To_ManPower;
    man[AP] = v.Damage_AP_To_ManPower;
    man[HE] = v.Damage_HE_To_ManPower;
    man[Fire] = v.Damage_Incendiary_To_ManPower;
    man[Gas] = v.Damage_Gas_To_ManPower;
    // Exposed crews have a row of their own outside the ARMORTYPE values, with factors separate
    // from those of men on foot.
    float* crew = table[kDamageRowExposedCrew];
    crew[Bullet] = v.Damage_B_To_ExposedCrew;
    crew[HB] = v.Damage_HB_To_ExposedCrew;
    crew[AP] = v.Damage_AP_To_ExposedCrew;
    crew[HE] = v.Damage_HE_To_ExposedCrew;
    crew[Fire] = v.Damage_Incendiary_To_ExposedCrew;
    crew[Gas] = v.Damage_Gas_To_ExposedCrew;
}
} // namespace

namespace
{
// When set, the world's destructor hands its search graphs to this function and not to the world
// services.
GSearchGraphDeleter g_SearchGraphDeleter = nullptr;

// Every cell of a grid of plain values set to 0.
template <typename T> void ZeroCells(GField<T>& grid)
{
    // Writes raw bytes, so it fits only cell types for which all bits zero is a proper value.
    std::memset(static_cast<void*>(grid.GetData()), 0, size_t(grid.GetSize()) * sizeof(T));
}
} // namespace

void SetSearchGraphDeleter(GSearchGraphDeleter deleter)
{
    g_SearchGraphDeleter = deleter;
}

GSearchGraphDeleter GetSearchGraphDeleter()
{
    return g_SearchGraphDeleter;
}

GWorld* GetWorld()
{
    return g_World;
}
void SetWorldSceneMaker(GWorldSceneMaker maker)
{
    // The world's constructor consults the maker once, so it has to be set before a world is
    // created.
    g_SceneMaker = std::move(maker);
}
GIScene* GetWorldScene()
{
    return g_Scene;
}

GWorld::GWorld(uint32 font, uint32 parentFrame, uint32 logicFrame, int32 sceneOption)
{
    // Every member starts empty by its declaration.
    if (g_World != nullptr)
        GLogger::Panic("Duplicate World creation");

    OverlayFont = font;
    ParentFrame = parentFrame;
    LogicFrame = logicFrame;
    // Set before the scene and the weather are made, so code called from the steps below can
    // already find the world through GetWorld. Its members are then only partly filled.
    g_World = this;
    const GEngineOptions& options = GEngineOptions::Get();
    Camera.NearPlane = options.DefaultNearPlane;
    Camera.FarPlane = options.DefaultFarPlane;
    Camera.FieldOfView = options.DefaultFOV * kDegreesToRadians;
    GroundHeightsDirty = true;
    Width = Height = 0;
    Terrain = nullptr;

    const double seconds = GTimerInstance != nullptr ? GTimerInstance->GetTime() : 0.0;
    // Milliseconds, three seconds ahead of the clock: at 2.5 seconds the stamp is 5500, and
    // without a timer it is 3000. All players get the same one.
    const int32 stamp = int32(seconds * 1000.0 + 3000.0);
    for (int32 i = 0; i < kPlayerCount; ++i)
        Players[i].Reset(i, stamp);
    LocalPlayer = 0;
    RevealAll = true;
    RevealMap = false;

    GIEngine& engine = Engine();
    g_Scene = g_SceneMaker ? g_SceneMaker(engine, sceneOption != 0) : engine.CreateScene(sceneOption != 0);

    // The world starts with one preset, so the current weather refers to something even before a
    // map brings its own.
    const int32 preset = WeatherPresets.Add();
    SetDefaultWeather(preset);
    SetSkyPreset(preset, 0.0f);
    WeatherPresets[preset].Name = "Default";
    CurrentWeather = 0;
    WeatherBlendFactor = 0.0f;
    WeatherBlendTime = 0.0f;

    if (IsPresent(kSelectionFont))
        engine.LoadFont(SelectionFont, kSelectionFont);
    // Empty names are tested first, so the deliberately unused entries do not log a
    // missing-resource warning.
    for (int i = 0; i < kWorldDecalCount; ++i)
        if (kDecalNames[i][0] != 0 && IsPresent(kDecalNames[i]))
            engine.LoadMaterial(DecalMaterials[i], kDecalNames[i]);
    for (int i = 0; i < kWorldIconCount; ++i)
        if (IsPresent(kIconNames[i]))
            engine.LoadModelPrototype(IconPrototypes[i], kIconNames[i],
                                      i == kRedCrossIcon ? kRedCrossScale : kIconScale, nullptr, 0, false);
    {
        // The block limits how long the layout reference is held; it is given back as soon as the
        // frames exist.
        GLayoutUse layout(engine);
        if (layout.Layout != nullptr)
            for (uint32& frame : OverlayFrames)
                layout.Layout->CreateFrame(frame, kOverlayFrameKind, ParentFrame, 0, 0, 0, 0, kOverlayFrameAlign);
    }

    PendingGraphUpdates = 0;
    g_Scene->CreateLineGroup(&OverlayLineGroup, 0);

    // The factors are copied here, so the table does not follow a later change of the game
    // variables by itself.
    FillDamageTable(DamageTable, GetGameVariables());

    LoadRangeMaterials();
    Camera.MinPitch = -65.0f * kDegreesToRadians;
    Camera.MaxPitch = -40.0f * kDegreesToRadians;
    // The limits are scaled by two thirds, giving distances of about 29.3 to 53.3.
    Camera.MinDistance = 44.0f * kWorldScale;
    Camera.MaxDistance = 80.0f * kWorldScale;

    MarkerDisplayMode = 0;
    GLogger::Message(0, "World created");
}

GWorld::~GWorld()
{
    GLogger::Message(0, "GWorld::~GWorld");
    // Entities, units and groups go first, while terrain, scene and world pointer are still there
    // for the code that removes them.
    ReleaseMapEntities();
    RemoveAllUnits();
    GetAIGroups().ClearGroups();
    ReleaseRangeDisplays();
    // Each curve goes with its last node.
    for (int32 node = CameraCurveNodes.FindNextUsed(-1); node >= 0; node = CameraCurveNodes.FindNextUsed(node))
        RemoveCameraCurveNode(node);

    // Has to come before the terrain is destroyed below, because the terrain owns the decal.
    if (Terrain != nullptr && !UnitMarkerDecal.IsNone())
        Terrain->DestroyDynamicDecal(UnitMarkerDecal);
    UnitMarkerDecal = GDynamicDecalHandle();

    // Each step continues from the index just removed. Locations need no loop of their own, since
    // RemoveLocationVertex drops a location with its last vertex; paths go the same way with their
    // nodes.
    for (int32 i = LocationVertices.FindNextUsed(-1); i >= 0; i = LocationVertices.FindNextUsed(i))
        RemoveLocationVertex(i);
    for (int32 i = PathNodes.FindNextUsed(-1); i >= 0; i = PathNodes.FindNextUsed(i))
        RemovePathNode(i);

    GIWorldServices& services = GetWorldServices();
    const GSearchGraphDeleter deleter = GetSearchGraphDeleter();
    for (GArray<GGraph*>* graphs : {&SearchGraphs, &SearchGraphs2})
        for (int32 i = graphs->GetCount() - 1; i >= 0; --i)
        {
            if (deleter != nullptr)
                deleter((*graphs)[i]);
            else
                services.DeleteSearchGraph((*graphs)[i]);
        }
    SearchGraphs.Clear();
    SearchGraphs2.Clear();

    // The terrain belongs to the scene, so it is destroyed through the scene and only the pointer
    // is cleared here.
    if (g_Scene != nullptr && Terrain != nullptr)
        g_Scene->DestroyTerrain();
    Terrain = nullptr;

    GIEngine& engine = Engine();
    {
        GLayoutUse layout(engine);
        for (uint32& frame : OverlayFrames)
        {
            if (layout.Layout != nullptr)
                layout.Layout->DestroyFrame(frame);
            // The handle is cleared even when there is no layout left to destroy the frame.
            frame = 0;
        }
    }
    engine.ReleaseFont(SelectionFont);
    SelectionFont = 0;
    for (uint32& material : DecalMaterials)
    {
        engine.ReleaseMaterial(material);
        material = 0;
    }
    for (uint32& icon : IconPrototypes)
    {
        engine.ReleaseModelPrototype(icon);
        icon = 0;
    }
    if (g_Scene != nullptr)
    {
        // The overlay group comes from the constructor, the other two from Initialize. All must go
        // before the scene is released.
        g_Scene->DestroyLineGroup(OverlayLineGroup);
        g_Scene->DestroyLineGroup(PathLineGroup);
        g_Scene->DestroyLineGroup(LocationLineGroup);
    }
    OverlayLineGroup = PathLineGroup = LocationLineGroup = 0;

    GLogger::Message(0, "releasing scene");
    if (g_Scene != nullptr)
        g_Scene->Release();
    g_Scene = nullptr;

    if (services.HasSoundSystem())
        services.StopMissionSounds();

    delete PreviewImage;
    PreviewImage = nullptr;
    // Cleared this late so that the calls above can still reach the world through GetWorld. From
    // here on a new world may be constructed.
    g_World = nullptr;
    GLogger::Message(0, "World destroyed");
    // The members go in reverse declaration order: heaps destroy their
    // elements, grids drop their buffers, the players go last.
}

// Finishes a world once its grids and map data are in place. The layers are applied before the
// terrain is invalidated and refreshed, so the refresh already works with the right materials.
void GWorld::Initialize()
{
    GLogger::Message(0, "%d doodads", int(GetDoodadCount()));
    g_Scene->CreateLineGroup(&PathLineGroup, 1);
    g_Scene->CreateLineGroup(&LocationLineGroup, 1);
    InitializeMapEntities();

    UpdateWeatherBlend();
    ApplyTileLayers(false);
    if (Terrain != nullptr)
    {
        Terrain->InvalidateRect(0, 0, Width + 1, Height + 1);
        Terrain->Refresh();
    }
    if (!GroundFlags.IsEmpty())
    {
        // The two calls merge into one pending region with mask 5. An empty grid means no map size
        // was set, and then there is nothing to mark.
        MarkGroundFlagsDirty(0, 0, 2 * Width, 2 * Height, 1);
        MarkGroundFlagsDirty(0, 0, 2 * Width, 2 * Height, 4);
        SetUpdateFlags(1 | 2 | 4 | 8 | 16);
    }
    if (Terrain != nullptr)
        Terrain->UpdatePhysics();
}

void GWorld::RefreshMarkerDisplays(int32)
{
    // Markers exist only in the map editor: in the game the marker mode
    // stays 0 and both display flags stay false, so no kind is shown.
}

void GWorld::UpdatePerFrame(int32)
{
    if (g_Scene == nullptr)
        return;
    // Both groups are emptied on each call, so the path and location lines must be drawn anew
    // afterwards and do not pile up.
    g_Scene->ClearLineGroup(PathLineGroup);
    g_Scene->ClearLineGroup(LocationLineGroup);
}

// The upper bounds are inclusive: on a map 64 wide, x = 70 becomes 64, which is a valid vertex but
// one past the last cell, 63. A coordinate that is not a number fails each comparison and comes
// back unchanged.
GVector2 GWorld::ClampToMap(const GVector2& point) const
{
    GVector2 clamped = point;
    if (clamped.x < 0.0f)
        clamped.x = 0.0f;
    if (clamped.x > float(Width))
        clamped.x = float(Width);
    if (clamped.y < 0.0f)
        clamped.y = 0.0f;
    if (clamped.y > float(Height))
        clamped.y = float(Height);
    return clamped;
}

// Heights, colours and weights have one entry per cell corner, and the ground heights have twice
// the resolution. For 64 x 32 that is 65 x 33 and 129 x 65.
void GWorld::CreateGrids(int32 width, int32 height)
{
    Heights.Resize(width + 1, height + 1, 0, 0, true, 0);
    GroundHeights.Resize(2 * width + 1, 2 * height + 1, 0, 0, true, 0);
    Colours.Resize(width + 1, height + 1, 0, 0, true, 0);
    Blends.Resize(width + 1, height + 1, 0, 0, true, 0);
    CreateOtherGrids(width, height);
}

void GWorld::CreateLoadGrids(int32 width, int32 height)
{
    // The grids the load writes whole need no zeros from the system: the
    // heights are read from the map before anything asks for them, and the
    // ground grid is made from them at the end of the terrain. Their blocks
    // may be those of the world freed before.
    const bool heightsKept = Heights.GetWidth() == width + 1 && Heights.GetHeight() == height + 1;
    // Both comparisons must be made before the resizing below, which changes the sizes they look
    // at.
    const bool groundKept = GroundHeights.GetWidth() == 2 * width + 1 && GroundHeights.GetHeight() == 2 * height + 1;
    Heights.ResizeForOverwrite(width + 1, height + 1);
    GroundHeights.ResizeForOverwrite(2 * width + 1, 2 * height + 1);
    // Joined with the old value so that a second call with the same size does not lose the mark of
    // a first one whose cells were still not written.
    HeightsUnwritten = HeightsUnwritten || !heightsKept;
    GroundUnwritten = GroundUnwritten || !groundKept;
    // The colours and the layer weights of a world that had none are read
    // whole from their chunks (the planes of the layers a map does not
    // weigh cleared), and nothing reads them before the terrain's end,
    // where a map without them gets zeros (LoadTerrain). A world's own keep
    // their values in place when resized, as a map's later height map asks.
    if (Colours.IsEmpty())
    {
        Colours.ResizeForOverwrite(width + 1, height + 1);
        ColoursUnwritten = true;
    }
    else
        Colours.Resize(width + 1, height + 1, 0, 0, true, 0);
    if (Blends.IsEmpty())
    {
        Blends.ResizeForOverwrite(width + 1, height + 1);
        BlendsUnwritten = true;
    }
    else
        Blends.Resize(width + 1, height + 1, 0, 0, true, 0);
    CreateOtherGrids(width, height);
}

// Zeroes the grids whose mark is still raised, for a load that did not fill them. Code that fills
// a grid has to lower its mark before this runs, or the loaded values are wiped.
void GWorld::ClearUnwrittenGrids()
{
    if (HeightsUnwritten)
        ZeroCells(Heights);
    if (GroundUnwritten)
        ZeroCells(GroundHeights);
    HeightsUnwritten = GroundUnwritten = false;
    ClearUnwrittenColoursAndWeights();
}

void GWorld::ClearUnwrittenColoursAndWeights()
{
    if (ColoursUnwritten)
        ZeroCells(Colours);
    if (BlendsUnwritten)
        Blends.ClearPlanes(0, kWeightedLayers);
    // Lowering the marks makes a repeated call do nothing, so values written later are kept.
    ColoursUnwritten = BlendsUnwritten = false;
}

// Sets the map size and makes the grids common to both ways of creating a world. A size that is no
// multiple of kParcelCells is rounded down for tiles and units, leaving cells that no tile covers.
void GWorld::CreateOtherGrids(int32 width, int32 height)
{
    Width = width;
    Height = height;
    const int32 tilesX = width / kParcelCells;
    const int32 tilesZ = height / kParcelCells;
    WaterHeights.Resize(width + 1, height + 1, 0, 0, true, 0);
    Tiles.Resize(tilesX, tilesZ, 0, 0, true, 0);
    // -1 stands for no sector. A zero here would assign each tile to sector 0.
    for (int32 i = 0; i < Tiles.GetSize(); ++i)
        Tiles.GetData()[i].Value = -1;
    GroundFlags.Resize(2 * width, 2 * height, 0, 0, true, 0);
    GroundGridWidth = 2 * width;
    GroundGridHeight = 2 * height;
    UnitGrid.Resize(tilesX, tilesZ, 0, 0, true, 0);
    // Cleared before resizing so that no block of the previous map is carried over.
    TileVectorBlocks.Clear();
    TileVectorBlocks.Resize(Tiles.GetSize());
    // Comes last, so that the terrain is given the grids in their new sizes.
    SetGrids();
}

void GWorld::SetGrids()
{
    if (Terrain != nullptr)
        Terrain->SetGrids(Heights, GroundHeights, Colours, Blends, Tiles, WaterHeights, GroundFlags);
}

GTerrainGrids GWorld::GetTerrainGrids() const
{
    return {Heights, GroundHeights, Colours, Blends, Tiles, WaterHeights, GroundFlags};
}

// Keeps a single pending rectangle and mask, and grows both to take in each new request. With (0,
// 0, 10, 10) mask 1 pending, adding (20, 5, 30, 8) mask 4 gives (0, 0, 30, 10) with mask 5. The
// result may thus cover cells and bits that no caller asked for, but it never covers less.
void GWorld::MarkGroundFlagsDirty(int32 x0, int32 z0, int32 x1, int32 z1, uint8 mask)
{
    if (!GroundFlagsPending)
    {
        GroundFlagsRect[0] = x0;
        GroundFlagsRect[1] = z0;
        GroundFlagsRect[2] = x1;
        GroundFlagsRect[3] = z1;
        GroundFlagsMask = mask;
        GroundFlagsPending = true;
        return;
    }
    GroundFlagsMask = uint8(GroundFlagsMask | mask);
    GroundFlagsRect[0] = x0 < GroundFlagsRect[0] ? x0 : GroundFlagsRect[0];
    GroundFlagsRect[1] = z0 < GroundFlagsRect[1] ? z0 : GroundFlagsRect[1];
    GroundFlagsRect[2] = x1 > GroundFlagsRect[2] ? x1 : GroundFlagsRect[2];
    GroundFlagsRect[3] = z1 > GroundFlagsRect[3] ? z1 : GroundFlagsRect[3];
}

void GWorld::HideOverlayFrames()
{
    GLayoutUse layout(Engine());
    if (layout.Layout == nullptr)
        return;
    for (uint32 frame : OverlayFrames)
    {
        // The image is taken away as well as the visibility, so showing the frame again later does
        // not bring back the old picture.
        layout.Layout->SetImage(frame, 0, 0);
        layout.Layout->SetVisible(frame, false);
    }
}

// Takes the vertex out of its location's list before freeing it, so the location is not left with
// an index that may be reused. A location that loses its last vertex is removed too.
void GWorld::RemoveLocationVertex(int32 index)
{
    if (!LocationVertices.IsValidIndex(index))
        return;
    const int32 location = LocationVertices[index].Location;
    if (Locations.IsValidIndex(location))
    {
        GArray<int32>& vertices = Locations[location].Vertices;
        for (int32 i = 0; i < vertices.GetCount(); ++i)
            if (vertices[i] == index)
            {
                vertices.Remove(i);
                break;
            }
        if (vertices.GetCount() == 0)
            Locations.Remove(location);
    }
    LocationVertices.Remove(index);
}

void GWorld::RemovePathNode(int32 index)
{
    if (!PathNodes.IsValidIndex(index))
        return;
    const int32 path = PathNodes[index].Path;
    if (Paths.IsValidIndex(path))
    {
        GWPath& owner = Paths[path];
        // Finds the first occurrence only. On a back-and-forth path that is the one on the outward
        // leg, and RemoveNodeAt takes out the matching entry of the return leg.
        for (int32 i = 0; i < owner.Nodes.GetCount(); ++i)
            if (owner.Nodes[i] == index)
            {
                owner.RemoveNodeAt(i);
                break;
            }
        if (owner.Nodes.GetCount() == 0)
            Paths.Remove(path);
    }
    PathNodes.Remove(index);
}

// Removes an entry of the node list and, on a back-and-forth path, its second mention, so that the
// list stays 0 .. n-1, n-2 .. 1 without the node. NodeCount counts distinct nodes, not list
// entries. Paths of two nodes or fewer have no return entries.
void GWPath::RemoveNodeAt(int32 p)
{
    if (p < 0 || p >= Nodes.GetCount())
        return;
    const int32 n = NodeCount;
    Nodes.Remove(p);
    if (Kind == kBackAndForth && n > 2)
    {
        // The mirror index applies to the list after the first removal. Take n = 4 and the list A
        // B C D C B. Removing B at 1 leaves A C D C B, and index 8 - 1 - 3 = 4 is the other B.
        // Removing A at 0 leaves B C D C B, where index 4 drops the closing B, since B is now the
        // start.
        const int32 mirror = p == 0 ? 2 * n - 4 : p == n ? n - 2 : 2 * n - p - 3;
        if (mirror >= 0 && mirror < Nodes.GetCount())
            Nodes.Remove(mirror);
    }
    --NodeCount;
}

void GWorld::LoadRangeMaterials()
{
    // No unit has its ranges shown at first; -1 is the mark for that.
    RangeUnit = -1;
    GIEngine& engine = Engine();
    for (int i = 0; i < kRangeMaterialCount; ++i)
        if (IsPresent(kRangeMaterialNames[i]))
            engine.LoadMaterial(RangeMaterials[i], kRangeMaterialNames[i]);
}

void GWorld::ReleaseRangeDisplays()
{
    // The rings are cleared while the range materials are still held, and the materials are
    // released after that.
    ClearRangeRings();
    RangeUnit = -1;
    GIEngine& engine = Engine();
    for (uint32& material : RangeMaterials)
    {
        engine.ReleaseMaterial(material);
        // Zeroing the handles keeps a later release from giving back the same material twice.
        material = 0;
    }
}
