#pragma once
// Rivers: a chain of river nodes with a water material, an altitude and a
// flow speed, which the scene draws as a band of water. Each river offers
// four connection points (first and last node, either bank); the first or
// last node of another river snaps to the nearest free one and takes its
// position, flow direction and the river's altitude.
//
// Differences from the obvious:
// - Coincident nodes have no flow direction: they get (0, 1), as roads do,
//   with the warning "Invalid flow direction!".
// - Old maps ("RVR5", LegacyRecords.h): an index that names no used slot
//   of its kind, or a position that is not a number, refuses the section
//   whole before the world's rivers change.
// - A water material that does not load, or nodes the scene refuses, make
//   no scene river (with a warning); the map still loads, and its water
//   level is written all the same: the logic's water is no drawing's.

#include "core/templates/Heap.h"
#include "core/templates/Relocatable.h"
#include "engine/scene/WaterTypes.h"
#include "game/entities/Descriptors.h"

class GWorld;

// Loads a lake's or river's water material once ("Lake" or "River" as
// kind); a missing one warns and leaves 0, and the water is not drawn.
void LoadMapWaterMaterial(uint32& material, const GBaseString<char>& name, const char* kind, int32 slot);

class GWRiverNode : public GARiverNode
{
public:
    void InitializeInternal(int32 slot) override { WorldIdx = slot; }
    // Refreshes the owning river and marks the node changed.
    void Refresh() override;
    // Snaps a first or last node to the nearest free connection of another
    // river (Algorithms of the world's rivers).
    void ConnectToRiver();
    // Frees the connection the node is attached to.
    void Disconnect();

    float FlowX = 0.0f, FlowZ = 0.0f;
    bool Changed = true;
};
G_RELOCATABLE(GWRiverNode)

class GWRiverConnection : public GARiverConnection
{
public:
    float X = 0.0f, Z = 0.0f;
    float FlowX = 0.0f, FlowZ = 0.0f;
};
G_RELOCATABLE(GWRiverConnection)

class GWRiver : public GARiver
{
public:
    GWRiver();
    // Its heap index, the connections' river and the water material.
    void InitializeInternal(int32 slot) override;
    // Flow directions, the stored connections taken over once, the
    // connection points at both ends; re-entered calls return at once.
    void Refresh() override;
    void RefreshSelection() override;
    void Raise(float delta, const GEntity& reference) override;
    bool DiffersFrom(const GEntity& other) const override;
    // Rebuilds the scene river when changed.
    void UpdateSceneRiver();
    // Writes the river's altitude into the world's water levels wherever
    // its surface lies (the shape the scene draws). The world does this
    // when a map loads, on every machine: drawing writes no water level.
    void WriteWaterLevel(GWorld& world);
    // The summed ground length of the scene's node list.
    float GetLength();
    void ComputeFlowDirections();
    // The scene river and the water material released.
    void Destroy();
    // The scene's node list from the river's nodes and flow directions.
    void MakeSceneNodes();

    uint32 WaterMaterial = 0;
    GArray<GRiverNode> SceneNodes;
    GWRiverConnection Connections[4];
    bool Changed = true;
    bool Busy = false;
    int32 SceneRiver = -1;
};
G_RELOCATABLE(GWRiver)
