// modelcontent: writes the authored unit and building models under a data
// folder: the infantry figure with his rifle and the equipment soldiers carry
// (tools/modelcontent/SoldierModels), a tracked
// vehicle whose turret and gun are their own nodes with its wreck, a truck,
// a transport helicopter and a transport aeroplane with their moving parts,
// a strike aeroplane with three bomb mounts, a satellite, a towed gun, a grenade, a rocket, a guided missile, a cluster bomb with
// its bomblets and a demolition charge, a building with a low-detail version of
// the same nodes, a transformer hut carrying a power line, a capture flag, a landing pad
// with its small flag pole, a hangar with its door, a watch platform and a cover point's mark;
// the world's seven icon models and the objective target's arrow; with their materials and
// 8 x 8 textures. The ground vehicles, the helicopter, the strike aeroplane
// and the boats carry "*collision" hulls of boxes shaped to their parts,
// which shots and lines of fire meet and their bodies are made of. The
// committed files under data/models/units,
// data/models/buildings, data/effects_data, data/units_data/buildings and "data/objects/11 Icons" are
// its output; run it
// again after changing it.
//
//     modelcontent ROOT
//
// Models are drawn here z-up (the packer turns them y-up) in world units
// of 1.5 m, and saved in the source units the game loads them in:
// centimetres, 150 to a world unit (units load at 1/150). The icons are
// drawn in those source units already.

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/model/ModelSource.h"
#include "tools/modelcontent/DoodadModels.h"
#include "tools/modelcontent/IconModels.h"
#include "tools/modelcontent/ModelWriters.h"
#include "tools/modelcontent/SoldierModels.h"
#include "tools/support/ContentTool.h"

namespace
{
using GModelWriters::AddCollisionBox;
using GModelWriters::AddCollisionBoxes;
using GModelWriters::AddDownwardPyramid;
using GModelWriters::AddNode;
using GModelWriters::AddRoof;
using GModelWriters::AddSequence;
using GModelWriters::Box;
using GModelWriters::Curve;
using GModelWriters::NewMesh;
using GModelWriters::SaveInSourceUnits;
using GModelWriters::SaveMaterial;
using GModelWriters::SaveSideColourMaterial;

// A box skinned to one bone when bone >= 0.
void AddBox(G4DPMesh& mesh, const Box& b, int bone, uint32 material = 0)
{
    GModelWriters::AddBox(mesh, b, material, bone);
}

// --- The tracked vehicle ----------------------------------------------------

bool Tank(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "tank", -1);
    // The body sways on its spring above the tracks; the hull and the
    // turret ride on it.
    AddNode(model, "body", 0);
    G4DPNode& hull = AddNode(model, "hull", 1);
    hull.Mesh = NewMesh({"tank.mat"});
    AddBox(*hull.Mesh, {-0.9f, -1.6f, 0.3f, 0.9f, 1.6f, 0.9f}, -1);
    G4DPNode& left = AddNode(model, "cpbelt0l", 0);
    left.Mesh = NewMesh({"track.mat"});
    AddBox(*left.Mesh, {0.9f, -1.75f, 0.0f, 1.25f, 1.75f, 0.6f}, -1);
    G4DPNode& right = AddNode(model, "cpbelt0r", 0);
    right.Mesh = NewMesh({"track.mat"});
    AddBox(*right.Mesh, {-1.25f, -1.75f, 0.0f, -0.9f, 1.75f, 0.6f}, -1);
    // The mount's nodes: the turret turns about gun0h, the gun lifts about
    // gun0v, the barrel recoils along gun0s0 and shots leave from the
    // muzzle gun0m0 (game code sets the nodes' offset rotations).
    AddNode(model, "gun0h", 2, GVector3(0.0f, -0.2f, 0.9f));
    G4DPNode& turret = AddNode(model, "turret", 5);
    // A plate on the turret's roof shows the side's colour from above.
    turret.Mesh = NewMesh({"tank.mat", "marking.mat"});
    AddBox(*turret.Mesh, {-0.55f, -0.6f, 0.0f, 0.55f, 0.6f, 0.45f}, -1);
    AddBox(*turret.Mesh, {-0.4f, -0.45f, 0.45f, 0.4f, 0.35f, 0.5f}, -1, 1);
    AddNode(model, "gun0v", 6, GVector3(0.0f, 0.5f, 0.22f));
    G4DPNode& gun = AddNode(model, "gun0s0", 7);
    gun.Mesh = NewMesh({"tank.mat"});
    AddBox(*gun.Mesh, {-0.06f, 0.0f, -0.06f, 0.06f, 1.6f, 0.06f}, -1);
    AddNode(model, "gun0m0", 8, GVector3(0.0f, 1.6f, 0.0f));
    // The crew's seats: the driver in the hull's nose, gunner and commander
    // in the turret.
    AddNode(model, "man0_driver", 2, GVector3(0.4f, 1.0f, 0.4f));
    AddNode(model, "man1_sitgun", 6, GVector3(-0.3f, 0.0f, 0.0f));
    AddNode(model, "man2_sitgun", 6, GVector3(0.3f, -0.2f, 0.0f));
    // The hull with its tracks, and the turret as it stands facing ahead:
    // what a shot's line strikes (the thin gun is left out).
    AddCollisionBoxes(model, {{-1.25f, -1.75f, 0.0f, 1.25f, 1.75f, 0.9f}, {-0.55f, -0.8f, 0.9f, 0.55f, 0.4f, 1.4f}},
                      "tank.mat");
    return SaveInSourceUnits(folder + "/tank.4dp", model) && SaveMaterial(folder, "tank", 100, 105, 70) &&
           SaveMaterial(folder, "track", 45, 45, 40) && SaveSideColourMaterial(folder, "marking");
}

