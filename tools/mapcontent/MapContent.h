#pragma once
// The maps we author: a 256 x 256 skirmish map under "maps/multi/" and the
// small maps of the three scenario names under "maps/scenario/", described
// in code and written through the map writer (".map", ".ma2" and the
// mission locale ".loc").

#include <string>

#include "game/entities/WorldBuilder.h"

namespace MapContent
{
// The skirmish map's name under the data folder.
constexpr const char* kSkirmishMap = "maps/multi/Marsh Crossing.map";
constexpr const char* kScenarioMaps[3] = {"maps/scenario/Alder Ridge.map", "maps/scenario/Frost Valley.map",
                                          "maps/scenario/coastal Watch.map"};

// The skirmish map: hills, a lake basin, a river valley, three blended
// layers, two sectors, players 0 and 1 on teams 1 and 2 with their base
// locations, a back-and-forth patrol path and a preview from the heights.
void DescribeSkirmish(GWorldDescription& world);
// A small scenario map (64 x 64) whose hills follow the seed.
void DescribeScenario(GWorldDescription& world, int seed, const char* missionKey);
// A generated side x side map of rolling hills (for benchmarks).
void DescribeGenerated(GWorldDescription& world, int side);

// Writes every authored map under root (ending in '/').
bool Generate(const std::string& root, std::string* failure);
} // namespace MapContent
