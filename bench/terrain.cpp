// The terrain's per-frame work and its point queries: a whole Refresh of a
// 256 x 256 and a 1024 x 1024 map, one culling pass per view, and the
// height queries the game logic asks by the million. Goals: culling a
// 1024 x 1024 map under 0.1 ms per view, queries under 20 ns each.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/dstruct/HandleMgr.h"
#include "engine/terrain/Terrain.h"
#include "platform/Rand.h"

namespace
{
class BenchSite final : public GTerrainSite
{
public:
    // The terrain's handle heaps need the kinds the engine's start registers.
    BenchSite() { GRegisterHandleKinds(); }
    double GetTime() override { return 0.0; }
    Platform::GPhysicsScene* GetPhysicsScene() override { return nullptr; }
    const float* GetParcelObjectTops() override { return nullptr; }
    uint32 LoadMaterial(const char*) override { return 0; }
    void AddMaterialRef(uint32) override {}
    void ReleaseMaterial(uint32) override {}
    uint32 GetDefaultMaterial() override { return 1; }
};

BenchSite Site;

// A rolling terrain with some noise, refreshed once.
std::unique_ptr<GTerrain> MakeTerrain(int size)
{
    auto terrain = std::make_unique<GTerrain>(Site, size, size, 2);
    GField<float> heights = terrain->GetHeights();
    GSRand(1);
    for (int z = 0; z <= size; ++z)
        for (int x = 0; x <= size; ++x)
            heights(x, z) = float((x * 7 + z * 3) % 40) * 0.5f + float(GRand() % 100) * 0.01f;
    terrain->Refresh();
    return terrain;
}

// A camera over the map looking along x with a 90-degree view: left and
// right, near and far, top and bottom planes (inside: a x + b y + c z + d
// <= 0).
GArray<GPlane> Frustum(float cx, float cz)
{
    GArray<GPlane> planes;
    const float s = 0.70710677f;
    planes.Add(GPlane(-s, 0.0f, -s, s * cx + s * cz));    // left
    planes.Add(GPlane(-s, 0.0f, s, s * cx - s * cz));     // right
    planes.Add(GPlane(-1.0f, 0.0f, 0.0f, cx + 1.0f));     // near
    planes.Add(GPlane(1.0f, 0.0f, 0.0f, -(cx + 400.0f))); // far
    planes.Add(GPlane(0.3f, 0.95f, 0.0f, -80.0f));        // top
    planes.Add(GPlane(0.3f, -0.95f, 0.0f, -20.0f));       // bottom
    return planes;
}

void BM_Refresh(benchmark::State& state)
{
    const int size = int(state.range(0));
    std::unique_ptr<GTerrain> terrain = MakeTerrain(size);
    for (auto _ : state)
    {
        terrain->InvalidateLodMap();
        terrain->Refresh();
        benchmark::DoNotOptimize(terrain->GetParcel(0, 0).MinHeight);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(size + 1) * (size + 1));
}
BENCHMARK(BM_Refresh)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_CullParcels(benchmark::State& state)
{
    const int size = int(state.range(0));
    std::unique_ptr<GTerrain> terrain = MakeTerrain(size);
    const float c = float(size) / 2.0f;
    const GArray<GPlane> planes = Frustum(c, c);
    const GVector3 camera(c, 60.0f, c);
    for (auto _ : state)
    {
        terrain->CullParcels(camera, planes);
        benchmark::DoNotOptimize(terrain->GetParcel(0, 0).Visible);
    }
    state.SetItemsProcessed(state.iterations() * terrain->GetParcelCount());
}
BENCHMARK(BM_CullParcels)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

std::vector<GVector2> QueryPoints(int size)
{
    std::vector<GVector2> points(1 << 16);
    GSRand(2);
    for (GVector2& p : points)
        p = GVector2(float(GRand()) / 32768.0f * float(size), float(GRand()) / 32768.0f * float(size));
    return points;
}

// 10^6 queries per iteration.
template <float (GTerrain::*Query)(float, float) const> void BM_Query(benchmark::State& state)
{
    std::unique_ptr<GTerrain> terrain = MakeTerrain(1024);
    const std::vector<GVector2> points = QueryPoints(1024);
    constexpr int kQueries = 1000000;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kQueries; ++i)
        {
            const GVector2& p = points[size_t(i) & 0xFFFF];
            sum += ((*terrain).*Query)(p.x, p.y);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_Query<&GTerrain::GetHeight>)->Name("BM_GetHeight_1e6")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Query<&GTerrain::GetTriangleHeight>)
    ->Name("BM_GetTriangleHeight_1e6")
    ->Unit(benchmark::kMillisecond);
} // namespace
