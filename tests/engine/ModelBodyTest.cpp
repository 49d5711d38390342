// Model bodies in the scene's physics scene: rigid bodies by their flags,
// the shape budget, driven nodes, forces and poses, and characters that are
// made whole or not at all.

#include <cmath>

#include "ScenePhysicsTestSupport.h"
#include "engine/include/EngineOptions.h"

namespace
{
// Gives each test a started engine and a physics scene, set up in that order after the base
// fixture. The helpers fit together: LegPrototype() writes the nodes "hip", "knee" and "foot" that
// Leg() names as bone ends, so a renamed node must be changed in both. In the leg, hip is node 1
// and knee node 2, the numbers the character tests use.
class ModelBodyTest : public ScenePhysicsTestBase
{
protected:
    void SetUp() override
    {
        ScenePhysicsTestBase::SetUp();
        StartEngine();
        MakePhysicsScene();
    }

    // root -> hip -> knee -> foot, the leg reaching down and forward.
    uint32 LegPrototype()
    {
        G4DPModel model;
        const char* names[4] = {"root", "hip", "knee", "foot"};
        // Each offset is a step from the parent, not a place in the model: the knee lies 1 below
        // the hip and 0.4 aside in x. Slanting in both y and z is what lets the capsule test tell
        // a right angle from a mirrored one.
        const GVector3 offsets[4] = {GVector3(0.0f, 0.0f, 0.0f), GVector3(0.0f, 3.0f, 3.0f),
                                     GVector3(0.4f, -1.0f, -1.0f), GVector3(0.2f, -1.0f, -1.0f)};
        for (int i = 0; i < 4; ++i)
        {
            G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
            node.Name = names[i];
            // Gives the root parent -1, meaning none, and hangs each later node from the one
            // before it.
            node.Parent = i - 1;
            node.LocalNodeMatrixRemnant.SetTranslation(offsets[i]);
        }
        // The model goes through a file so that the engine loads it as it would an asset. EXPECT
        // is used because ASSERT may return without a value, which this uint32 function cannot do.
        EXPECT_TRUE(GRTTI::SaveVariablesAsText((Dir / "models/leg.4dp").c_str(), model, GRTTIUnits()));
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, "models/leg.4dp", 1.0f, nullptr, 0, false);
    }

    // The parent is an index into the bone array, not a node number, and -1 means a bone joined to
    // nothing. Limits and radius are the same for all bones; the capsule test relies on the radius
    // of 0.1 being thin.
    static GCharacterBoneDesc Bone(const char* start, int32 parent, const char* end, float mass)
    {
        GCharacterBoneDesc bone;
        bone.StartNode = start;
        bone.Parent = parent;
        bone.EndNode = end;
        bone.SwingLimit = 0.6f;
        bone.TwistLimit = 0.3f;
        bone.Radius = 0.1f;
        bone.Mass = mass;
        return bone;
    }

    // The thigh (5) and the shin (3) of the leg prototype.
    static GArray<GCharacterBoneDesc> Leg()
    {
        GArray<GCharacterBoneDesc> bones;
        bones.Add(Bone("hip", -1, "knee", 5.0f));
        // Parent 0 is the thigh added just before; a bone has to come after its parent for the
        // joint to be made.
        bones.Add(Bone("knee", 0, "foot", 3.0f));
        return bones;
    }

    // Tells only whether something lies between the two points; the details in the hit are
    // dropped.
    bool RayHits(const GVector3& from, const GVector3& to)
    {
        const float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
        Platform::GPhysicsRayHit hit;
        return Physics().RayCast(a, b, hit, nullptr);
    }
};
} // namespace

