#pragma once
// Makers of the images of the authored sample materials under data/: the
// four companion images of "materials/sample/stone.mat" and the bump
// height map and caustics volume of "water/greenwater.fluid". The build
// runs them (tools/sampledata) so no binary image is committed; the tests
// use the DDS writer for their own volumes.

#include <string>
#include <vector>

#include "platform/Types.h"

// A DDS file of one uncompressed L8 volume level: "DDS ", the 124-byte
// header with the volume flags, then width x height x depth bytes (slices
// of tightly packed rows).
std::string MakeL8VolumeDds(uint32 width, uint32 height, uint32 depth, const std::vector<uint8>& voxels);

// Writes every generated sample image under root (a folder; created when
// missing). False (with the reason) when a file cannot be written.
bool GenerateSampleImages(const std::string& root, std::string* failure = nullptr);
