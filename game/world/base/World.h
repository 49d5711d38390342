#pragma once
// GWorld: the one world of a loaded map. It owns the scene it asked the
// engine for, the map's grids and tiles, the twelve players, the map's
// objects in slot heaps (indices are the handles everything keeps), the
// weather and the map data of the scripts. There is one world at a time,
// reached through GetWorld(); its scene through GetWorldScene(). The game
// view creates it, loads a map into it, initialises it and deletes it when
// the mission ends. The world has no thread and no update loop of its own.
//
// The members are declared in the world's fixed order, group by group.
// Operations live in one file per concern: World.cpp (construction,
// destruction, initialisation), Tiles.cpp (tiles and sectors), Players.cpp
// (players and the generator), WorldWeather.cpp (weather); further
// concerns add their own files.
//
// Differences from the obvious:
// - Stored sectors, players and weather come from other players' saved
//   games: a damaged record is refused with a thrown GError and nothing is
//   read past its chunk (see LoadSectors, LoadPlayers6, LoadWeather).
// - Sky, cloud and environment names are confined to relative names inside
//   the search paths; any other is refused with a warning and no texture.
//
// Main thread only.

#include <functional>
#include <memory>

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "core/templates/Field.h"
#include "core/templates/Heap.h"
#include "core/templates/HeapDRB.h"
#include "engine/terrain/SurfaceFeatureTypes.h"
#include "engine/terrain/TerrainGrids.h"
#include "engine/terrain/TerrainTypes.h"
#include "game/world/base/LocationsPaths.h"
#include "game/world/base/MapLoading.h"
#include "game/world/base/Objective.h"
#include "game/world/base/CombatLogic.h"
#include "game/world/base/Camera.h"
#include "game/world/base/Player.h"
#include "game/world/base/RouteServices.h"
#include "game/world/base/Sector.h"
#include "game/world/base/Weather.h"
#include "platform/Types.h"

class GIEngine;
class GIScene;
class GStream;
class GTerrain;
class GGraph;
class GObstacleBlocks;
class GTerrainBlockBuilder;
class GImage;
class GAUnit;
class GUnit;
class GWUnit;
class GPlacedUnits;
class GISoundSys;
struct GMapEntities;
struct GRay;
G_TYPE_NAME(GGraph, "class GGraph")

// The kinds of unit the world's damage table has rows for, and the weapon
// kinds it has columns for.
constexpr int kDamageRows = 8;
constexpr int kDamageColumns = 6;
// Row 7 of the damage table: crews standing in the open.
constexpr int kDamageRowExposedCrew = 7;

// The world's camera as the constructor sets it up.
struct GWorldCamera
{
    GVector3 Position{0.0f, 0.0f, 0.0f};
    // Heading and pitch, radians.
    float Yaw = 0.0f;
    float Pitch = 0.0f;
    // Pitch limits (radians) and distance limits (world units).
    float MinPitch = 0.0f;
    float MaxPitch = 0.0f;
    float MinDistance = 0.0f;
    float MaxDistance = 0.0f;
    // Radians.
    float FieldOfView = 0.0f;
    float NearPlane = 0.0f;
    float FarPlane = 0.0f;
    bool ProjectionDirty = true;
};

// One tile layer of the map: the terrain material of its tiles.
struct GTileLayer
{
    GBaseString<char> MaterialName;
    int32 Flags = 0;
};
G_RELOCATABLE(GTileLayer)

// The world indices of the units in one 16 by 16 cell.
struct GUnitIndices
{
    GArray<int32> Indices;
};
G_RELOCATABLE(GUnitIndices)

// The obstacle-block indices registered in one tile.
struct GVectorBlockIndices
{
    GArray<int32> Indices;
};
G_RELOCATABLE(GVectorBlockIndices)

// Where an obstacle was removed: graphs look for freed edges around it.
struct GInvalidatedCircle
{
    uint16 Type = 0;
    float X = 0.0f;
    float Z = 0.0f;
    float R = 0.0f;
};
G_RELOCATABLE(GInvalidatedCircle)

// A missing asset the player has already answered during a load.
struct GMissingAssetPair
{
    GBaseString<char> Missing;
    GBaseString<char> Replacement;
};
G_RELOCATABLE(GMissingAssetPair)

// A weapon-range ring of the selected unit.
struct GUnitRangeProp
{
    float Radius = 0.0f;
    int32 Kind = 0;
    uint32 WeaponBits = 0;
    int32 ShapeId = -1;
};
G_RELOCATABLE(GUnitRangeProp)

// Ring kinds and the display flags of UpdateUnitRanges.
enum GRangeKind : int32
{
    kRangeMin = 0,
    kRangeMax = 1,
    kRangeBuy = 2,
    kRangeSupport = 3,
    kRangeAirstrike = 4,
};
enum GRangeDisplayFlag : int32
{
    kShowWeaponRanges = 1,
    kShowBuyRange = 2,
    kShowSupportRange = 4,
    kShowAirstrikeRange = 8,
};

// A unit of a saved game that did not come back: its world index, its
// prototype's file name and why (the prototype is missing, or its state no
// longer fits the prototype).
struct GDroppedUnit
{
    int32 WorldIdx = -1;
    GBaseString<char> Prototype;
    GBaseString<char> Reason;
};
G_RELOCATABLE(GDroppedUnit)

// Handles of the overlay resources, in the order the world holds them.
enum GWorldDecal : int
{
    kDecalSelectionRect = 0,
    kDecalSelectionLine1,
    kDecalSelectionLine2,
    kDecalArrow,
    kDecalCoverPoint,
    kDecalCoverPointActive,
    kDecalCoverPoint2,
    kDecalSelectionCamouflage,
    kDecalDirectSelection,
    kDecalAirstrikeA10,
    kDecalAirstrikePhoto,
    kDecalAirstrikeF117,
    kDecalAirstrikeTomahawk,
    kDecalHeroAmmo,
    kDecalHeroDefense,
    kDecalHeroCamouflage,
    kDecalHeroEmpty1,
    kDecalHeroEmpty2,
    kDecalHeroEmpty3,
    kDecalHeroRepair,
    kDecalHeroMedic,
    kWorldDecalCount,
};
constexpr int kWorldIconCount = 7;
constexpr int kOverlayFrameCount = 4;
constexpr int kRangeMaterialCount = 11;