// The knocked-out tank: the same hull and tracks, the turret askew and the
// gun broken short, in burnt colours.
bool TankWreck(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "tank_wreck", -1);
    G4DPNode& hull = AddNode(model, "hull", 0);
    hull.Mesh = NewMesh({"wreck.mat", "track.mat"});
    AddBox(*hull.Mesh, {-0.9f, -1.6f, 0.3f, 0.9f, 1.6f, 0.9f}, -1);
    AddBox(*hull.Mesh, {0.9f, -1.75f, 0.0f, 1.25f, 1.75f, 0.5f}, -1, 1);
    AddBox(*hull.Mesh, {-1.25f, -1.75f, 0.0f, -0.9f, 1.75f, 0.6f}, -1, 1);
    G4DPNode& turret = AddNode(model, "turret", 1, GVector3(0.2f, -0.3f, 0.9f));
    turret.Mesh = NewMesh({"wreck.mat"});
    AddBox(*turret.Mesh, {-0.55f, -0.6f, 0.0f, 0.55f, 0.6f, 0.4f}, -1);
    AddBox(*turret.Mesh, {0.3f, 0.5f, 0.15f, 0.42f, 1.1f, 0.27f}, -1);
    // The wreck still stops what strikes it: its hull and askew turret.
    AddCollisionBoxes(model, {{-1.25f, -1.75f, 0.0f, 1.25f, 1.75f, 0.9f}, {-0.35f, -0.9f, 0.9f, 0.75f, 0.3f, 1.3f}},
                      "wreck.mat");
    return SaveInSourceUnits(folder + "/tank_wreck.4dp", model) && SaveMaterial(folder, "wreck", 50, 45, 40);
}

// --- The wheeled vehicles ----------------------------------------------------

// Wheel pair i: nodes "wheel%dl" and "wheel%dr" at axle position y.
void AddWheelPair(G4DPModel& model, int parent, int pair, float y, float halfTrack, float radius)
{
    for (int side = 0; side < 2; ++side)
    {
        char name[16];
        std::snprintf(name, sizeof name, "wheel%d%c", pair, side == 0 ? 'l' : 'r');
        const float x = side == 0 ? halfTrack : -halfTrack;
        G4DPNode& wheel = AddNode(model, name, parent, GVector3(x, y, radius));
        wheel.Mesh = NewMesh({"wheel.mat"});
        AddBox(*wheel.Mesh, {-0.12f, -radius, -radius, 0.12f, radius, radius}, -1);
    }
}

// An armoured carrier: a boxy hull on three wheel pairs, the driver in the
// nose and four firing places along the sides ("man%d_owngun") from which
// the riflemen inside shoot out of open hatches.
bool Apc(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "apc", -1);
    G4DPNode& body = AddNode(model, "body", 0);
    body.Mesh = NewMesh({"apc.mat"});
    AddBox(*body.Mesh, {-0.85f, -2.0f, 0.35f, 0.85f, 2.0f, 1.2f}, -1);
    AddBox(*body.Mesh, {-0.7f, 1.2f, 1.2f, 0.7f, 2.0f, 1.35f}, -1);
    AddBox(*body.Mesh, {-0.6f, -1.6f, 1.2f, 0.6f, 0.8f, 1.3f}, -1);
    AddWheelPair(model, 1, 0, 1.4f, 0.85f, 0.35f);
    AddWheelPair(model, 1, 1, 0.0f, 0.85f, 0.35f);
    AddWheelPair(model, 1, 2, -1.4f, 0.85f, 0.35f);
    AddNode(model, "man0_driver", 1, GVector3(0.3f, 1.5f, 0.6f));
    const float places[4][2] = {{0.5f, 0.6f}, {-0.5f, 0.6f}, {0.5f, -0.8f}, {-0.5f, -0.8f}};
    for (int i = 0; i < 4; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "man%d_owngun", i + 1);
        AddNode(model, name, 1, GVector3(places[i][0], places[i][1], 1.3f));
    }
    // The hull down to the wheels' treads, and the roof's raised plates.
    AddCollisionBoxes(model, {{-0.97f, -2.0f, 0.0f, 0.97f, 2.0f, 1.2f}, {-0.7f, -1.6f, 1.2f, 0.7f, 2.0f, 1.35f}},
                      "apc.mat");
    return SaveInSourceUnits(folder + "/apc.4dp", model) && SaveMaterial(folder, "apc", 95, 100, 75);
}

// The earth mound a vehicle digs itself into: a low ring of banks around
// the hull, open at the back.
bool DigInMound(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& mound = AddNode(model, "digin", -1);
    mound.Mesh = NewMesh({"digin.mat"});
    AddBox(*mound.Mesh, {-1.9f, 2.0f, 0.0f, 1.9f, 2.8f, 0.9f}, -1);
    AddBox(*mound.Mesh, {1.5f, -2.4f, 0.0f, 2.2f, 2.0f, 0.8f}, -1);
    AddBox(*mound.Mesh, {-2.2f, -2.4f, 0.0f, -1.5f, 2.0f, 0.8f}, -1);
    return SaveInSourceUnits(folder + "/digin.4DP", model) && SaveMaterial(folder, "digin", 110, 90, 60);
}

// The lorry both trucks share: chassis, cab at the front (+y) and the
// covered bed behind it on two wheel pairs (body node 1).
void TruckBody(G4DPModel& model, const char* root)
{
    AddNode(model, root, -1);
    G4DPNode& body = AddNode(model, "body", 0);
    body.Mesh = NewMesh({"truck.mat"});
    AddBox(*body.Mesh, {-0.8f, -1.9f, 0.35f, 0.8f, 1.9f, 0.55f}, -1);
    AddBox(*body.Mesh, {-0.8f, 1.0f, 0.55f, 0.8f, 1.9f, 1.45f}, -1);
    AddBox(*body.Mesh, {-0.85f, -1.9f, 0.55f, 0.85f, 0.9f, 1.6f}, -1);
    AddWheelPair(model, 1, 0, 1.3f, 0.8f, 0.33f);
    AddWheelPair(model, 1, 1, -1.2f, 0.8f, 0.33f);
    // The chassis down to the wheels' treads, the covered bed and the cab.
    AddCollisionBoxes(model,
                      {{-0.92f, -1.9f, 0.0f, 0.92f, 1.9f, 0.55f},
                       {-0.85f, -1.9f, 0.55f, 0.85f, 0.9f, 1.6f},
                       {-0.8f, 0.9f, 0.55f, 0.8f, 1.9f, 1.45f}},
                      "truck.mat");
}

