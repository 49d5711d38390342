// Model instances as the scene needs them: transforms, node matrices and
// bounds of the rest pose, attachments, visibility and fading, the
// per-frame update and the draw stamp; and the scene's per-parcel index of
// static models.

#include <bit>
#include <cmath>

#include "SceneTestSupport.h"
#include "engine/terrain/Terrain.h"

namespace
{
class SceneModelsTest : public SceneTestBase
{
protected:
    void SetUp() override
    {
        SceneTestBase::SetUp();
        // Frame preparation draws the distance buffer with the project's
        // shaders.
        std::filesystem::copy(std::string(TESS_SOURCE_DIR) + "/data/shaders", Dir / "shaders");
        StartEngine();
        MakeScene();
        View_ = View(GVector3(0.0f, 0.0f, -50.0f));
    }
    // One frame at that real time: models update once per frame stamp.
    void At(double seconds)
    {
        Now = seconds;
        Scene->PrepareFrame(View_.get());
        Scene->RenderViewport(View_.get());
    }
    std::vector<int32> Chain(int32 parcel)
    {
        std::vector<int32> slots;
        for (int32 e = Scene->GetParcelFirstModel(parcel); e >= 0; e = Scene->GetParcelModelChain()[e].Next)
            slots.push_back(Scene->GetParcelModelChain()[e].Model);
        return slots;
    }
    std::unique_ptr<GViewport> View_;
};

// A child that records what its parent tells it.
struct Child : GAttachable
{
    void SetVisible(bool v) override { Visible = v; }
    void SetAlpha(float a) override { Alpha = a; }
    void OnParentLost() override { Lost = true; }
    void Update(GIViewport*, uint32 stamp, const GMatrix3* m) override
    {
        Stamp = stamp;
        Where = m->GetTranslation();
    }
    bool Visible = true;
    float Alpha = 1.0f;
    bool Lost = false;
    uint32 Stamp = 0;
    GVector3 Where{0, 0, 0};
};
} // namespace

TEST_F(SceneModelsTest, TransformsCarryNodesAndBounds)
{
    // node1 hangs below node0; both are cubes.
    const uint32 proto = Prototype("pair", {1.0f, 0.5f}, {-1, 0});
    GModel* model = Model(proto, false);
    model->SetPosition(GVector3(10.0f, 2.0f, 20.0f));
    model->SetScale(2.0f);
    GBox3 box;
    model->GetBounds(box);
    EXPECT_EQ(box.GetMin(), GVector3(8.0f, 0.0f, 18.0f));
    EXPECT_EQ(box.GetMax(), GVector3(12.0f, 4.0f, 22.0f));
    EXPECT_EQ(model->GetNodePosition(1), GVector3(10.0f, 2.0f, 20.0f));
    EXPECT_EQ(model->FindNode("NODE1"), 1);
    EXPECT_EQ(model->FindNode("none"), -1);
    GMatrix3 identity;
    identity.SetIdentity();
    const GMatrix3 outside = model->GetNodeMatrix(7);
    EXPECT_EQ(std::memcmp(outside.m, identity.m, sizeof identity.m), 0);
    model->Release();
}

TEST_F(SceneModelsTest, TheFrameUpdateRunsOncePerStampAndSmallDynamicModelsCullAsRadiusThree)
{
    const uint32 proto = Prototype("pebble", {0.25f});
    GModel* model = Model(proto, true);
    EXPECT_EQ(model->GetDrawPass(), 0x7FFFFFFFu); // not drawn before its first update
    model->SetPosition(GVector3(0.0f, 0.0f, 5.0f));
    model->Update(View_.get(), 4, nullptr);
    EXPECT_EQ(model->GetDrawPass(), 0u);
    EXPECT_FLOAT_EQ(model->GetBoundingSphere().radius, 3.0f);
    EXPECT_EQ(model->GetBoundingSphere().center, GVector3(0.0f, 0.0f, 5.0f));
    // The same stamp again does nothing, not even a move.
    model->SetPosition(GVector3(0.0f, 0.0f, 50.0f));
    model->Update(View_.get(), 4, nullptr);
    EXPECT_EQ(model->GetBoundingSphere().center, GVector3(0.0f, 0.0f, 5.0f));
    model->Update(View_.get(), 5, nullptr);
    EXPECT_EQ(model->GetBoundingSphere().center, GVector3(0.0f, 0.0f, 50.0f));

    GArray<GPlane> planes;
    planes.Add(GPlane(1.0f, 0.0f, 0.0f, -2.0f)); // inside where x <= 2
    EXPECT_TRUE(model->IsInFrustum(planes));      // reaches x 3
    planes[0].d = 4.0f;                           // inside where x <= -4
    EXPECT_FALSE(model->IsInFrustum(planes));
    // One draw per pass counter value.
    model->Render(View_.get(), 0);
    EXPECT_EQ(model->GetDrawPass(), Scene->GetPassCounter());
    model->Release();
}

