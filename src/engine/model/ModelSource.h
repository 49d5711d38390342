#pragma once
// The ".4dp" source records: models with their nodes, meshes and animation
// sequences, camera paths and placed-model lists, as the exporters write
// them in the reflection text format. The model and animation packers read
// them only when a packed cache file has to be rebuilt.
//
// Ownership: a record owns what its pointers and arrays hold. Records that
// own raw pointers (nodes, node animations, tracks) cannot be copied; a
// mesh holds only arrays and copies freely (the mesh processing works on a
// copy). Members the exporter always states get defined values here too:
// indices -1, numbers 0, pointers null.

#include "core/dstruct/RTTI.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"

struct G4DPLoddingParams
{
    int32 WeightingMode = 0;
    float OuterInnerFactor = 0.0f;
    float OuterOuterFactor = 0.0f;
    float FadeDistance = 0.0f;
};
G_RTTI_STRUCT(G4DPLoddingParams)

struct G4DPLod
{
    float Distance = 0.0f;
    float FaceRate = 0.0f;
};
G_RTTI_STRUCT(G4DPLod)

// Out-of-range behaviour of a curve before its first and after its last key.
enum G4DPTrackOORType
{
    P_TRACK_OOR_CONSTANT = 0,
    P_TRACK_OOR_REPEAT = 1,
    P_TRACK_OOR_LOOP = 2,
    P_TRACK_OOR_PING_PONG = 3,
    P_TRACK_OOR_LINEAR_EXTRAPOLATION = 4,
    P_TRACK_OOR_RELATIVE_REPEAT = 5,
};
G_RTTI_ENUM(G4DPTrackOORType)

struct G4DPKeyFloatBezier
{
    float Time = 0.0f;
    float Value = 0.0f;
    float In = 0.0f;  // tangents, per unit of the segment parameter
    float Out = 0.0f;
};
G_RTTI_STRUCT(G4DPKeyFloatBezier)

// Track bases carry no members; each names one derived record that a text
// may put behind a pointer of the base type.
class G4DPTrackFloat
{
public:
    G4DPTrackFloat() = default;
    G4DPTrackFloat(const G4DPTrackFloat&) = delete;
    G4DPTrackFloat& operator=(const G4DPTrackFloat&) = delete;
    virtual ~G4DPTrackFloat() = default;
};
G_RTTI_CLASS(G4DPTrackFloat)

class G4DPTrackFloatBezier : public G4DPTrackFloat
{
public:
    G4DPTrackOORType Before = P_TRACK_OOR_CONSTANT;
    G4DPTrackOORType After = P_TRACK_OOR_CONSTANT;
    GArray<G4DPKeyFloatBezier> Keys;
};
G_RTTI_CLASS(G4DPTrackFloatBezier)

class G4DPTrackPosition
{
public:
    G4DPTrackPosition() = default;
    G4DPTrackPosition(const G4DPTrackPosition&) = delete;
    G4DPTrackPosition& operator=(const G4DPTrackPosition&) = delete;
    virtual ~G4DPTrackPosition() = default;
};
G_RTTI_CLASS(G4DPTrackPosition)

class G4DPTrackPositionIndependent : public G4DPTrackPosition
{
public:
    ~G4DPTrackPositionIndependent() override;
    G4DPTrackFloat* X = nullptr;
    G4DPTrackFloat* Y = nullptr;
    G4DPTrackFloat* Z = nullptr;
};
G_RTTI_CLASS(G4DPTrackPositionIndependent)

class G4DPTrackRotation
{
public:
    G4DPTrackRotation() = default;
    G4DPTrackRotation(const G4DPTrackRotation&) = delete;
    G4DPTrackRotation& operator=(const G4DPTrackRotation&) = delete;
    virtual ~G4DPTrackRotation() = default;
};
G_RTTI_CLASS(G4DPTrackRotation)

// Euler angles in radians.
class G4DPTrackRotationEuler : public G4DPTrackRotation
{
public:
    ~G4DPTrackRotationEuler() override;
    G4DPTrackFloat* X = nullptr;
    G4DPTrackFloat* Y = nullptr;
    G4DPTrackFloat* Z = nullptr;
};
G_RTTI_CLASS(G4DPTrackRotationEuler)

struct G4DPKeyVertexAnimation
{
    float Time = 0.0f;
    GArray<GPoint3> Vertices;  // the mesh's whole vertex array at Time
};
G_RTTI_STRUCT(G4DPKeyVertexAnimation)
G_RELOCATABLE(G4DPKeyVertexAnimation)

struct G4DPTrackVertexAnimation
{
    GArray<G4DPKeyVertexAnimation> Keys;
};
G_RTTI_STRUCT(G4DPTrackVertexAnimation)
G_RELOCATABLE(G4DPTrackVertexAnimation)

struct G4DPNodeAnimation
{
    G4DPNodeAnimation();
    G4DPNodeAnimation(const G4DPNodeAnimation&) = delete;
    G4DPNodeAnimation& operator=(const G4DPNodeAnimation&) = delete;
    ~G4DPNodeAnimation();

    GMatrix3 LocalNodeMatrixRemnant;
    GVector3 LocalNodePosition;
    GQuaternion LocalNodeRotation;
    uint32 InheritanceFlags = 0;
    G4DPTrackPosition* PositionTrack = nullptr;
    G4DPTrackRotation* RotationTrack = nullptr;
    G4DPTrackVertexAnimation* VertexTrack = nullptr;
};
G_RTTI_STRUCT(G4DPNodeAnimation)
G_RELOCATABLE(G4DPNodeAnimation)

