/*
 * Builds a model prototype from a packed stream and gives back what it acquired when it is
 * destroyed. LoadPackedModelFile reads the head, the nodes, the sequences and last the buffers.
 * Later steps lean on earlier ones: external sequences look up their nodes by name, and
 * LoadBuffers checks the mesh groups and vertex keys already stored. Handles and objects are
 * recorded in the model along the way, so after a throw the destructor finds them.
 */
#include "engine/model/PModel.h"

#include <cstring>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/model/PackedModelFile.h"

namespace
{
constexpr const char* kPModelSource = "resources/PModel";

// Callers pass their own __LINE__, so the log points at the failed check. They also rely on this
// not returning, since they go on to use the value they tested.
[[noreturn]] void Stop(int line, const char* function, const char* format, const char* text)
{
    GLogger::SetLocation(kPModelSource, line, function);
    GLogger::Panic(format, text);
}

// For loading, where a missing engine is fatal; the destructor asks GEngine::GetCurrent itself
// because it has to go on without one.
GEngine& Engine()
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        Stop(__LINE__, "GPModel", "%s", "No engine");
    return *engine;
}

uint32 DeviceFormat(GEngine& engine, uint32 format)
{
    switch (format)
    {
    case 0:
        return engine.GetBufferTable().FormatPNT;
    case 1:
        return engine.GetBufferTable().FormatTangent;
    case 2:
        return engine.GetBufferTable().FormatPNTSkin;
    default:
        return engine.GetBufferTable().FormatTangentSkin;
    }
}
} // namespace

// Turns a node name that starts with a colon into an effect path: "::glow" gives "effects/glow.fx"
// with doubleColon set, ":glow" the same path with it clear. The path is written only on success,
// whereas doubleColon is assigned in every case and stays true for a refused "::".
bool GetModelEffectPath(const GBaseString<char>& nodeName, GBaseString<char>& path, bool& doubleColon)
{
    const char* name = nodeName.CStr();
    doubleColon = false;
    if (name[0] != ':')
        return false;
    doubleColon = name[1] == ':';
    const char* effect = name + (doubleColon ? 2 : 1);
    // An empty name attaches nothing; a name that leaves the effects folder
    // is refused.
    const char* inside = effect[0] == '/' ? effect + 1 : effect;
    // One leading slash has been skipped, so ":/glow" also gives "effects/glow.fx" and ":/" counts
    // as empty.
    if (inside[0] == 0)
        return false;
    if (!GFileSystem::IsConfinedName(inside))
    {
        G_LOG_LOCATION(kPModelSource, "GetModelEffectPath");
        GLogger::Warning("Effect name outside the effects folder: '%s'", effect);
        return false;
    }
    path = "effects/";
    path += inside;
    path.SetExtension("fx");
    return true;
}

namespace
{
const GRefCountNames kCountNames = {kPModelSource, "GPModel::Release", "Model prototype has 0 reference",
                                    "GPModel::~GPModel", "model prototype"};
} // namespace

GPModel::GPModel(uint32 engineValue) : GRefCounted(kCountNames), EngineValue(engineValue)
{
}