TEST_F(SceneModelsTest, AttachmentsFollowTheirNodeAndMisuseStops)
{
    const uint32 proto = Prototype("post", {1.0f, 0.0f}, {-1, 0});
    GModel* model = Model(proto, true);
    model->SetPosition(GVector3(3.0f, 0.0f, 0.0f));
    Child child;
    model->AttachChild(1, &child);
    EXPECT_EQ(child.GetParent(), model);
    model->Update(View_.get(), 2, nullptr);
    EXPECT_EQ(child.Stamp, 2u);
    EXPECT_EQ(child.Where, GVector3(3.0f, 0.0f, 0.0f));
    Child other;
    EXPECT_DEATH(model->AttachChild(2, &other), "Invalid node index");
    EXPECT_DEATH(model->AttachChild(0, &child), "Child already attached");
    EXPECT_DEATH(model->DetachChild(0, &other), "Child was not attached");
    model->SetVisible(false);
    EXPECT_FALSE(child.Visible);
    EXPECT_EQ(child.Alpha, 0.0f);
    model->SetVisible(true);
    EXPECT_TRUE(child.Visible);
    EXPECT_EQ(child.Alpha, 1.0f);
    model->Release();
    EXPECT_TRUE(child.Lost);
    EXPECT_EQ(child.GetParent(), nullptr);
}

TEST_F(SceneModelsTest, FadingTakesASecondOfRealTime)
{
    const uint32 proto = Prototype("ghost", {1.0f});
    GModel* model = Model(proto, true);
    At(10.0);
    model->FadeTo(0.0f);
    At(10.5);
    EXPECT_NEAR(model->GetAlpha(), 0.5f, 1e-5f);
    EXPECT_TRUE(model->IsVisible());
    At(11.0);
    EXPECT_EQ(model->GetAlpha(), 0.0f);
    EXPECT_FALSE(model->IsVisible());
    // A lower target is reached by going to 0 and back up.
    model->FadeTo(0.5f);
    At(11.25);
    EXPECT_NEAR(model->GetAlpha(), 0.25f, 1e-5f);
    At(12.0);
    EXPECT_NEAR(model->GetAlpha(), 0.5f, 1e-5f);
    model->Release();
}

