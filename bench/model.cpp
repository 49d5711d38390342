// Model packing: the whole mesh processing of a generated mesh (normals,
// tangents, welding, vertex-cache order), the vertex-cache order side by
// side with meshoptimizer's meshopt_optimizeVertexCache on the same welded
// index buffer (with the average cache miss ratio of both), and the BSP
// builder on closed meshes.
//
// meshoptimizer is only the yardstick: the benchmark links it, the game
// does not.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <meshoptimizer.h>

#include "engine/model/ModelSource.h"
#include "engine/model/PackBSP.h"
#include "engine/model/PackMesh.h"

namespace
{
// A torus of about `triangles` triangles (a grid with a seam, as exporters
// write texture-mapped meshes), faces in a scrambled order so the cache
// order has work to do; one bump-mapped material.
G4DPMesh Torus(int triangles)
{
    const int w = int(std::sqrt(double(triangles) / 2.0 * 1.25));
    const int h = triangles / 2 / w;
    G4DPMesh mesh;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i)
        {
            const double u = 2.0 * 3.141592653589793 * i / w, v = 2.0 * 3.141592653589793 * j / h;
            const double ring = 3.0 + std::cos(v);
            mesh.Vertices.Add(GPoint3(float(ring * std::cos(u)), float(ring * std::sin(u)), float(std::sin(v))));
            mesh.TexCoords.Add(GTexCoords(float(i) / float(w), float(j) / float(h)));
        }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const uint32 a = uint32(j * (w + 1) + i), b = a + 1, c = a + uint32(w) + 2, d = a + uint32(w) + 1;
            const uint32 tris[2][3] = {{a, b, c}, {a, c, d}};
            for (const auto& tri : tris)
            {
                G4DPFace face;
                for (int k = 0; k < 3; ++k)
                    face.Vertices[k] = face.TexCoords[k] = tri[k];
                face.SmoothingGroup = 1;
                mesh.Faces.Add(face);
            }
        }
    uint32 state = 12345;
    for (int i = mesh.Faces.GetCount() - 1; i > 0; --i)
    {
        state = state * 214013u + 2531011u;
        const int k = int((state >> 8) % uint32(i + 1));
        const G4DPFace face = mesh.Faces[i];
        mesh.Faces[i] = mesh.Faces[k];
        mesh.Faces[k] = face;
    }
    G4DPMaterialData material;
    material.Name = "torus.mtl";
    material.HaveBumpMapping = true;
    mesh.Materials.Add(material);
    return mesh;
}