TEST_F(ModelBodyTest, FlagsMakeStaticDynamicAndKinematicBodies)
{
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f);
    // The flags given to CreateRigidBody and what the actor must then report.
    struct Case
    {
        uint32 Flags;
        bool Dynamic, Kinematic;
        uint16 Group;
    };
    GModel* model = Place(box, GVector3(2.0f, 3.0f, 4.0f));
    GModelPhysics& physics = model->GetPhysics();
    // The group follows bit 1 of the flags, not IsDynamic(): flags 4 make an actor that is both
    // dynamic and kinematic, yet its shapes go to group 1 with the static ones.
    for (const Case& c : {Case{0, false, false, 1}, Case{1, true, false, 0}, Case{4, true, true, 1}})
    {
        // Node 1 gets a body in each pass with no release in between, so the counts below also
        // show that the old body went away. The last argument comes back as the actor group.
        physics.CreateRigidBody(1, -1, c.Flags, 1);
        ASSERT_TRUE(physics.HasNodeBody(1)) << c.Flags;
        const GModelBody& body = *physics.GetNodeBody(1);
        EXPECT_EQ(body.Flags, c.Flags);
        // Bodies made this way leave OwnPose false; the bones of a character set it.
        EXPECT_FALSE(body.OwnPose);
        EXPECT_EQ(body.Actor->IsDynamic(), c.Dynamic) << c.Flags;
        EXPECT_EQ(body.Actor->IsKinematic(), c.Kinematic) << c.Flags;
        EXPECT_EQ(body.Actor->GetGroup(), c.Group) << c.Flags;
        EXPECT_EQ(body.Actor->GetShapeKind(), Platform::GPhysicsShapeKind::Convex);
        EXPECT_EQ(body.Actor->GetActorGroup(), 1);
        // The actor points back at the model's own record of the body, so the two addresses must
        // be the same, not just equal in content.
        EXPECT_EQ(body.Actor->GetUserData(), &body);
        // A body made again replaces the first: one actor, one shape.
        EXPECT_EQ(Physics().GetActorCount(), 1);
        EXPECT_EQ(Engine->GetPhysicsShapeCount(), 1);
    }
    // The solid cube of side 1 at density 2500 (its stored volume is
    // mirrored by the packer's axis swap, the mass is not).
    EXPECT_FLOAT_EQ(physics.GetNodeBody(1)->Actor->GetMass(), 2500.0f);
    physics.ReleasePhysics();
    EXPECT_FALSE(physics.HasNodeBody(1));
    EXPECT_EQ(Physics().GetActorCount(), 0);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0);
}

TEST_F(ModelBodyTest, AFixedNodeGetsItsTriangleMeshOnlyAndAMovingOneStillLands)
{
    GeneratedTerrain(16, 1, 0.0f);
    // The same cube as in the other tests, but under the node name "*FIX" it gets a triangle mesh
    // where "*box" gets a convex one.
    const uint32 fixed = NodePrototype("models/fix.4dp", "*FIX", 0.5f);
    // Half the side is 0.5, so at y 0.5 the cube stands right on the ground at height 0.
    GModel* still = Place(fixed, GVector3(4.0f, 0.5f, 4.0f));
    still->GetPhysics().CreateRigidBody(1, -1, 0, 0);
    const GModelBody* body = still->GetPhysics().GetNodeBody(1);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->Actor->GetShapeKind(), Platform::GPhysicsShapeKind::TriangleMesh);
    EXPECT_EQ(body->Actor->GetShapeCount(), 1u);
    EXPECT_EQ(body->Actor->GetGroup(), 1);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 1);

    // A dynamic triangle mesh collides as its convex hull: it falls and
    // rests on the ground instead of dropping through it.
    GModel* falling = Place(fixed, GVector3(10.0f, 3.0f, 10.0f));
    falling->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    // Time enough to fall 2.5, from y 3 until the centre is half a side above the ground. A body
    // that dropped through would end below 0.
    Steps(80);
    GVector3 centre;
    falling->GetPhysics().GetNodeBodyPosition(centre, 1);
    EXPECT_NEAR(centre.y, 0.5f, 0.05f);
    EXPECT_TRUE(falling->GetPhysics().GetNodeTouchedWorld(1));
}

TEST_F(ModelBodyTest, NoBodyIsMadeWhileTheShapeCountIsAboveTheBudget)
{
    // The count is compared before a body is made, so it can end one above the limit: 0 and 1 are
    // not above 1 and let a body through, 2 is and stops the third.
    GEngineOptions::Get().PhysxMaxShapes = 1;
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f);
    GModel* first = Place(box, GVector3(0.0f, 3.0f, 0.0f));
    GModel* second = Place(box, GVector3(3.0f, 3.0f, 0.0f));
    GModel* third = Place(box, GVector3(6.0f, 3.0f, 0.0f));
    first->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    second->GetPhysics().CreateRigidBody(1, -1, 1, 0); // 1 is not above 1
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 2);
    third->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    // The refusal does not stop the program; a caller finds out by asking for the body, or for a
    // character by the false that CreateCharacter returns.
    EXPECT_FALSE(third->GetPhysics().HasNodeBody(1));
    EXPECT_FALSE(third->GetPhysics().CreateCharacter(GArray<GCharacterBoneDesc>()));
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 2);
    // Released bodies give their shapes back.
    second->GetPhysics().ReleaseNodeBody(1);
    third->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    EXPECT_TRUE(third->GetPhysics().HasNodeBody(1));
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 2);
}

