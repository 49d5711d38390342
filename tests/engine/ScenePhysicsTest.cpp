// The scene's physics scene: its settings, the fixed step, the contact
// report, the debug line group, the dump, and two runs that end bit for
// bit alike.

#include <cstring>
#include <filesystem>

#include "ScenePhysicsTestSupport.h"
#include "engine/scene/ContactReport.h"

namespace
{
// Adds nothing to the base and only names this group of tests. Models placed through Place are
// released by the base's TearDown, which also destroys the terrain, before the common scene
// teardown runs.
class ScenePhysicsTest : public ScenePhysicsTestBase
{
};
} // namespace

// Each query must answer null or zero, and the step and the dump must do nothing, so callers need
// not ask HasPhysics first.
TEST_F(ScenePhysicsTest, ASceneWithoutPhysicsIsInert)
{
    StartEngine();
    MakeScene();
    EXPECT_FALSE(Scene->HasPhysics());
    EXPECT_EQ(Scene->GetPhysicsScene(), nullptr);
    EXPECT_EQ(Scene->GetContactReport(), nullptr);
    EXPECT_EQ(Scene->GetPhysicsDebugGroup(), 0u);
    EXPECT_EQ(Scene->IsPhysicsHardware(), 0);
    Scene->StepPhysics(25000);
    Scene->DumpPhysics("dump.txt");
    EXPECT_FALSE(std::filesystem::exists(Dir / "dump.txt"));
    // Models find no physics scene: no body, no shapes counted.
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(0.0f, 3.0f, 0.0f));
    // Node 1 is the "*box" node that NodePrototype adds after the plain root, node 0. The last
    // argument is the actor group, which decides whether contacts are reported.
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    EXPECT_FALSE(model->GetPhysics().HasNodeBody(1));
    EXPECT_FALSE(model->GetPhysics().CreateCharacter(GArray<GCharacterBoneDesc>()));
    EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0);
}

TEST_F(ScenePhysicsTest, ThePhysicsSceneIsMadeWithTheGameSettings)
{
    StartEngine();
    // Set before the scene is made, for the gravity check at the end: twice 9.8 gives the 19.6
    // looked for in the dump.
    Engine->SetWorldScale(2.0f);
    MakePhysicsScene();
    ASSERT_NE(Scene->GetPhysicsScene(), nullptr);
    EXPECT_NE(Scene->GetContactReport(), nullptr);
    EXPECT_EQ(Scene->IsPhysicsHardware(), 0);
    EXPECT_FALSE(Physics().IsHardware());
    EXPECT_NE(Log().find("PhysX acceleration forced OFF in engine.ini"), std::string::npos);

    float step = 0.0f;
    uint32 iterations = 0;
    // The start values of 0 differ from the expected ones, so a call that wrote nothing would
    // fail. One iteration means that a single StepPhysics call makes at most one step, however
    // much time it is given.
    Physics().GetTiming(step, iterations);
    EXPECT_EQ(step, 0.025f);
    EXPECT_EQ(iterations, 1u);
    const Platform::GPhysicsMaterial* material = Physics().GetMaterial(0);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Restitution, 0.0f);
    EXPECT_EQ(material->StaticFriction, 0.4f);
    EXPECT_EQ(material->DynamicFriction, 0.4f);

    struct Pair
    {
        uint16 A, B;
        bool Collide;
    };
    // Of the three groups, 1 and 2 do not collide with themselves, while each mixed pair and 0
    // with 0 do. Each pair is asked in both orders, as the flag must be symmetric.
    for (const Pair& p : {Pair{1, 1, false}, Pair{0, 1, true}, Pair{0, 0, true}, Pair{2, 1, true}, Pair{2, 0, true},
                          Pair{2, 2, false}})
    {
        EXPECT_EQ(Physics().GetGroupCollisionFlag(p.A, p.B), p.Collide) << p.A << "," << p.B;
        EXPECT_EQ(Physics().GetGroupCollisionFlag(p.B, p.A), p.Collide) << p.B << "," << p.A;
    }
    // Only a pair of actor group 0 with actor group 1 is reported. The terrain is in group 0, so a
    // body needs group 1 for its contact with the ground to be noticed.
    EXPECT_EQ(Physics().GetActorGroupPairFlags(0, 1), uint32(Platform::PHYSICS_NOTIFY_ON_START_TOUCH));
    EXPECT_EQ(Physics().GetActorGroupPairFlags(1, 1), 0u);
    EXPECT_EQ(Physics().GetActorGroupPairFlags(0, 0), 0u);

    // The debug group exists, is enabled and does not follow the ground.
    const uint32 group = Scene->GetPhysicsDebugGroup();
    ASSERT_TRUE(Scene->GetLineGroups().IsValidIndex(int(group)));
    EXPECT_EQ(Scene->IsLineGroupEnabled(group), 1);
    EXPECT_EQ(Scene->GetLineGroups()[int(group)].FollowGround, 0);

    // Gravity follows the world scale.
    Scene->DumpPhysics("dump.txt");
    EXPECT_NE(ReadWholeFile(Dir / "dump.txt").find("gravity 0 -19.6"), std::string::npos);
}

