#pragma once
// The world's game camera: its types, its limits record ("camera.ini"),
// the five-float state that maps and saved games store, and the two doors
// it drives through: the view it sets each rendered frame (the game view
// hands its viewport through GViewportCameraView) and the camera curves of
// the effects library that cinematic flights sample.
//
// The camera is presentation: it reads the real-time clock and the logic
// frame but nothing of the simulation reads it back, and no state hash
// includes it.

#include <memory>

#include "core/dstruct/RTTI.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/Heap.h"
#include "engine/effect/Curve.h"
#include "platform/Types.h"

class GStream;

enum GCameraType : int32
{
    kCameraFree = 0,
    kCameraOverview = 1,
    kCameraCinematic = 2,
};

enum GCameraFollow : int32
{
    kFollowNone = 0,
    kFollowGroup = 1,
    kFollowUnit = 2,
    kFollowLocked = 3,
};

// The free camera's limits. In memory radians and world units; the file
// "camera.ini" writes degrees and metres.
struct GCameraLimits
{
    float ElevationMin = -1.5707964f;
    float ElevationMax = 0.0f;
    float DistanceMin = 0.0f;
    float DistanceMax = 2000.0f;
};
G_RTTI_STRUCT(GCameraLimits)

// The camera state of the map's "CAM " chunk and of saved games: five
// little-endian floats, 20 bytes.
struct GCameraState
{
    float TargetX = 0.0f;
    float TargetZ = 0.0f;
    float Yaw = 0.0f;
    float Pitch = 0.0f;
    float Zoom = 0.0f;

    bool IsFinite() const;
};
constexpr uint32 kCameraStateBytes = 20;

// The world's camera-curve records: a node names its curve (-1 none); a
// curve lists its nodes in order, carries three keyed timing curves over
// its normalised play time (path parameter, field of view and roll in
// degrees) and the sampled form of the spline through its nodes. Nodes and
// curves refer to each other by heap slot. The map's "CMC1" section holds
// the node heap and then the curve heap (CameraCurves.cpp).
struct GWCameraCurveNode
{
    enum : uint32
    {
        kKeepTangent = 0x01,
    };

    int32 Curve = -1;
    // Arc length of the path piece that ends here, and the node's place
    // along the whole path (0 first, 1 last); both set by Tessellate.
    float SegmentLength = 0.0f;
    float PathParam = 0.0f;
    GPoint3 Position{0.0f, 0.0f, 0.0f};
    // Unit direction of the path here (ComputeTangents).
    GVector3 Tangent{0.0f, 0.0f, 0.0f};
    uint32 Flags = 0;

    // Reads the node's 20-byte payload.
    void Load(GStream& stream);
};

struct GWCameraCurveTessNode
{
    GVector3 Position{0.0f, 0.0f, 0.0f};
    GVector3 Direction{0.0f, 0.0f, 0.0f};
    float Distance = 0.0f;
};

struct GWCameraCurve
{
    // A new curve has the defaults (InitDefaults).
    GWCameraCurve();

    // StepLength 0.5, colour 0xFFFF20, duration 10 s, a timing curve that
    // moves along the path in proportion to time, a constant field of view
    // of 60 degrees and no roll.
    void InitDefaults();
    // Reads the curve payload over the defaults. Throws GError, naming the
    // curve, for counts that cannot be in the payload, a step length that
    // is not positive and timing curves that cannot be evaluated.
    void Load(GStream& stream);
    // Node tangents over the world's node heap.
    void ComputeTangents(GHeap<GWCameraCurveNode>& nodes) const;
    // Tangents, samples and path parameters again; false while running.
    bool Tessellate(GHeap<GWCameraCurveNode>& nodes);
    // The path point at play time t through the given timing curve.
    GVector3 GetPositionAt(const GHeap<GWCameraCurveNode>& nodes, const GPCurveBezierScalar& timing, float t) const;
    // Radians: the field of view clamped to 1..179 degrees, and the roll.
    float GetFov(float t) const;
    float GetRoll(float t) const;