TEST_F(ModelBodyTest, TheDrivenNodeDecidesWhatFollowsTheBody)
{
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f);
    GModel* whole = Place(box, GVector3(0.0f, 3.0f, 0.0f));
    // The second argument is the driven node. With -1 the body carries the whole model: it becomes
    // the root body, and node 0 gets no owner.
    whole->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    EXPECT_EQ(whole->GetPhysics().GetRootBodyNode(), 1);
    EXPECT_EQ(whole->GetNode(0).BodyOwner, -1);

    GModel* part = Place(box, GVector3(3.0f, 3.0f, 0.0f));
    // With a node number the body moves that node instead: node 0 notes body 1 as its owner, and
    // the model has no root body.
    part->GetPhysics().CreateRigidBody(1, 0, 1, 0);
    EXPECT_EQ(part->GetPhysics().GetRootBodyNode(), -1);
    EXPECT_EQ(part->GetNode(0).BodyOwner, 1);

    GModel* none = Place(box, GVector3(6.0f, 3.0f, 0.0f));
    // With 7 the body is still made, but it does not become the root body.
    none->GetPhysics().CreateRigidBody(1, 7, 1, 0);
    EXPECT_EQ(none->GetPhysics().GetRootBodyNode(), -1);
    EXPECT_TRUE(none->GetPhysics().HasNodeBody(1));

    whole->GetPhysics().ReleaseNodeBody(1);
    // Cuts the tie between the body and the node it drives but keeps the body, unlike
    // ReleaseNodeBody above, which takes the body and the root entry with it.
    part->GetPhysics().ReleaseNodeJoint(1);
    EXPECT_EQ(whole->GetPhysics().GetRootBodyNode(), -1);
    EXPECT_EQ(part->GetNode(0).BodyOwner, -1);
    EXPECT_TRUE(part->GetPhysics().HasNodeBody(1));
}

TEST_F(ModelBodyTest, BodiesAreReadPushedAndMovedThroughTheirNodes)
{
    // The box node is set off from the root, so the centre of the cube and the origin of the model
    // are different points and cannot be mistaken for each other.
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f, GVector3(1.0f, 0.0f, 0.0f));
    GModel* model = Place(box, GVector3(2.0f, 5.0f, 4.0f));
    GModelPhysics& physics = model->GetPhysics();
    // Without a body: the node's position; every push does nothing.
    GVector3 position;
    physics.GetNodeBodyPosition(position, 1);
    const GVector3 node = model->GetNodePosition(1);
    EXPECT_EQ(position.x, node.x);
    EXPECT_EQ(position.y, node.y);
    // Must pass quietly, since callers may push a node that has no body.
    physics.AddNodeImpulse(1, GVector3(1.0f, 0.0f, 0.0f));
    EXPECT_FALSE(physics.IsNodeBodyAwake(1));
    EXPECT_FALSE(physics.GetNodeTouchedWorld(1));

    // With a body: its centre of mass, which is where the cube is.
    physics.CreateRigidBody(1, -1, 1, 0);
    physics.GetNodeBodyPosition(position, 1);
    EXPECT_NEAR(position.x, node.x, 1e-4f);
    EXPECT_NEAR(position.y, node.y, 1e-4f);
    EXPECT_NEAR(position.z, node.z, 1e-4f);
    EXPECT_TRUE(physics.IsNodeBodyAwake(1));

    float v[3];
    // A velocity change leaves the mass out: from rest the body goes straight to 3.
    physics.AddNodeVelocityChange(1, GVector3(3.0f, 0.0f, 0.0f));
    physics.GetNodeBody(1)->Actor->GetLinearVelocity(v);
    EXPECT_EQ(v[0], 3.0f);
    // An impulse is divided by the mass: 2500 / 2500 adds 1 to the 3 from before, giving 4. The
    // division is why this check allows a small error.
    physics.AddNodeImpulse(1, GVector3(2500.0f, 0.0f, 0.0f)); // mass 2500
    physics.GetNodeBody(1)->Actor->GetLinearVelocity(v);
    EXPECT_NEAR(v[0], 4.0f, 1e-5f);
    // Sets the velocity instead of adding to it.
    physics.SetNodeLinearVelocity(1, GVector3(0.0f, 1.0f, 0.0f));
    physics.GetNodeBody(1)->Actor->GetLinearVelocity(v);
    EXPECT_EQ(v[1], 1.0f);
    physics.SetNodeAngularVelocity(1, GVector3(0.0f, 2.0f, 0.0f));
    physics.GetNodeBody(1)->Actor->GetAngularVelocity(v);
    EXPECT_EQ(v[1], 2.0f);

    // A dynamic body is put where the model goes at once; a kinematic one
    // gets there in the next step.
    model->SetPosition(GVector3(9.0f, 5.0f, 9.0f));
    physics.SyncNodeBody(1);
    GMatrix3 pose;
    ASSERT_TRUE(physics.GetNodeBodyPose(1, pose));
    // In these matrices m[9] is x and m[10] is y of the translation. The pose has the model's own
    // x of 9, not the centre of mass that GetNodeBodyPosition reads.
    EXPECT_EQ(pose.m[9], 9.0f);
    physics.CreateRigidBody(1, -1, 4, 0);
    model->SetPosition(GVector3(12.0f, 6.0f, 12.0f));
    physics.SyncNodeBody(1);
    // Needed for the kinematic body: the sync only gives it a target, and the step takes it there.
    Scene->StepPhysics(25000);
    ASSERT_TRUE(physics.GetNodeBodyPose(1, pose));
    EXPECT_EQ(pose.m[9], 12.0f);
    EXPECT_EQ(pose.m[10], 6.0f);
}

