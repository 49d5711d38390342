#pragma once
// The controllers of units that carry others and of ground vehicles.
//
// GContainerAnimation spins radars ("radar%d"), raises bearers
// ("bearer%d") with the unit's bearer height and moves the cargo lift
// ("lift") with the cargo left.
//
// GVehicleAnimation stands the body on the ground from six height samples
// under the hull, sways the "body" node on a damped spring when the vehicle
// speeds up, stops or stands on a slope, whips antennas ("antenna%d") on a
// second spring, turns every gunner's turret and gun nodes to its aim,
// recoils the barrel's slide nodes, opens or closes roofs
// ("openedroof%d"/"closedroof%d") while a gunner stands outside and shows
// the stance parts ("morpher%d"). A vehicle damaged below half its hit
// points is tinted darker. A vehicle a transport aeroplane lets go falls
// under a parachute, slides to a halt and drives aside (VehicleAirDrop.cpp);
// its driver and orders wait meanwhile.
//
// Lock step: the fitted height is the unit's Pos.y, and the crew ride at
// seat nodes under the swaying body, so the springs and the body's sway the
// model shows are saved with the controller and the first refresh after
// Start only places the model.
//
// Differences from the obvious:
// - The roll of the fit is the mean cross slope of the three sample rows,
//   as the pitch is the mean of the two columns: a plane gives its own
//   slope in both directions.
// - Node lists are rebuilt on every Start, so a new model (a wreck, a
//   reloaded mission) never keeps another model's node indices.
// - The gun's vertical node takes the gun's elevation only; the sway rides
//   on the turret node that carries it.

#include "core/templates/Array.h"
#include "game/units/unit/UnitAnimation.h"

class GPContainerAnimation;
class GPGunner;
class GPVehicleAnimation;

class GContainerAnimation : public GUnitAnimation
{
public:
    GContainerAnimation(GUnit* unit, GPContainerAnimation* prototype);

    void Start(GIModel* model) override;
    void Refresh() override;

    GArray<int32> BearerNodes;
    GArray<int32> RadarNodes;
    float RadarAngle = 0.0f;
    int32 LiftNode = -1;
    int32 ContainerNode = -1;

protected:
    GPContainerAnimation* ContainerPrototype = nullptr;
};

class GVehicleAnimation : public GContainerAnimation
{
public:
    GVehicleAnimation(GUnit* unit, GPVehicleAnimation* prototype);
    ~GVehicleAnimation() override;

    void Start(GIModel* model) override;
    void Refresh() override;
    void StartDeath() override;
    // The world moved under the vehicle: the body spring keeps its place.
    void Translate(float a, float b, float c) override;
    const GRTTITypeDesc* GetSavedRecordType() const override;

    // Shows or hides the stance parts, fading over a second of real time
    // in a stepped transition (fade) and at once otherwise; an artillery
    // piece's sequence starts again when they appear.
    void SetMorpherState(bool visible, bool fade);
    bool HasMorphers() const { return !MorpherNodes.IsEmpty(); }

    // --- The air drop (VehicleAirDrop.cpp) ----
    // The carrier (a transport aeroplane) has let the vehicle go at its
    // speed: it stays in the hold until 5.5 units from the carrier's
    // "vehicle0" node, falls at half the ground gravity with air drag,
    // slides to a halt on the ground and then drives aside.
    void StartParachuteDrop(const GUnit& carrier);
    // The drop moves the vehicle: its driver and orders wait.
    bool IsAnimationHeld() const override { return ParachuteActive; }

    // Saved: the drop's state (it moves the unit). The canopy's model is
    // drawing and is made again for its phase after a load.
    bool ParachuteActive = false;
    // 0 opening, 1 flying, 2 down, 3 fading, -1 none.
    int32 ParachutePhase = -1;
    // Frames the canopy has lain on the ground.
    int32 ParachuteFrames = 0;
    int32 CarrierIdx = -1;

    // The fit of the body to the ground at (x, z) with heading dir: the
    // tilt in world axes (slopes along x and z of the body's up vector) and
    // the height at which no sample lies above the body's floor.
    struct GroundFit
    {
        float A = 0.0f;
        float B = 0.0f;
        float Height = 0.0f;
        // With checkWater: water stands above a sample (a ferry's ramp).
        bool InWater = false;
    };
    GroundFit FitToGround(float x, float z, float dir, bool checkWater = false) const;

    // One mount's nodes: the turret turned by Turret (radians from the
    // hull's heading) and swaying, the gun at Elevation, the barrel slid
    // back, the mount swung by Mount.
    struct GunPose
    {
        float Turret = 0.0f;
        float Elevation = 0.0f;
        float SwayAcross = 0.0f;
        float SwayAlong = 0.0f;
        float SlideBack = 0.0f;
        float Mount = 0.0f;
    };
    static void PoseGun(GIModel& model, const GPGunner& gunner, const GunPose& pose);

    int32 BodyNode = -1;
    GArray<int32> AntennaNodes;
    GArray<int32> MorpherNodes;
    GArray<int32> OpenedRoofNodes;
    GArray<int32> ClosedRoofNodes;
    // Saved (see the header's note): offset x, offset z, velocity x,
    // velocity z of the body's and the antennas' springs.
    double BodySpring[4] = {0.0, 0.0, 0.0, 0.0};
    double RodSpring[4] = {0.0, 0.0, 0.0, 0.0};
    // Saved: the body spring's offsets (x, z) the model shows. A hit after
    // the vehicle's refresh moves the spring at once but shows only at the
    // next refresh; the load's pose must show the same, or the crew at the
    // seat nodes ride elsewhere than in the game never saved.
    double ShownBodyOffset[2] = {0.0, 0.0};
    // Where the unit stood at the last refresh (x, z).
    float PreviousX = 0.0f;
    float PreviousZ = 0.0f;
    float PreviousAntennaX = 0.0f;
    float PreviousAntennaZ = 0.0f;
    bool RodSpringFirstFrame = true;
    // Start has just run: the next refresh places the model only.
    bool JustStarted = false;
    // Start has just taken a saved record: the next refresh (the one the
    // load makes) shows the saved pose and steps nothing, so the frame
    // after the load starts from the pose the saved game last showed.
    bool RestoredPose = false;

private:
    // One frame of the fall or the slide; false once the vehicle stands.
    void RefreshAirDrop();
    void RefreshParachute();
    // The canopy model of a phase (0 to 2) at the vehicle; false when it
    // cannot be made (the canopy then simply goes).
    bool MakeParachuteModel(int32 phase, float dir);
    void ReleaseParachuteModel();
    void DriveAsideAfterLanding();
    GIModel* ParachuteModel = nullptr;

    void PlaceModel(GIModel& model, const GroundFit& fit);
    void StepSprings(GIModel& model, const GroundFit& fit);
    void PoseNodes(GIModel& model, const GroundFit& tilt);
    // Damaged below half: the model is tinted (v, v, v, 0), v = 1, or
    // HP x 3 + 0.25 below a quarter.
    void RefreshDamageTint(GIModel& model);

    GPVehicleAnimation* VehiclePrototype = nullptr;
};
G_RTTI_CLASS(GVehicleAnimation)
