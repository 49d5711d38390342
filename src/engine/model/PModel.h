#pragma once
// GPModel: the shared, read-only description of one model as loaded from
// its packed "model" file: the node hierarchy, per-node draw groups, the
// vertex and index buffers on the device, collision data, effect
// attachments and animation sequences. The engine's model table shares one
// per file, material folder, scale and instancing, and counts references;
// a release never destroys, the table's clean-up does.

#include "core/geometry/BSPTree.h"
#include "core/geometry/Bounds.h"
#include "core/geometry/IndexedMesh.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/model/ModelSource.h"
#include "engine/model/PAnimation.h"
#include "platform/Physics.h"
#include "platform/Types.h"

class GEngine;
class GStream;

// A collision node's physics: the mass block the packer stored, and the
// SDK meshes cooked on the first request (GPModel::GetPhysicsData), owned
// by the prototype.
struct GPModelPhysics
{
    float Volume = 0.0f;
    GVector3 Centre{0.0f, 0.0f, 0.0f};
    GMatrix3 Inertia{};
    bool Computed = false;
    GArray<Platform::GPhysicsConvexMesh*> ConvexMeshes;
    Platform::GPhysicsTriangleMesh* TriangleMesh = nullptr;
};

struct GPMeshGroup
{
    uint32 VertexBuffer = 0;  // index into the model's vertex buffers
    uint32 FirstVertex = 0;
    uint32 VertexCount = 0;
    uint32 PrimitiveType = 4;  // 4 triangle list, 5 triangle strip
    uint32 IndexBuffer = 0;
    uint32 FirstIndex = 0;
    uint32 PrimitiveCount = 0;
    int32 Material = 0;
};

struct GPNodeProp
{
    GPNodeProp() { Local.SetIdentity(); }
    GBaseString<char> Name;
    int32 Parent = -1;
    int32 Target = -1;
    GMatrix3 Local;
    GArray<GPMeshGroup> Groups;
    int32 VertexBuffer = 0;  // handle of the first group's buffer
    bool TangentFrame = false;
    int32 IndexBuffer = 0;
    GIndexedMesh* ProxyMesh = nullptr;
    GBSPTree* BSP = nullptr;
    GPModelPhysics* Physics = nullptr;
    GBox3 Bounds;
    int32 EffectPrototype = 0;
    bool DoubleColon = false;
    GArray<G4DPBone> Bones;
};
G_RELOCATABLE(GPNodeProp)

struct GPModelSequence
{
    GBaseString<char> Name;
    uint32 Flags = 0;
    float TranslationSpeed = 0.0f;
    int32 NextSequence = -1;
    float IntroLength = 0.0f;
    float Length = 0.0f;
    GArray<GPAnimationNode> NodeAnimations;  // one per model node
    uint32 AnimationPrototype = 0;           // 0: stored in the model file
};
G_RELOCATABLE(GPModelSequence)

// The effect a node name attaches: "::x" and ":x" give "effects/" + x (no
// "/" added when x begins with one) with the extension "fx"; the flag tells
// "::" from ":". False for other names and for an empty x.
bool GetModelEffectPath(const GBaseString<char>& nodeName, GBaseString<char>& path, bool& doubleColon);

class GPModel : public GRefCounted<int32>
{
public:
    explicit GPModel(uint32 engineValue);
    GPModel(const GPModel&) = delete;
    GPModel& operator=(const GPModel&) = delete;
    ~GPModel();

    // Fills the prototype from the stream positioned after the cache's
    // version word. Damaged data throws GError; what was made is freed
    // with the prototype.
    void LoadPackedModelFile(const char* materialFolder, const char* animationFolder, GStream& stream, float scale,
                             bool instanced);

    // Bytes of all vertex and index buffers.
    uint32 GetBufferSize() const;

    // The physics of collision node `node`, its meshes cooked through the
    // engine's physics SDK on the first call and kept: one triangle mesh
    // for a node with a proxy mesh, else one convex mesh per solid cell of
    // its BSP that has volume. `hardware` marks the triangle mesh (flag 4).
    // Null for an index outside the nodes or a node without physics.
    GPModelPhysics* GetPhysicsData(int node, bool hardware);

    float FadeDistance = 0.0f;
    GArray<GPNodeProp> Nodes;
    GArray<int32> VertexBuffers;
    GArray<int32> IndexBuffers;
    int32 CollisionNode = -1;
    uint32 EngineValue = 0;
    GArray<GPModelSequence> Sequences;
    GBaseString<char> Name;
    GBaseString<char> MaterialFolderName;
    float Scale = 1.0f;
    bool SwapAxes = false;
    bool NegateZ = false;
    GVector3 ReferencePoint{0.0f, 0.0f, 0.0f};
    float ReferenceValue = 1.0f;
    bool Instanced = false;
    // The scale and instancing the engine asked for: its table's sharing key
    // (Scale and Instanced hold what the file and the buffers made of them).
    float RequestedScale = 1.0f;
    bool RequestedInstanced = false;

    // The number of copies an instanced model's buffers hold.
    static constexpr uint32 InstanceCopies = 24;

private:
    void LoadNode(GStream& stream, int index, const char* materialFolder);
    void LoadSequence(GStream& stream, GPModelSequence& sequence, const char* animationFolder);
    void LoadBuffers(GStream& stream, bool instanced);
    GMatrix3 GetPhysicsMatrix(const GPNodeProp& node) const;
    void CookTriangleMesh(const GPNodeProp& node, const GMatrix3& m, bool hardware);
    void CookConvexMeshes(const GPNodeProp& node, const GMatrix3& m);
};