bool Truck(const std::string& folder)
{
    G4DPModel model;
    TruckBody(model, "truck");
    return SaveInSourceUnits(folder + "/truck.4dp", model) && SaveMaterial(folder, "truck", 90, 100, 60) &&
           SaveMaterial(folder, "wheel", 30, 30, 30);
}

// The supply truck: the lorry with its supply rack ("morpher0", shown only
// in supply mode) folded inside the bed. The model's one unnamed sequence
// (2 s, played once) slides the rack out of the right side and lowers it
// to the ground; the unit steps it 0.05 s a frame while it unpacks.
bool SupplyTruck(const std::string& folder)
{
    G4DPModel model;
    TruckBody(model, "supply_truck");
    const int rack = model.Nodes.GetCount();
    G4DPNode& node = AddNode(model, "morpher0", 1, GVector3(0.0f, -0.5f, 0.6f));
    node.Mesh = NewMesh({"supply.mat"});
    // Shelves of crates under an awning.
    AddBox(*node.Mesh, {-0.6f, -1.0f, 0.0f, 0.0f, 1.0f, 0.1f}, -1);
    AddBox(*node.Mesh, {-0.55f, -0.9f, 0.1f, -0.05f, -0.2f, 0.5f}, -1);
    AddBox(*node.Mesh, {-0.55f, 0.1f, 0.1f, -0.05f, 0.8f, 0.4f}, -1);
    AddBox(*node.Mesh, {-0.7f, -1.1f, 0.9f, 0.0f, 1.1f, 0.95f}, -1);
    AddSequence(model, "", 2.0f, -1, 0.0f, 0.0f);
    auto* unfold = new G4DPTrackPositionIndependent();
    unfold->X = Curve({{0.0f, 0.0f}, {1.0f, -1.3f}, {2.0f, -1.3f}});
    unfold->Y = Curve({{0.0f, -0.5f}, {2.0f, -0.5f}});
    unfold->Z = Curve({{0.0f, 0.6f}, {1.0f, 0.6f}, {2.0f, 0.0f}});
    model.Sequences[0].NodeAnimations[rack].PositionTrack = unfold;
    return SaveInSourceUnits(folder + "/supply_truck.4dp", model) && SaveMaterial(folder, "supply", 150, 120, 70);
}

// --- The aircraft ------------------------------------------------------------

// Two crossed blades about the node's origin, turning in the plane of
// axes a and b (0 x, 1 y, 2 z), radius r.
void AddBlades(G4DPMesh& mesh, int a, int b, float r, float width)
{
    for (int blade = 0; blade < 2; ++blade)
    {
        float lo[3] = {-0.03f, -0.03f, -0.03f};
        float hi[3] = {0.03f, 0.03f, 0.03f};
        const int along = blade == 0 ? a : b;
        const int across = blade == 0 ? b : a;
        lo[along] = -r;
        hi[along] = r;
        lo[across] = -width;
        hi[across] = width;
        AddBox(mesh, {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}, -1);
    }
}

// A transport helicopter: the body tilts and wobbles about "body", the
// main rotor turns about "rotor1" and the tail rotor about "rotor2"; the
// rope hangs from "wire" and the passengers jump from the door "jump".
bool Helicopter(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "helicopter", -1);
    AddNode(model, "body", 0);
    G4DPNode& hull = AddNode(model, "hull", 1);
    hull.Mesh = NewMesh({"heli.mat"});
    AddBox(*hull.Mesh, {-0.8f, -2.4f, 0.3f, 0.8f, 2.6f, 1.7f}, -1);
    AddBox(*hull.Mesh, {-0.2f, -5.2f, 1.0f, 0.2f, -2.4f, 1.4f}, -1);
    AddBox(*hull.Mesh, {-0.05f, -5.4f, 1.0f, 0.05f, -4.8f, 2.2f}, -1);
    AddBox(*hull.Mesh, {-0.9f, -1.6f, 0.0f, -0.75f, 1.8f, 0.12f}, -1);
    AddBox(*hull.Mesh, {0.75f, -1.6f, 0.0f, 0.9f, 1.8f, 0.12f}, -1);
    G4DPNode& rotor = AddNode(model, "rotor1", 1, GVector3(0.0f, 0.0f, 1.95f));
    rotor.Mesh = NewMesh({"rotor.mat"});
    AddBlades(*rotor.Mesh, 0, 1, 4.2f, 0.14f);
    G4DPNode& tail = AddNode(model, "rotor2", 1, GVector3(0.12f, -5.1f, 1.9f));
    tail.Mesh = NewMesh({"rotor.mat"});
    AddBlades(*tail.Mesh, 1, 2, 0.7f, 0.06f);
    // The passengers ride at "wire": on the root, not the wobbling body,
    // so where they sit does not depend on the drawn pose.
    AddNode(model, "wire", 0, GVector3(0.9f, 0.4f, 0.4f));
    AddNode(model, "jump", 0, GVector3(0.9f, 0.8f, 0.5f));
    // The cabin and skids are the body its wreck falls as.
    AddCollisionBox(model, {-0.9f, -2.4f, 0.0f, 0.9f, 2.6f, 1.7f}, "heli.mat");
    return SaveInSourceUnits(folder + "/helicopter.4dp", model) && SaveMaterial(folder, "heli", 80, 95, 70) &&
           SaveMaterial(folder, "rotor", 35, 35, 35);
}

