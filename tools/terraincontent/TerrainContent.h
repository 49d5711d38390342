#pragma once
// The terrain's generated content: the images of the ground-layer materials
// under data/tiles and of the flora models under data/flora (tileable
// noise, 512 x 512; the materials' own files ask for mip levels), a sketch
// image, and the 256 x 256 height field with its layer weights that the
// terrain preview and benchmark draw: hills, a valley and flat ground.
// Everything is a pure function of its arguments, so the build makes the
// same files every time.

#include <string>

#include "core/templates/Field.h"
#include "engine/terrain/LayerWeightGrid.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

class GImage;

// The five ground kinds, in tile-layer order 0..4.
constexpr int kGroundKinds = 5;
extern const char* const kGroundKindNames[kGroundKinds]; // "grass", "dirt", "rock", "sand", "snow"
// Their mean colours (0x00RRGGBB), what a picture shows where one weighs 1.
extern const uint32 kGroundKindColours[kGroundKinds];
constexpr int kLayerTextureSide = 512;

// A tileable layer image (R8G8B8): the kind's colour with noise that wraps
// at the edges; variant picks another noise.
void MakeLayerImage(GImage& image, int kind, int variant, int side = kLayerTextureSide);
// The flora images (A8R8G8B8 with alpha cut-outs): grass blades and leaves.
void MakeGrassImage(GImage& image);
void MakeBushImage(GImage& image);
// A 300 x 200 sketch: a pale map with a grid and a road.
void MakeSketchImage(GImage& image);

// The demonstration terrain: heights (side + 1)^2 with hills in the far
// half, a valley running across the middle and flat ground near the origin;
// layer weights by height and slope (sand in the valley, grass on the
// flat, rock on steep ground, snow on the hill tops; dirt in patches).
void MakeTerrainHeights(GField<float>& heights, int side = 256);
void MakeTerrainLayers(const GField<float>& heights, GLayerWeightGrid& layers);

// Writes every generated image under root. False (with the reason) when a
// file cannot be written.
bool GenerateTerrainContent(const std::string& root, std::string* failure = nullptr);

// The road content under data/roads: the road family "asphalt_1" and
// "asphalt_2" (256 x 128 texels: along the road by across it; grey asphalt
// between gravel shoulders, white edge lines and a dashed centre line,
// white in variant 1 and yellow in variant 2, whose material sets
// RoadAlign) and the junction "crossing_1" (256 x 256: asphalt framed by a
// white line).
constexpr int kRoadTextureLength = 256;
constexpr int kRoadTextureWidth = 128;
constexpr int kJunctionTextureSide = 256;
void MakeRoadImage(GImage& image, int variant);
void MakeJunctionImage(GImage& image);
// Writes the road images under root (terraincontent runs it after the
// terrain's own); false with the reason when a file cannot be written.
bool GenerateRoadContent(const std::string& root, std::string* failure = nullptr);
// The decal images under data/decals: "crater" and "scorch" (128 x 128,
// 4 x 4 cells as static decals) and the 32 x 32 "track" print, A8R8G8B8
// with the shape in the alpha. The materials beside them are authored.
enum class GDecalImage
{
    Crater,
    Scorch,
    TrackPrint,
};
extern const char* const kDecalImageNames[3]; // "crater", "scorch", "track"
void MakeDecalImage(GImage& image, GDecalImage kind);
bool GenerateDecalContent(const std::string& root, std::string* failure = nullptr);
