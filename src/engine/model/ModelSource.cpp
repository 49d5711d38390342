/*
 * Describes the ".4dp" source records to the reflection system, and holds their construction,
 * their cleanup and the sampling of camera paths. Each description lists the members of one
 * record; pointers to track bases reach their concrete records through the children that the base
 * names. Node, animation and track records delete what their raw pointers hold, so destroying a
 * G4DPModel frees the whole tree. Camera curves are read through four samplers that share one
 * nearest-key lookup.
 */
#include "engine/model/ModelSource.h"

#include "engine/include/EngineOptions.h"

G_RTTI_DESCRIBE(G4DPLoddingParams)
{
    G_RTTI_MEMBER(WeightingMode);
    G_RTTI_MEMBER(OuterInnerFactor);
    G_RTTI_MEMBER(OuterOuterFactor);
    G_RTTI_MEMBER(FadeDistance);
}

G_RTTI_DESCRIBE(G4DPLod)
{
    G_RTTI_MEMBER(Distance);
    G_RTTI_MEMBER(FaceRate);
}

// Pairs each value with its text. The texts are separate from the enumerator names, so renaming an
// enumerator leaves them as they are.
G_RTTI_DESCRIBE_ENUM(G4DPTrackOORType)
{
    G_RTTI_VALUE(P_TRACK_OOR_CONSTANT, "Constant");
    G_RTTI_VALUE(P_TRACK_OOR_REPEAT, "Repeat");
    G_RTTI_VALUE(P_TRACK_OOR_LOOP, "Loop");
    G_RTTI_VALUE(P_TRACK_OOR_PING_PONG, "Ping-pong");
    G_RTTI_VALUE(P_TRACK_OOR_LINEAR_EXTRAPOLATION, "Linear extrapolation");
    G_RTTI_VALUE(P_TRACK_OOR_RELATIVE_REPEAT, "Relative repeat");
}

G_RTTI_DESCRIBE(G4DPKeyFloatBezier)
{
    G_RTTI_MEMBER(Time);
    G_RTTI_MEMBER(Value);
    G_RTTI_MEMBER(In);
    G_RTTI_MEMBER(Out);
}

G_RTTI_DESCRIBE(G4DPTrackFloat)
{
    rtti.Children<G4DPTrackFloatBezier>();
}

G_RTTI_DESCRIBE(G4DPTrackFloatBezier)
{
    // The link back to the base matches the child named there; a new kind of track needs both.
    rtti.Base<G4DPTrackFloat>();
    G_RTTI_MEMBER(Before);
    G_RTTI_MEMBER(After);
    G_RTTI_MEMBER(Keys);
}

G_RTTI_DESCRIBE(G4DPTrackPosition)
{
    rtti.Children<G4DPTrackPositionIndependent>();
}

G_RTTI_DESCRIBE(G4DPTrackPositionIndependent)
{
    rtti.Base<G4DPTrackPosition>();
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Z);
}

G_RTTI_DESCRIBE(G4DPTrackRotation)
{
    rtti.Children<G4DPTrackRotationEuler>();
}

G_RTTI_DESCRIBE(G4DPTrackRotationEuler)
{
    rtti.Base<G4DPTrackRotation>();
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Z);
}

G_RTTI_DESCRIBE(G4DPKeyVertexAnimation)
{
    G_RTTI_MEMBER(Time);
    G_RTTI_MEMBER(Vertices);
}

G_RTTI_DESCRIBE(G4DPTrackVertexAnimation)
{
    G_RTTI_MEMBER(Keys);
}

G_RTTI_DESCRIBE(G4DPNodeAnimation)
{
    G_RTTI_MEMBER(LocalNodeMatrixRemnant);
    G_RTTI_MEMBER(LocalNodePosition);
    G_RTTI_MEMBER(LocalNodeRotation);
    G_RTTI_MEMBER(InheritanceFlags);
    G_RTTI_MEMBER(PositionTrack);
    G_RTTI_MEMBER(RotationTrack);
    G_RTTI_MEMBER(VertexTrack);
}

