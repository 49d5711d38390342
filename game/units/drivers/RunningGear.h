#pragma once
// The running gear of a vehicle: wheels turning and track belts scrolling
// with how far each side of the vehicle travelled along its heading, and
// the track marks it leaves in the terrain.
//
// Differences from the obvious:
// - The first update after construction only records where the sides are;
//   nothing turns until the vehicle has a previous position.
// - Wheel angles accumulate in double precision; belt offsets keep only
//   their fraction, so they stay in (-1, 1) however far the vehicle goes.
// - The right wheel of a mesh-rotated pair turns by the negated angle (the
//   mesh is mirrored); a texture-rotated right wheel takes its angle as is.

#include "core/templates/Array.h"
#include "engine/terrain/SurfaceFeatureTypes.h"
#include "game/units/unit/PUnitAnimation.h"
#include "platform/Types.h"

class GIModel;
class GTerrain;

class GRunningGear
{
public:
    explicit GRunningGear(const GPRunningGear& prototype);
    GRunningGear(const GRunningGear&) = delete;
    GRunningGear& operator=(const GRunningGear&) = delete;
    ~GRunningGear();

    // Finds the belt and wheel nodes; with a belt, a trail material and a
    // terrain, starts the two track marks.
    void InitModel(GIModel* model, GTerrain* terrain, uint32 trailMaterial);
    // One refresh: the vehicle at (x, z) with its heading and steering
    // angle. Track marks are laid unless the world is edited.
    void Update(GIModel* model, float x, float z, double heading, float steer, bool editing);

    struct Wheel
    {
        int32 LeftNode = -1;
        double LeftAngle = 0.0;
        int32 RightNode = -1;
        double RightAngle = 0.0;
    };
    const GArray<Wheel>& GetWheels() const { return Wheels; }
    float GetLeftBeltOffset() const { return LeftBeltOffset; }
    float GetRightBeltOffset() const { return RightBeltOffset; }
    // The terrain's track marks being laid (none without a trail).
    GTrackHandle GetLeftTrack() const { return LeftTrack; }
    GTrackHandle GetRightTrack() const { return RightTrack; }
    // The fraction of an offset, toward zero: 2.7 gives 0.7, -2.7 -0.7.
    static float WrapBeltOffset(float offset);

private:
    const GPRunningGear& Prototype;
    GTerrain* Terrain = nullptr;
    GTrackHandle LeftTrack;
    GTrackHandle RightTrack;
    int32 LeftBeltNode = -1;
    int32 RightBeltNode = -1;
    float PreviousLeft[2] = {-1.0f, -1.0f};
    float PreviousRight[2] = {-1.0f, -1.0f};
    float LeftBeltOffset = 0.0f;
    float RightBeltOffset = 0.0f;
    bool HasPrevious = false;
    GArray<Wheel> Wheels;
};