TEST_F(ModelBodyTest, SwitchingTheDynamicBitMovesTheShapesToTheOtherGroup)
{
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f);
    GModel* model = Place(box, GVector3(0.0f, 3.0f, 0.0f));
    // Made with flags 0, so the actor is static from the start; SetNodeBodyFlags then changes the
    // stored flags and the group of the shapes, not the kind of actor.
    model->GetPhysics().CreateRigidBody(1, -1, 0, 0);
    model->GetPhysics().SetNodeBodyFlags(1, 1);
    EXPECT_EQ(model->GetPhysics().GetNodeBody(1)->Actor->GetGroup(), 0);
    EXPECT_EQ(model->GetPhysics().GetNodeBody(1)->Flags, 1u);
    // 3 still holds bit 1, so the shapes stay in group 0; it takes clearing that bit, as with 0
    // below, to send them back to group 1.
    model->GetPhysics().SetNodeBodyFlags(1, 3);
    EXPECT_EQ(model->GetPhysics().GetNodeBody(1)->Actor->GetGroup(), 0);
    model->GetPhysics().SetNodeBodyFlags(1, 0);
    EXPECT_EQ(model->GetPhysics().GetNodeBody(1)->Actor->GetGroup(), 1);
    // The actor itself stays static.
    EXPECT_FALSE(model->GetPhysics().GetNodeBody(1)->Actor->IsDynamic());
}

TEST_F(ModelBodyTest, ARestingBodyFallsAsleep)
{
    GeneratedTerrain(16, 1, 0.0f);
    // The cube's underside starts 0.1 above the ground, so the fall is short and the body soon
    // comes to rest.
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(8.0f, 0.6f, 8.0f));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    // Few enough steps that the body is still awake, so the later false must come from it having
    // settled.
    Steps(4);
    EXPECT_TRUE(model->GetPhysics().IsNodeBodyAwake(1));
    Steps(200);
    EXPECT_FALSE(model->GetPhysics().IsNodeBodyAwake(1));
}