class GWorld
{
public:
    // Stops the program with "Duplicate World creation" while another
    // world exists. sceneOption is the scene's create-physics flag.
    GWorld(uint32 font, uint32 parentFrame, uint32 logicFrame, int32 sceneOption);

    // --- the virtual table, in slot order ---
    virtual ~GWorld();
    virtual bool IsEditMode() const { return false; }
    // Editing hooks of the map editor; nothing in the game calls them.
    virtual int32 EditingHook1(int32, int32, int32) { return -1; }
    virtual void EditingHook2(int32, int32) {}
    virtual void EditingHook3(int32, int32, int32) {}
    virtual void EditingHook4(int32, int32, int32) {}
    virtual void EditingHook5(int32, int32, int32) {}
    virtual void EditingHook6(int32, int32, int32) {}
    virtual bool EditingHook7(int32, int32) { return false; }
    virtual int32 EditingHook8(int32) { return 0; }
    // Hands arg to the editing markers of paths, path nodes and locations.
    virtual void RefreshMarkerDisplays(int32 arg);
    // Clears the path and location displays.
    virtual void UpdatePerFrame(int32 arg);

    GWorld(const GWorld&) = delete;
    GWorld& operator=(const GWorld&) = delete;

    // Once, right after a successful load.
    void Initialize();

    // --- map ---
    int32 GetWidth() const { return Width; }
    int32 GetHeight() const { return Height; }
    GTerrain* GetTerrain() const { return Terrain; }
    // x clamped to 0..W, z (the vector's y) to 0..H.
    GVector2 ClampToMap(const GVector2& point) const;
    // Hands the tile layers to the terrain: texture layer i "tiles/<name>",
    // flora and flags of layer i - 1 for the weighted layers; slots without
    // a layer are cleared. refreshAll redraws the whole map once per layer.
    void ApplyTileLayers(bool refreshAll);
    // The image sheet and the five images of the units' overlay frames.
    void SetMarkerResources(uint32 sheet, int32 image0, int32 image1, int32 image2, int32 image3, int32 image4);
    uint32 GetMarkerSheet() const { return MarkerSheet; }
    const int32* GetMarkerImages() const { return MarkerImages; }
    bool IsInsideMap(float x, float z) const
    {
        return x >= 0.0f && x < float(Width) && z >= 0.0f && z < float(Height);
    }
    // Gives every grid its size for a map of width by height cells, filled
    // with zeros (tiles in no sector), and shares them with the terrain when
    // there is one.
    void CreateGrids(int32 width, int32 height);
    // Hands the world's grids to the terrain, which shares their buffers.
    void SetGrids();
    // The grids the terrain shares, for its creation.
    GTerrainGrids GetTerrainGrids() const;

    // --- search-graph updates ---
    void SetUpdateFlags(uint16 bits) { PendingGraphUpdates |= bits; }
    uint16 GetUpdateFlags() const { return PendingGraphUpdates; }
    void ClearUpdateFlags(uint16 bits) { PendingGraphUpdates = uint16(PendingGraphUpdates & ~bits); }

    // --- search graphs (game/navigation) ---
    // Appends the graphs of the open "GRPH" chunk to the stored list;
    // throws GError on damaged data. Skipped unread in edit mode.
    void LoadSearchGraph(GStream& stream);
    // Read from the map; the live graphs the searches use are apart.
    const GArray<GGraph*>& GetStoredSearchGraphs() const { return SearchGraphs; }
    // Queues the circle unless the very same one is queued; the list lives
    // as long as the world and is not saved.
    void AddInvalidatedCircle(uint16 typeBits, float x, float z, float r);
    const GArray<GInvalidatedCircle>& GetInvalidatedCircles() const { return InvalidatedCircles; }

    // --- placed-path queries (game/navigation) ---
    // A back-and-forth path is closed: its last entry joins its first.
    // An index naming no path (a script's or a saved game's) is refused
    // with a warning: -1 from the node queries, false from the others.
    // Position in the path's entry list of the entry nearest to point, or
    // -1. The bounded form starts its bound, compared with squared
    // distances, at 10 2/3.
    int32 GetNearestWPathNode(const GVector2& point, int32 path, float& bestDistSq, bool bounded) const;
    int32 GetNearestWPathNodeIndex(const GVector2& point, int32 path, bool bounded) const;
    // The nearest point on the path's segments; one node: the node; no
    // node: (0, 0).
    bool GetNearestPathPoint(int32 path, const GVector2& point, GVector2& nearest) const;
    // The smallest distance to the path's segments; no node: the largest
    // float.
    bool GetPathDistance(const GVector2& point, int32 path, float& distance) const;

    // --- ground flags ---
    // Marks the half-unit cells [x0, x1) x [z0, z1) for recomputation of
    // the bits in mask; pending rectangles merge into their union.
    void MarkGroundFlagsDirty(int32 x0, int32 z0, int32 x1, int32 z1, uint8 mask);

    // --- overlays ---
    void HideOverlayFrames();

    // --- locations and paths ---
    // Each also drops the vertex (node) from its owner's list and removes
    // an owner left empty. A free or out-of-range index does nothing.
    void RemoveLocationVertex(int32 index);
    void RemovePathNode(int32 index);