    GBaseString<char> Name;
    uint32 Color = 0xFFFF20;
    uint32 KeptValue = 0;
    float Duration = 10.0f;
    float StartTime = 0.0f;
    std::unique_ptr<GPCurveBezierScalar> PositionTiming;
    std::unique_ptr<GPCurveBezierScalar> FovCurve;
    std::unique_ptr<GPCurveBezierScalar> RollCurve;
    GArray<int32> Nodes;
    GArray<int32> KeptList;
    GArray<GWCameraCurveTessNode> Tessellation;
    float StepLength = 0.5f;
    bool Busy = false;
};
G_RELOCATABLE(GWCameraCurve)

// What the camera sets on the view it drives, once per rendered frame.
class GICameraView
{
public:
    virtual ~GICameraView() = default;
    virtual void SetCamera(const GVector3& eye, float yaw, float pitch, float roll) = 0;
    virtual void SetProjection(float fov, float nearPlane, float farPlane) = 0;
    virtual void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) = 0;
    virtual void SetOrthoProjection(float scaleX, float scaleY, float nearPlane, float farPlane) = 0;
    // Width over height of the view's rectangle.
    virtual float GetAspect() = 0;
};

// Any viewport with the engine viewport's operations as a camera view; the
// game view instantiates it where the renderer's header is included.
template <typename V> class GViewportCameraView : public GICameraView
{
public:
    explicit GViewportCameraView(V& view) : View(view) {}
    void SetCamera(const GVector3& eye, float yaw, float pitch, float roll) override
    {
        View.SetCamera(eye, yaw, pitch, roll);
    }
    void SetProjection(float fov, float nearPlane, float farPlane) override
    {
        View.SetProjection(fov, nearPlane, farPlane);
    }
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override
    {
        View.GetProjectionParams(fov, nearPlane, farPlane);
    }
    void SetOrthoProjection(float scaleX, float scaleY, float nearPlane, float farPlane) override
    {
        View.SetOrthoProjection(scaleX, scaleY, nearPlane, farPlane);
    }
    float GetAspect() override
    {
        int x = 0, y = 0, w = 0, h = 0;
        View.GetRect(x, y, w, h);
        return h > 0 ? float(w) / float(h) : 1.0f;
    }

private:
    V& View;
};

// The world's camera curves as the camera samples and rebuilds them,
// addressed by curve slot. The world's own implementation answers from its
// heaps (CameraCurves.cpp); tests install others.
class GICameraCurves
{
public:
    virtual ~GICameraCurves() = default;
    // The point of the curve at t in [0, 1], t first remapped through the
    // timing curve of timingCurve.
    virtual GVector3 GetPositionAt(int32 curve, int32 timingCurve, float t) = 0;
    // Field of view (radians, from degrees clamped to [1, 179]) and roll
    // (radians) of the curve's key curves at t.
    virtual float GetFovAt(int32 curve, float t) = 0;
    virtual float GetRollAt(int32 curve, float t) = 0;
    // Rebuilds the sampled form after the node list changed.
    virtual void Tessellate(int32 curve) = 0;
    // The curve's record is about to leave the world's heap.
    virtual void ReleaseCurve(int32 curve) = 0;
    // The node's editor marker model, if it has one.
    virtual void ReleaseNodeMarker(int32 node) = 0;
};

GICameraCurves& GetCameraCurves();
// Null restores the world's own. The caller keeps ownership.
void SetCameraCurves(GICameraCurves* curves);

// Reads the "CMC1" section's payload into the world's two heaps: the node
// heap, then the curve heap, each curve tessellated as it is read. Throws
// GError for damaged data (and leaves both heaps empty).
void LoadCameraCurveSection(GStream& stream, GHeap<GWCameraCurveNode>& nodes, GHeap<GWCameraCurve>& curves);

// Heading and elevation of the direction from one point to another:
// heading 0 looks along +z and turns towards +x; elevation is positive
// looking down.
void GetDirectionAngles(const GVector3& from, const GVector3& to, float& heading, float& elevation);

// Reads "camera.ini" over the defaults; a missing file keeps them.
GCameraLimits LoadCameraLimits();
// The same from a file's text already in memory.
bool ReadCameraLimits(const char* fileName, const void* bytes, uint32 size, GCameraLimits& limits);