TEST_F(SceneModelsTest, TheStaticIndexListsVisibleModelsPerParcelWithinTheGrid)
{
    const uint32 proto = Prototype("crate", {1.0f});
    // 40 x 24 cells: 2 x 1 whole parcels; cells beyond them have none.
    Scene->ResizeTerrain(0, 0, 40, 24);
    GModel* a = Model(proto, false);
    a->SetPosition(GVector3(8.0f, 3.0f, 8.0f)); // parcel 0
    GModel* b = Model(proto, false);
    b->SetPosition(GVector3(16.0f, 5.0f, 8.0f)); // parcels 0 and 1
    GModel* c = Model(proto, false);
    c->SetPosition(GVector3(31.0f, 1.0f, 8.0f)); // parcel 1
    // In the cells beyond the last whole parcel column (32 to 40): no
    // parcel to list it in, and nothing written past the parcel arrays.
    GModel* edge = Model(proto, false);
    edge->SetPosition(GVector3(39.0f, 7.0f, 8.0f));
    GModel* hidden = Model(proto, false);
    hidden->SetPosition(GVector3(8.0f, 9.0f, 8.0f));
    hidden->SetVisible(false);
    GModel* moving = Model(proto, true);
    moving->SetPosition(GVector3(8.0f, 0.0f, 8.0f));
    EXPECT_FALSE(Scene->IsStaticModelIndexValid());
    Scene->BuildStaticModelIndex();
    EXPECT_TRUE(Scene->IsStaticModelIndexValid());
    // Highest slot first.
    EXPECT_EQ(Chain(0), (std::vector<int32>{b->GetHeapIndex(), a->GetHeapIndex()}));
    EXPECT_EQ(Chain(1), (std::vector<int32>{c->GetHeapIndex(), b->GetHeapIndex()}));
    EXPECT_FLOAT_EQ(Scene->GetParcelModelTop(0), 6.0f);
    EXPECT_FLOAT_EQ(Scene->GetParcelModelTop(1), 6.0f);

    // Moving or showing a static model makes the index stale; turning it
    // does not.
    a->SetRotationFromAngles(0.5f, 0.0f);
    EXPECT_TRUE(Scene->IsStaticModelIndexValid());
    a->SetPosition(GVector3(30.0f, 0.0f, 8.0f));
    EXPECT_FALSE(Scene->IsStaticModelIndexValid());
    Scene->BuildStaticModelIndex();
    hidden->SetVisible(true);
    EXPECT_FALSE(Scene->IsStaticModelIndexValid());
    Scene->BuildStaticModelIndex();
    EXPECT_EQ(Chain(0).size(), 2u);
    moving->SetPosition(GVector3(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(Scene->IsStaticModelIndexValid());

    for (GModel* m : {a, b, c, edge})
        m->Release();
    EXPECT_FALSE(Scene->IsStaticModelIndexValid());
    Scene->BuildStaticModelIndex();
    EXPECT_EQ(Chain(1), std::vector<int32>{});
    EXPECT_EQ(std::bit_cast<uint32>(Scene->GetParcelModelTop(1)), 0xFEFEFEFEu);
    hidden->Release();
    moving->Release();
}

TEST_F(SceneModelsTest, TheModelUpdateOfAFrameUpdatesFreeModelsAndRebuildsTheIndex)
{
    const uint32 proto = Prototype("crate", {1.0f});
    Scene->CreateTerrain(32, 32, 1);
    GModel* still = Model(proto, false);
    still->SetPosition(GVector3(4.0f, 0.0f, 4.0f));
    GModel* moving = Model(proto, true);
    GModel* rider = Model(proto, true);
    rider->AttachTo(moving, 0);
    Scene->PrepareFrame(View_.get());
    EXPECT_EQ(still->GetUpdateStamp(), Scene->GetFrameCounter());
    EXPECT_EQ(moving->GetUpdateStamp(), Scene->GetFrameCounter());
    // The attached one is updated by its parent, with the same stamp.
    EXPECT_EQ(rider->GetUpdateStamp(), Scene->GetFrameCounter());
    EXPECT_TRUE(Scene->IsStaticModelIndexValid());
    EXPECT_EQ(Chain(0), std::vector<int32>{still->GetHeapIndex()});
    rider->Release();
    moving->Release();
    still->Release();
    Scene->DestroyTerrain();
}

TEST_F(SceneModelsTest, HiddenParentNodesHideTheirChildrenAndAModelOfNoSingleKindStops)
{
    const uint32 proto = Prototype("tree", {1.0f, 0.5f, 0.25f}, {-1, 0, 1});
    GModel* model = Model(proto, true);
    auto effective = [model] {
        return std::vector<bool>{model->GetNode(0).EffectiveVisible, model->GetNode(1).EffectiveVisible,
                                 model->GetNode(2).EffectiveVisible};
    };
    model->SetNodeVisible(1, false);
    model->Update(View_.get(), 1, nullptr);
    EXPECT_EQ(effective(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(model->IsNodeVisible(2)); // its own flag stays
    model->SetNodeVisible(1, true);
    model->SetNodeVisible(0, false);
    model->Update(View_.get(), 2, nullptr);
    EXPECT_EQ(effective(), (std::vector<bool>{false, false, false}));
    model->SetNodeVisible(0, true);
    model->Update(View_.get(), 3, nullptr);
    EXPECT_EQ(effective(), (std::vector<bool>{true, true, true}));
    // Both kind bits: the destructor cannot tell which heap holds it.
    EXPECT_DEATH(
        {
            model->SetFlags(GModel::FlagStatic | GModel::FlagDynamic);
            model->Release();
        },
        "Invalid model flags");
    model->Release();
}

TEST_F(SceneModelsTest, UnitsNameShiftAndTurnNodesAndHangModelsOnThem)
{
    const uint32 proto = Prototype("turret", {1.0f, 0.5f}, {-1, 0});
    GModel* model = Model(proto, true);
    model->SetPosition(GVector3(10.0f, 0.0f, 0.0f));
    model->SetScale(2.0f);
    EXPECT_STREQ(model->GetNodeName(1), "node1");
    EXPECT_EQ(model->GetNodeName(2), nullptr);
    EXPECT_EQ(model->GetNodeName(-1), nullptr);
    EXPECT_EQ(model->GetNodeParent(1), 0);

    // An offset comes in world units: the model's scale does not grow it.
    model->SetNodeOffset(1, GVector3(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(model->GetNodePosition(1), GVector3(14.0f, 0.0f, 0.0f));
    // A turn of the node turns its axis; heading and slope 0 turn it back.
    GVector3 position, rest, axis;
    model->GetNodePositionAndAxis(1, position, rest);
    EXPECT_EQ(position, GVector3(14.0f, 0.0f, 0.0f));
    EXPECT_NEAR(rest.Length(), 2.0f, 1e-5f); // the model's scale
    model->SetNodeRotationFromAngles(1, 1.5707964f, 1.5707964f);
    model->GetNodePositionAndAxis(1, position, axis);
    EXPECT_EQ(position, GVector3(14.0f, 0.0f, 0.0f));
    EXPECT_NEAR(axis.Length(), 2.0f, 1e-5f);
    EXPECT_NEAR(axis.Dot(rest), 0.0f, 1e-5f);
    model->SetNodeRotationHeadingSlope(1, 0.0f, 0.0f, 0.0f);
    model->GetNodePositionAndAxis(1, position, axis);
    EXPECT_NEAR((axis - rest).Length(), 0.0f, 1e-5f);
    // Nodes out of range are ignored.
    model->SetNodeOffset(5, GVector3(1.0f, 1.0f, 1.0f));
    model->SetNodeRotationFromAngles(-1, 1.0f, 1.0f);
    model->SetNodeRotationHeadingSlope(2, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(model->GetNodePosition(1), GVector3(14.0f, 0.0f, 0.0f));

    // A model hung on a node stands where the node is until taken off.
    GModel* flag = Model(Prototype("flag", {0.25f}), true);
    EXPECT_FALSE(flag->IsAttached());
    flag->AttachTo(model, 1);
    EXPECT_TRUE(flag->IsAttached());
    EXPECT_EQ(flag->GetNodePosition(0), GVector3(14.0f, 0.0f, 0.0f));
    flag->Detach();
    EXPECT_FALSE(flag->IsAttached());
    flag->Detach(); // a second time does nothing
    GQuaternion turn;
    turn.FromAxisAngle(GVector3(0.0f, 1.0f, 0.0f), 1.5707964f);
    flag->SetPositionAndRotation(GVector3(1.0f, 2.0f, 3.0f), turn);
    const GMatrix3 m = flag->GetNodeMatrix(0);
    EXPECT_EQ(m.GetTranslation(), GVector3(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(m.m[0], 0.0f, 1e-6f); // x turned off itself
    flag->Release();
    model->Release();
}

TEST_F(SceneModelsTest, TheFrameTimeIsTheRealTimeBetweenTwoPreparations)
{
    EXPECT_EQ(Scene->GetElapsedRealTime(), 0.0f);
    At(10.0);
    At(10.25);
    EXPECT_FLOAT_EQ(Scene->GetElapsedRealTime(), 0.25f);
    At(10.25); // a second view of the same frame
    EXPECT_EQ(Scene->GetElapsedRealTime(), 0.0f);
}