G_RTTI_DESCRIBE(G4DPSequence)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(AnimFileName);
    G_RTTI_MEMBER(IntroLength);
    G_RTTI_MEMBER(Length);
    G_RTTI_MEMBER(TranslationSpeed);
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Flags);
    // A position in the model's Sequences, so whoever reorders that array has to renumber this
    // too, as SortSequences does.
    G_RTTI_MEMBER(NextSequence);
    G_RTTI_MEMBER(NodeAnimations);
}

G_RTTI_DESCRIBE(G4DPMaterialData)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(HaveBumpMapping);
}

G_RTTI_DESCRIBE(G4DPVertexSkinningData)
{
    // Slot i here belongs to slot i of Weights, at most four per vertex.
    G_RTTI_MEMBER(BoneIndices);
    G_RTTI_MEMBER(Weights);
}

G_RTTI_DESCRIBE(G4DPFace)
{
    // A corner has separate indices for its position and its texture coordinates, so one position
    // can carry different coordinates in different faces.
    G_RTTI_MEMBER(Vertices);
    G_RTTI_MEMBER(TexCoords);
    G_RTTI_MEMBER(SmoothingGroup);
    G_RTTI_MEMBER(MaterialID);
}

G_RTTI_DESCRIBE(G4DPMesh)
{
    G_RTTI_MEMBER(InsideOut);
    G_RTTI_MEMBER(Vertices);
    G_RTTI_MEMBER(Normals);
    G_RTTI_MEMBER(SkinnedVertices);
    G_RTTI_MEMBER(TexCoords);
    G_RTTI_MEMBER(Faces);
    G_RTTI_MEMBER(Materials);
}

// This and the next two records have no members; what a node tells with them is whether its
// pointer is null.
G_RTTI_DESCRIBE(G4DPCamera)
{
}
G_RTTI_DESCRIBE(G4DPLight)
{
}
G_RTTI_DESCRIBE(G4DPBSP)
{
}

G_RTTI_DESCRIBE(G4DPBone)
{
    G_RTTI_MEMBER(Bone);
    G_RTTI_MEMBER(LocalNodeMatrix);
}

G_RTTI_DESCRIBE(G4DPNode)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(UniqueName);
    G_RTTI_MEMBER(Parent);
    G_RTTI_MEMBER(Target);
    G_RTTI_MEMBER(LocalNodeMatrixRemnant);
    G_RTTI_MEMBER(LocalNodePosition);
    G_RTTI_MEMBER(LocalNodeRotation);
    G_RTTI_MEMBER(Mesh);
    G_RTTI_MEMBER(Camera);
    G_RTTI_MEMBER(Light);
    G_RTTI_MEMBER(BSP);
    G_RTTI_MEMBER(Bones);
}

G_RTTI_DESCRIBE(G4DPModel)
{
    G_RTTI_MEMBER(FromXSI);
    G_RTTI_MEMBER(LoddingParams);
    G_RTTI_MEMBER(Lods);
    G_RTTI_MEMBER(Nodes);
    G_RTTI_MEMBER(Sequences);
}

G_RTTI_DESCRIBE(G4DPCameraKey)
{
    G_RTTI_MEMBER(Time);
    G_RTTI_MEMBER(Eye);
    G_RTTI_MEMBER(Target);
    G_RTTI_MEMBER(FOV);
    G_RTTI_MEMBER(Roll);
}

G_RTTI_DESCRIBE(G4DPCameraCurve)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Duration);
    G_RTTI_MEMBER(AspectRatio);
    G_RTTI_MEMBER(FramePerSec);
    G_RTTI_MEMBER(Keys);
}

G_RTTI_DESCRIBE(G4DPModelInfo)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Location);
}

G_RTTI_DESCRIBE(G4DPModelList)
{
    G_RTTI_MEMBER(ModelInfo);
}

// ---------------------------------------------------------------------------

G4DPTrackPositionIndependent::~G4DPTrackPositionIndependent()
{
    // The axes are held by base pointer, so the virtual destructor of G4DPTrackFloat is what frees
    // the keys of the derived track. An axis left null is fine, but two axes must not share one
    // track, or it would be deleted twice.
    delete X;
    delete Y;
    delete Z;
}