TEST_F(ScenePhysicsTest, A25000MicrosecondStepIsOneFixedStep)
{
    StartEngine();
    MakePhysicsScene();
    const uint64 before = Physics().GetStepCount();
    Scene->StepPhysics(25000);
    EXPECT_EQ(Physics().GetStepCount(), before + 1);
    // 10000 microseconds are less than the fixed 25000, so no step is made. The next call has time
    // for four steps but makes one, because of the limit of one iteration.
    Scene->StepPhysics(10000);
    EXPECT_EQ(Physics().GetStepCount(), before + 1);
    Scene->StepPhysics(100000);
    EXPECT_EQ(Physics().GetStepCount(), before + 2);
    // 1000 game steps are 1000 physics steps.
    for (int i = 0; i < 1000; ++i)
        Scene->StepPhysics(25000);
    // The count is 1 for the first call, 0 for the short one, 1 for the long one and 1000 for the
    // loop. Time left over from the long call must not add steps here.
    EXPECT_EQ(Physics().GetStepCount(), before + 1002);
}

// Calls the report directly with made-up pairs, without simulating, so that each combination of
// actors and event bits can be checked alone.
TEST_F(ScenePhysicsTest, TheContactReportMarksModelBodiesOnAStartTouchOnly)
{
    StartEngine();
    MakePhysicsScene();
    // Actors to hand to the report: a capsule each, with or without a body.
    Platform::GPhysicsShapeDesc capsule;
    capsule.Kind = Platform::GPhysicsShapeKind::Capsule;
    capsule.Radius = 0.1f;
    capsule.Height = 0.1f;
    // The report finds the model body through the actor's user data; a null pointer stands for the
    // world. The caller releases the actor.
    auto actor = [&](GModelBody* user)
    {
        Platform::GPhysicsActorDesc desc;
        desc.Shapes = &capsule;
        desc.ShapeCount = 1;
        desc.UserData = user;
        return Physics().CreateActor(desc);
    };
    struct Case
    {
        const char* Name;
        int First;  // 0 world, 1 rigid body, 2 character bone
        int Second;
        // Event bits: 0x2 is start touch, 0x4 end touch and 0x8 touch. 0xE has all three, and must
        // mark just as 0x2 alone does.
        uint32 Events;
        // Flags expected on the first and second body afterwards. Touching the world marks a rigid
        // body or a bone; touching another body marks both sides only if both are rigid bodies, so
        // a bone and a body leave each other unmarked.
        bool WorldA, BodyA, WorldB, BodyB;
    };
    const Case cases[] = {
        {"body, world", 1, 0, 0x2, true, false, false, false},
        {"world, body", 0, 1, 0x2, false, false, true, false},
        {"body, body", 1, 1, 0x2, false, true, false, true},
        {"bone, body", 2, 1, 0x2, false, false, false, false},
        {"body, bone", 1, 2, 0x2, false, false, false, false},
        {"bone, world", 2, 0, 0x2, true, false, false, false},
        {"world, world", 0, 0, 0x2, false, false, false, false},
        {"touch only", 1, 1, 0x8, false, false, false, false},
        {"end only", 1, 0, 0x4, false, false, false, false},
        {"start among others", 1, 1, 0xE, false, true, false, true},
    };
    GContactReport& report = *Scene->GetContactReport();
    for (const Case& c : cases)
    {
        // Fresh bodies for each case, so no flag carries over from the one before. The actors
        // point at them and are therefore released before the end of the loop body.
        GModelBody a, b;
        // OwnPose is what tells a character bone from a rigid body here.
        a.OwnPose = c.First == 2;
        b.OwnPose = c.Second == 2;
        Platform::GPhysicsContactPair pair;
        pair.Actors[0] = actor(c.First != 0 ? &a : nullptr);
        pair.Actors[1] = actor(c.Second != 0 ? &b : nullptr);
        report.onContactNotify(pair, c.Events);
        EXPECT_EQ(a.TouchedWorld, c.WorldA) << c.Name;
        EXPECT_EQ(a.TouchedBody, c.BodyA) << c.Name;
        EXPECT_EQ(b.TouchedWorld, c.WorldB) << c.Name;
        EXPECT_EQ(b.TouchedBody, c.BodyB) << c.Name;
        Physics().ReleaseActor(*pair.Actors[0]);
        Physics().ReleaseActor(*pair.Actors[1]);
    }
    // The report never clears a flag.
    GModelBody kept;
    // Both actors carry this one body, so clearing either side on the end event would show.
    kept.TouchedWorld = kept.TouchedBody = true;
    Platform::GPhysicsContactPair pair;
    pair.Actors[0] = actor(&kept);
    pair.Actors[1] = actor(&kept);
    report.onContactNotify(pair, 0x4);
    EXPECT_TRUE(kept.TouchedWorld && kept.TouchedBody);
}