struct G4DPSequence
{
    GBaseString<char> Name;
    GBaseString<char> AnimFileName;
    float IntroLength = 0.0f;
    float Length = 0.0f;
    float TranslationSpeed = 0.0f;
    int32 Type = 0;
    uint32 Flags = 0;
    int32 NextSequence = -1;
    GArray<G4DPNodeAnimation> NodeAnimations;  // one per node, in node order
};
G_RTTI_STRUCT(G4DPSequence)
G_RELOCATABLE(G4DPSequence)

struct G4DPMaterialData
{
    GBaseString<char> Name;
    bool HaveBumpMapping = false;
};
G_RTTI_STRUCT(G4DPMaterialData)
G_RELOCATABLE(G4DPMaterialData)

struct G4DPVertexSkinningData
{
    uint8 BoneIndices[4] = {0, 0, 0, 0};
    float Weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
G_RTTI_STRUCT(G4DPVertexSkinningData)

struct G4DPFace
{
    uint32 Vertices[3] = {0, 0, 0};
    uint32 TexCoords[3] = {0, 0, 0};
    uint32 SmoothingGroup = 0;  // a bit set
    uint32 MaterialID = 0;
};
G_RTTI_STRUCT(G4DPFace)

struct G4DPMesh
{
    bool InsideOut = false;
    GArray<GPoint3> Vertices;
    GArray<GVector3> Normals;
    GArray<G4DPVertexSkinningData> SkinnedVertices;
    GArray<GTexCoords> TexCoords;
    GArray<G4DPFace> Faces;
    GArray<G4DPMaterialData> Materials;
};
G_RTTI_STRUCT(G4DPMesh)
G_RELOCATABLE(G4DPMesh)

// Markers without members.
struct G4DPCamera
{
};
G_RTTI_STRUCT(G4DPCamera)
struct G4DPLight
{
};
G_RTTI_STRUCT(G4DPLight)
struct G4DPBSP
{
};
G_RTTI_STRUCT(G4DPBSP)

struct G4DPBone
{
    G4DPBone() { LocalNodeMatrix.SetIdentity(); }
    int32 Bone = -1;  // the bone's node
    GMatrix3 LocalNodeMatrix;
};
G_RTTI_STRUCT(G4DPBone)

struct G4DPNode
{
    G4DPNode();
    G4DPNode(const G4DPNode&) = delete;
    G4DPNode& operator=(const G4DPNode&) = delete;
    ~G4DPNode();

    GBaseString<char> Name;  // "#..." proxy, "*..." collision, else drawn
    GBaseString<char> UniqueName;
    int32 Parent = -1;
    int32 Target = -1;
    GMatrix3 LocalNodeMatrixRemnant;
    GVector3 LocalNodePosition;
    GQuaternion LocalNodeRotation;
    G4DPMesh* Mesh = nullptr;
    G4DPCamera* Camera = nullptr;
    G4DPLight* Light = nullptr;
    G4DPBSP* BSP = nullptr;
    GArray<G4DPBone> Bones;
};
G_RTTI_STRUCT(G4DPNode)
G_RELOCATABLE(G4DPNode)

// Root of a model or animation source. The lodding defaults come from the
// engine options.
struct G4DPModel
{
    G4DPModel();
    G4DPModel(const G4DPModel&) = delete;
    G4DPModel& operator=(const G4DPModel&) = delete;

    bool FromXSI = false;
    G4DPLoddingParams LoddingParams;
    GArray<G4DPLod> Lods;
    GArray<G4DPNode> Nodes;
    GArray<G4DPSequence> Sequences;
};
G_RTTI_STRUCT(G4DPModel)

struct G4DPCameraKey
{
    float Time = 0.0f;
    GPoint3 Eye{0.0f, 0.0f, 0.0f};
    GPoint3 Target{0.0f, 0.0f, 0.0f};
    float FOV = 0.0f;
    float Roll = 0.0f;
};
G_RTTI_STRUCT(G4DPCameraKey)

// A camera path. The samplers take the nearest key at the normalised time t
// (0 = start, 1 = end), without interpolation; callers pass 0 <= t <= 1 and
// a curve with keys.
struct G4DPCameraCurve
{
    GBaseString<char> Name;
    float Duration = 0.0f;
    float AspectRatio = 0.0f;
    float FramePerSec = 0.0f;
    GArray<G4DPCameraKey> Keys;

    // Eye and Target come in the game's axes: (x, y, -z) scaled by 2/3.
    GPoint3 GetPosition(float t) const;
    GPoint3 GetTarget(float t) const;
    float GetFov(float t) const;
    float GetRoll(float t) const;

private:
    const G4DPCameraKey& Nearest(float t) const;
};
G_RTTI_STRUCT(G4DPCameraCurve)

struct G4DPModelInfo
{
    G4DPModelInfo() { Location.SetIdentity(); }
    GBaseString<char> Name;
    GBaseString<char> Type;
    GMatrix3 Location;
};
G_RTTI_STRUCT(G4DPModelInfo)
G_RELOCATABLE(G4DPModelInfo)

struct G4DPModelList
{
    GArray<G4DPModelInfo> ModelInfo;
};
G_RTTI_STRUCT(G4DPModelList)