G4DPTrackRotationEuler::~G4DPTrackRotationEuler()
{
    delete X;
    delete Y;
    delete Z;
}

G4DPNodeAnimation::G4DPNodeAnimation()
    : LocalNodePosition(0.0f, 0.0f, 0.0f), LocalNodeRotation(0.0f, 0.0f, 0.0f, 1.0f)
{
    // Matrix, position and rotation have no initialisers in the class, so they start here as a
    // transform that changes nothing.
    LocalNodeMatrixRemnant.SetIdentity();
}

G4DPNodeAnimation::~G4DPNodeAnimation()
{
    delete PositionTrack;
    delete RotationTrack;
    delete VertexTrack;
}

G4DPNode::G4DPNode() : LocalNodePosition(0.0f, 0.0f, 0.0f), LocalNodeRotation(0.0f, 0.0f, 0.0f, 1.0f)
{
    LocalNodeMatrixRemnant.SetIdentity();
}

G4DPNode::~G4DPNode()
{
    // Bones is an array and frees itself; these four are raw pointers owned by the node alone,
    // which is why copying it is disabled.
    delete Mesh;
    delete Camera;
    delete Light;
    delete BSP;
}

// Starts from the engine's defaults, so a newly made model already has usable distances and face
// rates. FadeDistance is set to 0 and not taken from the options.
G4DPModel::G4DPModel()
{
    const GEngineOptions& options = GEngineOptions::Get();
    LoddingParams.WeightingMode = options.DefaultLoddingParams.WeightingMode;
    LoddingParams.OuterInnerFactor = options.DefaultLoddingParams.OuterInnerFactor;
    LoddingParams.OuterOuterFactor = options.DefaultLoddingParams.OuterOuterFactor;
    LoddingParams.FadeDistance = 0.0f;
    for (const GEOLod& lod : options.DefaultLods)
        Lods.Add(G4DPLod{lod.Distance, lod.FaceRate});
}

// ---------------------------------------------------------------------------

const G4DPCameraKey& G4DPCameraCurve::Nearest(float t) const
{
    // Outside the samplers' contract (no keys, t outside 0..1 or NaN) the
    // answer is the nearest end, or a zero key, never a read past the keys.
    static const G4DPCameraKey kNoKey;
    // The empty case comes first, since the end keys used below would not exist. kNoKey is static
    // because the function returns a reference.
    const int n = Keys.GetCount();
    if (n == 0)
        return kNoKey;
    // Keys are taken as evenly spaced, whatever their Time says, and adding 0.5 rounds to the
    // nearest. With 4 keys, t = 0.2 gives 1.3 and so key 1, t = 0.5 gives 2.5 and key 2, t = 0.9
    // gives 4.1 and the last key, 3.
    const float position = float(n) * t + 0.5f;
    // Written as a negation so that NaN, for which each comparison is false, also ends here along
    // with negative t.
    if (!(position >= 1.0f))
        return Keys[0];
    // Tested while still a float, because converting a value too large for int is undefined.
    if (position >= float(n))
        return Keys[n - 1];
    return Keys[int(position)];
}

namespace
{
// The exporter's axes to the game's: Z turned round, lengths to game units.
GPoint3 ToGameAxes(const GPoint3& p)
{
    // For example, (3, 6, 9) becomes about (2, 4, -6).
    const float scale = 0.6666667f;
    return GPoint3(p.x * scale, p.y * scale, -p.z * scale);
}
} // namespace

GPoint3 G4DPCameraCurve::GetPosition(float t) const
{
    // Eye and target are converted on the way out, so the stored keys keep the exporter's axes.
    // The result jumps from key to key as t grows.
    return ToGameAxes(Nearest(t).Eye);
}

GPoint3 G4DPCameraCurve::GetTarget(float t) const
{
    return ToGameAxes(Nearest(t).Target);
}

float G4DPCameraCurve::GetFov(float t) const
{
    // Field of view and roll are handed out as stored; the change of axes and scale applies to
    // points.
    return Nearest(t).FOV;
}

float G4DPCameraCurve::GetRoll(float t) const
{
    return Nearest(t).Roll;
}