TEST_F(ModelBodyTest, ACharacterIsCapsulesAlongItsBonesJoinedToTheirParents)
{
    GModel* model = Place(LegPrototype(), GVector3(5.0f, 0.0f, 5.0f));
    ASSERT_TRUE(model->GetPhysics().CreateCharacter(Leg()));
    EXPECT_EQ(Physics().GetActorCount(), 2);
    // One joint for two bones: the thigh has parent -1 and hangs from nothing.
    EXPECT_EQ(Physics().GetJointCount(), 1);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 2);
    // A bone's body sits on its start node, here hip and knee. The foot only marks where the shin
    // ends.
    for (int32 node : {1, 2})
    {
        const GModelBody* body = model->GetPhysics().GetNodeBody(node);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->OwnPose);
        EXPECT_EQ(body->Flags, 1u);
        EXPECT_EQ(body->Actor->GetShapeKind(), Platform::GPhysicsShapeKind::Capsule);
        // Character capsules have group 2, apart from the 0 and 1 of plain bodies.
        EXPECT_EQ(body->Actor->GetGroup(), 2);
        EXPECT_FLOAT_EQ(body->Actor->GetMass(), node == 1 ? 5.0f : 3.0f);
        // Each bone drives the node it starts at, so the owner is the node's own number.
        EXPECT_EQ(model->GetNode(node).BodyOwner, node);
    }
    // The joint is kept with the child: the shin holds the one to the thigh, and the thigh holds
    // none.
    EXPECT_EQ(model->GetPhysics().GetNodeBody(1)->Joint, nullptr);
    EXPECT_NE(model->GetPhysics().GetNodeBody(2)->Joint, nullptr);

    // Each capsule lies along its bone, also where the bone points down:
    // a ray across the bone three quarters down meets it; one across the
    // point where a capsule turned by the mirrored (upward) angle would
    // lie does not.
    const GVector3 hip = model->GetNodePosition(1), knee = model->GetNodePosition(2);
    const GVector3 d(knee.x - hip.x, knee.y - hip.y, knee.z - hip.z);
    // Guards the ray test below: a bone without a clear slope in both y and z would look the same
    // mirrored, and the second ray would prove nothing.
    ASSERT_LT(d.y, -0.5f);
    ASSERT_GT(std::fabs(d.z), 0.5f);
    const GVector3 along(hip.x + 0.75f * d.x, hip.y + 0.75f * d.y, hip.z + 0.75f * d.z);
    // The knee is 1 below the hip, so the first point is 0.75 below it and this one 0.25, where a
    // bone tilted the other way about its middle would pass. Seen along x the point is about 0.35
    // from the true bone, well outside the radius of 0.1.
    const GVector3 mirrored(hip.x + 0.75f * d.x, hip.y + 0.25f * d.y, hip.z + 0.75f * d.z);
    // The ray runs along x because the bone leans little that way, and reaches 3 to each side.
    auto across = [this](const GVector3& p)
    { return RayHits(GVector3(p.x - 3.0f, p.y, p.z), GVector3(p.x + 3.0f, p.y, p.z)); };
    EXPECT_TRUE(across(along));
    EXPECT_FALSE(across(mirrored));

    // The bones fall, hanging together at the knee.
    Steps(10);
    GMatrix3 upper, lower;
    ASSERT_TRUE(model->GetPhysics().GetNodeBodyPose(1, upper));
    ASSERT_TRUE(model->GetPhysics().GetNodeBodyPose(2, lower));
    EXPECT_LT(upper.m[10], hip.y - 0.05f);
    // The poses start at the hip and the knee, so the height between them must stay about that of
    // the bone. With no ground here, both bones fall freely and hardly turn in ten steps.
    EXPECT_NEAR(lower.m[10], upper.m[10] + (knee.y - hip.y), 0.1f);

    // Releasing the model's physics takes joints, actors and shapes.
    model->GetPhysics().ReleasePhysics();
    EXPECT_EQ(Physics().GetActorCount(), 0);
    EXPECT_EQ(Physics().GetJointCount(), 0);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0);
    EXPECT_EQ(model->GetNode(1).BodyOwner, -1);
}