TEST_F(ScenePhysicsTest, BodiesDroppedOnTheTerrainAndOnEachOtherAreMarked)
{
    StartEngine();
    MakePhysicsScene();
    GeneratedTerrain(32, 7, 0.5f);
    const uint32 box = NodePrototype("models/box.4dp", "*box", 0.5f);
    // Actor group 1 against the terrain (group 0): reported.
    GModel* lone = Place(box, GVector3(8.0f, 3.0f, 8.0f));
    lone->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    // A box of group 0 falls on a resting box of group 1 (the pair is
    // reported); the lower one also meets the terrain.
    GModel* lower = Place(box, GVector3(20.0f, 3.0f, 20.0f));
    // The centres are 2 apart and the half sizes 0.5, which leaves a gap of 1. The boxes start
    // apart, so their meeting is a true start touch.
    GModel* upper = Place(box, GVector3(20.0f, 5.0f, 20.0f));
    lower->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    upper->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    // Actor group 0 alone against the terrain (group 0): never reported.
    GModel* unseen = Place(box, GVector3(12.0f, 3.0f, 24.0f));
    unseen->GetPhysics().CreateRigidBody(1, -1, 1, 0);
    ASSERT_TRUE(lone->GetPhysics().HasNodeBody(1));
    EXPECT_FALSE(lone->GetPhysics().GetNodeTouchedWorld(1));
    // 80 steps of 25000 microseconds are two seconds, enough for the boxes to land.
    Steps(80);
    EXPECT_TRUE(lone->GetPhysics().GetNodeTouchedWorld(1));
    EXPECT_FALSE(lone->GetPhysics().GetNodeTouchedBody(1));
    EXPECT_TRUE(lower->GetPhysics().GetNodeTouchedWorld(1));
    EXPECT_TRUE(lower->GetPhysics().GetNodeTouchedBody(1));
    EXPECT_TRUE(upper->GetPhysics().GetNodeTouchedBody(1));
    // Holds even if the upper box slides off to the ground, since it and the terrain are both in
    // group 0 and that pair is not reported.
    EXPECT_FALSE(upper->GetPhysics().GetNodeTouchedWorld(1));
    EXPECT_FALSE(unseen->GetPhysics().GetNodeTouchedWorld(1));
}

TEST_F(ScenePhysicsTest, DebugLinesAreCopiedAndKeptThroughStepsWithoutLines)
{
    StartEngine();
    MakePhysicsScene();
    const uint32 group = Scene->GetPhysicsDebugGroup();
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(0.0f, 3.0f, 0.0f));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    Scene->StepPhysics(25000);
    // Visualization is still off, so the step yields no lines to copy.
    EXPECT_TRUE(Scene->GetLineGroups()[int(group)].Lines.IsEmpty());

    Physics().SetVisualization(true);
    Scene->StepPhysics(25000);
    const std::vector<Platform::GPhysicsDebugLine>& lines = Physics().GetDebugLines();
    ASSERT_FALSE(lines.empty());
    const GArray<GLineGroupLine>& copied = Scene->GetLineGroups()[int(group)].Lines;
    ASSERT_EQ(copied.GetCount(), int(lines.size()));
    for (int i = 0; i < copied.GetCount(); ++i)
    {
        EXPECT_EQ(copied[i].P0.x, lines[size_t(i)].Start[0]);
        EXPECT_EQ(copied[i].P1.y, lines[size_t(i)].End[1]);
        // A debug line has a single colour, which goes to both ends of the group's line.
        EXPECT_EQ(copied[i].Colour0, lines[size_t(i)].Colour);
        EXPECT_EQ(copied[i].Colour1, lines[size_t(i)].Colour);
    }
    // Kept by value, because the reference above looks into the live group, which a later step may
    // change.
    const int count = copied.GetCount();
    const float firstY = copied[0].P0.y;

    // A step without lines leaves the group as it was.
    Physics().SetVisualization(false);
    Scene->StepPhysics(25000);
    ASSERT_EQ(Scene->GetLineGroups()[int(group)].Lines.GetCount(), count);
    EXPECT_EQ(Scene->GetLineGroups()[int(group)].Lines[0].P0.y, firstY);
}

