#pragma once
// The infantry's models under "models/units": the soldier ("soldier.4dp",
// skinned to a ragdoll skeleton, with his stances, walk, salute, deaths,
// weapon changes and aim layers), his rifle ("rifle.4dp", held at the hand's
// "gun" node and hung on the back's "holster"), and the equipment a soldier
// takes up, as it lies on the ground; each with its materials. Drawn in
// world units and saved in source units.

#include <string>

namespace GSoldierModels
{
// Each writes its models into folder; false (with a message) when one
// cannot be.
bool Soldier(const std::string& folder);
bool Rifle(const std::string& folder);
bool Equipment(const std::string& folder);
} // namespace GSoldierModels