// A transport aeroplane: four propellers "rotor_L0" .. "rotor_R1", the
// cargo ramps "ramp0" (under the tail) and "ramp1" (the door above it),
// and the hold's vehicle place "vehicle0".
bool TransportPlane(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "airplane", -1);
    G4DPNode& body = AddNode(model, "body", 0);
    body.Mesh = NewMesh({"plane.mat"});
    AddBox(*body.Mesh, {-1.3f, -5.0f, 0.6f, 1.3f, 6.5f, 3.0f}, -1);
    AddBox(*body.Mesh, {-9.5f, 0.5f, 2.6f, 9.5f, 2.6f, 2.9f}, -1);
    AddBox(*body.Mesh, {-0.1f, -7.8f, 2.6f, 0.1f, -5.8f, 5.2f}, -1);
    AddBox(*body.Mesh, {-3.2f, -7.8f, 2.9f, 3.2f, -6.4f, 3.1f}, -1);
    AddBox(*body.Mesh, {-0.8f, -7.8f, 2.0f, 0.8f, -5.0f, 3.0f}, -1);
    const char* names[4] = {"rotor_L0", "rotor_L1", "rotor_R0", "rotor_R1"};
    const float xs[4] = {3.2f, 6.2f, -3.2f, -6.2f};
    for (int i = 0; i < 4; ++i)
    {
        G4DPNode& engine = AddNode(model, (std::string("nacelle") + char('0' + i)).c_str(), 1,
                                   GVector3(xs[i], 2.6f, 2.5f));
        engine.Mesh = NewMesh({"plane.mat"});
        AddBox(*engine.Mesh, {-0.35f, -1.2f, -0.35f, 0.35f, 0.8f, 0.35f}, -1);
        G4DPNode& propeller = AddNode(model, names[i], 1, GVector3(xs[i], 3.5f, 2.5f));
        propeller.Mesh = NewMesh({"rotor.mat"});
        AddBlades(*propeller.Mesh, 0, 2, 1.3f, 0.1f);
    }
    G4DPNode& lower = AddNode(model, "ramp0", 1, GVector3(0.0f, -5.0f, 0.6f));
    lower.Mesh = NewMesh({"plane.mat"});
    AddBox(*lower.Mesh, {-1.1f, -2.6f, -0.05f, 1.1f, 0.0f, 0.1f}, -1);
    G4DPNode& upper = AddNode(model, "ramp1", 1, GVector3(0.0f, -5.0f, 3.0f));
    upper.Mesh = NewMesh({"plane.mat"});
    AddBox(*upper.Mesh, {-1.1f, -2.2f, -0.1f, 1.1f, 0.0f, 0.05f}, -1);
    AddNode(model, "vehicle0", 1, GVector3(0.0f, -1.0f, 0.7f));
    return SaveInSourceUnits(folder + "/transport_plane.4dp", model) && SaveMaterial(folder, "plane", 110, 115, 105);
}

// The three canopies of a vehicle's air drop, placed at the vehicle: half
// open over it, fully open high above it with its lines, and lying on the
// ground behind it.
bool Parachutes(const std::string& folder)
{
    struct Canopy
    {
        const char* File;
        std::initializer_list<Box> Boxes;
    };
    const Canopy canopies[] = {
        {"tank parachute open.4dp", {{-1.0f, -1.0f, 3.0f, 1.0f, 1.0f, 5.5f}}},
        {"tank parachute fly.4dp",
         {{-4.0f, -4.0f, 9.0f, 4.0f, 4.0f, 9.6f}, {-3.0f, -0.05f, 1.5f, -2.9f, 0.05f, 9.0f},
          {2.9f, -0.05f, 1.5f, 3.0f, 0.05f, 9.0f}}},
        {"tank parachute down.4dp", {{-3.5f, -9.0f, 0.0f, 3.5f, -2.5f, 0.1f}}},
    };
    for (const Canopy& canopy : canopies)
    {
        G4DPModel model;
        G4DPNode& cloth = AddNode(model, "canopy", -1);
        cloth.Mesh = NewMesh({"canopy.mat"});
        for (const Box& box : canopy.Boxes)
            AddBox(*cloth.Mesh, box, -1);
        if (!SaveInSourceUnits(folder + "/" + canopy.File, model))
            return false;
    }
    return SaveMaterial(folder, "canopy", 200, 195, 170);
}

// A towed gun: trail, shield and a barrel that lifts about gun0v.
bool FieldGun(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "gun", -1);
    G4DPNode& carriage = AddNode(model, "carriage", 0);
    carriage.Mesh = NewMesh({"gun.mat"});
    AddBox(*carriage.Mesh, {-0.5f, -0.1f, 0.3f, 0.5f, 0.3f, 0.5f}, -1);
    AddBox(*carriage.Mesh, {-0.1f, -1.6f, 0.1f, 0.1f, -0.1f, 0.3f}, -1);
    AddBox(*carriage.Mesh, {-0.6f, 0.3f, 0.3f, 0.6f, 0.36f, 1.1f}, -1);
    AddWheelPair(model, 1, 0, 0.1f, 0.65f, 0.35f);
    G4DPNode& barrel = AddNode(model, "gun0v", 1, GVector3(0.0f, 0.1f, 0.7f));
    barrel.Mesh = NewMesh({"gun.mat"});
    AddBox(*barrel.Mesh, {-0.07f, -0.3f, -0.07f, 0.07f, 1.5f, 0.07f}, -1);
    AddNode(model, "gun0m0", 4, GVector3(0.0f, 1.5f, 0.0f));
    // The trail's two spades dig in (they lower with the bearer height in
    // the fire position) and the camouflage net shows only there.
    for (int side = 0; side < 2; ++side)
    {
        G4DPNode& spade = AddNode(model, side == 0 ? "bearer0" : "bearer1", 1,
                                  GVector3(side == 0 ? 0.15f : -0.15f, -1.5f, 0.1f));
        spade.Mesh = NewMesh({"gun.mat"});
        AddBox(*spade.Mesh, {-0.08f, -0.1f, -0.1f, 0.08f, 0.1f, 0.1f}, -1);
    }
    G4DPNode& net = AddNode(model, "morpher0", 1);
    net.Mesh = NewMesh({"gun.mat"});
    AddBox(*net.Mesh, {-0.9f, -1.0f, 1.3f, 0.9f, 0.8f, 1.35f}, -1);
    // Wheels, carriage and shield; the trail with its spades; the barrel
    // as it lies level (the net is cloth, shown only in the fire position).
    AddCollisionBoxes(model,
                      {{-0.77f, -0.25f, 0.0f, 0.77f, 0.45f, 1.1f},
                       {-0.23f, -1.6f, 0.0f, 0.23f, -0.25f, 0.3f},
                       {-0.07f, 0.45f, 0.63f, 0.07f, 1.6f, 0.77f}},
                      "gun.mat");
    return SaveInSourceUnits(folder + "/gun.4dp", model) && SaveMaterial(folder, "gun", 85, 90, 70);
}

