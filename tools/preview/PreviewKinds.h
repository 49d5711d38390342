#pragma once

// The kinds of picture the preview tool draws. Each kind lives in its own
// file of this folder and is listed once in kPreviewKinds (preview.cpp).

#include <functional>
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "platform/Types.h"

class GEngine;
class GImage;
class GIScene;
class GScene;
class GTerrain;
class GAWeather;
class GWorld;
class GAWorld;
class GIScene;

struct GPreviewArgs
{
    const char* What = nullptr; // what to draw: a file or map name, as the kind reads it
    const char* Out = nullptr;  // the TGA file to write (absolute)
    const char* Data = nullptr; // the data folder (absolute)
    int ExtraCount = 0;         // the kind's own arguments after the data folder
    char** Extra = nullptr;
};

struct GPreviewKind
{
    const char* Name;
    const char* Usage; // the arguments after the kind's name, for the usage text
    // Draws and writes the picture(s); returns the process's exit code and
    // says on stderr what failed.
    int (*Run)(GEngine& engine, const GPreviewArgs& args);
};

// Searches the data folder (absolute), then the data the build generates
// beside the tool; logs to "<tool>.log" in the temporary folder; starts the
// engine without sound, runs run on it and stops it. Returns run's code, or
// 1 (with a message naming tool) when the engine does not start.
int RunWithEngine(const std::string& data, const char* tool, const std::function<int(GEngine&)>& run);

// Writes image to path as TGA and deletes it; false (with a message) when
// there was no image or it could not be written.
bool SavePreviewImage(GImage* image, const char* path, const char* what);

int PreviewMaterial(GEngine& engine, const GPreviewArgs& args);
int PreviewModel(GEngine& engine, const GPreviewArgs& args);
int PreviewTerrain(GEngine& engine, const GPreviewArgs& args);
// The generated terrain drawn from above into a side x side picture (null
// when it cannot be drawn), with or without its flora; the caller deletes it.
GImage* DrawTerrainPreview(GEngine& engine, int side, bool flora = true);
// The same seen closer: the span x span cells around (x, z), the camera
// above that centre (flora shows within its reach of the centre).
GImage* DrawTerrainCloseUp(GEngine& engine, int side, bool flora, float x, float z, float span);
// The whole terrain without flora under the shadow of the cloud image
// (a texture name; the scale as GIScene::SetCloudTexture takes it), clouds
// on for the picture.
GImage* DrawTerrainUnderClouds(GEngine& engine, int side, const char* clouds, float cloudScale);
// A terrain of the scene seen from straight above without its flora: the
// span x span cells around (x, z) in a side x side picture.
GImage* DrawTerrainFromAbove(GEngine& engine, GIScene& scene, GTerrain& terrain, int side, float x, float z,
                             float span);