    // --- tiles and sectors (Tiles.cpp) ---
    // The tile under (x, z), or null outside 0 <= x < W, 0 <= z < H.
    const GTile* TileAt(float x, float z) const
    {
        if (!(x >= 0.0f && x < float(Width) && z >= 0.0f && z < float(Height)))
            return nullptr;
        const int32 column = int32(x * (1.0f / kParcelCells));
        const int32 row = int32(z * (1.0f / kParcelCells));
        if (column >= Tiles.GetWidth() || row >= Tiles.GetHeight())
            return nullptr;
        return Tiles.GetData() + row * Tiles.GetWidth() + column;
    }
    bool TileHasAnyFlag(float x, float z) const;
    bool IsTileOpen(float x, float z) const
    {
        const GTile* tile = TileAt(x, z);
        return tile != nullptr && ::IsTileOpen(*tile);
    }
    bool TileHasFlag8(float x, float z) const;
    bool IsAreaOnOpenTiles(const GVector2& centre, float halfSize, bool strict) const;
    bool IsSectorFlag4Set(int32 sector) const;
    bool IsSectorFlag8Set(int32 sector) const;
    void SetSectorEnabled(int32 sector, bool enabled);
    void SetSectorFlag8(int32 sector, bool on);
    void SetSectorsChanged() { SectorsChanged = true; }
    bool AreSectorsChanged() const { return SectorsChanged; }
    void RefreshTileSectorFlags();
    // The logic frame's step: re-shows what stands on changed sectors.
    void ApplySectorChanges();
    // Throws GError on a damaged record; the heap is then empty.
    void LoadSectors(GStream& stream);
    void SaveSectors(GStream& stream) const;
    // The ground-flag cell under (x, z) conceals; true off the ground grid.
    bool IsConcealingGroundAt(float x, float z) const;
    // The direct-control marker under a live unit; an index that names no
    // live unit only removes the marker.
    void SetUnitMarkerDecal(int32 unitIndex, float size);

    // --- players and the generator (Players.cpp) ---
    // Whether index names a row of the player table. Units of no player
    // carry -1; scripts and senders may send any number.
    static bool IsPlayerIndex(int32 index) { return index >= 0 && index < kPlayerCount; }
    // The record of a player, or null for an index outside the table.
    GPlayer* FindPlayer(int32 index) { return IsPlayerIndex(index) ? &Players[index] : nullptr; }
    const GPlayer* FindPlayer(int32 index) const { return IsPlayerIndex(index) ? &Players[index] : nullptr; }
    // The record of a player. Outside the table the answer is nobody's
    // record (no controller, no team, no money) and what a caller writes
    // to it is dropped at the next call.
    GPlayer& GetPlayer(int32 index) { return IsPlayerIndex(index) ? Players[index] : ClearedNobody(); }
    const GPlayer& GetPlayer(int32 index) const { return IsPlayerIndex(index) ? Players[index] : NobodyRecord(); }
    int32 GetLocalPlayer() const;
    int32 GetLocalPlayerField() const { return LocalPlayer; }
    void SetLocalPlayer(int32 player) { LocalPlayer = player; }
    int32 GetLocalPlayerConstant() const { return LocalPlayer != 0 ? 0 : 7; }
    bool IsLocalPlayer(int32 player) const;
    bool IsHumanPlayer(int32 player) const;
    bool AreAllies(int32 a, int32 b) const;
    // Either reveal flag: every unit counts as known and may be pointed at.
    bool IsEverythingVisible() const { return RevealAll || RevealMap; }
    // Grants of the game logic: the amount times the player's income factor.
    void GrantMoney(int32 player, int32 amount);
    // A participant left a multiplayer game: its money goes to its team.
    void ApplyPlayerDeparture(int32 player);
    float RandomFloat(float range);
    float RandomFloatSigned(float range);
    uint32 Random(uint16 range);
    int32 GetRandomSeed() const { return RandomSeed; }
    void SetRandomSeed(int32 seed) { RandomSeed = seed; }
    void SavePlayers(GStream& stream) const;
    // Each reads exactly the twelve records of its format from the open
    // chunk; a chunk of any other size is refused before anything changes.
    void LoadPlayers6(GStream& stream);
    void LoadPlayers5(GStream& stream);
    void LoadPlayers4(GStream& stream);
    void LoadPlayers3(GStream& stream);

    // --- weather (WorldWeather.cpp) ---
    void SetSkyPreset(int32 index, float blendSeconds);
    void UpdateWeatherBlend();
    // Stops the program with "Invalid index." for a slot not in use.
    void SetDefaultWeather(int32 index);
    void SetSkyBox(const char* name);
    void SetClouds(const char* name);
    void SetEnvironmentMap(const char* name);
    void SaveWeather(GStream& stream) const;
    // Throw GError on values that are not finite or a bad preset index.
    void LoadWeather(GStream& stream);
    void LoadWeather_OLD(GStream& stream);
    // Either record, checked whole before the world takes any of it.
    void LoadStoredWeather(GStream& stream, bool old);
    GHeap<GWWeather>& GetWeatherPresets() { return WeatherPresets; }
    int32 GetCurrentWeather() const { return CurrentWeather; }
    float GetWeatherBlendFactor() const { return WeatherBlendFactor; }
    float GetWeatherBlendTime() const { return WeatherBlendTime; }
    const GWeatherState& GetEffectiveWeather() const { return WeatherEffective; }
    const GBaseString<char>& GetSkyBoxName() const { return SkyBoxName; }
    const GBaseString<char>& GetCloudsName() const { return CloudsName; }
    const GBaseString<char>& GetEnvironmentMapName() const { return EnvironmentMapName; }

    // --- range display materials ---
    void LoadRangeMaterials();
    void ReleaseRangeDisplays();

    // The marker mode names the kind whose editing markers are shown; the
    // game leaves it 0.
    int32 GetMarkerDisplayMode() const { return MarkerDisplayMode; }
    float GetDamageFactor(int32 row, int32 column) const { return DamageTable[row][column]; }
    const GWorldCamera& GetCamera() const { return Camera; }
    GWorldCamera& GetCamera() { return Camera; }