TEST_F(ScenePhysicsTest, TheDumpGoesUnderTheHomePath)
{
    StartEngine();
    MakePhysicsScene();
    GModel* model = Place(NodePrototype("models/box.4dp", "*box", 0.5f), GVector3(1.0f, 2.0f, 3.0f));
    model->GetPhysics().CreateRigidBody(1, -1, 1, 1);
    Scene->DumpPhysics("physics.txt");
    const std::string dump = ReadWholeFile(Dir / "physics.txt");
    EXPECT_NE(dump.find("physics scene"), std::string::npos);
    EXPECT_NE(dump.find("actor 0 convex"), std::string::npos);
    // The node has no offset from the root, so the actor's position is the model's own.
    EXPECT_NE(dump.find("position 1 2 3"), std::string::npos);
}

namespace
{
// Drops 50 boxes of three sizes, turned, onto a generated terrain, runs
// three seconds of steps and returns the bits of every body's pose.
std::vector<uint32> DropFiftyBoxes(GScene& scene, const std::vector<uint32>& prototypes,
                                   std::vector<GModel*>& models)
{
    for (int i = 0; i < 50; ++i)
    {
        GModel* model = static_cast<GModel*>(scene.CreateModel(prototypes[size_t(i) % prototypes.size()], 1));
        // Ten boxes to a row, each row higher and further along z. Box 27 lies at x 4 + 7 * 2.5 =
        // 21.5, y 3 + 2 * 1.5 = 6 and z 6 + 2 * 4 + 0 = 14.
        model->SetPosition(GVector3(4.0f + float(i % 10) * 2.5f, 3.0f + float(i / 10) * 1.5f,
                                    6.0f + float(i / 10) * 4.0f + float(i % 3) * 0.3f));
        GQuaternion turn;
        // The periods 7, 5 and 4 only repeat together after 140 boxes, so no two of the 50 have
        // the same three angles.
        turn.FromEuler(0.3f * float(i % 7), 0.2f * float(i % 5), 0.1f * float(i % 4));
        model->SetRotation(turn);
        models.push_back(model);
        // Made after position and rotation are set, so the body starts from them. Odd boxes are in
        // actor group 1 and even ones in group 0, so some of the contacts are reported ones.
        model->GetPhysics().CreateRigidBody(1, -1, 1, uint16(i % 2));
    }
    for (int step = 0; step < 120; ++step)
        scene.StepPhysics(25000);
    std::vector<uint32> bits;
    for (GModel* model : models)
    {
        GMatrix3 pose;
        EXPECT_TRUE(model->GetPhysics().GetNodeBodyPose(1, pose));
        for (float value : pose.m)
        {
            uint32 word;
            // Bits are compared instead of floats, since 0 and -0 are equal as floats and a NaN
            // never equals itself.
            std::memcpy(&word, &value, sizeof word);
            bits.push_back(word);
        }
    }
    return bits;
}
} // namespace

// Each run builds its own engine, scene, terrain and prototypes from the same seed and sizes, so
// neither can inherit state from the other.
TEST_F(ScenePhysicsTest, TwoRunsDroppingTheSameFiftyBoxesEndBitForBitAlike)
{
    std::vector<uint32> runs[2];
    for (std::vector<uint32>& run : runs)
    {
        StartEngine();
        MakePhysicsScene();
        GTerrain* terrain = GeneratedTerrain(32, 11, 1.5f);
        const std::vector<uint32> prototypes = {NodePrototype("models/small.4dp", "*box", 0.3f),
                                                NodePrototype("models/middle.4dp", "*box", 0.45f),
                                                NodePrototype("models/large.4dp", "*box", 0.6f)};
        // Handing over Models registers the boxes for ReleaseModels.
        run = DropFiftyBoxes(*Scene, prototypes, Models);
        // Every box came down onto the ground (or a neighbour), none fell
        // through it.
        for (GModel* model : Models)
        {
            GVector3 centre;
            model->GetPhysics().GetNodeBodyPosition(centre, 1);
            // The centre may be at most 0.05 under the surface. The 2.5 allowed above it leaves
            // room for a box lying on another: two of the largest, stacked flat, put the upper
            // centre at 3 * 0.6 = 1.8.
            EXPECT_GT(centre.y, terrain->GetTriangleHeight(centre.x, centre.z) - 0.05f);
            EXPECT_LT(centre.y, terrain->GetTriangleHeight(centre.x, centre.z) + 2.5f);
        }
        // Releases the models and then the terrain; only after both must the engine's shape count
        // be back at 0.
        ReleaseModels();
        EXPECT_EQ(Engine->GetPhysicsShapeCount(), 0);
        Scene->Release();
        // Cleared so that ReleaseModels, called again from TearDown, does not reach into a
        // released scene.
        Scene = nullptr;
        Engine->Release();
        Engine = nullptr;
    }
    // Fifty poses of twelve floats, 600 words. Without this check two empty runs would also count
    // as alike.
    ASSERT_EQ(runs[0].size(), 50u * 12u);
    EXPECT_TRUE(runs[0] == runs[1]);
}
