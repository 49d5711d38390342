#pragma once
// GPAnimation: the shared, read-only form of one animation sequence, read
// from a packed "animseq" file: per node its rest transform and a position
// and a rotation track. The engine's animation table shares prototypes by
// name (an exact, case-sensitive match, as for every resource table) and
// counts references; a release never destroys, the table's clean-up does.
//
// GPAnimationNode is a plain record: the prototype (or a model's inline
// sequence) that read it owns its tracks and frees them with
// DestroyTracks; copies in a model's sequences share them.

#include "core/dstruct/RefCounted.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "engine/model/AnimTracks.h"
#include "platform/Types.h"

class GStream;

// One key of a model's vertex animation: its vertices live in a vertex
// buffer of the model.
struct GPVertexAnimationKey
{
    float Time = 0.0f;
    uint32 BufferIndex = 0;   // into the model's vertex buffers
    int32 BufferHandle = 0;   // filled once the buffers exist
    uint32 ByteOffset = 0;    // of the key's vertex block in that buffer
};

struct GPVertexAnimation
{
    GArray<GPVertexAnimationKey> Keys;
};

struct GPAnimationNode
{
    GPAnimationNode()
        : LocalNodePosition(0.0f, 0.0f, 0.0f), LocalNodeRotation(0.0f, 0.0f, 0.0f, 1.0f)
    {
        LocalNodeMatrixRemnant.SetIdentity();
    }

    // Deletes the tracks and the vertex animation and clears the pointers.
    void DestroyTracks();

    GMatrix3 LocalNodeMatrixRemnant;
    GVector3 LocalNodePosition;
    GQuaternion LocalNodeRotation;
    GITrackPosition* PositionTrack = nullptr;
    GITrackRotation* RotationTrack = nullptr;
    GPVertexAnimation* VertexTrack = nullptr;
    uint32 InheritanceFlags = 0;
};

// Reads the part of a node record that animation files and models share:
// position, rotation, matrix, inheritance flags, a marker, the position
// track, a marker, the rotation track, a marker. Tracks read before a throw
// stay in the node (its owner frees them).
void LoadAnimationNode(GStream& stream, GPAnimationNode& node);

class GPAnimation : public GRefCounted<uint32>
{
public:
    GPAnimation();
    GPAnimation(const GPAnimation&) = delete;
    GPAnimation& operator=(const GPAnimation&) = delete;
    // Logs when references remain, then frees every track.
    ~GPAnimation();

    // Reads the payload of a packed "animseq" file (the stream stands after
    // the cache's version word). Stream errors and damaged counts throw;
    // what was read is freed with the prototype.
    void Load(GStream& stream);

    GBaseString<char> Name;  // set by the engine: the source path
    uint32 Flags = 0;
    float TranslationSpeed = 0.0f;
    float IntroLength = 0.0f;
    float Length = 0.0f;
    bool NotFromXSI = false;
    GArray<GBaseString<char>> NodeNames;
    GArray<GPAnimationNode> Nodes;  // parallel to NodeNames
};