// A closed sphere of about `triangles` triangles (outward faces).
G4DPMesh Sphere(int triangles)
{
    const int rings = int(std::sqrt(double(triangles) / 4.0));
    const int segments = triangles / (2 * rings);
    G4DPMesh mesh;
    mesh.Vertices.Add(GPoint3(0, 0, 10));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const double theta = 3.141592653589793 * r / rings, phi = 2.0 * 3.141592653589793 * s / segments;
            mesh.Vertices.Add(GPoint3(float(10 * std::sin(theta) * std::cos(phi)),
                                      float(10 * std::sin(theta) * std::sin(phi)), float(10 * std::cos(theta))));
        }
    const uint32 bottom = uint32(mesh.Vertices.Add(GPoint3(0, 0, -10)));
    auto at = [&](int r, int s) { return uint32(1 + (r - 1) * segments + (s % segments)); };
    auto add = [&](uint32 a, uint32 b, uint32 c) {
        G4DPFace face;
        face.Vertices[0] = a, face.Vertices[1] = b, face.Vertices[2] = c;
        mesh.Faces.Add(face);
    };
    for (int s = 0; s < segments; ++s)
    {
        add(0, at(1, s), at(1, s + 1));
        add(bottom, at(rings - 1, s + 1), at(rings - 1, s));
        for (int r = 1; r < rings - 1; ++r)
        {
            add(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            add(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    }
    return mesh;
}

// Average cache misses per triangle of a first-in first-out cache.
double FifoAcmr(const std::vector<uint32>& indices, int cacheSize)
{
    std::vector<int> stamp;
    int inserted = 0;
    int misses = 0;
    for (uint32 v : indices)
    {
        if (v >= stamp.size())
            stamp.resize(v + 1, -1000000);
        if (stamp[v] >= inserted - cacheSize)
            continue;
        stamp[v] = inserted++;
        ++misses;
    }
    return double(misses) / double(indices.size() / 3);
}

// The welded index buffer before the cache order, and its vertex count.
struct Welded
{
    std::vector<uint32> Indices;
    uint32 Vertices;
};

Welded WeldedTorus(int triangles)
{
    GPackMesh mesh(Torus(triangles));
    mesh.ApplyBumpMapping();
    mesh.BuildCorners();
    mesh.ComputeNormals(true);
    mesh.CollectFaces();
    const GPackIndexBlock block = mesh.GetIndexBlock();
    return Welded{std::vector<uint32>(block.Indices, block.Indices + block.Count), mesh.GetVertexBlock().Count};
}

void BM_MeshProcessing(benchmark::State& state)
{
    const G4DPMesh source = Torus(int(state.range(0)));
    uint32 vertices = 0;
    for (auto _ : state)
    {
        GPackMesh mesh(source);
        mesh.ApplyBumpMapping();
        mesh.BuildCorners();
        mesh.ComputeNormals(true);
        mesh.CollectFaces();
        mesh.OptimizeVertexCache();
        vertices = mesh.GetVertexBlock().Count;
        benchmark::DoNotOptimize(mesh.GetIndexBlock().Indices);
    }
    state.counters["triangles"] = double(source.Faces.GetCount());
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_MeshProcessing)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OptimizeTriangleOrder(benchmark::State& state)
{
    const Welded welded = WeldedTorus(int(state.range(0)));
    const std::vector<uint16> indices(welded.Indices.begin(), welded.Indices.end());
    std::vector<uint16> work(indices.size());
    for (auto _ : state)
    {
        // The order is computed in place: each run starts from the input
        // (a copy of well under a percent of the run).
        work = indices;
        OptimizeTriangleOrder(work.data(), int(work.size() / 3));
        benchmark::DoNotOptimize(work.data());
    }
    std::vector<uint16> result(welded.Indices.begin(), welded.Indices.end());
    OptimizeTriangleOrder(result.data(), int(result.size() / 3));
    const std::vector<uint32> ordered(result.begin(), result.end());
    state.counters["acmr_input_fifo11"] = FifoAcmr(welded.Indices, 11);
    state.counters["acmr_fifo11"] = FifoAcmr(ordered, 11);
    state.counters["acmr_fifo16"] = FifoAcmr(ordered, 16);
    state.counters["acmr_meshopt_analyze16"] =
        meshopt_analyzeVertexCache(ordered.data(), ordered.size(), welded.Vertices, 16, 0, 0).acmr;
}
BENCHMARK(BM_OptimizeTriangleOrder)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MeshoptOptimizeVertexCache(benchmark::State& state)
{
    const Welded welded = WeldedTorus(int(state.range(0)));
    std::vector<uint32> ordered(welded.Indices.size());
    for (auto _ : state)
    {
        meshopt_optimizeVertexCache(ordered.data(), welded.Indices.data(), welded.Indices.size(), welded.Vertices);
        benchmark::DoNotOptimize(ordered.data());
    }
    state.counters["acmr_input_fifo11"] = FifoAcmr(welded.Indices, 11);
    state.counters["acmr_fifo11"] = FifoAcmr(ordered, 11);
    state.counters["acmr_fifo16"] = FifoAcmr(ordered, 16);
    state.counters["acmr_meshopt_analyze16"] =
        meshopt_analyzeVertexCache(ordered.data(), ordered.size(), welded.Vertices, 16, 0, 0).acmr;
}
BENCHMARK(BM_MeshoptOptimizeVertexCache)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BSPBuild(benchmark::State& state)
{
    const G4DPMesh sphere = Sphere(int(state.range(0)));
    int nodes = 0;
    for (auto _ : state)
    {
        GPackBSP bsp(sphere);
        nodes = bsp.GetNodes().GetCount();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["triangles"] = double(sphere.Faces.GetCount());
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_BSPBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace
