// Throughput of the ground-plane tests that run in path finding, collision
// and line of sight, and of BSP point and segment queries.

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/geometry/BSPTree.h"
#include "core/geometry/Circle.h"
#include "core/geometry/LineSection.h"
#include "core/geometry/OrientedRect.h"
#include "core/geometry/Polygon.h"
#include "core/io/Stream.h"

namespace
{
// Deterministic inputs: a small linear congruential generator.
class Inputs
{
public:
    // Keeps the top 24 bits of the state as a fraction below 1 and scales it to the range; 24 bits
    // fit a float exactly, so the conversion loses nothing.
    float Next(float low, float high)
    {
        // Unsigned arithmetic wraps at 32 bits, which serves as the generator's modulus.
        State = State * 1664525u + 1013904223u;
        return low + (high - low) * float(State >> 8) / float(1u << 24);
    }

private:
    // Every new generator starts from this seed, so two benchmarks asking for the same range get
    // the same points, in every run.
    uint32 State = 12345u;
};

constexpr int InputCount = 1024;

// Each call builds its own generator, so the list depends on the range alone.
std::vector<GVector2> Points2(float low, float high)
{
    Inputs inputs;
    std::vector<GVector2> points;
    for (int i = 0; i < InputCount; ++i)
    {
        // x is drawn in its own statement: two draws among one call's arguments could run in
        // either order, and the points would then depend on the compiler.
        const float x = inputs.Next(low, high);
        points.emplace_back(x, inputs.Next(low, high));
    }
    return points;
}

std::vector<GVector3> Points3(float low, float high)
{
    Inputs inputs;
    std::vector<GVector3> points;
    for (int i = 0; i < InputCount; ++i)
    {
        const float x = inputs.Next(low, high);
        const float y = inputs.Next(low, high);
        points.emplace_back(x, y, inputs.Next(low, high));
    }
    return points;
}

// A star-shaped obstacle of 16 edges around the origin.
GPolygon Star()
{
    GPolygon polygon;
    const int corners = 16;
    for (int i = 0; i < corners; ++i)
    {
        // Even corners lie at radius 8, odd ones at 4. Edge 0 runs from (8, 0) to about (3.70,
        // 1.53), and edge 15 comes back to the first corner at a full turn.
        const float a0 = 6.2831853f * float(i) / corners, a1 = 6.2831853f * float(i + 1) / corners;
        const float r0 = i % 2 ? 4.0f : 8.0f, r1 = i % 2 ? 8.0f : 4.0f;
        polygon.Edges.Add(GLineSection(GVector2(r0 * std::cos(a0), r0 * std::sin(a0)),
                                       GVector2(r1 * std::cos(a1), r1 * std::sin(a1))));
    }
    // The edges were added straight to the array, so the bounds are brought up to date once the
    // last one is in.
    polygon.UpdateBounds();
    return polygon;
}

void BM_CircleIntersects(benchmark::State& state)
{
    // Radii 3 and 1.5 touch up to a centre distance of 4.5, so about 16% of this 20 by 20 square
    // gives a hit and the rest a miss.
    const std::vector<GVector2> centres = Points2(-10.0f, 10.0f);
    const GCircle fixed(GVector2(0.0f, 0.0f), 3.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(fixed.Intersects(GCircle(centres[i], 1.5f)));
        i = (i + 1) % centres.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CircleIntersects);

void BM_LineSectionIntersectsCircle(benchmark::State& state)
{
    const std::vector<GVector2> ends = Points2(-10.0f, 10.0f);
    const GCircle circle(GVector2(0.0f, 0.0f), 2.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        // Neighbouring points form a section, and the last one pairs with the first, so 1024
        // points give 1024 sections.
        const GLineSection section(ends[i], ends[(i + 1) % ends.size()]);
        benchmark::DoNotOptimize(section.IntersectsCircle(circle));
        i = (i + 1) % ends.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineSectionIntersectsCircle);

void BM_OrientedRectIntersectsCircle(benchmark::State& state)
{
    const std::vector<GVector2> centres = Points2(-10.0f, 10.0f);
    GOrientedRect rect;
    rect.SetFromCenter(0.0f, 0.0f, 0.6f, 6.0f, 2.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(rect.IntersectsCircle(GCircle(centres[i], 1.0f)));
        i = (i + 1) % centres.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrientedRectIntersectsCircle);

void BM_OrientedRectIntersectsRect(benchmark::State& state)
{
    const std::vector<GVector2> centres = Points2(-10.0f, 10.0f);
    GOrientedRect rect;
    rect.SetFromCenter(0.0f, 0.0f, 0.6f, 6.0f, 2.0f);
    // Built ahead of the timed loop, so that only the intersection test is measured.
    std::vector<GOrientedRect> others(centres.size());
    for (size_t k = 0; k < centres.size(); ++k)
        others[k].SetFromCenter(centres[k].x, centres[k].y, float(k) * 0.1f, 3.0f, 1.5f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(rect.IntersectsRect(others[i]));
        i = (i + 1) % others.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OrientedRectIntersectsRect);

void BM_PolygonContainsPoint(benchmark::State& state)
{
    // The star covers about 98 of the square's 400 units of area, so roughly one point in four
    // lies inside.
    const std::vector<GVector2> points = Points2(-10.0f, 10.0f);
    const GPolygon star = Star();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(star.ContainsPoint(points[i]));
        i = (i + 1) % points.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonContainsPoint);

void BM_PolygonIntersectsRect(benchmark::State& state)
{
    // The range goes beyond the star's outer radius of 8, so some rectangles lie clear of it.
    const std::vector<GVector2> points = Points2(-12.0f, 12.0f);
    const GPolygon star = Star();
    std::vector<GOrientedRect> rects(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        rects[k].SetFromSegment(points[k].x, points[k].y, points[k].x + 2.0f, points[k].y + 1.0f, 1.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(star.IntersectsRect(rects[i]));
        i = (i + 1) % rects.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PolygonIntersectsRect);

void BM_SegmentCylinder(benchmark::State& state)
{
    const std::vector<GVector3> ends = Points3(-10.0f, 10.0f);
    const GCylinder cylinder{0.0f, 0.0f, 2.0f, 5.0f};
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(IntersectSegmentCylinder(cylinder, ends[i], ends[(i + 1) % ends.size()]));
        i = (i + 1) % ends.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentCylinder);

// A read-only memory stream over a packed block.
class BlockStream : public GStream
{
public:
    // Keeps a reference, not a copy: the block must outlive the stream.
    explicit BlockStream(const std::vector<uint8>& bytes) : Bytes(bytes) {}
    void Read(void* buffer, uint32 count) override
    {
        if (ReadSome(buffer, count) != count)
            throw GError("Read failed");
    }
    uint32 ReadSome(void* buffer, uint32 count) override
    {
        // A request beyond the end is cut to the bytes left, so at the end nothing is copied and 0
        // is returned; Read turns a short count into an error.
        const size_t n = std::min<size_t>(count, Bytes.size() - Position);
        std::memcpy(buffer, Bytes.data() + Position, n);
        Position += n;
        return uint32(n);
    }
    void Write(const void*, uint32) override { throw GError("Read-only"); }
    uint64 Seek(int64 offset, int) override { return Position = size_t(offset); }

private:
    const std::vector<uint8>& Bytes;
    size_t Position = 0;
};

// Appends the lowest byte first, whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8>& out, uint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8(v >> (8 * i)));
}

void PutF32(std::vector<uint8>& out, float v)
{
    PutU32(out, std::bit_cast<uint32>(v));
}

// A balanced tree of axis-aligned splits over [-16, 16)³, cycling through the
// axes, ten levels deep; each deepest cell is solid behind its plane and
// empty in front: 1023 nodes written in pre-order (front subtree first).
struct TreeWriter
{
    // Twenty bytes a node, the node with index k starting at byte 20 * k.
    std::vector<uint8> NodeBytes;
    int Count = 0;

    // Returns the index of the node written for this cell.
    int Split(float low[3], float high[3], int depth)
    {
        // The index is taken before the children are written, which makes the order pre-order and
        // the root node 0.
        const int index = Count++;
        // An offset rather than a pointer, because the children's resize calls may move the
        // buffer.
        const size_t at = NodeBytes.size();
        NodeBytes.resize(at + 20);
        const int axis = depth % 3;
        const float middle = (low[axis] + high[axis]) / 2.0f;
        // A deepest cell keeps 0 for both children; 0 is the root's index, so it can't be mistaken
        // for a real child.
        int front = 0, back = 0;
        if (depth + 1 < 10)
        {
            // Each child gets a copy with one bound moved, leaving the caller's arrays as they
            // were. At the root, x splits at 0: the front half [0, 16) becomes node 1 and its 511
            // nodes end at 511, so the back half is node 512.
            float l[3] = {low[0], low[1], low[2]}, h[3] = {high[0], high[1], high[2]};
            l[axis] = middle;
            front = Split(l, high, depth + 1);
            h[axis] = middle;
            back = Split(low, h, depth + 1);
        }
        std::vector<uint8> node;
        // The back index comes before the front one, each in two bytes, low byte first; the
        // highest index, 1022, fits.
        node.push_back(uint8(back));
        node.push_back(uint8(back >> 8));
        node.push_back(uint8(front));
        node.push_back(uint8(front >> 8));
        const float normal[3] = {axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
        for (float n : normal)
            PutF32(node, n);
        // With this constant the plane's value at a point is its coordinate minus the middle: for
        // a middle of 8, a point at 10 gives 2, in front.
        PutF32(node, -middle);
        // Four bytes of indices, twelve of normal and four of constant fill the 20 bytes reserved
        // above.
        std::memcpy(NodeBytes.data() + at, node.data(), 20);
        return index;
    }
};

const GBSPTree& BenchTree()
{
    // Built on the first call and then shared by both BSP benchmarks.
    static GBSPTree tree;
    static bool loaded = false;
    if (!loaded)
    {
        TreeWriter writer;
        float low[3] = {-16.0f, -16.0f, -16.0f}, high[3] = {16.0f, 16.0f, 16.0f};
        writer.Split(low, high, 0);
        // The block is ten floats, the node count and the nodes: 40 + 4 + 1023 * 20 = 20504 bytes.
        std::vector<uint8> block;
        for (float f : {-16.0f, 16.0f, -16.0f, 16.0f, -16.0f, 16.0f, 0.0f, 0.0f, 0.0f, 768.0f})
            PutF32(block, f);
        PutU32(block, uint32(writer.Count));
        block.insert(block.end(), writer.NodeBytes.begin(), writer.NodeBytes.end());
        BlockStream stream(block);
        tree.Load(stream);
        loaded = true;
    }
    return tree;
}

void BM_BSPContainsPoint(benchmark::State& state)
{
    // Fetched before the loop, so building the tree is not timed.
    const GBSPTree& tree = BenchTree();
    // Slightly wider than the tree's 16, so about one point in six falls outside its box.
    const std::vector<GVector3> points = Points3(-17.0f, 17.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tree.ContainsPoint(points[i]));
        i = (i + 1) % points.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BSPContainsPoint);

void BM_BSPIntersectSegment(benchmark::State& state)
{
    const GBSPTree& tree = BenchTree();
    // At this range about half the end points lie outside the box, so sections also enter it,
    // leave it or miss it.
    const std::vector<GVector3> ends = Points3(-20.0f, 20.0f);
    size_t i = 0;
    GVector3 hit;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tree.IntersectSegment(ends[i], ends[(i + 1) % ends.size()], &hit));
        i = (i + 1) % ends.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BSPIntersectSegment);
} // namespace