bool Grenade(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& body = AddNode(model, "grenade", -1);
    body.Mesh = NewMesh({"wheel.mat"});
    AddBox(*body.Mesh, {-0.04f, -0.04f, 0.0f, 0.04f, 0.04f, 0.1f}, -1);
    return SaveInSourceUnits(folder + "/grenade.4dp", model);
}

// The projectiles' bodies, one node each, drawn along +y (their flight
// direction) with fins or wings where they have them.
bool Munition(const std::string& folder, const char* name, std::initializer_list<Box> boxes)
{
    G4DPModel model;
    G4DPNode& body = AddNode(model, name, -1);
    body.Mesh = NewMesh({"munition.mat"});
    for (const Box& box : boxes)
        AddBox(*body.Mesh, box, -1);
    return SaveInSourceUnits(folder + "/" + name + ".4dp", model);
}

bool Munitions(const std::string& folder)
{
    return Munition(folder, "rocket",
                    {{-0.04f, -0.35f, -0.04f, 0.04f, 0.35f, 0.04f}, {-0.12f, -0.35f, -0.01f, 0.12f, -0.2f, 0.01f}}) &&
           Munition(folder, "missile",
                    {{-0.06f, -0.6f, -0.06f, 0.06f, 0.6f, 0.06f},
                     {-0.3f, -0.1f, -0.01f, 0.3f, 0.1f, 0.01f},
                     {-0.01f, -0.6f, -0.18f, 0.01f, -0.4f, 0.18f}}) &&
           Munition(folder, "cluster_bomb",
                    {{-0.15f, -0.5f, -0.15f, 0.15f, 0.5f, 0.15f}, {-0.3f, -0.5f, -0.01f, 0.3f, -0.3f, 0.01f}}) &&
           Munition(folder, "bomblet", {{-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f}}) &&
           Munition(folder, "c4", {{-0.12f, -0.08f, 0.0f, 0.12f, 0.08f, 0.06f}}) &&
           // Equipment lying on the map: a crate with a lid, and a flat
           // tank mine with its fuse.
           Munition(folder, "crate", {{-0.25f, -0.15f, 0.0f, 0.25f, 0.15f, 0.25f}, {-0.27f, -0.17f, 0.25f, 0.27f, 0.17f, 0.29f}}) &&
           Munition(folder, "tankmine", {{-0.15f, -0.15f, 0.0f, 0.15f, 0.15f, 0.08f}, {-0.03f, -0.03f, 0.08f, 0.03f, 0.03f, 0.11f}}) &&
           SaveMaterial(folder, "munition", 70, 75, 60);
}

// --- The building and its low-detail version ---------------------------------

bool House(const std::string& folder)
{
    for (bool low : {false, true})
    {
        G4DPModel model;
        G4DPNode& walls = AddNode(model, "house", -1);
        walls.Mesh = NewMesh({"wall.mat"});
        AddBox(*walls.Mesh, {-2.0f, -1.5f, 0.0f, 2.0f, 1.5f, 2.0f}, -1);
        if (!low)
        {
            // Door and window frames: detail the far version drops.
            AddBox(*walls.Mesh, {-0.4f, -1.6f, 0.0f, 0.4f, -1.5f, 1.3f}, -1);
            for (float x : {-1.4f, 1.0f})
                AddBox(*walls.Mesh, {x, -1.6f, 0.9f, x + 0.4f, -1.5f, 1.4f}, -1);
        }
        // The low version keeps every node of the house (a scene swaps the
        // two by node index); only the frames' detail above is dropped.
        {
            // The chimney breaks off when the house is destroyed:
            // "*chimney" is its body.
            const Box chimneyBox{1.0f, 0.3f, 2.0f, 1.4f, 0.7f, 3.4f};
            for (const char* name : {"chimney", "*chimney"})
            {
                G4DPNode& node = AddNode(model, name, 0);
                node.Mesh = NewMesh({"wall.mat"});
                AddBox(*node.Mesh, chimneyBox, -1);
            }
        }
        G4DPNode& roof = AddNode(model, "roof", 0);
        roof.Mesh = NewMesh({"roof.mat"});
        AddRoof(*roof.Mesh, -2.2f, 2.2f, -1.7f, 1.7f, 2.0f, 3.2f, 0);
        {
            // The ground plan units cannot enter, and the windows the
            // occupants fire from.
            G4DPNode& block = AddNode(model, "#Block", 0);
            block.Mesh = NewMesh({"wall.mat"});
            AddBox(*block.Mesh, {-2.0f, -1.5f, 0.0f, 2.0f, 1.5f, 0.2f}, -1);
            AddNode(model, "man0_owngun", 0, GVector3(-1.2f, -1.6f, 1.15f));
            AddNode(model, "man1_owngun", 0, GVector3(1.2f, -1.6f, 1.15f));
        }
        if (!SaveInSourceUnits(folder + (low ? "/house_low.4dp" : "/house.4dp"), model))
            return false;
    }
    return SaveMaterial(folder, "wall", 190, 170, 140) && SaveMaterial(folder, "roof", 150, 50, 40);
}

// A transformer hut: a brick hut with a mast on its roof whose cross-arm
// holds the power line at "wire1" and "wire2", at the height and spread of
// the power pole's arms.
bool Transformer(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& hut = AddNode(model, "transformer", -1);
    hut.Mesh = NewMesh({"wall.mat"});
    AddBox(*hut.Mesh, {-1.2f, -1.0f, 0.0f, 1.2f, 1.0f, 2.0f}, -1);
    G4DPNode& mast = AddNode(model, "mast", 0);
    mast.Mesh = NewMesh({"pole.mat"});
    AddBox(*mast.Mesh, {-0.1f, -0.1f, 2.0f, 0.1f, 0.1f, 5.8f}, -1);
    AddBox(*mast.Mesh, {-0.6f, -0.05f, 5.47f, 0.6f, 0.05f, 5.6f}, -1);
    G4DPNode& block = AddNode(model, "#Block", 0);
    block.Mesh = NewMesh({"wall.mat"});
    AddBox(*block.Mesh, {-1.2f, -1.0f, 0.0f, 1.2f, 1.0f, 0.2f}, -1);
    AddNode(model, "wire1", 0, GVector3(-0.53f, 0.0f, 5.53f));
    AddNode(model, "wire2", 0, GVector3(0.53f, 0.0f, 5.53f));
    return SaveInSourceUnits(folder + "/transformer.4dp", model);
}