    // The overlay resources' handles, for the selection, range and icon
    // displays.
    uint32 GetOverlayFont() const { return OverlayFont; }
    uint32 GetDecalMaterial(int index) const { return DecalMaterials[index]; }
    uint32 GetIconPrototype(int index) const { return IconPrototypes[index]; }
    uint32 GetSelectionFont() const { return SelectionFont; }
    uint32 GetOverlayFrame(int index) const { return OverlayFrames[index]; }
    GDynamicDecalHandle GetUnitMarkerDecal() const { return UnitMarkerDecal; }
    uint32 GetRangeMaterial(int index) const { return RangeMaterials[index]; }
    uint32 GetOverlayLineGroup() const { return OverlayLineGroup; }
    uint32 GetPathLineGroup() const { return PathLineGroup; }
    uint32 GetLocationLineGroup() const { return LocationLineGroup; }

    // 1. Overlay font.
    uint32 OverlayFont = 0;
    // 2. Marker display mode.
    int32 MarkerDisplayMode = 0;
    uint32 MarkerSheet = 0;
    int32 MarkerImages[5] = {-1, -1, -1, -1, -1};
    // 3. Frames of the main window.
    uint32 ParentFrame = 0;
    uint32 LogicFrame = 0;
    // 4. Camera.
    GWorldCamera Camera;
    // 5. Players and the reveal flags.
    int32 LocalPlayer = 0;
    GPlayer Players[kPlayerCount];
    // What GetPlayer hands out for an index outside the table; never read
    // back, saved or hashed.
    GPlayer Nobody;
    GPlayer& ClearedNobody();
    static const GPlayer& NobodyRecord();
    // The lock-step generator's state.
    int32 RandomSeed = 0;
    bool RevealAll = false;
    bool RevealMap = false;
    // 6. Damage factors: rows by armour kind (row 7 exposed crews), columns
    // by weapon kind.
    float DamageTable[kDamageRows][kDamageColumns] = {};
    // 7. Overlay resources.
    uint32 SelectionFont = 0;
    uint32 OverlayFrames[kOverlayFrameCount] = {};
    uint32 DecalMaterials[kWorldDecalCount] = {};
    uint32 IconPrototypes[kWorldIconCount] = {};
    GDynamicDecalHandle UnitMarkerDecal;
    // 8. Map size in height-map cells, and the terrain (created through the
    // scene).
    int32 Width = 0;
    int32 Height = 0;
    GTerrain* Terrain = nullptr;
    // 9. Grids.
    GField<float> Heights;
    GField<float> GroundHeights;
    GField<uint32> Colours;
    GLayerWeightGrid Blends;
    GField<float> WaterHeights;
    GField<GTile> Tiles;
    bool GroundHeightsDirty = true;
    // The heights, the ground grid, the colours and the layer weights as a
    // load makes them hold no defined values until it writes them whole; a
    // load that fails before then clears them, so that no reader sees what
    // the memory held before.
    bool HeightsUnwritten = false;
    bool GroundUnwritten = false;
    bool ColoursUnwritten = false;
    bool BlendsUnwritten = false;
    // A platform was raised onto the ground grid since it was last made from
    // the heights.
    bool GroundPlatformsRaised = false;
    // 10. Tile layers and sectors.
    GArray<GTileLayer> TileLayers;
    GHeap<GSector> Sectors;
    bool SectorsChanged = false;
    GBaseString<char> SketchTexture;
    // 11. Object heaps.
    GHeap<GWPathNode> PathNodes;
    GHeap<GWPath> Paths;
    GHeap<GWLocationVertex> LocationVertices;
    GHeap<GWLocation> Locations;
    GHeap<GWObjective> Objectives;
    // 12. Weather.
    GHeap<GWWeather> WeatherPresets;
    int32 CurrentWeather = 0;
    float WeatherBlendFactor = 0.0f;
    float WeatherBlendTime = 0.0f;
    GWeatherState WeatherFrom;
    GWeatherState WeatherTo;
    GWeatherState WeatherEffective;
    // 13. The map's preview image.
    GImage* PreviewImage = nullptr;
    // 14. Loading state.
    GArray<GMissingAssetPair> MissingAssets;
    bool IgnoreMissingAssets = false;
    int32 ProgressStep = 0;
    int32 ProgressCounter = 0;
    // 15. Search graphs: stored (read from the map) and live.
    GArray<GGraph*> SearchGraphs;
    GArray<GGraph*> SearchGraphs2;
    GArray<GInvalidatedCircle> InvalidatedCircles;
    // 16. Ground flags: one byte per half-unit cell, 2W by 2H.
    GField<uint8> GroundFlags;
    int32 GroundGridWidth = 0;
    int32 GroundGridHeight = 0;
    bool GroundFlagsPending = false;
    int32 GroundFlagsRect[4] = {};
    uint8 GroundFlagsMask = 0;
    // 17. Overlay line group, graph updates, obstacle blocks per tile and
    // units per cell.
    uint32 OverlayLineGroup = 0;
    uint16 PendingGraphUpdates = 0;
    GArray<GVectorBlockIndices> TileVectorBlocks;
    GObjectField<GUnitIndices> UnitGrid;
    // 18. Map data for the scripts.
    GArray<GArray<uint8>> Scripts;
    GArray<GBaseString<char>> ScriptNames;
    GArray<GBaseString<char>> ScriptNames2;
    GArray<uint8> ScriptTypeUsage;
    GArray<uint8> ScriptTypeUsage2;
    GBaseString<char> MapInfo;
    // 19. Sky names.
    GBaseString<char> SkyBoxName;
    GBaseString<char> CloudsName;
    GBaseString<char> EnvironmentMapName;
    // 20. Displays; nothing in the game shows them.
    uint32 PathLineGroup = 0;
    bool ShowPaths = false;
    uint32 LocationLineGroup = 0;
    bool ShowLocations = false;
    // Range display (created with the world).
    uint32 RangeMaterials[kRangeMaterialCount] = {};
    int32 RangeUnit = -1;
    GArray<GUnitRangeProp> RangeRings;