// Handles go back through the engine and are skipped when there is none; the meshes, trees and
// tracks the model owns itself are deleted either way.
GPModel::~GPModel()
{
    ReportIfReferenced(Name.CStr());
    GEngine* engine = GEngine::GetCurrent();
    for (GPNodeProp& node : Nodes)
    {
        if (engine != nullptr && node.EffectPrototype != 0)
            engine->ReleaseEffectPrototype(uint32(node.EffectPrototype));
        for (const GPMeshGroup& group : node.Groups)
            if (engine != nullptr && group.Material != 0)
                engine->ReleaseMaterial(uint32(group.Material));
        delete node.ProxyMesh;
        delete node.BSP;
        // The record holds the pointers to the SDK's meshes, so they are released before it is
        // deleted.
        if (node.Physics != nullptr && engine != nullptr && engine->GetPhysicsSDK() != nullptr)
        {
            Platform::GPhysicsSDK& sdk = *engine->GetPhysicsSDK();
            for (Platform::GPhysicsConvexMesh* mesh : node.Physics->ConvexMeshes)
                sdk.ReleaseConvexMesh(*mesh);
            if (node.Physics->TriangleMesh != nullptr)
                sdk.ReleaseTriangleMesh(*node.Physics->TriangleMesh);
        }
        delete node.Physics;
    }
    if (engine != nullptr)
    {
        GBufferTable& buffers = engine->GetBufferTable();
        for (int32 handle : VertexBuffers)
            buffers.DestroyVertexBuffer(uint32(handle));
        for (int32 handle : IndexBuffers)
            buffers.DestroyIndexBuffer(uint32(handle));
    }
    for (GPModelSequence& sequence : Sequences)
    {
        // The nodes of an external sequence are copies whose track pointers belong to the
        // animation prototype. Only the reference is dropped; DestroyTracks here would free tracks
        // that the prototype still holds.
        if (sequence.AnimationPrototype != 0)
        {
            if (engine != nullptr)
                engine->ReleaseAnimationPrototype(sequence.AnimationPrototype);
            continue;
        }
        for (GPAnimationNode& node : sequence.NodeAnimations)
            node.DestroyTracks();
    }
}

// Adds up the buffers as they were created, so an instanced model counts with its copies. Without
// an engine the result is 0.
uint32 GPModel::GetBufferSize() const
{
    GEngine* engine = GEngine::GetCurrent();
    if (engine == nullptr)
        return 0;
    GBufferTable& buffers = engine->GetBufferTable();
    uint32 bytes = 0;
    for (int32 handle : VertexBuffers)
        bytes += buffers.GetVertexBufferSize(uint32(handle));
    for (int32 handle : IndexBuffers)
        bytes += buffers.GetIndexBufferSize(uint32(handle));
    return bytes;
}

void GPModel::LoadNode(GStream& stream, int index, const char* materialFolder)
{
    GPNodeProp& node = Nodes[index];
    const GPackedNodeHead head = ReadPackedNodeHead(stream);
    node.Name = head.Name;
    node.Parent = head.Parent;
    node.Target = head.Target;
    node.Local = head.Local;
    if (head.Parent < 0)
        GLogger::Message(1, "    %c[%2d   ] %s", '?', index, node.Name.CStr());
    else
        GLogger::Message(1, "    %c[%2d:%2d] %s", '?', index, head.Parent, node.Name.CStr());

    GBaseString<char> effect;
    if (GetModelEffectPath(node.Name, effect, node.DoubleColon))
    {
        uint32 handle = 0;
        node.EffectPrototype = int32(Engine().LoadEffectPrototype(handle, effect.CStr()));
    }

    switch (head.Kind)
    {
    case PackedNodeMesh:
    {
        GPackedMeshBody body;
        ReadPackedMeshBody(stream, body);
        node.Bounds = body.Bounds;
        node.Groups.Clear(body.Groups.GetCount());
        for (int g = 0; g < body.Groups.GetCount(); ++g)
        {
            const GPackMeshGroup& range = body.Groups[g].Range;
            GPMeshGroup& group = node.Groups[g];
            group.VertexBuffer = range.VertexBuffer;
            group.FirstVertex = range.FirstVertex;
            group.VertexCount = range.VertexCount;
            // A range flagged as a strip becomes type 5, any other type 4.
            group.PrimitiveType = range.Strip == 0 ? 4 : 5;
            group.IndexBuffer = range.IndexBuffer;
            group.FirstIndex = range.FirstIndex;
            group.PrimitiveCount = range.TriangleCount;
            // No separator is added between the two parts, so materialFolder has to end with its
            // own.
            const GBaseString<char> material = GBaseString<char>(materialFolder) + body.Groups[g].Material;
            uint32 handle = 0;
            // A material that fails to load is replaced by the fallback with a reference added,
            // because the destructor releases one material for each group whose handle is not 0.
            if (Engine().LoadMaterial(handle, material.CStr()) == 0)
                Engine().AddMaterialRef(handle, Engine().GetFallbackMaterial());
            group.Material = int32(handle);
        }
        node.Bones = body.Bones;
        break;
    }
    // A fixed collision node has both bodies in the stream, the proxy mesh first and then the tree
    // and mass data. It therefore falls through after the mesh, whereas a plain proxy ends there.
    case PackedNodeProxy:
    case PackedNodeFixedCollision:
        // The new object is hung on the node before it is filled, so a read that throws leaves it
        // to the destructor.
        node.ProxyMesh = new GIndexedMesh();
        ReadPackedProxy(stream, *node.ProxyMesh);
        if (head.Kind == PackedNodeProxy)
            break;
        [[fallthrough]];
    case PackedNodeCollision:
    {
        node.BSP = new GBSPTree();
        node.BSP->Load(stream);
        const GPackedMass mass = ReadPackedMass(stream);
        node.Physics = new GPModelPhysics();
        node.Physics->Volume = mass.Volume;
        node.Physics->Centre = mass.Centre;
        node.Physics->Inertia = mass.Inertia;
        break;
    }
    default:
        break;
    }
}