// preview map <file.map> <out.tga> [data folder] [side]: a map loaded into a
// world, its terrain from above and its "MINI" picture beside it.
int PreviewMap(GEngine& engine, const GPreviewArgs& args);
// Loads a map (with its ".ma2" archive when there is one) into a world as
// the game does; false when it cannot be read. With archive given, the
// archive read stays there for the caller.
bool LoadMapWorld(GWorld& world, const char* mapName, GAWorld* archive = nullptr);
// A map loaded into world (LoadMapWorld) with its tile layers on the
// terrain and the world initialised, its ground drawn from above into a
// side x side picture (A8R8G8B8), the map's extent filling it with z growing
// upwards; null when the map does not load. The caller deletes it.
GImage* DrawMapGround(GEngine& engine, GWorld& world, const char* mapName, int side, GAWorld* archive = nullptr);
// The side colour (0xAARRGGBB) the map preview marks a player's placed
// units in, by the player's colour number.
uint32 PreviewSideColour(int32 colour);
// That picture (3 side x side; null when the map does not load): the
// terrain on the left with the placed units that stand on the map (not
// hidden, not carried) marked in their side colours, the map's own preview
// scaled to side in the middle (black without one), the whole scene from
// above its centre on the right (a perspective view: the ground's base
// level fills it). The map and its ".ma2" are looked up through the
// search paths. The caller deletes it.
GImage* DrawMapPreview(GEngine& engine, const char* mapName, int side);
// The generated 256 x 256 terrain with its ground layers and flora, made in
// the scene (which deletes it with DestroyTerrain).
GTerrain* CreateGeneratedTerrain(GScene& scene);
// The same in a scene reached through its interface (the engine's scene).
GTerrain* CreateGeneratedTerrainIn(GIScene& scene);
int PreviewScene(GEngine& engine, const GPreviewArgs& args);
// The sample scene's camera and where its house and tank stand (x, z on
// the generated terrain); the view is drawn with this camera.
struct GSampleSceneCamera
{
    GVector3 Position;
    float Yaw, Pitch, Fov, Near, Far;
};
GSampleSceneCamera GetSampleSceneCamera(GTerrain& terrain);
constexpr float kSampleHouseX = 136.0f, kSampleHouseZ = 138.0f;
constexpr float kSampleTankX = 124.0f, kSampleTankZ = 134.0f;
// The sample scene drawn into a width x height picture (null when it cannot
// be drawn), with or without the terrain's flora; with minimap, its minimap
// (256 x 256) too. The caller deletes the images.
GImage* DrawSampleScene(GEngine& engine, int width, int height, bool flora, GImage** minimap = nullptr);
// The generated terrain's roads (PreviewTerrainRoads.cpp): a road along x
// at z = kPreviewJunctionZ into the junction, and one leaving it along -z.
constexpr float kPreviewJunctionX = 80.0f;
constexpr float kPreviewJunctionZ = 84.0f;
void AddPreviewRoads(GEngine& engine, GTerrain& terrain);
// Surface features on the generated terrain (PreviewTerrainDecals.cpp): a
// crater (static decal, 4 x 4 cells around its centre), a scorch mark
// (dynamic decal, about 6 x 6 cells) and a track two cells wide running
// north, all on the grass east of the flat ground (clear of the roads).
struct GPreviewCell
{
    int X, Z;
};
inline constexpr GPreviewCell kPreviewCrater{110, 40};
inline constexpr GPreviewCell kPreviewScorch{130, 40};
inline constexpr struct
{
    int X, Z0, Z1;
} kPreviewTrack{150, 26, 52};
void AddTerrainDecalsPreview(GScene& scene, GTerrain& terrain);
// The world's weather (PreviewWorld.cpp): the generated terrain in a world
// seen low across the map under "Default", or after frames logic frames of
// a 2-second blend to target; null when it cannot be drawn.
GImage* DrawWorldWeather(GEngine& engine, int width, int height, const GAWeather* target, int frames);
int PreviewWorld(GEngine& engine, const GPreviewArgs& args);
// Two presets of our own: a foggy dusk and a storm.
GAWeather MakeDuskWeather();
GAWeather MakeStormWeather();
// Navigation over a map (PreviewNavigation.cpp), its ground from above
// with z growing upwards, one pixel a world unit at side = the map's width.
// preview graph: the obstacle blocks in their colours, the stored search
// graph of the smallest movers (edges kGraphEdgeColour, nodes
// kGraphNodeColour) and the route SearchPathA finds between two corners
// (kGraphPathColour), written to path (start first) when given.
constexpr uint32 kGraphEdgeColour = 0xFF60A0FFu;
constexpr uint32 kGraphNodeColour = 0xFFFFFF00u;
constexpr uint32 kGraphPathColour = 0xFFFF2020u;
GImage* DrawSearchGraphPreview(GEngine& engine, const char* mapName, int side, GArray<GPoint2>* path = nullptr);
int PreviewGraph(GEngine& engine, const GPreviewArgs& args);
// preview routes: the map's units with the authored prototypes under a game
// logic; side 0's first squad, tank and truck are each sent off and their
// positions marked every 10 frames for frames frames (squad
// kRouteSquadColour, tank kRouteTankColour, truck kRouteTruckColour).
// goals gets the three goals, ends each unit's last position (the squad's
// members first, then the tank and the truck) when given.
constexpr uint32 kRouteSquadColour = 0xFFFFE000u;
constexpr uint32 kRouteTankColour = 0xFFFF2020u;
constexpr uint32 kRouteTruckColour = 0xFF20E0FFu;
struct GRoutesPicture
{
    GPoint2 Goals[3];                       // squad, tank, truck
    std::vector<GPoint2> Ends;              // squad members, tank, truck
    std::vector<std::vector<GPoint2>> Marks; // the marked positions, in the order of Ends
};
GImage* DrawUnitRoutesPreview(GEngine& engine, const char* mapName, int side, int frames,
                              GRoutesPicture* routes = nullptr);
int PreviewRoutes(GEngine& engine, const GPreviewArgs& args);
