// The terrain's collision against a physics scene made by the test: ray
// casts must land on the drawn triangles in both the height-field and the
// cooked block form.

#include <cmath>
#include <limits>

#include "engine/terrain/TerrainTestSupport.h"

namespace
{
class TerrainPhysics : public testing::Test
{
public:
    void SetUp() override
    {
        SDK = Platform::CreatePhysicsSDK(Platform::kPhysicsSDKVersion, nullptr);
        ASSERT_NE(SDK, nullptr);
    }
    void MakeScene(bool hardware)
    {
        Platform::GPhysicsSceneDesc desc;
        desc.Hardware = hardware;
        Scene = Platform::CreatePhysicsScene(*SDK, desc);
        ASSERT_NE(Scene, nullptr);
        Site.Physics = Scene.get();
    }
    // Where a vertical ray through (x, z) meets the ground; NaN on a miss.
    float HitHeight(float x, float z)
    {
        const float from[3] = {x, 100.0f, z};
        const float to[3] = {x, -100.0f, z};
        Platform::GPhysicsRayHit hit;
        if (!Scene->RayCast(from, to, hit, nullptr))
            return std::numeric_limits<float>::quiet_NaN();
        return hit.Point[1];
    }
    // A few hundred points, many of them near a cell's diagonal.
    void ExpectRaysLandOnTheTriangles(const GTerrain& terrain)
    {
        GSRand(3);
        const float w = float(terrain.GetWidth());
        const float h = float(terrain.GetHeight());
        for (int i = 0; i < 400; ++i)
        {
            const float x = float(GRand()) / 32768.0f * w;
            float z = float(GRand()) / 32768.0f * h;
            if (i % 2 == 0)
            {
                // Within a hundredth of the diagonal, on either side.
                const float fx = x - std::floor(x);
                z = std::floor(z) + (1.0f - fx) + (float(GRand()) / 32768.0f - 0.5f) * 0.02f;
                if (z >= h)
                    continue;
            }
            EXPECT_NEAR(HitHeight(x, z), terrain.GetTriangleHeight(x, z), 1e-3f) << x << "," << z;
        }
    }

    std::unique_ptr<Platform::GPhysicsSDK> SDK;
    std::unique_ptr<Platform::GPhysicsScene> Scene;
    TestTerrainSite Site;
};
} // namespace

TEST_F(TerrainPhysics, HeightFieldFollowsTheTriangles)
{
    MakeScene(false);
    GTerrain terrain(Site, 32, 48, 2);
    TestTerrainGrids grids(32, 48);
    FillRandomHeights(grids.Heights, 9, 6.0f);
    grids.Heights(7, 9) = -12.0f; // the largest magnitude maps to -32767
    grids.GiveTo(terrain);
    terrain.UpdatePhysics();
    EXPECT_EQ(Scene->GetActorCount(), 1);
    EXPECT_EQ(terrain.GetActorCount(), 1);
    ExpectRaysLandOnTheTriangles(terrain);
    EXPECT_NEAR(HitHeight(7.0f, 9.0f), -12.0f, 1e-4f);
    // Beyond the terrain nothing is hit.
    EXPECT_TRUE(std::isnan(HitHeight(-1.0f, 5.0f)));
    EXPECT_TRUE(std::isnan(HitHeight(5.0f, 48.5f)));
}

TEST_F(TerrainPhysics, BlockMeshesFollowTheTriangles)
{
    MakeScene(true);
    GTerrain terrain(Site, 48, 32, 2);
    TestTerrainGrids grids(48, 32);
    FillRandomHeights(grids.Heights, 4, 20.0f);
    grids.GiveTo(terrain);
    terrain.UpdatePhysics();
    EXPECT_EQ(Scene->GetActorCount(), 6);
    EXPECT_EQ(SDK->GetMeshCount(), 6);
    ExpectRaysLandOnTheTriangles(terrain);
    // Block edges are shared: a ray on a block's border hits.
    EXPECT_NEAR(HitHeight(16.0f, 16.0f), grids.Heights(16, 16), 1e-4f);
}

TEST_F(TerrainPhysics, FlatTerrainsAndAnotherUpdate)
{
    MakeScene(false);
    GTerrain terrain(Site, 16, 16, 2);
    TestTerrainGrids grids(16, 16);
    grids.GiveTo(terrain);
    terrain.UpdatePhysics();
    EXPECT_EQ(HitHeight(3.3f, 4.4f), 0.0f);
    // Heights changed: a second update replaces the first set of bodies.
    for (int z = 0; z <= 16; ++z)
        for (int x = 0; x <= 16; ++x)
            grids.Heights(x, z) = 3.0f;
    terrain.UpdatePhysics();
    EXPECT_EQ(Scene->GetActorCount(), 1);
    EXPECT_NEAR(HitHeight(3.3f, 4.4f), 3.0f, 1e-5f);
}

TEST_F(TerrainPhysics, TheBlockPathGivesOneBodyPerBlock)
{
    MakeScene(true);
    {
        GTerrain terrain(Site, 256, 256, 2);
        terrain.UpdatePhysics();
        terrain.UpdatePhysics();
        EXPECT_EQ(Scene->GetActorCount(), 256);
        EXPECT_EQ(SDK->GetMeshCount(), 256);
        EXPECT_EQ(HitHeight(255.5f, 255.5f), 0.0f);
    }
    // The terrain's end releases its bodies and meshes.
    EXPECT_EQ(Scene->GetActorCount(), 0);
    EXPECT_EQ(SDK->GetMeshCount(), 0);
}