// An inline sequence carries one animation record for each model node, in node order, and the
// model owns those tracks. An external one takes timing, flags and tracks from a shared animation
// prototype; its nonzero AnimationPrototype tells the two apart later.
void GPModel::LoadSequence(GStream& stream, GPModelSequence& sequence, const char* animationFolder)
{
    const GPackedSequenceHead head = ReadPackedSequenceHead(stream);
    sequence.Name = head.Name;
    sequence.NextSequence = head.NextSequence;
    const int nodeCount = Nodes.GetCount();
    if (!head.External)
    {
        sequence.IntroLength = head.IntroLength;
        sequence.Length = head.Length;
        sequence.TranslationSpeed = head.TranslationSpeed;
        sequence.Flags = head.Flags;
        sequence.NodeAnimations.Clear(nodeCount);
        for (GPAnimationNode& node : sequence.NodeAnimations)
            ReadPackedNodeAnimation(stream, node);
        return;
    }
    const GBaseString<char> path = GBaseString<char>(animationFolder) + head.AnimFileName;
    uint32 handle = 0;
    // Animation names stay inside the model's folder.
    if (GFileSystem::IsConfinedName(head.AnimFileName.CStr()))
        Engine().LoadAnimationPrototype(handle, path.CStr());
    // A name refused above leaves the handle 0 and ends in the same stop as a failed load.
    if (handle == 0)
        Stop(__LINE__, "GPModel::LoadPackedModelFile", "Unable to load anim prototype: '%s'", path.CStr());
    sequence.AnimationPrototype = handle;
    const GPAnimation& animation = *Engine().GetAnimationPrototype(handle);
    sequence.Flags = animation.Flags;
    sequence.TranslationSpeed = animation.TranslationSpeed;
    sequence.IntroLength = animation.IntroLength;
    sequence.Length = animation.Length;
    sequence.NodeAnimations.Clear(nodeCount);
    // Model nodes that the animation does not mention keep this entry: their own local matrix and
    // no tracks.
    for (int n = 0; n < nodeCount; ++n)
        sequence.NodeAnimations[n].LocalNodeMatrixRemnant = Nodes[n].Local;
    for (int a = 0; a < animation.Nodes.GetCount(); ++a)
    {
        // The two node lists may differ in order, so nodes are matched by exact name and the first
        // match counts. With model nodes root, arm and hand, the animation's arm fills entry 1.
        int found = -1;
        for (int n = 0; n < nodeCount && found < 0; ++n)
            if (std::strcmp(Nodes[n].Name.CStr(), animation.NodeNames[a].CStr()) == 0)
                found = n;
        if (found < 0)
            Stop(__LINE__, "GPModel::LoadPackedModelFile", "Node '%s' not found in animation",
                 animation.NodeNames[a].CStr());
        // A copy that shares the prototype's tracks.
        sequence.NodeAnimations[found] = animation.Nodes[a];
    }
}

