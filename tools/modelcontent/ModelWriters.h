#pragma once
// Building blocks of the authored models: boxes, meshes, nodes, and the
// writers of a model source (".4dp" text) and a one-colour material.
// Models are authored z-up (the packer turns them y-up).

#include <initializer_list>
#include <string>

#include "engine/model/ModelSource.h"
#include "platform/Types.h"

namespace GModelWriters
{
struct Box
{
    float X0, Y0, Z0, X1, Y1, Z1;
};

// The corners of a box (bits 2, 1, 0 of a corner's number pick x, y, z)
// and its twelve outward triangles in one material, with one bone per
// vertex when bone >= 0.
void AddBox(G4DPMesh& mesh, const Box& box, uint32 material = 0, int bone = -1);
// A roof ridge along y over x0..x1 from height z0 to z1: two slopes and
// two gables, counter-clockwise seen from outside like the boxes.
void AddRoof(G4DPMesh& mesh, float x0, float x1, float y0, float y1, float z0, float z1, uint32 material);
// A flat star of the given number of points in the x-z plane (the first
// point up, +z), its rim alternating between the outer and the inner
// radius, half thick along y, with flat caps and sides in one material.
void AddStarPrism(G4DPMesh& mesh, int points, float outer, float inner, float halfThickness, uint32 material = 0);
// A four-sided pyramid with its apex at the origin and its square base
// (half side half) at height top, closed by the base.
void AddDownwardPyramid(G4DPMesh& mesh, float half, float top);
// Every length of a model times factor: vertices, node and bind offsets,
// moving tracks and the walk's speed.
void ScaleModel(G4DPModel& model, float factor);
// A mesh (drawn front faces outward) with the named materials.
G4DPMesh* NewMesh(std::initializer_list<const char*> materials);
// A node under parent (-1: a root) at position.
G4DPNode& AddNode(G4DPModel& model, const char* name, int parent, GVector3 position = GVector3(0, 0, 0));
// A drawn root node "body" of the box in one material and a root
// "*collision" hull of the same box, which segments and points are tested
// against.
void AddSolidBox(G4DPModel& model, const Box& box, const char* material);
// A root "*collision" hull of the box alone (not drawn): the body a unit's
// wreck falls or sinks as.
void AddCollisionBox(G4DPModel& model, const Box& box, const char* material);
// A root "*collision" hull of boxes that meet face to face without
// overlapping (not drawn): a hull shaped to a model of several parts.
void AddCollisionBoxes(G4DPModel& model, std::initializer_list<Box> boxes, const char* material);
// Writes the model source; false (with a message) when it cannot.
bool Save(const std::string& path, const G4DPModel& model);
// "<folder>/<name>.mat" and its 8 x 8 texture of one colour with a darker
// border. A side-colour material is drawn in its side's colour, as bright
// as the texture: its texture is opaque pure red (full saturation, which
// the packer keeps as brightness only) and its ".mat" marks it multi-colour.
bool SaveMaterial(const std::string& folder, const std::string& name, uint8 r, uint8 g, uint8 b);
bool SaveSideColourMaterial(const std::string& folder, const std::string& name);
// A curve through (time, value) keys with flat tangents.
G4DPTrackFloatBezier* Curve(std::initializer_list<std::pair<float, float>> keys);
// A turn about x along a curve, or through (time, radians) keys.
G4DPTrackRotationEuler* TurnX(G4DPTrackFloatBezier* curve);
G4DPTrackRotationEuler* TurnX(std::initializer_list<std::pair<float, float>> keys);
// A sequence appended to the model, every node at its rest position.
void AddSequence(G4DPModel& model, const char* name, float length, int next, float intro, float speed);

// Source units (centimetres) per world unit: the inverse of the scale the
// game loads unit and building models at.
constexpr float kSourceUnitsPerWorldUnit = 150.0f;
// A unit or building model drawn in world units, saved in source units.
bool SaveInSourceUnits(const std::string& path, G4DPModel& model);
} // namespace GModelWriters