TEST_F(TerrainPhysics, DamagedHeightsCollideAtZero)
{
    for (bool hardware : {false, true})
    {
        MakeScene(hardware);
        GTerrain terrain(Site, 16, 16, 2);
        TestTerrainGrids grids(16, 16);
        for (int z = 0; z <= 16; ++z)
            for (int x = 0; x <= 16; ++x)
                grids.Heights(x, z) = 2.0f;
        grids.Heights(4, 4) = std::numeric_limits<float>::quiet_NaN();
        grids.Heights(9, 9) = std::numeric_limits<float>::infinity();
        grids.GiveTo(terrain);
        terrain.UpdatePhysics();
        EXPECT_EQ(Scene->GetActorCount(), 1);
        EXPECT_NEAR(HitHeight(4.0f, 4.0f), 0.0f, 1e-5f) << hardware;
        EXPECT_NEAR(HitHeight(12.5f, 2.25f), 2.0f, 1e-5f) << hardware;
    }
}

TEST_F(TerrainPhysics, WithoutAPhysicsSceneNothingHappens)
{
    GTerrain terrain(Site, 16, 16, 2);
    terrain.UpdatePhysics();
    EXPECT_EQ(terrain.GetActorCount(), 0);
}

namespace
{
// A scene that refuses every body.
class RefusingScene final : public Platform::GPhysicsScene
{
public:
    explicit RefusingScene(Platform::GPhysicsSDK& sdk) : SDK(sdk) {}
    bool IsHardware() const override { return false; }
    Platform::GPhysicsSDK& GetSDK() override { return SDK; }
    Platform::GPhysicsActor* CreateStaticHeightField(const Platform::GPhysicsHeightFieldDesc&) override
    {
        return nullptr;
    }
    Platform::GPhysicsActor* CreateStaticMesh(const Platform::GPhysicsStaticMeshDesc&) override
    {
        return nullptr;
    }
    void ReleaseActor(Platform::GPhysicsActor&) override {}
    int GetActorCount() const override { return 0; }
    bool RayCast(const float*, const float*, Platform::GPhysicsRayHit&, Platform::GPhysicsActor**) override
    {
        return false;
    }
    Platform::GPhysicsActor* CreateActor(const Platform::GPhysicsActorDesc&) override { return nullptr; }
    Platform::GPhysicsJoint* CreateSphericalJoint(const Platform::GPhysicsSphericalJointDesc&) override
    {
        return nullptr;
    }
    void ReleaseJoint(Platform::GPhysicsJoint&) override {}
    int GetJointCount() const override { return 0; }
    bool SetTiming(float, uint32) override { return true; }
    void GetTiming(float& step, uint32& iterations) const override
    {
        step = 0.025f;
        iterations = 1;
    }
    void SetGravity(const float*) override {}
    Platform::GPhysicsMaterial* GetMaterial(uint16) override { return nullptr; }
    void ApplyMaterial() override {}
    void SetGroupCollisionFlag(uint16, uint16, bool) override {}
    bool GetGroupCollisionFlag(uint16, uint16) const override { return true; }
    void SetUserContactReport(Platform::GPhysicsContactReport*) override {}
    void SetActorGroupPairFlags(uint16, uint16, uint32) override {}
    uint32 GetActorGroupPairFlags(uint16, uint16) const override { return 0; }
    uint32 Simulate(float) override { return 0; }
    void FlushStream() override {}
    void FetchResults() override {}
    uint64 GetStepCount() const override { return 0; }
    void SetVisualization(bool) override {}
    const std::vector<Platform::GPhysicsDebugLine>& GetDebugLines() const override { return Lines; }
    bool Dump(const char*) const override { return false; }
    Platform::GPhysicsSDK& SDK;
    std::vector<Platform::GPhysicsDebugLine> Lines;
};
} // namespace

TEST_F(TerrainPhysics, ARefusedBodyStops)
{
    RefusingScene refusing(*SDK);
    Site.Physics = &refusing;
    GTerrain terrain(Site, 16, 16, 2);
    EXPECT_DEATH(terrain.UpdatePhysics(), "Error creating actor");
}

TEST(TerrainCollisionMesh, WholeGridScaledByOneAndAHalf)
{
    TestTerrainSite site;
    GTerrain terrain(site, 32, 16, 2);
    TestTerrainGrids grids(32, 16);
    grids.Heights(3, 2) = 4.0f;
    grids.GiveTo(terrain);
    std::unique_ptr<GTerrainCollisionMesh> mesh(terrain.BuildCollisionMesh());
    ASSERT_EQ(mesh->Points.GetCount(), 33 * 17);
    ASSERT_EQ(mesh->Triangles.GetCount(), 2 * 32 * 16);
    EXPECT_EQ(mesh->Points[2 * 33 + 3], GVector3(4.5f, 6.0f, 3.0f));
    EXPECT_EQ(mesh->Points[33 * 17 - 1], GVector3(48.0f, 0.0f, 24.0f));
    // Cell (1, 1): i = 34; the same diagonal as the drawn terrain.
    const GTerrainCollisionMesh::Triangle& a = mesh->Triangles[2 * (32 + 1)];
    const GTerrainCollisionMesh::Triangle& b = mesh->Triangles[2 * (32 + 1) + 1];
    EXPECT_EQ(a.Index[0], 34u);
    EXPECT_EQ(a.Index[1], 35u);
    EXPECT_EQ(a.Index[2], 67u);
    EXPECT_EQ(b.Index[0], 35u);
    EXPECT_EQ(b.Index[1], 68u);
    EXPECT_EQ(b.Index[2], 67u);
    for (uint32 extra : b.Extra)
        EXPECT_EQ(extra, 0u);
}
