// Throughput of the matrix products and vector transforms that run per node
// and per draw.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"

namespace
{
// Times the math library's matrix products, point transforms, transform conversion and inverse,
// one benchmark each. Two helpers turn a seed into fixed operands, built before the timed loop so
// that only the operation itself is measured. Inside the loops, DoNotOptimize and ClobberMemory
// keep the compiler from folding, hoisting or dropping work whose result is otherwise unused. The
// batch benchmarks report points as items, the others report one item per iteration.
GMatrix4 MakeMatrix4(float seed)
{
    GMatrix4 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m.m[i][j] = seed + float(i * 4 + j) * 0.125f;
    return m;
}

// Goes through a transform, so the result combines rotation, offset and the uniform scale 1.5.
// Seed 0.6 gives position (0.6, 1.2, -0.6) and Euler arguments 0.6, 0.3 and -0.15.
GMatrix3 MakeMatrix3(float seed)
{
    GTransform t;
    t.Position = GVector3(seed, 2.0f * seed, -seed);
    t.Rotation.FromEuler(seed, 0.5f * seed, -0.25f * seed);
    t.Scale = 1.5f;
    GMatrix3 m;
    return t.ToMatrixScaled(m);
}

void BM_Matrix4Multiply(benchmark::State& state)
{
    GMatrix4 a = MakeMatrix4(0.25f), b = MakeMatrix4(-0.5f), out;
    for (auto _ : state)
    {
        // The operands never change, so without these two calls the compiler could compute the
        // product once outside the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        a.Multiply(out, b);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix4Multiply);

void BM_Matrix3Multiply(benchmark::State& state)
{
    GMatrix3 a = MakeMatrix3(0.3f), b = MakeMatrix3(-0.7f), out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        a.Multiply(out, b);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix3Multiply);

void BM_Matrix4ByMatrix3(benchmark::State& state)
{
    GMatrix4 a = MakeMatrix4(0.25f), out;
    GMatrix3 b = MakeMatrix3(0.4f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        a.MultiplyByMatrix3(out, b);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix4ByMatrix3);

// A vertex batch through a world x view x projection matrix.
void BM_Matrix4TransformPoints(benchmark::State& state)
{
    const GMatrix4 m = MakeMatrix4(0.1f);
    std::vector<GVector3> points(size_t(state.range(0)));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = GVector3(float(i), float(i) * 0.5f, -float(i));
    // Sized before the loop, so the timing holds no allocation.
    std::vector<GVector4> out(points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); ++i)
            out[i] = m.TransformPoint(points[i]);
        benchmark::DoNotOptimize(out.data());
        // Makes the writes to the output array count as observed; otherwise the stores of one pass
        // could be dropped as overwritten by the next.
        benchmark::ClobberMemory();
    }
    // One iteration handles the whole batch, so with Arg(1024) the rate is points per second, not
    // batches.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Matrix4TransformPoints)->Arg(1024);

// A mesh's points through a node's placement.
void BM_Matrix3TransformPoints(benchmark::State& state)
{
    const GMatrix3 m = MakeMatrix3(0.6f);
    std::vector<GVector3> points(size_t(state.range(0)));
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = GVector3(float(i), float(i) * 0.5f, -float(i));
    std::vector<GVector3> out(points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < points.size(); ++i)
            out[i] = m.TransformPoint(points[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Matrix3TransformPoints)->Arg(1024);

void BM_TransformToMatrix(benchmark::State& state)
{
    GTransform t;
    t.Position = GVector3(1, 2, 3);
    t.Rotation.FromEuler(0.3f, 0.2f, 0.1f);
    t.Scale = 2.0f;
    GMatrix3 out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t);
        t.ToMatrixScaled(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformToMatrix);

void BM_Matrix4Inverse(benchmark::State& state)
{
    GMatrix4 a = MakeMatrix4(0.25f), out;
    // Each generated entry is a row term plus a column term, so the matrix has rank 2 and
    // determinant 0. The two diagonal changes bring the determinant to 3 * -2 * (1.5 * 2.125 -
    // 1.625 * 2.0) = 0.375.
    a.m[0][0] += 3.0f; // make it regular
    a.m[1][1] -= 2.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        a.Inverse(out, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix4Inverse);
} // namespace