void GPModel::LoadBuffers(GStream& stream, bool instanced)
{
    GEngine& engine = Engine();
    // Both lists are read up to the closing marker before any device buffer is created, so a
    // stream that breaks off here leaves none behind.
    stream.ReadMarker();
    GArray<GPackedVertexBuffer> vertices;
    vertices.Clear(stream.ReadArrayCount(4 + 4 + 4));
    for (GPackedVertexBuffer& buffer : vertices)
        ReadPackedVertexBuffer(stream, buffer);
    stream.ReadMarker();
    GArray<GPackedIndexBuffer> indices;
    indices.Clear(stream.ReadArrayCount(4 + 4));
    for (GPackedIndexBuffer& buffer : indices)
        ReadPackedIndexBuffer(stream, buffer);
    stream.ReadMarker();

    // Instancing needs every copy's indices inside 16 bits: index buffer i
    // is copied against the plain vertex buffer i. A model whose copies
    // would wrap is loaded without instancing.
    if (instanced)
    {
        for (int i = 0; i < indices.GetCount() && instanced; ++i)
        {
            uint32 highest = 0;
            for (uint16 index : indices[i].Indices)
                highest = index > highest ? index : highest;
            // The products are 64-bit so that they cannot wrap before the comparison. If there
            // were 20 copies, 3000 vertices would pass, as 3000 * 20 is 60000 and index 2999 moves
            // to 2999 + 3000 * 19 = 59999; 4000 vertices would give 80000 and turn instancing off.
            instanced = i < vertices.GetCount() && vertices[i].Format == 0 &&
                        uint64(vertices[i].Count) * InstanceCopies <= 65535 &&
                        highest + uint64(vertices[i].Count) * (InstanceCopies - 1) <= 65535;
        }
        // Format 0 vertex buffers without an index buffer of the same number are multiplied below
        // too, so they have to meet the limit as well.
        for (const GPackedVertexBuffer& buffer : vertices)
            instanced = instanced && (buffer.Format != 0 || uint64(buffer.Count) * InstanceCopies <= 65535);
        if (!instanced)
            GLogger::Message(1, "Model '%s': instanced copies would overflow 16-bit indices; not instanced",
                             Name.CStr());
    }
    Instanced = instanced;

    GBufferTable& buffers = engine.GetBufferTable();
    for (const GPackedVertexBuffer& buffer : vertices)
    {
        uint32 handle = 0;
        if (buffer.Count == 0)
            throw GError("Empty vertex buffer");
        if (instanced && buffer.Format == 0)
        {
            buffers.CreateVertexBuffer(handle, buffers.FormatPNTBone, buffer.Count * InstanceCopies);
            uint8* out = static_cast<uint8*>(buffers.LockVertexBuffer(handle, 0));
            for (uint32 copy = 0; copy < InstanceCopies; ++copy)
                for (uint32 v = 0; v < buffer.Count; ++v)
                {
                    // A vertex grows from 32 to 36 bytes, its packed data followed by a word for
                    // its copy; copy 2 stores 6.
                    std::memcpy(out, buffer.Data.GetData() + v * 32, 32);
                    // The first constant register of this copy's 4x3 matrix.
                    StoreU32(out + 32, 3 * copy);
                    out += 36;
                }
        }
        else
        {
            buffers.CreateVertexBuffer(handle, DeviceFormat(engine, buffer.Format), buffer.Count);
            std::memcpy(buffers.LockVertexBuffer(handle, 0), buffer.Data.GetData(), size_t(buffer.Data.GetCount()));
        }
        buffers.UnlockVertexBuffer(handle);
        // Handles are added in file order, so a packed buffer number indexes VertexBuffers
        // directly. The lookups for groups and vertex keys below depend on it.
        VertexBuffers.Add(int32(handle));
    }
    for (int i = 0; i < indices.GetCount(); ++i)
    {
        const GArray<uint16>& source = indices[i].Indices;
        const uint32 copies = instanced ? InstanceCopies : 1;
        uint32 handle = 0;
        if (source.IsEmpty())
            throw GError("Empty index buffer");
        buffers.CreateIndexBuffer(handle, uint32(source.GetCount()) * copies);
        uint16* out = buffers.LockIndexBuffer(handle, 0);
        const uint32 n = instanced ? vertices[i].Count : 0;
        // Each copy's indices are moved past the vertices of the copies before it: with 100
        // vertices, index 5 becomes 205 in copy 2.
        for (uint32 copy = 0; copy < copies; ++copy)
            for (uint16 index : source)
                *out++ = uint16(index + copy * n);
        buffers.UnlockIndexBuffer(handle);
        IndexBuffers.Add(int32(handle));
    }

    // Every draw range must lie inside its buffers.
    for (GPNodeProp& node : Nodes)
    {
        for (const GPMeshGroup& group : node.Groups)
        {
            // The buffer numbers are tested first because the later terms index with them. The
            // sums are 64-bit, so a huge FirstVertex cannot wrap to a small value and pass. The
            // limits are the packed counts, which means a single copy.
            if (group.VertexBuffer >= uint32(vertices.GetCount()) || group.IndexBuffer >= uint32(indices.GetCount()) ||
                uint64(group.FirstVertex) + group.VertexCount > vertices[int(group.VertexBuffer)].Count ||
                uint64(group.FirstIndex) + 3ull * group.PrimitiveCount >
                    uint64(indices[int(group.IndexBuffer)].Indices.GetCount()))
                throw GError("Invalid mesh group");
        }
        if (node.Groups.IsEmpty())
            continue;
        // The node's own buffers and tangent flag come from its first group alone.
        const GPMeshGroup& first = node.Groups[0];
        node.VertexBuffer = VertexBuffers[int(first.VertexBuffer)];
        node.IndexBuffer = IndexBuffers[int(first.IndexBuffer)];
        const uint32 format = vertices[int(first.VertexBuffer)].Format;
        node.TangentFrame = format == 1 || format == 3;
    }
    for (GPModelSequence& sequence : Sequences)
    {
        // These nodes were copied from an animation prototype, and LoadAnimationNode reads no
        // vertex track.
        if (sequence.AnimationPrototype != 0)
            continue;
        for (GPAnimationNode& node : sequence.NodeAnimations)
        {
            if (node.VertexTrack == nullptr)
                continue;
            for (GPVertexAnimationKey& key : node.VertexTrack->Keys)
            {
                if (key.BufferIndex >= uint32(vertices.GetCount()))
                    throw GError("Invalid vertex key buffer");
                key.BufferHandle = VertexBuffers[int(key.BufferIndex)];
            }
        }
    }
}