// Both cases fail at the third bone, when two bodies and the joint between them should exist
// already. That makes the checks prove that CreateCharacter takes back what it made, not just that
// it stops early.
TEST_F(ModelBodyTest, ACharacterThatFailsLeavesNothingBehind)
{
    const uint32 leg = LegPrototype();
    struct Case
    {
        const char* Name;
        GCharacterBoneDesc Last;
        const char* Warning;
    };
    const Case cases[] = {
        {"last bone without mass", Bone("knee", 0, "foot", 0.0f), "Error creating actor"},
        {"parent that comes later", Bone("knee", 4, "foot", 3.0f), "Error creating joint"},
    };
    for (const Case& c : cases)
    {
        GModel* model = Place(leg, GVector3(5.0f, 0.0f, 5.0f));
        GArray<GCharacterBoneDesc> bones;
        bones.Add(Bone("root", -1, "hip", 5.0f));
        bones.Add(Bone("hip", 0, "knee", 5.0f));
        bones.Add(c.Last);
        EXPECT_FALSE(model->GetPhysics().CreateCharacter(bones)) << c.Name;
        // Goes over all nodes, not just the three with bones, so a body or owner left on the wrong
        // node is found too.
        for (int32 node = 0; node < model->GetNodeCount(); ++node)
        {
            EXPECT_EQ(model->GetPhysics().GetNodeBody(node), nullptr) << c.Name << " node " << node;
            EXPECT_EQ(model->GetNode(node).BodyOwner, -1) << c.Name << " node " << node;
        }
        // The scene is shared by both cases, so anything left by the first would also spoil the
        // counts of the second.
        EXPECT_EQ(Physics().GetActorCount(), 0) << c.Name;
        EXPECT_EQ(Physics().GetJointCount(), 0) << c.Name;
        EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0) << c.Name;
        // The warning shows which step failed; a false return alone could come from some other
        // cause.
        EXPECT_NE(Log().find(c.Warning), std::string::npos) << c.Name;
    }
}

TEST_F(ModelBodyTest, ABoneOnANodeWithABodyReplacesIt)
{
    // The offset sets the box node apart from the root, which gives the bone between them a
    // length.
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f, GVector3(0.0f, 1.0f, 0.0f)),
                          GVector3(0.0f, 3.0f, 0.0f));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    GArray<GCharacterBoneDesc> bones;
    bones.Add(Bone("*box", -1, "root", 2.0f));
    ASSERT_TRUE(model->GetPhysics().CreateCharacter(bones));
    // OwnPose tells the two bodies apart: the rigid body made first had it false.
    EXPECT_TRUE(model->GetPhysics().GetNodeBody(1)->OwnPose);
    EXPECT_EQ(Physics().GetActorCount(), 1);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 1);
    // The first body had carried the model and was its root body. The bone drives its own node, so
    // that entry must be cleared as well.
    EXPECT_EQ(model->GetPhysics().GetRootBodyNode(), -1);
}

TEST_F(ModelBodyTest, AMissingBoneNodeStops)
{
    GModel* model = Place(LegPrototype(), GVector3(5.0f, 0.0f, 5.0f));
    GArray<GCharacterBoneDesc> start, end;
    start.Add(Bone("nope", -1, "knee", 1.0f));
    end.Add(Bone("hip", -1, "gone", 1.0f));
    // A wrong node name ends the program, while a bad mass or parent only makes CreateCharacter
    // return false. Each death check runs in a process of its own, so the second still starts from
    // an intact model.
    EXPECT_DEATH(model->GetPhysics().CreateCharacter(start), "Node 'nope' not found");
    EXPECT_DEATH(model->GetPhysics().CreateCharacter(end), "Node 'gone' not found");
}

TEST_F(ModelBodyTest, ReleasingTheModelReleasesItsBodies)
{
    GModel* model = Place(LegPrototype(), GVector3(5.0f, 0.0f, 5.0f));
    ASSERT_TRUE(model->GetPhysics().CreateCharacter(Leg()));
    // Nothing calls ReleasePhysics here: letting go of the model has to be enough. The model
    // pointer must not be used after this.
    ReleaseModels();
    EXPECT_EQ(Physics().GetActorCount(), 0);
    EXPECT_EQ(Physics().GetJointCount(), 0);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0);
}

TEST_F(ModelBodyTest, PreparingCooksEveryNodeAheadOfTime)
{
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(0.0f, 3.0f, 0.0f));
    // The physics data belongs to the prototype, not to the model. The pointer is taken before the
    // cooking and read after it, so the data must be filled in place.
    const GPModelPhysics* data = model->GetPrototype().Nodes[1].Physics;
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->Computed);
    model->GetPhysics().PreparePhysicsData();
    EXPECT_TRUE(data->Computed);
    EXPECT_FALSE(data->ConvexMeshes.IsEmpty());
    // Cooking prepares the meshes but makes no body.
    EXPECT_FALSE(model->GetPhysics().HasNodeBody(1));
}