// --- The support aircraft, the satellite, the flag and the landing pad -------

// A small strike aeroplane: fuselage, wings and tail in one node; its bombs
// leave from "gun0m0" .. "gun2m0" under the wings and the fuselage (the
// bombardment's three gunners; the strike and reconnaissance aeroplanes use
// the first).
bool StrikePlane(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "airplane", -1);
    G4DPNode& body = AddNode(model, "body", 0);
    body.Mesh = NewMesh({"plane.mat"});
    AddBox(*body.Mesh, {-0.45f, -3.2f, 0.9f, 0.45f, 3.4f, 1.7f}, -1);
    AddBox(*body.Mesh, {-4.2f, -0.4f, 1.2f, 4.2f, 1.0f, 1.35f}, -1);
    AddBox(*body.Mesh, {-1.6f, -3.2f, 1.4f, 1.6f, -2.5f, 1.5f}, -1);
    AddBox(*body.Mesh, {-0.06f, -3.2f, 1.5f, 0.06f, -2.4f, 2.6f}, -1);
    for (int i = 0; i < 3; ++i)
    {
        const std::string mount = "gun" + std::to_string(i) + "m0";
        AddNode(model, mount.c_str(), 1, GVector3(float(i - 1) * 2.0f, 0.3f, 0.9f));
    }
    // The fuselage and the wings' roots are the body its wreck falls as,
    // deep enough that a falling step never passes through the ground.
    AddCollisionBox(model, {-1.2f, -3.2f, 0.4f, 1.2f, 3.4f, 1.9f}, "plane.mat");
    return SaveInSourceUnits(folder + "/strike_plane.4dp", model);
}

// The satellite of the sweep: a body between two panels (it is never placed
// on the map; its prototype names the support).
bool Satellite(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& body = AddNode(model, "satellite", -1);
    body.Mesh = NewMesh({"munition.mat"});
    AddBox(*body.Mesh, {-0.3f, -0.3f, 0.0f, 0.3f, 0.3f, 0.8f}, -1);
    AddBox(*body.Mesh, {-1.6f, -0.05f, 0.3f, -0.3f, 0.05f, 0.5f}, -1);
    AddBox(*body.Mesh, {0.3f, -0.05f, 0.3f, 1.6f, 0.05f, 0.5f}, -1);
    return SaveInSourceUnits(folder + "/satellite.4dp", model);
}

// The hem of a flag cloth spanning x0..x1 and z0..z1: bands along the top,
// the bottom and the fly end, a little thicker than the cloth so that they
// show on both faces. The game gives a cloth the side's flag as its
// texture, which hides a side colour on the cloth itself; the hem is a
// node of its own under the cloth, travels with it and keeps its
// side-colour material, so the owner's colour shows on the flag.
void AddClothHem(G4DPModel& model, int cloth, float x0, float x1, float z0, float z1)
{
    const float band = (z1 - z0) * 0.14f;
    G4DPNode& hem = AddNode(model, "hem", cloth);
    hem.Mesh = NewMesh({"hem.mat"});
    AddBox(*hem.Mesh, {x0, -0.03f, z1 - band, x1, 0.03f, z1}, -1);
    AddBox(*hem.Mesh, {x0, -0.03f, z0, x1, 0.03f, z0 + band}, -1);
    AddBox(*hem.Mesh, {x1 - band, -0.03f, z0 + band, x1, 0.03f, z1 - band}, -1);
}

// A capture flag: a pole and a cloth on "morpher", which the building
// raises and lowers with the flag's height; the cloth's hem shows the
// owner's colour.
bool CaptureFlag(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& pole = AddNode(model, "flag", -1);
    pole.Mesh = NewMesh({"pole.mat"});
    AddBox(*pole.Mesh, {-0.06f, -0.06f, 0.0f, 0.06f, 0.06f, 5.0f}, -1);
    AddBox(*pole.Mesh, {-0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.15f}, -1);
    G4DPNode& cloth = AddNode(model, "morpher", 0);
    cloth.Mesh = NewMesh({"cloth.mat"});
    AddBox(*cloth.Mesh, {0.06f, -0.02f, 4.0f, 1.4f, 0.02f, 4.9f}, -1);
    AddClothHem(model, 1, 0.06f, 1.4f, 4.0f, 4.9f);
    return SaveInSourceUnits(folder + "/flag.4dp", model) && SaveMaterial(folder, "pole", 120, 120, 125) &&
           SaveMaterial(folder, "cloth", 200, 40, 40) && SaveSideColourMaterial(folder, "hem");
}

// A landing pad: a flat square the aeroplanes land beside, with its flag
// pole at "flag". Its deck ("#Platform") is a floor on the ground that
// helicopters set down on.
bool LandingPad(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& pad = AddNode(model, "landing", -1);
    pad.Mesh = NewMesh({"pad.mat"});
    AddBox(*pad.Mesh, {-4.0f, -4.0f, 0.0f, 4.0f, 4.0f, 0.1f}, -1);
    AddBox(*pad.Mesh, {-0.3f, -3.0f, 0.1f, 0.3f, 3.0f, 0.12f}, -1);
    AddNode(model, "flag", 0, GVector3(3.6f, 3.6f, 0.1f));
    G4DPNode& deck = AddNode(model, "#Platform", 0);
    deck.Mesh = NewMesh({"pad.mat"});
    AddBox(*deck.Mesh, {-4.0f, -4.0f, 0.0f, 4.0f, 4.0f, 0.1f}, -1);
    return SaveInSourceUnits(folder + "/landing_pad.4dp", model) && SaveMaterial(folder, "pad", 110, 110, 100);
}

