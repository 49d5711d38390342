#pragma once
// The world's icon models under "objects/11 Icons": the markers shown over
// units and the arrow over an objective target, with their materials.

#include <string>

namespace GIconModels
{
// Writes them all into folder; false (with a message) when one cannot be.
bool WriteAll(const std::string& folder);
} // namespace GIconModels