// Plain arithmetic on poses and matrices, so it runs without the engine or the fixture.
TEST(ModelPhysicsPose, MatricesTurnBackIntoTheirQuaternions)
{
    // One rotation for each branch of the conversion: small angles (trace),
    // and half turns about x, y and z (largest diagonal entry).
    const GQuaternion cases[] = {
        GQuaternion(0.1f, 0.2f, 0.3f, 0.9273618f), GQuaternion(0.9899495f, 0.1f, 0.0f, 0.1f),
        GQuaternion(0.0f, 0.9899495f, 0.1f, 0.1f), GQuaternion(0.1f, 0.0f, 0.9899495f, 0.1f),
        GQuaternion(0.0f, 0.0f, 0.0f, 1.0f)};
    for (const GQuaternion& q : cases)
    {
        GMatrix3 m;
        q.ToMatrix(m);
        GQuaternion back = QuaternionFromMatrix(m);
        // q and -q are the same turn.
        const float sign = back.x * q.x + back.y * q.y + back.z * q.z + back.w * q.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f);
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f);
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f);
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f);
        Platform::GPhysicsPose pose;
        m.SetTranslation(GVector3(1.0f, 2.0f, 3.0f));
        ToPhysicsPose(m, pose);
        GMatrix3 round;
        FromPhysicsPose(pose, round);
        // Nine entries of rotation and three of translation, compared exactly: the way to a
        // physics pose and back must not round anything.
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(round.m[i], m.m[i]);
    }
}

TEST_F(ModelBodyTest, TheRootBodyCarriesTheModelWhileAwake)
{
    GeneratedTerrain(16, 1, 0.0f);
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(8.0f, 2.0f, 8.0f));
    GVector3 position;
    GQuaternion rotation;
    EXPECT_FALSE(model->GetPhysics().GetRootBodyTransform(position, rotation));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    Steps(10);
    ASSERT_TRUE(model->GetPhysics().GetRootBodyTransform(position, rotation));
    GMatrix3 pose;
    ASSERT_TRUE(model->GetPhysics().GetNodeBodyPose(1, pose));
    // Exactly equal, because the transform handed to the model is the body's own pose.
    EXPECT_EQ(position.y, pose.m[10]);
    EXPECT_LT(position.y, 2.0f);
    // Static bodies (no follow bits) and sleeping ones carry nothing.
    model->GetPhysics().SetNodeBodyFlags(1, 0);
    EXPECT_FALSE(model->GetPhysics().GetRootBodyTransform(position, rotation));
    // Gives the bit back so that the next false can come only from sleep, not from the cleared
    // flags.
    model->GetPhysics().SetNodeBodyFlags(1, 1);
    Steps(400);
    EXPECT_FALSE(model->GetPhysics().GetRootBodyTransform(position, rotation));
}