    // --- map loading (WorldLoad.cpp) ---
    // Reads a whole map file and, at the end of its entity section, restores
    // the archive (null: only a warning). False, with the warning "Error
    // loading status stream: %s", when the file is damaged; the world is
    // then left as far as it was read. The callbacks may be null.
    // --- Live units (the operations are the units' own code). ---------------
    // The live unit at a world index, null when the index names none. Look
    // a unit up again after anything that may remove units.
    GUnit* GetUnit(int32 index) const { return UnitHeap.Get(index); }
    // A unit from a placed-unit description: its world index, or -1 when
    // the prototype is missing or the heap is full.
    int32 CreateUnit(const GAUnit& descriptor);
    // A unit for a player at (x, y, z) held by an owner (-1 none): its
    // world index, or -1.
    int32 CreateUnitForPlayer(int32 player, const char* prototypeFile, const GPoint3& position, float dir,
                              float hitPoints, int32 ownerIdx, const char* scriptId);
    // The barrier of a vehicle or gas cloud, its prototype chosen by size;
    // -1 for an owner of another kind or a missing barrier prototype.
    int32 CreateBarrier(int32 ownerIdx, float x, float z, float size);
    // The unit at the index rebuilt from another prototype, keeping its
    // index, description, colour and group. With pay the player pays the
    // price of the new prototype's mounted equipment; a player who cannot,
    // or a missing prototype, leaves the unit as it was.
    void ReplaceUnitByPrototype(int32 index, const char* prototypeFile, bool pay);
    void RemoveUnit(int32 index);
    // Every free unit of the player (-1: of every player) drops its attack
    // orders on the target.
    void CancelAttacksOnUnit(int32 target, int32 player);
    // Also makes the unit's container let it out first.
    void SafeRemoveUnit(int32 index);
    // Every live unit removed; the heap back to no slots.
    void RemoveAllUnits();
    int32 GetCivilianCount() const { return CivilianCount; }

    // The parcel grid: each 16-unit cell lists the units whose bounding
    // square touches it. Whoever moves a unit calls UpdateUnitOnParcel.
    void UpdateUnitOnParcel(int32 index, const GPoint3& previous);
    void AddUnitToParcels(int32 index);
    void RemoveUnitFromParcelsAt(int32 index, float x, float z);
    void RemoveUnitFromCurrentParcels(int32 index);
    bool IsUnitInParcel(int32 column, int32 row, int32 index) const;
    // Appends the units whose circle overlaps the given one, once each;
    // hidden and dying units, units in or out of the air against inTheAir,
    // moving units unless includeMoving, and those in leaveOut are skipped.
    void GetUnitsInArea(float x, float z, float radius, bool inTheAir, const GArray<int32>* leaveOut,
                        GArray<int32>& result, bool includeMoving) const;
    // The parcel cells [first, last] the square (x, z, half side r) covers.
    void GetParcelRange(float x, float z, float r, int32 range[4]) const;

    GHeapDRB<GUnit*> UnitHeap;
    int32 CivilianCount = 0;

    // --- Battle estimates, kills and experience (game/units/roster/WorldBattle.cpp).
    // A counted unit is live, not dying and not abandoned. Vectors hold one
    // float per row of the damage table.
    void CountUnitsByArmorType(float out[kDamageRows], const GArray<int32>& units) const;
    float GetArmorTypeRatio(int32 index, const float a[kDamageRows], const float b[kDamageRows]) const;
    // Damage per logic frame the units can deal to each row.
    void GetFirepower(const GArray<int32>& units, float out[kDamageRows], bool includeHidden, bool includeAircraft,
                      bool useBravery) const;
    // Adds the defenders' hit points per row to strength; the attackers'
    // firepower into firepower.
    void GetSideStrength(const GArray<int32>& attackers, const GArray<int32>& defenders, float firepower[kDamageRows],
                         float strength[kDamageRows], bool includeHidden, bool includeAircraft, bool useBravery) const;
    GBattleEstimate EstimateBattle(const GArray<int32>& attackers, const GArray<int32>& defenders, bool includeHidden,
                                   bool includeAircraft) const;
    float GetBestFirepowerAgainst(int32 index, const GArray<int32>& enemies, float divisor) const;
    void AwardExperience(int32 attackerIdx, int32 victimIdx, float amount);
    void RecordKill(int32 killerIdx, int32 victimIdx);
    // 0 to 4 by the hero's known skills and unspent points.
    int32 GetHeroRank(const GUnit& unit) const;
    void AlertAIGroup(int32 memberIdx, int32 otherIdx);

    bool Load(GStream* map, GIEntityArchive* archive, bool applyCamera, GLoadProgressCallback progress,
              GLoadTickCallback tick, GMissingAssetCallback missing, void* user);
    // The open "TERR" and "ENTS" chunks, their versions first.
    void LoadTerrain(GStream& stream);
    void LoadEntities(GStream& stream, GIEntityArchive* archive);
    // The throttled callbacks: at most one call per half second, immediate
    // progress reports apart.
    void ReportLoadProgress(int32 step, int32 total, bool immediate);
    void TickLoadCallback();
    // The resolved name of a missing asset (empty: drop the object); throws
    // "Map loading aborted" on the callback's answer 105.
    GBaseString<char> QueryMissingAsset(int32 kind, const char* label, const char* name, int32 flag);
    // Forgets the answered names and asks again.
    void ResetMissingAssets();
    const GImage* GetPreviewImage() const { return PreviewImage; }

    // --- heights (WorldHeights.cpp) ---
    // Bilinear over the vertex heights, the water levels and the half-unit
    // ground grid; 0 outside [0, W) x [0, H).
    float GetTerrainHeight(float x, float z) const;
    float GetWaterHeight(float x, float z) const;
    float GetGroundHeight(float x, float z) const;
    // out = (x, ground + offset, z).
    GVector3 PlaceOnGround(GVector3& out, float x, float z, float offset) const;
    // Rebuilds the ground grid from the heights when marked dirty.
    void RefreshGroundHeights();
    // Recomputes the pending ground-flag bits over the pending rectangle.
    void RefreshGroundFlags();
    // Every water level becomes the ground height minus 1.
    void UpdateWaterMap();

