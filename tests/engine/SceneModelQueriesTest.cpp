// What game code asks of a model instance: its collision hull against
// points, rays and segments in the world (through the hull frame that
// follows the transform), node boxes, and its position against rays and
// planes.

#include "SceneTestSupport.h"

namespace
{
class SceneModelQueriesTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        StartEngine();
        MakeScene();
    }
    // A drawn cube of half size 1 and, with a hull, a closed "*collision"
    // cube of the same size (the axis swap leaves cubes as they are).
    uint32 Crate(const std::string& name, bool hull)
    {
        G4DPModel model;
        for (int i = 0; i < (hull ? 2 : 1); ++i)
        {
            G4DPNode& node = model.Nodes[model.Nodes.AddEmpty()];
            node.Name = i == 0 ? "crate" : "*collision";
            node.Mesh = new G4DPMesh();
            FillCube(*node.Mesh, [](int) { return 1u; }, 1.0f);
        }
        const std::string file = "models/" + name + ".4dp";
        EXPECT_TRUE(GRTTI::SaveVariablesAsText((Dir / file).c_str(), model, GRTTIUnits()));
        uint32 handle = 0;
        return Engine->LoadModelPrototype(handle, file.c_str(), 1.0f, nullptr, 0, false);
    }
};
} // namespace