TEST_F(ModelBodyTest, ModelsAndDrivenNodesFollowTheirBodies)
{
    GeneratedTerrain(16, 1, 0.0f);
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f, GVector3(1.0f, 0.0f, 0.0f));
    // One model carried by its root body, one whose root node is driven by
    // the body of its box node.
    GModel* whole = Place(box, GVector3(4.0f, 3.0f, 4.0f));
    whole->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    GModel* part = Place(box, GVector3(10.0f, 3.0f, 10.0f));
    part->GetPhysics().CreateRigidBody(1, 0, 1, 1);

    // A step alone moves the model and the driven node: no frame needed.
    Steps(10);
    GMatrix3 pose;
    ASSERT_TRUE(whole->GetPhysics().GetNodeBodyPose(1, pose));
    EXPECT_LT(pose.m[10], 3.0f);
    EXPECT_EQ(whole->GetPosition().y, pose.m[10]);
    EXPECT_EQ(whole->GetPosition().x, pose.m[9]);
    ASSERT_TRUE(part->GetPhysics().GetNodeBodyPose(1, pose));
    EXPECT_LT(pose.m[10], 3.0f);
    // Allows a small error where the model's position above must match exactly.
    EXPECT_NEAR(part->GetNodeMatrix(0).m[10], pose.m[10], 1e-5f);
    // The model stays where it was placed, at 3, although its root node has fallen.
    EXPECT_EQ(part->GetPosition().y, 3.0f); // only the node follows

    // A body turned and moved by hand: the frame update draws the model, and
    // the driven node with the node below it, exactly as a model placed by
    // hand at the body's pose.
    GTransform turned;
    turned.Position = GVector3(6.0f, 4.0f, 7.0f);
    // A quarter turn about y, so a rotation that is lost or turned the wrong way shows up in the
    // matrices.
    turned.Rotation.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    GMatrix3 m;
    turned.ToMatrix(m);
    Platform::GPhysicsPose physics;
    ToPhysicsPose(m, physics);
    // Moves the actor behind the model's back, so the model learns of it only in Update below.
    // Both bodies get the same pose; no physics step follows that could push them apart.
    whole->GetPhysics().GetNodeBody(1)->Actor->SetGlobalPose(physics);
    part->GetPhysics().GetNodeBody(1)->Actor->SetGlobalPose(physics);
    GModel* still = Place(box, turned.Position);
    still->SetRotation(turned.Rotation);
    auto view = View(GVector3(0.0f, 0.0f, -50.0f));
    // All three use the same view, so their frame matrices can be compared entry by entry.
    for (GModel* model : {whole, part, still})
        model->Update(view.get(), 1, nullptr);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(whole->GetFrameMatrix().m[i], still->GetFrameMatrix().m[i], 1e-5f) << i;
        EXPECT_NEAR(part->GetNode(0).FrameMatrix.m[i], still->GetNode(0).FrameMatrix.m[i], 1e-5f) << i;
        EXPECT_NEAR(part->GetNode(1).FrameMatrix.m[i], still->GetNode(1).FrameMatrix.m[i], 1e-5f) << i;
    }
    // The update also writes the body's place back to the model; it does not just draw it there.
    EXPECT_EQ(whole->GetPosition().x, 6.0f);

    // Placing a model puts its bodies there; a new scale moves none.
    whole->SetPosition(GVector3(2.0f, 5.0f, 2.0f));
    part->SetPosition(GVector3(12.0f, 5.0f, 12.0f));
    ASSERT_TRUE(whole->GetPhysics().GetNodeBodyPose(1, pose));
    EXPECT_EQ(pose.m[9], 2.0f);
    EXPECT_EQ(pose.m[10], 5.0f);
    ASSERT_TRUE(part->GetPhysics().GetNodeBodyPose(1, pose));
    EXPECT_EQ(pose.m[9], 12.0f);
    // Puts the body at x 6 while the model was placed at 12. If SetScale placed the bodies again,
    // the x below would be 12.
    part->GetPhysics().GetNodeBody(1)->Actor->SetGlobalPose(physics);
    part->SetScale(2.0f);
    ASSERT_TRUE(part->GetPhysics().GetNodeBodyPose(1, pose));
    EXPECT_EQ(pose.m[9], 6.0f);
}

TEST_F(ModelBodyTest, ANewPrototypeTakesNoBodiesOver)
{
    GeneratedTerrain(16, 1, 0.0f);
    // The ground has its own place in the scene, so the counts after the swap are compared with
    // these and not with 0.
    const int32 terrainActors = Physics().GetActorCount();
    const int32 terrainShapes = Engine->GetPhysicsShapeCount();
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(8.0f, 2.0f, 8.0f));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    Steps(10);
    GVector3 position;
    GQuaternion rotation;
    // Makes sure the old body really carries the model before the swap; otherwise the false
    // checked later would prove nothing.
    ASSERT_TRUE(model->GetPhysics().GetRootBodyTransform(position, rotation));

    // Node 1 of the new prototype is another node ("hip"): the old body,
    // keyed by its number, must not come with it, nor carry the model.
    Scene->ReplaceModel(model, LegPrototype());
    EXPECT_EQ(model->GetNodeCount(), 4);
    EXPECT_FALSE(model->GetPhysics().HasNodeBody(1));
    EXPECT_EQ(model->GetPhysics().GetRootBodyNode(), -1);
    EXPECT_FALSE(model->GetPhysics().GetRootBodyTransform(position, rotation));
    EXPECT_EQ(Physics().GetActorCount(), terrainActors);
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), terrainShapes);
    // The new nodes take bodies of their own.
    ASSERT_TRUE(model->GetPhysics().CreateCharacter(Leg()));
    EXPECT_TRUE(model->GetPhysics().HasNodeBody(1));
}