    // Loading state (WorldLoad.cpp).
    GLoadProgressCallback LoadProgress = nullptr;
    GLoadTickCallback LoadTick = nullptr;
    GMissingAssetCallback MissingAssetCallback = nullptr;
    void* LoadUser = nullptr;
    // Microseconds of the process timer at the last callback of each kind.
    int64 LastProgressTime = -10000;
    int64 LastTickTime = -10000;
    bool SawSearchGraph = false;
    bool SawScriptTypeUsage = false;

    // --- Placed units (game/units/roster/WorldPlacedUnits.cpp) -----------------------
    // The heaps of placed-unit and placed-building descriptions, made on
    // first use; each record's live unit is created and removed with it.
    GHeap<GWUnit>& GetPlacedUnits();
    GHeap<GWUnit>& GetPlacedBuildings();
    // The live units of a description's carried units first (depth first,
    // each refreshed from its description), then its own: its world index.
    int32 InitializeWUnitTree(GWUnit& description);
    // A placed description (building heap for building prototypes) made
    // during play, named by MakeUniqueName: its heap index, or -1 when the
    // prototype is missing. A position that is not finite stops the program.
    int32 CreateWUnit(int32 player, const char* prototypeFile, const GPoint2& position, float dir, float hitPoints);
    // Removes a used description and its live unit; other indices do nothing.
    void RemoveWorldUnit(int32 index);
    void RemoveBuildingUnit(int32 index);
    // Every description and live unit gone; both heaps and the unit heap
    // back to no slots.
    void RemoveAllPlacedUnits();
    // Carried descriptions take their container's position.
    void PlaceStoredUnitsAtContainers();
    // Each civilian source point gets max(1, MaxNumberOfCivilsOnMap / N).
    void ShareCivilians();
    // Cover points on ground their infantry cannot stand on are removed.
    void RemoveMisplacedCoverPoints();
    // Gives back the resources of unit prototypes no live unit uses.
    void ReleaseUnusedPrototypes();
    // The world index of the building whose floor holds (x, z), or -1;
    // the game logic's obstacle blocks answer it (Tiles.cpp).
    int32 GetBuildingAt(float x, float z) const;
    // Docks stand on the higher of water and terrain.
    void UpdateDockHeights();

    struct GPlacedUnitsDeleter
    {
        void operator()(GPlacedUnits* units) const;
    };
    std::unique_ptr<GPlacedUnits, GPlacedUnitsDeleter> PlacedUnits;

private:
    void ReadMapFile(GStream& stream, GIEntityArchive* archive, bool applyCamera);
    void ReadMapSection(GStream& stream, uint32 tag, GIEntityArchive* archive, bool applyCamera);
    void LoadMapWeather(GStream& stream);
    void ReadHeightMap(GStream& stream);
    // CreateGrids, but the heights, the ground grid, the colours and the
    // layer weights are left unwritten for the load to fill.
    void CreateLoadGrids(int32 width, int32 height);
    void ClearUnwrittenGrids();
    // Every grid but those four.
    void CreateOtherGrids(int32 width, int32 height);
    // Zeros for the colours and layer weights still unwritten: the terrain's
    // end gives them to a map without them, ClearUnwrittenGrids to a failed
    // load with the rest.
    void ClearUnwrittenColoursAndWeights();
    void ReadTiles(GStream& stream, bool oldForm);
    void FinishLoad();

public:
    // --- Navigation: the world's obstacle blocks (game/navigation) ---------
    // The obstacle polygons of the map, made on first use for the map's
    // size (a changed size starts an empty set).
    GObstacleBlocks& GetObstacleBlocks() const;
    GTerrainBlockBuilder& GetTerrainBlockBuilder();
    // Each replaces, cell by cell, the terrain-made blocks of its kind: the
    // closed cells (1), the blocking layers (2 and 16), dry land (4) and
    // water (8).
    void RebuildTileBlocks();
    void RebuildLayerBlocks();
    void RebuildLayerBlocks16();
    void RebuildShoreBlocks();
    void RebuildWaterBlocks();
    // Clears the overlay line group and, when ShowVectorBlocks is on, draws
    // every block but dry land edge by edge just above the ground in the
    // colour of its type (VectorBlockColour). The graph update runs it.
    void DrawVectorBlocks();
    // The debug display switch of the obstacle blocks.
    bool ShowVectorBlocks = false;
    mutable std::unique_ptr<GObstacleBlocks, void (*)(GObstacleBlocks*)> ObstacleBlocks{nullptr, nullptr};
    std::unique_ptr<GTerrainBlockBuilder, void (*)(GTerrainBlockBuilder*)> TerrainBlockBuilder{nullptr, nullptr};