TEST_F(SceneModelQueriesTest, TheHullFollowsTheTransformForPointsRaysAndSegments)
{
    GModel* model = Model(Crate("crate", true), true);
    ASSERT_TRUE(model->HasCollisionHull());
    model->SetPosition(GVector3(10.0f, 0.0f, 0.0f));
    model->SetScale(2.0f);
    // 45° about the vertical: a corner, not a face, toward +z.
    GQuaternion turn;
    turn.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), 0.7853982f);
    model->SetRotation(turn);

    struct PointCase
    {
        GVector3 Point;
        bool Inside;
    };
    for (const PointCase& c : {PointCase{{10.0f, 1.5f, 0.0f}, true}, PointCase{{10.0f, 0.0f, 2.5f}, true},
                               PointCase{{10.0f, 2.5f, 0.0f}, false}, PointCase{{0.0f, 0.0f, 0.0f}, false}})
        EXPECT_EQ(model->ContainsPoint(c.Point), c.Inside) << c.Point.x << " " << c.Point.y << " " << c.Point.z;

    // Straight down onto the top face at height 2.
    GVector3 hit(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(model->IntersectRay(GRay(GVector3(10.0f, 9.0f, 0.0f), GVector3(0.0f, -1.0f, 0.0f)), hit));
    EXPECT_NEAR(hit.y, 2.0f, 1e-3f);
    EXPECT_NEAR(hit.x, 10.0f, 1e-3f);
    EXPECT_TRUE(model->HitsRay(GRay(GVector3(10.0f, 9.0f, 0.0f), GVector3(0.0f, -1.0f, 0.0f))));
    EXPECT_FALSE(model->HitsRay(GRay(GVector3(10.0f, 9.0f, 0.0f), GVector3(0.0f, 1.0f, 0.0f))));
    ASSERT_TRUE(model->IntersectSegment(GVector3(10.0f, -9.0f, 0.0f), GVector3(10.0f, 0.0f, 0.0f), hit));
    EXPECT_NEAR(hit.y, -2.0f, 1e-3f);
    EXPECT_FALSE(model->HitsSegment(GVector3(10.0f, 3.0f, 0.0f), GVector3(10.0f, 9.0f, 0.0f)));

    // Node boxes: the drawn mesh's, the hull's tree box; zero out of range.
    GBox3 box;
    model->GetNodeBox(0, box);
    EXPECT_EQ(box.GetMax(), GVector3(1.0f, 1.0f, 1.0f));
    model->GetNodeBox(1, box);
    EXPECT_GE(box.GetMax().x, 1.0f);
    model->GetNodeBox(5, box);
    EXPECT_EQ(box.GetMax(), GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(model->GetNodeMeshData(1), model->GetPrototype().Nodes[1].BSP);
    model->Release();

    GModel* plain = Model(Crate("plain", false), true);
    EXPECT_FALSE(plain->HasCollisionHull());
    EXPECT_FALSE(plain->ContainsPoint(GVector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(plain->HitsRay(GRay(GVector3(0.0f, 9.0f, 0.0f), GVector3(0.0f, -1.0f, 0.0f))));
    EXPECT_FALSE(plain->HitsSegment(GVector3(0.0f, 9.0f, 0.0f), GVector3(0.0f, -9.0f, 0.0f)));
    plain->Release();
}

TEST_F(SceneModelQueriesTest, PositionAgainstRaysAndPlanes)
{
    GModel* model = Model(Crate("crate", false), true);
    model->SetPosition(GVector3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(model->RayDistanceSqr(GRay(GVector3(0.0f, 0.0f, 5.0f), GVector3(1.0f, 0.0f, 0.0f))), 25.0f);
    EXPECT_FLOAT_EQ(model->RayDistanceSqr(GRay(GVector3(20.0f, 0.0f, 0.0f), GVector3(1.0f, 0.0f, 0.0f))), 3.4028235e38f);
    // x > 5, x < 15, y > -1, z > -1: inside; the last plane moved past it: out.
    float planes[16] = {1, 0, 0, -5, -1, 0, 0, 15, 0, 1, 0, 1, 0, 0, 1, 1};
    EXPECT_TRUE(model->IsPositionInPlanes(planes));
    planes[15] = 0.0f; // z > 0: the position lies on the plane, not in front
    EXPECT_FALSE(model->IsPositionInPlanes(planes));
    planes[15] = 1.0f;
    model->SetVisible(false);
    EXPECT_FALSE(model->IsPositionInPlanes(planes));
    EXPECT_FLOAT_EQ(model->RayDistanceSqr(GRay(GVector3(0.0f, 0.0f, 5.0f), GVector3(1.0f, 0.0f, 0.0f))), 3.4028235e38f);
    model->Release();
}

// The hull reach lets a segment go without the hull-frame transforms only
// where the old path (transforms, then the hull tree's own sphere and
// planes) also says no hit: checked against that path on segments grazing
// the hull's sphere from inside and outside, ending on it, and far away,
// for turned and scaled crates; a copy given to an owner follows every move.
TEST_F(SceneModelQueriesTest, TheHullReachRefusesOnlyWhatTheHullFrameTestRefuses)
{
    const uint32 crate = Crate("crate", true);
    // Turns about a unit axis keep the frame even; an axis that is not of
    // unit length gives a turn that stretches unevenly, which has no reach
    // (and so refuses nothing).
    struct Pose
    {
        GVector3 Position;
        float Scale;
        float Turn;
        bool Even;
    };
    const Pose poses[] = {{{10.0f, 0.0f, 0.0f}, 1.0f, 0.0f, true},
                          {{300.5f, 12.25f, 411.75f}, 2.0f, 0.7853982f, true},
                          {{511.9f, -3.0f, 0.1f}, 0.37f, 2.5f, true},
                          {{-20.0f, 40.0f, 1000.0f}, 7.5f, -1.2f, true},
                          {{300.5f, 12.25f, 411.75f}, 2.0f, 0.7853982f, false}};
    GHullReach copy;
    GModel* model = Model(crate, true);
    model->SetHullReachCopy(&copy);
    const GBSPTree* hull = model->GetNodeMeshData(model->GetPrototype().CollisionNode);
    ASSERT_NE(hull, nullptr);
    const float radius = std::sqrt(hull->GetSphere().radiusSquared);
    const GVector3 centre = hull->GetSphere().center;
    for (const Pose& pose : poses)
    {
        model->SetPosition(pose.Position);
        model->SetScale(pose.Scale);
        GQuaternion turn;
        const GVector3 axis(0.3f, 1.0f, -0.2f);
        turn.FromAxisAngle(pose.Even ? axis.GetNormalized() : axis, pose.Turn);
        model->SetRotation(turn);
        const GHullReach& reach = model->GetHullReach();
        EXPECT_EQ(reach.Reach >= 0.0f, pose.Even) << "only an even frame has a reach";
        EXPECT_EQ(copy.Centre, reach.Centre) << "the owner's copy follows the move";
        EXPECT_EQ(copy.Reach, reach.Reach);
        GMatrix3 toWorld;
        model->GetHullFrame().Inverse(toWorld);
        // Segments made in the hull's frame around its sphere: d is the
        // line's distance from the centre in radii, half its length in radii.
        const float distances[] = {0.0f, 0.5f, 0.999999f, 1.0f, 1.000001f, 1.0001f, 1.01f, 1.1f, 2.0f, 40.0f};
        const float halves[] = {0.0f, 0.25f, 1.0f, 30.0f, 400.0f};
        // The last normal points at a corner of the crate, which touches
        // its sphere: lines grazing the sphere there graze the hull too.
        const GVector3 normals[] = {
            {0, 1, 0}, {1, 0, 0}, {0.6f, 0.0f, 0.8f}, {0.48f, 0.6f, 0.64f}, {0.57735027f, 0.57735027f, 0.57735027f}};
        const GVector3 alongs[] = {{1, 0, 0}, {0, 0, 1}, {0.0f, 1.0f, 0.0f}, {0.8f, 0.0f, -0.6f}};
        for (const GVector3& n : normals)
            for (const GVector3& t0 : alongs)
            {
                GVector3 t = t0 - n * n.Dot(t0);
                if (t.LengthSquared() < 1e-6f)
                    continue;
                t = t.GetNormalized();
                for (float d : distances)
                    for (float h : halves)
                        for (float shift : {0.0f, 1.0f, -1.0f})
                        {
                            // shift 1: the segment ends where it passes
                            // nearest (touching the sphere at d = 1).
                            const GVector3 nearest = centre + n * (d * radius);
                            const GVector3 la = nearest - t * (h * radius * (1.0f + shift));
                            const GVector3 lb = nearest + t * (h * radius * (1.0f - shift));
                            const GVector3 a = toWorld.TransformPoint(la);
                            const GVector3 b = toWorld.TransformPoint(lb);
                            const GVector3 fa = model->GetHullFrame().TransformPoint(a);
                            const GVector3 fb = model->GetHullFrame().TransformPoint(b);
                            const bool old = hull->IntersectSegment(fa, fb, nullptr);
                            const bool refuses = reach.RefusesSegment(a, b);
                            EXPECT_FALSE(refuses && old) << "refused a hit: d " << d << " h " << h << " shift " << shift;
                            EXPECT_EQ(model->HitsSegment(a, b), old) << "d " << d << " h " << h << " shift " << shift;
                            EXPECT_EQ(model->HitsSegment(b, a), hull->IntersectSegment(fb, fa, nullptr));
                            if (pose.Even && ((d >= 1.1f && h <= 1.0f) || (d >= 2.0f && h <= 30.0f)))
                            {
                                EXPECT_TRUE(refuses) << "a line clear of the sphere is refused: d " << d << " h "
                                                     << h;
                            }
                        }
            }
    }
    // Released by its owner, the model writes no more into the copy.
    model->SetHullReachCopy(nullptr);
    const GHullReach before = copy;
    model->SetPosition(GVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(copy.Centre, before.Centre);
    model->Release();

    // Without a hull every segment is refused, as HitsSegment refuses it.
    GModel* plain = Model(Crate("plain", false), true);
    plain->SetHullReachCopy(&copy);
    EXPECT_TRUE(copy.Empty);
    EXPECT_TRUE(copy.RefusesSegment(GVector3(0.0f, 9.0f, 0.0f), GVector3(0.0f, -9.0f, 0.0f)));
    EXPECT_FALSE(plain->HitsSegment(GVector3(0.0f, 9.0f, 0.0f), GVector3(0.0f, -9.0f, 0.0f)));
    plain->Release();
    // A reach nobody set refuses nothing.
    EXPECT_FALSE(GHullReach().RefusesSegment(GVector3(0.0f, 0.0f, 0.0f), GVector3(1.0f, 0.0f, 0.0f)));
}