// The small flag pole a landing pad flies at its "flag" node: the cloth on
// "morpher" (with its hem in the owner's colour) travels 2.5 down the pole
// as the flag is lowered.
bool FlagPoleSmall(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& pole = AddNode(model, "flagpole", -1);
    pole.Mesh = NewMesh({"pole.mat"});
    AddBox(*pole.Mesh, {-0.04f, -0.04f, 0.0f, 0.04f, 0.04f, 3.5f}, -1);
    G4DPNode& cloth = AddNode(model, "morpher", 0);
    cloth.Mesh = NewMesh({"cloth.mat"});
    AddBox(*cloth.Mesh, {0.04f, -0.02f, 2.7f, 0.9f, 0.02f, 3.4f}, -1);
    AddClothHem(model, 1, 0.04f, 0.9f, 2.7f, 3.4f);
    return SaveInSourceUnits(folder + "/flag pole small.4DP", model) && SaveMaterial(folder, "pole", 120, 120, 125) &&
           SaveMaterial(folder, "cloth", 200, 40, 40) && SaveSideColourMaterial(folder, "hem");
}

// A hangar a helicopter fits into: walls on three sides, the doorway at
// the front (+y) shut by the door model at "door0", and a roof ("roof")
// hidden while the side sees inside. The walls are "#Block" parts, one
// each; the floor is "#Indoor", the doorway "#Door", and the two "#Vision"
// points are what a side must see to look inside.
bool Hangar(const std::string& folder)
{
    const Box walls[] = {
        {-6.4f, -7.4f, 0.0f, -6.0f, 7.0f, 6.0f},
        {6.0f, -7.4f, 0.0f, 6.4f, 7.0f, 6.0f},
        {-6.0f, -7.4f, 0.0f, 6.0f, -7.0f, 6.0f},
    };
    G4DPModel model;
    G4DPNode& shell = AddNode(model, "hangar", -1);
    shell.Mesh = NewMesh({"hangar.mat"});
    for (const Box& wall : walls)
        AddBox(*shell.Mesh, wall, -1);
    G4DPNode& roof = AddNode(model, "roof", 0);
    roof.Mesh = NewMesh({"hangar_roof.mat"});
    AddRoof(*roof.Mesh, -6.6f, 6.6f, -7.6f, 7.2f, 6.0f, 7.5f, 0);
    auto part = [&model](const char* name, const Box& box) {
        G4DPNode& node = AddNode(model, name, 0);
        node.Mesh = NewMesh({"hangar.mat"});
        AddBox(*node.Mesh, box, -1);
    };
    for (const Box& wall : walls)
        part("#Block", {wall.X0, wall.Y0, 0.0f, wall.X1, wall.Y1, 0.2f});
    part("#Indoor", {-6.0f, -7.0f, 0.0f, 6.0f, 7.0f, 0.1f});
    part("#Door", {-6.0f, 7.0f, 0.0f, 6.0f, 7.4f, 0.2f});
    AddNode(model, "#Vision", 0, GVector3(0.0f, 3.0f, 1.5f));
    AddNode(model, "#Vision", 0, GVector3(0.0f, -3.0f, 1.5f));
    AddNode(model, "door0", 0, GVector3(0.0f, 7.2f, 0.0f));
    AddNode(model, "entrance", 0, GVector3(0.0f, 8.5f, 0.0f));
    if (!SaveInSourceUnits(folder + "/hangar.4dp", model))
        return false;

    // The door: one panel across the doorway whose one sequence (2 s,
    // played once) slides it up under the roof.
    G4DPModel door;
    G4DPNode& panel = AddNode(door, "door", -1);
    panel.Mesh = NewMesh({"hangar_door.mat"});
    AddBox(*panel.Mesh, {-6.0f, -0.15f, 0.0f, 6.0f, 0.15f, 6.0f}, -1);
    AddSequence(door, "", 2.0f, -1, 0.0f, 0.0f);
    auto* lift = new G4DPTrackPositionIndependent();
    lift->X = Curve({{0.0f, 0.0f}, {2.0f, 0.0f}});
    lift->Y = Curve({{0.0f, 0.0f}, {2.0f, 0.0f}});
    lift->Z = Curve({{0.0f, 0.0f}, {2.0f, 5.6f}});
    door.Sequences[0].NodeAnimations[0].PositionTrack = lift;
    return SaveInSourceUnits(folder + "/hangar_door.4dp", door) && SaveMaterial(folder, "hangar", 150, 150, 140) &&
           SaveMaterial(folder, "hangar_roof", 90, 100, 110) && SaveMaterial(folder, "hangar_door", 120, 110, 90);
}

// A watch platform: a deck on four legs with a ladder, its top the "#roof"
// part units stand on; the ladder's foot is "entrance" and its head on the
// deck "roofdoor".
bool WatchPlatform(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& frame = AddNode(model, "platform", -1);
    frame.Mesh = NewMesh({"platform.mat"});
    for (float x : {-2.8f, 2.6f})
        for (float y : {-2.8f, 2.6f})
            AddBox(*frame.Mesh, {x, y, 0.0f, x + 0.2f, y + 0.2f, 3.0f}, -1);
    AddBox(*frame.Mesh, {-3.0f, -3.0f, 3.0f, 3.0f, 3.0f, 3.2f}, -1);
    AddBox(*frame.Mesh, {-0.5f, -4.2f, 0.0f, 0.5f, -3.0f, 3.0f}, -1);
    G4DPNode& deck = AddNode(model, "#roof", 0);
    deck.Mesh = NewMesh({"platform.mat"});
    AddBox(*deck.Mesh, {-3.0f, -3.0f, 3.0f, 3.0f, 3.0f, 3.2f}, -1);
    AddNode(model, "entrance", 0, GVector3(0.0f, -4.8f, 0.0f));
    AddNode(model, "roofdoor", 0, GVector3(0.0f, -2.4f, 3.2f));
    return SaveInSourceUnits(folder + "/platform.4dp", model) && SaveMaterial(folder, "platform", 130, 105, 75);
}

// --- Boats, the ferry and its dock -------------------------------------------