    // --- Saved units (game/units/roster/WorldSavedUnits.cpp) ------------------------
    // The "UNIS" block of a saved game: the heap's slot count, then per slot
    // 0 (free) or 1 and a "UNIT" chunk with "v100", the prototype's file
    // name and the unit's state.
    void SaveUnits(GStream& stream) const;
    // Reads the block into an empty unit heap, every unit at its saved
    // index, in three passes (states, models, links). A unit whose
    // prototype is missing or whose state no longer fits is dropped, its
    // slot left free, and returned. A damaged block is thrown as a GError
    // ("Unit indexing error", "Unsupported unit type", "Unsupported unit
    // version", or the reader's own) and nothing of it stays in the heap.
    // Units draw from the generator while they are built: its seed is put
    // back.
    GArray<GDroppedUnit> LoadUnits(GStream& stream);
    // After a map's placed units came alive: descriptions refreshed, base
    // points listed, soldiers on the buildings under them, AI groups
    // started.
    void LinkLoadedUnits();
    void InitializeAIGroups();
    // Counts a civilian soldier in CivilianCount (and marks it counted).
    void CountCivilian(GUnit& unit);
    // World indices of the base-point units, for the game logic.
    GArray<int32> BasePoints;
    // --- Landing buildings (game/units/kinds/BuildingUnit.cpp) ---
    // The live landing building of the player nearest to (x, z) on the
    // ground that can take a delivery now (its delivery delay run out);
    // -1 when none. Ties go to the lower world index.
    int32 FindNearestFreeLandingBuilding(int32 player, float x, float z) const;
    // --- Route services (game/navigation) ----------------------------------
    // What this world's drivers ask for routes and obstacles: installed by
    // navigation when the game starts, gone with the world; null leaves them
    // to the process-wide services (GetRouteServices(const GWorld&)). Two
    // worlds in one process (two peers) never share their answers.
    std::unique_ptr<GIRouteServices> RouteServices;
public:
    // --- Camera ----
    // (WorldCamera.cpp.) Presentation only: read by the game view, never by
    // the simulation, and in no state hash. Pitch limits are Camera.MinPitch
    // and Camera.MaxPitch, zoom limits Camera.MinDistance and
    // Camera.MaxDistance, the overview's eye Camera.Position.
    void SetCameraType(int32 type);
    int32 GetCameraType() const { return CameraType; }
    // Free type only: the player camera's target range and "camera.ini".
    void SetupCamera();
    // The terrain loader's call once a map's terrain is in.
    void ResetCamera();
    void SetCameraAngles(float yaw, float pitch);
    void RotateCamera(float yawStep, float pitchStep) { SetCameraAngles(CameraYaw() + yawStep, Camera.Pitch + pitchStep); }
    // One step is two metres.
    void ZoomCamera(float steps);
    void PanCamera(float forward, float sideways);
    void SetCameraTarget(float x, float z);
    void SetCameraFollow(int32 mode, int32 id)
    {
        FollowMode = mode;
        FollowId = id;
    }
    GCameraState GetCameraState() const;
    // A state with a value that is not finite (from a damaged map or saved
    // game) is refused with a warning; the camera keeps its own.
    bool SetCameraState(const GCameraState& state);
    // The "CAM " record: 20 bytes; Load throws GError on a short record and
    // refuses non-finite values as SetCameraState does.
    void SaveCameraState(GStream& stream) const;
    void LoadCameraState(GStream& stream);
    // A curve index that names no used curve starts no flight.
    void StartCinematicCamera(int32 curve, int32 lookAtCurve, float maxSeconds, bool keepFinalView);
    void EndCinematicCamera();
    void ResetCinematicCamera();
    bool IsCinematicPlaying() const { return CinematicPlaying; }
    // The playing flight has run its curve or its maximum time (logic
    // frames); the rendered frame, or a skip without one, then ends it.
    bool IsCinematicFlightOver() const;
    bool IsUserControl() const { return UserControl; }
    // Seconds; 0 for an index not in use.
    float GetCameraCurveLength(int32 curve) const;
    void SampleCameraCurve(int32 curve, int32 lookAtCurve, bool useLookAt, float t, GVector3& eye, GVector3& look,
                           float& heading, float& elevation, float& fov, float& roll) const;
    // Once per rendered frame; stops the program with "Invalid CameraType"
    // for a type outside 0 to 2.
    void UpdateCamera(GICameraView& view);
    void RemoveCameraCurveNode(int32 node);
    // x and z of the live unit at the index (game/units); false for none.
    bool GetUnitGroundPosition(int32 index, float& x, float& z) const;
    // The listener the camera places each frame (null: none).
    // The sound system of the camera's listener and the ambient sounds
    // (null: silent).
    void SetCameraSoundSystem(GISoundSys* sound) { CameraSound = sound; }
    GISoundSys* GetSoundSystem() const { return CameraSound; }
    // Every ambient sound, in slot order, starts looping.
    void StartAmbientSounds();
    float CameraYaw() const { return Camera.Yaw; }
    const GVector3& GetCameraTarget() const { return CameraTarget; }
    float GetCameraZoom() const { return CameraZoom; }
    const GVector3& GetCameraEye() const { return CameraEye; }
    const GVector3& GetViewDirection() const { return ViewDirection; }

    int32 CameraType = kCameraFree;
    GVector3 CameraTarget{0.0f, 0.0f, 0.0f};
    float CameraZoom = 0.0f;
    // Minimum and maximum of the target's x, then of its z.
    float TargetRange[4] = {};
    GVector3 ViewDirection{0.0f, 0.0f, 1.0f};
    float SinYaw = 0.0f;
    float CosYaw = 1.0f;
    GVector3 CameraEye{0.0f, 0.0f, 0.0f};
    GVector3 SmoothedTarget{0.0f, 0.0f, 0.0f};
    float SmoothedZoom = 0.0f;
    // Seconds of the real-time clock; 0 makes the next update jump.
    double LastCameraUpdate = 0.0;
    int32 FollowMode = kFollowNone;
    int32 FollowId = -1;
    float CameraRoll = 0.0f;
    bool PlayerCamera = false;
    GCameraLimits CameraLimits;
    bool CinematicPlaying = false;
    bool CinematicKeepFinalView = false;
    int32 CinematicStartFrame = 0;
    int32 CinematicCurve = -1;
    int32 CinematicLookAtCurve = -1;
    float CinematicMaxSeconds = 0.0f;
    GCameraState CinematicSaved;
    bool UserControl = true;
    GHeap<GWCameraCurveNode> CameraCurveNodes;
    GHeap<GWCameraCurve> CameraCurves;
    GISoundSys* CameraSound = nullptr;

    // --- Ground picking and range display ----
    // Where the ray (origin, direction) meets the ground or water deeper
    // than 0.01; (-1, 0, -1) for none (WorldPicking.cpp).
    void PickGroundPoint(const GVector3& origin, const GVector3& direction, float& x, float& y, float& z) const;
    // Once per rendered frame: the rings of the unit (-1 none) for the
    // display flags (GRangeDisplayFlag); rebuilt only when the unit or the
    // flags change (game/units/roster/WorldRanges.cpp).
    void UpdateUnitRanges(int32 unit, int32 flags, float buyRadius);
    // Destroys the rings' ground shapes and empties the list.
    void ClearRangeRings();
    bool RangeDisplayEnabled = true;
    int32 RangeFlags = 0;

