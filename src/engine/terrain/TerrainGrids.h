#pragma once
// The grids a world hands its terrain at creation, shared by reference (the
// terrain then makes none of its own of those sizes): vertex heights, fine
// heights, colours, layer weights, tiles, water levels and the fine cell
// flags (which may be empty).

#include "core/templates/Field.h"
#include "engine/terrain/LayerWeightGrid.h"
#include "engine/terrain/TerrainTypes.h"
#include "platform/Types.h"

struct GTerrainGrids
{
    GField<float> Heights;
    GField<float> FineHeights;
    GField<uint32> Colours;
    GLayerWeightGrid Layers;
    GField<GTile> Tiles;
    GField<float> WaterLevels;
    GField<uint8> FineCellFlags;
};