// A patrol boat: hull and cabin on "body", a machine gun on "gun0m0".
bool Boat(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "boat", -1);
    G4DPNode& body = AddNode(model, "body", 0);
    body.Mesh = NewMesh({"boat.mat"});
    AddBox(*body.Mesh, {-1.0f, -3.0f, -0.3f, 1.0f, 2.6f, 0.6f}, -1);
    AddBox(*body.Mesh, {-0.5f, 2.6f, 0.0f, 0.5f, 3.4f, 0.6f}, -1);
    AddBox(*body.Mesh, {-0.7f, -1.6f, 0.6f, 0.7f, 0.2f, 1.5f}, -1);
    AddNode(model, "gun0m0", 1, GVector3(0.0f, 1.4f, 0.9f));
    // Hull, bow and cabin are the body its wreck sinks as.
    AddCollisionBox(model, {-1.0f, -3.0f, -0.3f, 1.0f, 3.4f, 1.5f}, "boat.mat");
    return SaveInSourceUnits(folder + "/boat.4dp", model) && SaveMaterial(folder, "boat", 70, 85, 95);
}

// A flat ferry: the deck carries one vehicle at "vehicle0"; the bow ramp
// "ramp0" and the stern ramp "ramp1" turn down about their hinges.
bool Ferry(const std::string& folder)
{
    G4DPModel model;
    AddNode(model, "ferry", -1);
    G4DPNode& deck = AddNode(model, "deck", 0);
    deck.Mesh = NewMesh({"ferry.mat"});
    AddBox(*deck.Mesh, {-2.4f, -4.5f, -0.4f, 2.4f, 4.5f, 0.4f}, -1);
    AddBox(*deck.Mesh, {-2.5f, -4.5f, 0.4f, -2.2f, 4.5f, 1.0f}, -1);
    AddBox(*deck.Mesh, {2.2f, -4.5f, 0.4f, 2.5f, 4.5f, 1.0f}, -1);
    G4DPNode& bow = AddNode(model, "ramp0", 0, GVector3(0.0f, 4.5f, 0.4f));
    bow.Mesh = NewMesh({"ferry.mat"});
    AddBox(*bow.Mesh, {-2.0f, 0.0f, -0.05f, 2.0f, 0.15f, 2.2f}, -1);
    G4DPNode& stern = AddNode(model, "ramp1", 0, GVector3(0.0f, -4.5f, 0.4f));
    stern.Mesh = NewMesh({"ferry.mat"});
    AddBox(*stern.Mesh, {-2.0f, -0.15f, -0.05f, 2.0f, 0.0f, 2.2f}, -1);
    AddNode(model, "vehicle0", 0, GVector3(0.0f, 0.0f, 0.4f));
    // The deck and its rails are the body its wreck sinks as.
    AddCollisionBox(model, {-2.5f, -4.5f, -0.4f, 2.5f, 4.5f, 1.0f}, "ferry.mat");
    return SaveInSourceUnits(folder + "/ferry.4dp", model) && SaveMaterial(folder, "ferry", 95, 90, 80);
}

// A jetty: planks on piles, the ferry's place "dockpoint" off its end.
bool Dock(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& jetty = AddNode(model, "dock", -1);
    jetty.Mesh = NewMesh({"dock.mat"});
    AddBox(*jetty.Mesh, {-2.0f, -6.0f, 0.6f, 2.0f, 0.0f, 0.9f}, -1);
    for (float y : {-5.5f, -0.5f})
        for (float x : {-1.8f, 1.8f})
            AddBox(*jetty.Mesh, {x - 0.15f, y - 0.15f, -2.0f, x + 0.15f, y + 0.15f, 0.6f}, -1);
    AddNode(model, "dockpoint", 0, GVector3(0.0f, 0.5f, 0.0f));
    return SaveInSourceUnits(folder + "/dock.4dp", model) && SaveMaterial(folder, "dock", 120, 95, 65);
}

// A cover point's mark on the ground: a low plate with an arrow to the
// front (+y), the side it protects towards.
bool CoverPoint(const std::string& folder)
{
    G4DPModel model;
    G4DPNode& mark = AddNode(model, "coverpoint", -1);
    mark.Mesh = NewMesh({"coverpoint.mat"});
    AddBox(*mark.Mesh, {-0.3f, -0.3f, 0.0f, 0.3f, 0.1f, 0.04f}, -1);
    AddBox(*mark.Mesh, {-0.06f, 0.1f, 0.0f, 0.06f, 0.45f, 0.06f}, -1);
    AddBox(*mark.Mesh, {-0.2f, 0.3f, 0.0f, 0.2f, 0.36f, 0.06f}, -1);
    return SaveInSourceUnits(folder + "/coverpoint.4dp", model) && SaveMaterial(folder, "coverpoint", 200, 190, 60);
}

} // namespace

int main(int argc, char** argv)
{
    // The writers report their own failures.
    return RunContentTool(argc, argv,
                          [](const std::string& root, std::string*)
                          {
                              const std::string units = root + "models/units";
                              const std::string buildings = root + "models/buildings";
                              const std::string icons = root + "objects/11 Icons";
                              const std::string effects = root + "effects_data";
                              const std::string flagPoles = root + "units_data/buildings";
                              std::error_code error;
                              std::filesystem::create_directories(effects, error);
                              std::filesystem::create_directories(units, error);
                              std::filesystem::create_directories(buildings, error);
                              std::filesystem::create_directories(icons, error);
                              std::filesystem::create_directories(flagPoles, error);
                              return GSoldierModels::Soldier(units) && GSoldierModels::Rifle(units) && Tank(units) && TankWreck(units) && Truck(units) && SupplyTruck(units) && Apc(units) && Helicopter(units) &&
                                     TransportPlane(units) && Parachutes(effects) && StrikePlane(units) && Satellite(units) &&
                                     FieldGun(units) && DigInMound(effects) && Grenade(units) && Munitions(units) && GSoldierModels::Equipment(units) && House(buildings) && Transformer(buildings) && CaptureFlag(buildings) &&
                                     LandingPad(buildings) && FlagPoleSmall(flagPoles) && Hangar(buildings) && WatchPlatform(buildings) && Boat(units) && Ferry(units) && Dock(buildings) && CoverPoint(units) && GIconModels::WriteAll(icons) &&
                                     GDoodadModels::WriteAll(root);
                          });
}