    // --- Selection and overlay ----
    // (game/units/WorldSelection.cpp.) Operation codes: bits 0-1 keep,
    // bits 2-3 set, the rest toggle; a hit unit's flags f become
    // ((f & keep) | set) ^ toggle, every other visited unit's f & keep.
    // Each change of bit 0 is written to the command stream.
    void SelectUnitsInFrustum(const GVector4 planes[4], int32 code);
    void SelectSameTypeInFrustum(const GVector4 planes[4], int32 model, int32 code);
    void SelectUnit(int32 index, int32 code);
    void SelectAllOwnUnits(int32 code);
    bool IsUnitSelected(int32 index) const;
    bool IsFerrySelected() const;
    void AssignSelectionToGroup(int32 group);
    void AddSelectionToGroup(int32 group);
    // Selects the group; pressed again with nothing changed it asks the
    // camera to move to the group (CameraRequest).
    void SelectGroup(int32 group);
    // Fills the twelve slots (see GGroupInfo); 0 to 9 for a selection that
    // mixes groups, else 10.
    int32 GetGroupInfo(int32 info[12]) const;
    // True exactly when the selection is the whole of the hot-key group and
    // the group has a member; x and z their mean position.
    bool GetGroupCentre(int32 group, float& x, float& z) const;
    // The game view's request to the camera: kind 1 moves it to the group.
    int32 CameraRequestKind = 0;
    int32 CameraRequestGroup = 0;
    // The overlay flag: unit names, bars and markers are shown.
    bool ShowUnitOverlays = true;
    // --- Orders and the frame loop (game/units/unit/UnitFrame.cpp) ----
    // The logic frame's unit step: every unit not stored in another, not
    // hidden and not a cover point refreshes once, in world-heap order.
    void RefreshUnits(int32 frame);
    // The units the parcel grid does not hold (buildings, cover points,
    // equipment and the other fixed kinds), in world-heap order, rebuilt at
    // the start of each unit step; near-unit searches read it beside the
    // grid.
    void RefreshUngriddedUnits();
    GArray<int32> UngriddedUnits;
    // --- Map entities ----
    // Doodads, roads and junctions (game/entities/MapEntities.h), made on
    // first use.
    GMapEntities& GetMapEntities();
    // The used doodad slots.
    int32 GetDoodadCount();
    // Junction updates and road rebuilds of every record, then the doodads'
    // obstacle blocks (Initialize runs it).
    void InitializeMapEntities();
    // Every map entity destroyed while the scene and terrain still exist
    // (the destructor runs it first).
    void ReleaseMapEntities();
    // Each removes a used record with what depends on it; other indices do
    // nothing. A road node leaves its road (removed with its last node) or,
    // as a junction's centre, removes the junction.
    void RemoveDoodad(int32 index);
    // Removes a river node and repairs (or removes) its river; nodes of
    // other rivers attached at it are let go.
    void RemoveRiverNode(int32 node);
    void RemoveRoadNode(int32 index);
    // Junction connections that touch a connection of another junction
    // are marked.
    void MarkJunctionContacts();
    // The doodad's obstacle block from the points of its "#Block" node
    // (their outline on the ground), filed in the world's blocks; the
    // block's index, or -1 when the points span no area (game/navigation).
    int32 AddDoodadBlock(int32 doodad, uint16 type, const GArray<GPoint3>& points);
    // Every block the doodad owns removed.
    void RemoveDoodadBlocks(int32 doodad);
    // The same outline for a unit's model part (a building's "#Block",
    // "#Indoor", "#Door" or "#roof"), owned by the unit.
    int32 AddUnitBlock(int32 unit, uint16 type, const GArray<GPoint3>& points);
    // One block removed (an index not in use is skipped), its circle
    // queued for the graph update.
    void RemoveUnitBlock(int32 index);
    // New type bits for a block in use.
    void SetBlockType(int32 index, uint16 type);
    // A cover-point unit of no player at a doodad's node, and its later
    // moves with the node (game/units): its world index, or -1.
    int32 CreateCoverPointUnit(const char* prototypeFile, const GPoint3& position, float heading);
    void MoveCoverPointUnit(int32 unit, const GPoint3& position, float heading);
    struct GMapEntitiesDeleter
    {
        void operator()(GMapEntities* entities) const;
    };
    std::unique_ptr<GMapEntities, GMapEntitiesDeleter> MapEntities;
public:
    // --- Minimap ----
    // The effective weather's light, fog, wind and effects on the scene,
    // the blend not advanced (the minimap picture puts its own light back).
    void ApplyWeatherToScene();
    // --- Mouse picking ----
    // (game/units/UnitPicking.cpp.) The unit the ray hits first among
    // those the local player can point at; -1 for none.
    int32 FindNearestUnit(const GRay& ray) const;
    // The unit the ray hits first among those the local player may select,
    // with the selection operation applied (as SelectUnit); -1 for none,
    // and then only the keep mask is applied.
    int32 SelectUnitWithRay(const GRay& ray, int32 code);
    int32 CountSelectedNonBuildings() const;

    // --- Blocking revision ----
    // Counts the obstacle changes (each invalidated circle): answers kept
    // against the obstacles ask again once it moves. Not simulation state.
    uint32 GetBlockingRevision() const { return BlockingRevision; }
    uint32 BlockingRevision = 0;
};

// Where a new world gets its scene: the engine's CreateScene unless a maker
// is set (a tool or test that wraps the scene); an empty maker restores it.
using GWorldSceneMaker = std::function<GIScene*(GIEngine& engine, bool withPhysics)>;
void SetWorldSceneMaker(GWorldSceneMaker maker);

// The world, or null.
GWorld* GetWorld();
// The world's scene, or null.
GIScene* GetWorldScene();

// MaxFloat(a, b): a when a > b, else b.
inline float MaxFloat(float a, float b)
{
    return a > b ? a : b;
}

// Search graphs are navigation's type: navigation installs how the world
// gives back the graphs it holds (stored and live) when it is destroyed.
using GSearchGraphDeleter = void (*)(GGraph*);
void SetSearchGraphDeleter(GSearchGraphDeleter deleter);
GSearchGraphDeleter GetSearchGraphDeleter();
