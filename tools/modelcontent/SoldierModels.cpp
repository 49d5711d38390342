// The infantry figure with its skeleton, stances and sequences, his rifle,
// and the equipment soldiers carry, as modelcontent writes them.

#include "tools/modelcontent/SoldierModels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/dstruct/RTTI.h"
#include "tools/modelcontent/ModelWriters.h"

namespace GSoldierModels
{
using GModelWriters::AddBox;
using GModelWriters::AddNode;
using GModelWriters::AddSequence;
using GModelWriters::Box;
using GModelWriters::Curve;
using GModelWriters::NewMesh;
using GModelWriters::SaveInSourceUnits;
using GModelWriters::SaveMaterial;
using GModelWriters::TurnX;

namespace
{
// --- The infantry figure ------------------------------------------------------

struct Joint
{
    const char* Name;
    int Parent;
    GVector3 Local;
};
// Node 0 carries the root motion of the walk; the skeleton is a second
// root, so the model stays where it is placed while the legs move. The
// pelvis carries the stances' heights and turns; everything hangs from
// "root" below it, whose body carries a ragdoll's trunk. Each animated
// limb hangs from a still node at its joint ("arm01-l", "leg01-l"), the
// start of its ragdoll bone; elbows, knees, hands, feet, "spin03" and
// "scalp" end the bones, and "spin01" marks a model that has them all.
const Joint kJoints[] = {
    {"origin", -1, {0, 0, 0}},
    {"pelvis", -1, {0, 0, 0.6f}},
    {"root", 1, {0, 0, 0}},
    {"spine", 2, {0, 0, 0.15f}},
    {"spin01", 3, {0, 0, 0}},
    {"spin03", 3, {0, 0, 0.3f}},
    {"head", 3, {0, 0, 0.33f}},
    {"scalp", 6, {0, 0, 0.17f}},
    {"arm01-l", 3, {0.2f, 0, 0.28f}},
    {"arm_l", 8, {0, 0, 0}},
    {"arm02-l", 9, {0, 0, -0.21f}},
    {"finger01-l", 10, {0.02f, 0, -0.19f}},
    {"arm01-r", 3, {-0.2f, 0, 0.28f}},
    {"arm_r", 12, {0, 0, 0}},
    {"arm02-r", 13, {0, 0, -0.21f}},
    {"finger01-r", 14, {-0.02f, 0, -0.19f}},
    {"leg01-l", 2, {0.09f, 0, 0}},
    {"leg_l", 16, {0, 0, 0}},
    {"leg02-l", 17, {0, 0, -0.28f}},
    {"leg03-l", 18, {0, 0, -0.2f}},
    {"leg01-r", 2, {-0.09f, 0, 0}},
    {"leg_r", 20, {0, 0, 0}},
    {"leg02-r", 21, {0, 0, -0.28f}},
    {"leg03-r", 22, {0, 0, -0.2f}},
};
// The joints the sequences turn.
constexpr int kPelvis = 1, kRoot = 2, kSpine = 3, kHead = 6, kArmL = 9, kElbowL = 10, kArmR = 13,
              kElbowR = 14, kHandR = 15, kLegL = 17, kKneeL = 18, kLegR = 21, kKneeR = 22;
constexpr int kBodyNode = int(sizeof(kJoints) / sizeof(kJoints[0]));

GVector3 BindPosition(int joint)
{
    GVector3 p(0, 0, 0);
    for (int j = joint; j >= 1; j = kJoints[j].Parent)
        p = p + kJoints[j].Local;
    return p;
}

// One limb's swing over a 1 s walk cycle that starts `phase` into the
// limb's own cycle: from +amplitude it moves back at an even pace for the
// stance share of the cycle (the foot on the ground), then swings forward
// again with eased ends. An even stance makes neighbouring frames differ;
// limbs half a cycle apart swing in opposition.
G4DPTrackFloatBezier* Stride(float amplitude, float phase)
{
    constexpr float kStance = 0.6f;
    const float slope = -2.0f * amplitude / kStance; // per second, in the stance
    auto cycleAt = [&](float t) { return std::fmod(t + phase, 1.0f); };
    auto valueAt = [&](float u)
    {
        if (u <= kStance)
            return amplitude + slope * u;
        const float x = (u - kStance) / (1.0f - kStance);
        return -amplitude + 2.0f * amplitude * x * x * (3.0f - 2.0f * x);
    };
    // Keys at both ends of the sequence and where the stance begins and
    // ends; the cycle's start must fall in the stance (phase 0 .. kStance).
    std::vector<float> times = {0.0f, 1.0f, std::fmod(1.0f - phase, 1.0f),
                                std::fmod(kStance - phase + 1.0f, 1.0f)};
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    auto* curve = new G4DPTrackFloatBezier();
    for (size_t k = 0; k < times.size(); ++k)
    {
        const float t = times[k];
        // The stance's tangents make its segments straight; the swing's ends
        // are flat. Tangents are per unit of the segment.
        const float before = k > 0 ? t - times[k - 1] : 0.0f;
        const float after = k + 1 < times.size() ? times[k + 1] - t : 0.0f;
        const float uBefore = cycleAt(t - before * 0.5f), uAfter = cycleAt(t + after * 0.5f);
        const float in = uBefore <= kStance ? slope * before : 0.0f;
        const float out = uAfter <= kStance ? slope * after : 0.0f;
        curve->Keys.Add(
            G4DPKeyFloatBezier{t, valueAt(k + 1 == times.size() ? cycleAt(0.0f) : cycleAt(t)), in, out});
    }
    return curve;
}

// A held pose: every listed joint turned by (x, z) radians, the pelvis at
// its height, for the whole sequence.
struct PoseTurn
{
    int Joint;
    float X;
    float Z;
};

void AddPose(G4DPModel& model, const char* name, float pelvisHeight, std::initializer_list<PoseTurn> turns,
             float length = 1.0f, int next = -2)
{
    AddSequence(model, name, length, next, 0.3f, 0.0f);
    G4DPSequence& pose = model.Sequences[model.Sequences.GetCount() - 1];
    auto* pelvis = new G4DPTrackPositionIndependent();
    pelvis->Z = Curve({{0.0f, pelvisHeight}, {length, pelvisHeight}});
    pose.NodeAnimations[kPelvis].PositionTrack = pelvis;
    pose.NodeAnimations[kPelvis].LocalNodePosition.z = pelvisHeight;
    for (const PoseTurn& turn : turns)
    {
        auto* track = new G4DPTrackRotationEuler();
        track->X = Curve({{0.0f, turn.X}, {length, turn.X}});
        track->Z = Curve({{0.0f, turn.Z}, {length, turn.Z}});
        G4DPNodeAnimation& node = pose.NodeAnimations[turn.Joint];
        node.RotationTrack = track;
        // The rest rotation is what animation layers add up.
        GQuaternion x, z;
        x.FromAxisAngle(GVector3(1.0f, 0.0f, 0.0f), turn.X);
        z.FromAxisAngle(GVector3(0.0f, 0.0f, 1.0f), turn.Z);
        node.LocalNodeRotation = z * x;
    }
}

// The soldier's stances, his death and the aim layers' poses. Kneeling
// folds the legs under a lowered pelvis; lying turns the whole skeleton
// face down; the death falls on the back and stays there. Each aim layer
// holds the rifle arms forward; its second and third sequences raise or
// lower them, or turn the upper body right or left.
void SoldierPoses(G4DPModel& model)
{
    constexpr float kStand = 0.6f, kKneel = 0.32f, kLay = 0.1f, kProne = -1.5708f;
    AddPose(model, "kneel_stand", kKneel, {{kLegL, 1.5f, 0.0f}, {kLegR, -0.2f, 0.0f}});
    AddPose(model, "lay_stand", kLay, {{kPelvis, kProne, 0.0f}});
    // The death: 1 s from standing to lying on the back, then it stops.
    AddSequence(model, "normal_die1", 1.0f, -1, 0.1f, 0.0f);
    G4DPSequence& die = model.Sequences[model.Sequences.GetCount() - 1];
    auto* fall = new G4DPTrackPositionIndependent();
    fall->Z = Curve({{0.0f, kStand}, {1.0f, kLay}});
    die.NodeAnimations[kPelvis].PositionTrack = fall;
    die.NodeAnimations[kPelvis].RotationTrack = TurnX({{0.0f, 0.0f}, {1.0f, 1.5708f}});
    die.NodeAnimations[kArmL].RotationTrack = TurnX({{0.0f, 0.0f}, {1.0f, 2.4f}});
    die.NodeAnimations[kArmR].RotationTrack = TurnX({{0.0f, 0.0f}, {1.0f, 2.6f}});
    // Weapon changes: the right arm reaches back to the holster and forward
    // again, standing (0.75 s) and lying (1.25 s); each plays once.
    AddPose(model, "normal_change", kStand, {{kArmR, -0.8f, 0.0f}}, 0.75f, -1);
    AddPose(model, "lay_change", kLay, {{kPelvis, kProne, 0.0f}, {kArmR, -0.8f, 0.0f}}, 1.25f, -1);
    // Roping down from a helicopter: the crouch at the door before the
    // jump (0.5 s, once), then hands high on the rope and knees drawn up
    // while sliding (held).
    AddPose(model, "vehicle_jump_jump", kKneel,
            {{kLegL, 1.2f, 0.0f}, {kLegR, 1.2f, 0.0f}, {kArmL, 0.8f, 0.0f}, {kArmR, 0.8f, 0.0f}}, 0.5f, -1);
    AddPose(model, "vehicle_descent_jump", kStand,
            {{kArmL, 2.9f, 0.0f}, {kArmR, 3.0f, 0.0f}, {kLegL, 0.5f, 0.0f}, {kLegR, 0.3f, 0.0f}});

    struct Aim
    {
        const char* Base;
        const char* Suffix;
        float Height;
        float Body;
    };
    // The stance each layer is aimed from: standing, lying, or the seats
    // (held as standing).
    const Aim aims[] = {
        {"normal_aim", "", kStand, 0.0f},           {"lay_aim", "", kLay, kProne},
        {"vehicle_aim", "_standgun", kStand, 0.0f}, {"vehicle_aim", "_mgheli", kStand, 0.0f},
        {"vehicle_aim", "_kneel", kStand, 0.0f},
    };
    constexpr float kForward = 1.45f, kTilt = 0.6f, kTurn = 0.7f;
    for (const Aim& aim : aims)
    {
        struct Variant
        {
            const char* Name;
            float Raise;
            float Turn;
        };
        const Variant variants[] = {{"", 0.0f, 0.0f},
                                    {"_up", kTilt, 0.0f},
                                    {"_down", -kTilt, 0.0f},
                                    {"_right", 0.0f, -kTurn},
                                    {"_left", 0.0f, kTurn}};
        for (const Variant& v : variants)
        {
            std::string name = std::string(aim.Base) + v.Name + aim.Suffix;
            bool exists = false;
            for (const G4DPSequence& sequence : model.Sequences)
                exists = exists || name == sequence.Name.CStr();
            if (exists)
                continue;
            AddPose(model, name.c_str(), aim.Height,
                    {{kPelvis, aim.Body, 0.0f},
                     {kSpine, 0.0f, v.Turn},
                     {kArmL, kForward + v.Raise, 0.0f},
                     {kArmR, kForward + v.Raise, 0.0f}});
        }
    }
}
} // namespace

bool Soldier(const std::string& folder)
{
    G4DPModel model;
    for (const Joint& joint : kJoints)
        AddNode(model, joint.Name, joint.Parent, joint.Local);
    AddNode(model, "body", -1);
    // The rifle's muzzle in the right hand.
    AddNode(model, "gun0m0", kArmR, GVector3(-0.02f, -0.3f, -0.38f));
    // The hand grenade leaves from the left hand (the second gunner).
    AddNode(model, "gun1m0", kArmL, GVector3(0.02f, 0.0f, -0.4f));
    // A weapon with a model of its own is held at the right hand and put
    // away on the back, high on the spine, clear of the trunk.
    AddNode(model, "gun", kHandR);
    AddNode(model, "holster", kSpine, GVector3(-0.06f, -0.17f, 0.25f));
    G4DPNode& bodyMesh = model.Nodes[kBodyNode];
    bodyMesh.Mesh = NewMesh({"soldier.mat"});
    // Each box follows one joint; arms and legs bend at the elbow and knee
    // only as a ragdoll.
    struct Part
    {
        Box Shape;
        int Joint;
    };
    const Part parts[11] = {
        {{-0.15f, -0.09f, 0.55f, 0.15f, 0.09f, 0.7f}, kRoot},
        {{-0.17f, -0.1f, 0.7f, 0.17f, 0.1f, 1.05f}, kSpine},
        {{-0.08f, -0.08f, 1.07f, 0.08f, 0.08f, 1.25f}, kHead},
        {{0.18f, -0.05f, 0.82f, 0.26f, 0.05f, 1.05f}, kArmL},
        {{0.18f, -0.05f, 0.62f, 0.26f, 0.05f, 0.82f}, kElbowL},
        {{-0.26f, -0.05f, 0.82f, -0.18f, 0.05f, 1.05f}, kArmR},
        {{-0.26f, -0.05f, 0.62f, -0.18f, 0.05f, 0.82f}, kElbowR},
        {{0.03f, -0.06f, 0.32f, 0.14f, 0.06f, 0.56f}, kLegL},
        {{0.03f, -0.06f, 0.0f, 0.14f, 0.06f, 0.32f}, kKneeL},
        {{-0.14f, -0.06f, 0.32f, -0.03f, 0.06f, 0.56f}, kLegR},
        {{-0.14f, -0.06f, 0.0f, -0.03f, 0.06f, 0.32f}, kKneeR},
    };
    for (int bone = 0; bone < 11; ++bone)
    {
        AddBox(*bodyMesh.Mesh, parts[bone].Shape, 0, bone);
        G4DPBone& b = bodyMesh.Bones[bodyMesh.Bones.AddEmpty()];
        b.Bone = parts[bone].Joint;
        b.LocalNodeMatrix.SetIdentity();
        const GVector3 bind = BindPosition(parts[bone].Joint);
        b.LocalNodeMatrix.SetTranslation(GVector3(-bind.x, -bind.y, -bind.z));
    }

    // idle: breathing and a slow arm sway; loops.
    AddSequence(model, "idle", 2.0f, -2, 0.3f, 0.0f);
    G4DPSequence& idle = model.Sequences[0];
    idle.NodeAnimations[kSpine].RotationTrack = TurnX({{0.0f, 0.0f}, {1.0f, 0.06f}, {2.0f, 0.0f}});
    idle.NodeAnimations[kArmL].RotationTrack = TurnX({{0.0f, 0.05f}, {1.0f, -0.05f}, {2.0f, 0.05f}});
    idle.NodeAnimations[kArmR].RotationTrack = TurnX({{0.0f, -0.05f}, {1.0f, 0.05f}, {2.0f, -0.05f}});

    // walk: 1 s a step pair, 1 unit forward (moved by the root and taken
    // out again by the evaluation); loops.
    AddSequence(model, "walk", 1.0f, -2, 0.25f, 1.0f);
    G4DPSequence& walk = model.Sequences[1];
    // Forward at an even pace, like the feet on the ground.
    auto forward = []
    {
        G4DPTrackFloatBezier* line = Curve({{0.0f, 0.0f}, {1.0f, 1.0f}});
        line->Keys[0].Out = line->Keys[1].In = 1.0f;
        return line;
    };
    auto* rootMotion = new G4DPTrackPositionIndependent();
    rootMotion->Y = forward();
    walk.NodeAnimations[0].PositionTrack = rootMotion;
    auto* pelvis = new G4DPTrackPositionIndependent();
    pelvis->Y = forward();
    pelvis->Z = Curve({{0.0f, 0.6f}, {0.25f, 0.63f}, {0.5f, 0.6f}, {0.75f, 0.63f}, {1.0f, 0.6f}});
    walk.NodeAnimations[kPelvis].PositionTrack = pelvis;
    // The legs half a cycle apart; each arm swings against the leg on its
    // side (a positive turn about x carries a hanging limb forward).
    const float swing = 0.5f, armSwing = 0.35f;
    walk.NodeAnimations[kLegL].RotationTrack = TurnX(Stride(swing, 0.0f));
    walk.NodeAnimations[kLegR].RotationTrack = TurnX(Stride(swing, 0.5f));
    walk.NodeAnimations[kArmL].RotationTrack = TurnX(Stride(-armSwing, 0.0f));
    walk.NodeAnimations[kArmR].RotationTrack = TurnX(Stride(-armSwing, 0.5f));

    // salute: the right arm up and down once, then back to idle.
    AddSequence(model, "salute", 1.5f, 0, 0.2f, 0.0f);
    G4DPSequence& salute = model.Sequences[2];
    salute.NodeAnimations[kArmR].RotationTrack =
        TurnX({{0.0f, 0.0f}, {0.5f, -2.6f}, {1.0f, -2.6f}, {1.5f, 0.0f}});

    // The names the walker animation plays: standing, walking and the
    // vehicle seat stand as the idle does, each walk walks as the walk
    // does, and the salute is the first idle variant.
    const std::pair<const char*, int> named[] = {
        {"normal_stand", 0}, {"walk_stand", 0}, {"vehicle_stand", 0},
        {"normal_move", 1},  {"walk_move", 1},  {"normal_idle1", 2},
    };
    for (const auto& [name, from] : named)
    {
        const int index = model.Sequences.AddEmpty();
        G4DPSequence& copy = model.Sequences[index];
        GRTTI::CopyValue(GRTTIOf<G4DPSequence>(), &copy, &model.Sequences[from]);
        copy.Name = name;
    }
    SoldierPoses(model);
    return SaveInSourceUnits(folder + "/soldier.4dp", model) && SaveMaterial(folder, "soldier", 90, 110, 60);
}

// --- The soldiers' weapons ---------------------------------------------------

// The rifle, drawn along +y from the grip at the origin (stock behind,
// magazine below, barrel ahead with its muzzle "gun0m0"), then tilted down
// about x so that it follows the arm that holds it: hanging at rest, level
// ahead when the aim poses raise the arm, muzzle down on the back. It lies
// just outside the hand's right side (-x).
bool Rifle(const std::string& folder)
{
    constexpr float kTilt = 0.12f - 1.5708f, kOutside = -0.04f;
    const Box parts[] = {
        {-0.025f, -0.28f, -0.07f, 0.025f, -0.05f, 0.02f}, // stock
        {-0.02f, -0.05f, -0.03f, 0.02f, 0.18f, 0.035f},   // receiver
        {-0.015f, 0.03f, -0.12f, 0.015f, 0.09f, -0.03f},  // magazine
        {-0.01f, 0.18f, -0.01f, 0.01f, 0.45f, 0.015f},    // barrel
    };
    const GVector3 muzzle(0.0f, 0.45f, 0.0f);
    const float c = std::cos(kTilt), s = std::sin(kTilt);
    auto tilted = [&](GVector3 p) { return GVector3(p.x + kOutside, p.y * c - p.z * s, p.y * s + p.z * c); };
    G4DPModel model;
    G4DPNode& body = AddNode(model, "rifle", -1);
    body.Mesh = NewMesh({"rifle.mat"});
    for (const Box& part : parts)
        AddBox(*body.Mesh, part);
    for (GPoint3& v : body.Mesh->Vertices)
    {
        const GVector3 t = tilted(GVector3(v.x, v.y, v.z));
        v = GPoint3(t.x, t.y, t.z);
    }
    AddNode(model, "gun0m0", 0, tilted(muzzle));
    return SaveInSourceUnits(folder + "/rifle.4dp", model) && SaveMaterial(folder, "rifle", 45, 38, 30);
}

// --- The equipment a soldier carries ------------------------------------------

// One model for each kind of equipment, as it lies on the ground until a
// soldier takes it: about the crate's size (half a world unit across at
// most), one node of boxes with a few materials, so that each kind reads
// apart from the others at a glance and in its icon.
namespace
{
struct EquipmentPart
{
    Box Bounds;
    uint32 Material;
};

bool EquipmentModel(const std::string& folder, const char* name, std::initializer_list<const char*> materials,
                    std::initializer_list<EquipmentPart> boxes)
{
    G4DPModel model;
    G4DPNode& body = AddNode(model, name, -1);
    body.Mesh = NewMesh(materials);
    for (const EquipmentPart& box : boxes)
        AddBox(*body.Mesh, box.Bounds, box.Material);
    return SaveInSourceUnits(folder + "/" + name + ".4dp", model);
}
} // namespace

bool Equipment(const std::string& folder)
{
    // A detector: a long handle with its electronics, and the round search
    // plate at its end.
    return EquipmentModel(folder, "mine_detector", {"equipment_olive.mat", "equipment_yellow.mat"},
                          {{{-0.02f, -0.28f, 0.03f, 0.02f, 0.3f, 0.07f}, 0},
                           {{-0.05f, 0.14f, 0.07f, 0.05f, 0.26f, 0.15f}, 0},
                           {{-0.13f, -0.42f, 0.0f, 0.13f, -0.22f, 0.04f}, 1}}) &&
           // Night-vision goggles lying face up: a head band and two tubes
           // ending in green lenses.
           EquipmentModel(folder, "night_vision", {"equipment_dark.mat", "equipment_lens.mat"},
                          {{{-0.15f, -0.06f, 0.0f, 0.15f, 0.06f, 0.05f}, 0},
                           {{-0.12f, -0.05f, 0.05f, -0.02f, 0.05f, 0.16f}, 0},
                           {{0.02f, -0.05f, 0.05f, 0.12f, 0.05f, 0.16f}, 0},
                           {{-0.11f, -0.04f, 0.16f, -0.03f, 0.04f, 0.18f}, 1},
                           {{0.03f, -0.04f, 0.16f, 0.11f, 0.04f, 0.18f}, 1}}) &&
           // A gas mask lying face up: the face piece with its two eye
           // glasses and the filter canister below them.
           EquipmentModel(folder, "gas_mask",
                          {"equipment_green.mat", "equipment_dark.mat", "equipment_lens.mat"},
                          {{{-0.1f, -0.13f, 0.0f, 0.1f, 0.11f, 0.06f}, 0},
                           {{-0.08f, 0.02f, 0.06f, -0.02f, 0.08f, 0.08f}, 2},
                           {{0.02f, 0.02f, 0.06f, 0.08f, 0.08f, 0.08f}, 2},
                           {{-0.05f, -0.12f, 0.06f, 0.05f, -0.03f, 0.15f}, 1}}) &&
           // A medical kit: a white case with a red cross on its lid.
           EquipmentModel(folder, "medikit", {"equipment_white.mat", "equipment_red.mat"},
                          {{{-0.17f, -0.11f, 0.0f, 0.17f, 0.11f, 0.13f}, 0},
                           {{-0.1f, -0.03f, 0.13f, 0.1f, 0.03f, 0.15f}, 1},
                           {{-0.03f, -0.09f, 0.13f, 0.03f, 0.09f, 0.15f}, 1}}) &&
           // A rolled camouflage net: a wide low bundle with tufts of
           // foliage on it.
           EquipmentModel(folder, "camouflage", {"equipment_green.mat", "equipment_brown.mat"},
                          {{{-0.22f, -0.14f, 0.0f, 0.22f, 0.14f, 0.07f}, 0},
                           {{-0.18f, -0.1f, 0.07f, -0.06f, 0.02f, 0.13f}, 1},
                           {{0.0f, -0.04f, 0.07f, 0.12f, 0.1f, 0.12f}, 1},
                           {{0.08f, -0.13f, 0.07f, 0.18f, -0.05f, 0.11f}, 0},
                           {{-0.12f, 0.04f, 0.07f, -0.02f, 0.12f, 0.1f}, 0}}) &&
           // A box of hand grenades: an olive case with a yellow band, its
           // lid open on two grenades.
           EquipmentModel(folder, "ammo_box", {"equipment_olive.mat", "equipment_yellow.mat", "munition.mat"},
                          {{{-0.2f, -0.1f, 0.0f, 0.2f, 0.1f, 0.16f}, 0},
                           {{-0.201f, -0.101f, 0.09f, 0.201f, 0.101f, 0.12f}, 1},
                           {{-0.2f, 0.1f, 0.16f, 0.2f, 0.13f, 0.34f}, 0},
                           {{-0.12f, -0.06f, 0.16f, -0.04f, 0.02f, 0.26f}, 2},
                           {{0.02f, -0.04f, 0.16f, 0.1f, 0.04f, 0.26f}, 2}}) &&
           // A pack of anti-tank mines: two flat mines stacked with their
           // fuses, held by a strap.
           EquipmentModel(folder, "tankmine_pack", {"munition.mat", "equipment_brown.mat"},
                          {{{-0.16f, -0.16f, 0.0f, 0.16f, 0.16f, 0.08f}, 0},
                           {{-0.15f, -0.15f, 0.085f, 0.15f, 0.15f, 0.165f}, 0},
                           {{-0.03f, -0.03f, 0.165f, 0.03f, 0.03f, 0.2f}, 0},
                           {{-0.17f, -0.03f, -0.005f, 0.17f, 0.03f, 0.175f}, 1}}) &&
           SaveMaterial(folder, "equipment_olive", 96, 104, 58) &&
           SaveMaterial(folder, "equipment_yellow", 210, 180, 40) &&
           SaveMaterial(folder, "equipment_dark", 40, 42, 46) &&
           SaveMaterial(folder, "equipment_lens", 60, 220, 90) &&
           SaveMaterial(folder, "equipment_green", 70, 110, 60) &&
           SaveMaterial(folder, "equipment_white", 225, 225, 215) &&
           SaveMaterial(folder, "equipment_red", 200, 30, 30) &&
           SaveMaterial(folder, "equipment_brown", 110, 80, 45);
}
} // namespace GSoldierModels
