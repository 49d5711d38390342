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
