#pragma once
// The "model" packer (cache kind 1): one ".4dp" model source becomes the
// body of a packed model file (PackedModelFile.h). Node roles come from the
// names: "#..." proxy meshes, "*fix" (any case) fixed collision with its
// proxy, other "*..." collision (BSP and mass), every other mesh is drawn
// through the mesh processing. The vertices and indices of all drawn meshes
// and vertex-animation keys go into shared pools.

#include "core/math/Matrix.h"
#include "core/templates/Array.h"
#include "engine/model/PackMesh.h"
#include "engine/model/PackedModelFile.h"
#include "platform/Types.h"

class GStream;
struct G4DPModel;

// Writes the body of a packed "model" file (after the version word). A
// source that cannot be read throws GError, so nothing is cached for it.
void PackModel(GStream& out, const char* sourcePath);

// The axis matrix that follows a node's transform: negate Z for sources
// from the XSI exporter, else swap Y and Z.
GMatrix3 GetModelAxisMatrix(bool fromXSI);

// The first entry of the same format and stride with room (the sum stays
// below 65535) takes the block; else a new entry. Gives the entry's index
// and the block's first vertex in it.
void AddToVertexBuffer(GArray<GPackedVertexBuffer>& pool, const GPackVertexBlock& block, uint32& bufferIndex,
                       uint32& firstVertex);
// The same for indices (the sum stays below 1048575); every index is
// stored plus baseVertex, its absolute position in its vertex buffer.
void AddToIndexBuffer(GArray<GPackedIndexBuffer>& pool, const GPackIndexBlock& block, uint32 baseVertex,
                      uint32& bufferIndex, uint32& firstIndex);

// Selection sort of the sequences by name, ignoring case (the first of
// equal names wins); NextSequence indices follow the records they name.
void SortSequences(G4DPModel& model);
