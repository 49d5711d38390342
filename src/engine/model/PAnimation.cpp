/*
 * Reads a packed animation into a prototype and frees its tracks again. GPAnimation::Load takes
 * the node names, then the timing values, then one record per node through LoadAnimationNode.
 * Nodes hold their tracks as raw pointers, so DestroyTracks has to run before a node array is
 * dropped.
 */
#include "engine/model/PAnimation.h"

#include "core/base/Logger.h"
#include "core/io/Stream.h"
#include "core/templates/ContainerCommon.h"
#include "engine/model/ModelStream.h"

namespace
{
constexpr const char* kPAnimationSource = "resources/PAnimation";
} // namespace

void GPAnimationNode::DestroyTracks()
{
    // Deleting null does nothing, so a partly read node is fine, and clearing the pointers makes a
    // second call harmless.
    delete PositionTrack;
    delete RotationTrack;
    delete VertexTrack;
    PositionTrack = nullptr;
    RotationTrack = nullptr;
    VertexTrack = nullptr;
}

void LoadAnimationNode(GStream& stream, GPAnimationNode& node)
{
    node.LocalNodePosition.Read(stream);
    node.LocalNodeRotation = ReadQuaternion(stream);
    node.LocalNodeMatrixRemnant = ReadMatrix3(stream);
    node.InheritanceFlags = stream.ReadU32();
    stream.ReadMarker();
    node.PositionTrack = LoadPositionTrack(stream);
    stream.ReadMarker();
    node.RotationTrack = LoadRotationTrack(stream);
    stream.ReadMarker();
}

namespace
{
const GRefCountNames kCountNames = {kPAnimationSource, "GPAnimation::Release", "Anim prototype has 0 reference",
                                    "GPAnimation::~GPAnimation", "anim prototype"};
} // namespace

GPAnimation::GPAnimation() : GRefCounted(kCountNames)
{
}

GPAnimation::~GPAnimation()
{
    ReportIfReferenced(Name.CStr());
    for (GPAnimationNode& node : Nodes)
        node.DestroyTracks();
}

void GPAnimation::Load(GStream& stream)
{
    // The stored word has the opposite sense: 0 sets the flag.
    NotFromXSI = stream.ReadU32() == 0;
    // Every node has at least its name's length word.
    const int32 count = stream.ReadArrayCount(2);
    // Clearing the array alone would lose the tracks of an earlier load.
    for (GPAnimationNode& node : Nodes)
        node.DestroyTracks();
    NodeNames.Clear(count);
    Nodes.Clear(count);
    for (GBaseString<char>& name : NodeNames)
        name.Load(stream);
    stream.ReadMarker();
    IntroLength = stream.ReadFloat();
    Length = stream.ReadFloat();
    TranslationSpeed = stream.ReadFloat();
    Flags = stream.ReadU32();
    for (GPAnimationNode& node : Nodes)
        LoadAnimationNode(stream, node);
}