void GPModel::LoadPackedModelFile(const char* materialFolder, const char* animationFolder, GStream& stream,
                                  float scale, bool instanced)
{
    const GPackedModelHead head = ReadPackedModelHead(stream);
    NegateZ = head.FromXSI;
    SwapAxes = !head.FromXSI;
    // A model from XSI is scaled up a hundredfold, so a scale of 0.5 becomes 50.
    Scale = head.FromXSI ? scale * 100.0f : scale;
    FadeDistance = head.FadeDistance;
    Nodes.Clear(int(head.NodeCount));
    for (int n = 0; n < Nodes.GetCount(); ++n)
        LoadNode(stream, n, materialFolder);

    stream.ReadMarker();
    Sequences.Clear(stream.ReadArrayCount(2 + 4));
    for (GPModelSequence& sequence : Sequences)
        LoadSequence(stream, sequence, animationFolder);

    LoadBuffers(stream, instanced);

    // Only a node with a tree qualifies, so a plain proxy of that name is passed over. Without a
    // match the value stays -1; with several, the last one wins.
    CollisionNode = -1;
    for (int n = 0; n < Nodes.GetCount(); ++n)
        if (Nodes[n].BSP != nullptr && std::strcmp(Nodes[n].Name.CStr(), "*collision") == 0)
            CollisionNode = n;
}
