// Viewport maths: projections, the screen mapping, the camera and its
// shake, picking, rectangle planes, ground corners, frustum planes and the
// shader-constant writers.

#include <gtest/gtest.h>
#include "core/math/Elementary.h"

#include <cmath>
#include <cstring>

#include "engine/render/RenderBlock.h"
#include "engine/render/Viewport.h"

namespace
{
using GMath::kPi;
constexpr float kTolerance = 1e-4f;

GViewport MakeViewport(int x = 0, int y = 0, int width = 800, int height = 600)
{
    GViewport viewport(nullptr, x, y, width, height);
    viewport.SetCamera(GVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f);
    viewport.SetProjection(kPi / 2.0f, 1.0f, 100.0f);
    return viewport;
}

void ExpectNear(const GVector3& got, const GVector3& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(got.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(got.z, expected.z, kTolerance) << what;
}

// What a vertex shader computes from registers c0-c3: (p, 1) . c[n].
float Register(const GRenderBlock& block, int n, const GVector3& p)
{
    const float* c = block.VSConstants[n];
    return p.x * c[0] + p.y * c[1] + p.z * c[2] + c[3];
}
} // namespace

TEST(ViewportTest, PerspectiveProjectionAndTheRectangle)
{
    GViewport v = MakeViewport();
    const GMatrix4& p = v.GetProjectionMatrix();
    const float q = 100.0f / 99.0f;
    EXPECT_NEAR(p.m[0][0], 1.0f, kTolerance);
    EXPECT_NEAR(p.m[1][1], 4.0f / 3.0f, kTolerance);
    EXPECT_NEAR(p.m[2][2], q, kTolerance);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_NEAR(p.m[3][2], -q, kTolerance);
    EXPECT_EQ(p.m[3][3], 0.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);
    EXPECT_NEAR(v.GetPixelsPerUnit(), 400.0f, 1e-3f);

    // A new rectangle keeps the horizontal field of view.
    v.SetRect(0, 0, 400, 400);
    EXPECT_NEAR(v.GetProjectionMatrix().m[1][1], 1.0f, kTolerance);

    // An orthographic projection is left as it is.
    v.SetOrthoProjectionEx(0.5f, 0.25f, 0.1f, 0.2f, 2.0f, 12.0f);
    EXPECT_EQ(v.GetFov(), 0.0f);
    GMatrix4 ortho = v.GetProjectionMatrix();
    EXPECT_EQ(ortho.m[0][0], 0.5f);
    EXPECT_EQ(ortho.m[1][1], 0.25f);
    EXPECT_NEAR(ortho.m[2][2], 0.1f, kTolerance);
    EXPECT_NEAR(ortho.m[3][2], -0.2f, kTolerance);
    EXPECT_EQ(ortho.m[3][0], 0.1f);
    EXPECT_EQ(ortho.m[3][1], 0.2f);
    EXPECT_EQ(ortho.m[3][3], 1.0f);
    EXPECT_EQ(ortho.m[2][3], 0.0f);
    v.SetRect(0, 0, 800, 600);
    EXPECT_EQ(std::memcmp(&ortho, &v.GetProjectionMatrix(), sizeof ortho), 0);
}

TEST(ViewportTest, ProjectToScreenThroughTheScreenMatrix)
{
    GViewport v = MakeViewport(10, 20);
    struct Case
    {
        GVector3 Point;
        float X, Y, Scale;
    };
    const Case cases[] = {
        {GVector3(0.0f, 0.0f, 10.0f), 410.0f, 320.0f, 40.0f},  // the centre of the rectangle
        {GVector3(10.0f, 0.0f, 10.0f), 810.0f, 320.0f, 40.0f}, // right edge
        {GVector3(0.0f, 7.5f, 10.0f), 410.0f, 20.0f, 40.0f},   // top edge: screen y runs down
        {GVector3(0.0f, 0.0f, 20.0f), 410.0f, 320.0f, 20.0f},  // twice as far, half the size
        {GVector3(0.0f, 0.0f, -5.0f), 0.0f, 0.0f, -1.0f},      // behind the camera
        {GVector3(3.0f, 0.0f, 0.0f), 0.0f, 0.0f, -1.0f},       // on the camera plane
    };
    for (const Case& c : cases)
    {
        float x = 0, y = 0, scale = 0;
        v.ProjectToScreen(c.Point, x, y, scale);
        EXPECT_NEAR(x, c.X, 1e-3f) << c.Point.x << " " << c.Point.y << " " << c.Point.z;
        EXPECT_NEAR(y, c.Y, 1e-3f) << c.Point.x << " " << c.Point.y << " " << c.Point.z;
        EXPECT_NEAR(scale, c.Scale, 1e-3f) << c.Point.x << " " << c.Point.y << " " << c.Point.z;
    }
}

TEST(ViewportTest, CameraAnglesAndShake)
{
    GViewport v = MakeViewport();
    // A heading of pi/2 looks along +x.
    v.SetCamera(GVector3(0.0f, 0.0f, 0.0f), kPi / 2.0f, 0.0f, 0.0f);
    ExpectNear(v.TransformToViewSpace(1.0f, 0.0f, 0.0f), GVector3(0.0f, 0.0f, 1.0f), "yaw");
    ExpectNear(v.RotateToViewSpace(GVector3(0.0f, 1.0f, 0.0f)), GVector3(0.0f, 1.0f, 0.0f), "yaw keeps up");

    const GVector3 eye(5.0f, 6.0f, 7.0f);
    v.SetCamera(eye, 0.3f, -0.2f, 0.1f);
    ExpectNear(v.TransformToViewSpace(eye), GVector3(0.0f, 0.0f, 0.0f), "eye at the origin");
    // The inverse undoes the view.
    ExpectNear(v.GetViewInverse().TransformPoint(v.TransformToViewSpace(GVector3(1.0f, 2.0f, 3.0f))),
               GVector3(1.0f, 2.0f, 3.0f), "inverse");

    // The shake moves the camera only at the next SetCamera.
    v.AddShakeOffset(GVector3(1.0f, 0.0f, 0.0f));
    v.AddShakeOffset(GVector3(0.0f, 2.0f, 0.0f));
    ExpectNear(v.GetPosition(), eye, "shake waits");
    v.SetCamera(eye, 0.3f, -0.2f, 0.1f);
    ExpectNear(v.GetPosition(), GVector3(6.0f, 8.0f, 7.0f), "shaken");
    ExpectNear(v.TransformToViewSpace(GVector3(6.0f, 8.0f, 7.0f)), GVector3(0.0f, 0.0f, 0.0f), "shaken view");
    v.ScaleShakeOffset(0.5f);
    v.SetCamera(eye, 0.3f, -0.2f, 0.1f);
    ExpectNear(v.GetPosition(), GVector3(5.5f, 7.0f, 7.0f), "half shake");
    v.ClearShakeOffset();
    v.SetCamera(eye, 0.3f, -0.2f, 0.1f);
    ExpectNear(v.GetPosition(), eye, "shake cleared");

    GViewport other = MakeViewport(0, 0, 400, 100);
    other.CopyCamera(v);
    ExpectNear(other.GetPosition(), eye, "copied");
    EXPECT_NEAR(other.GetProjectionMatrix().m[1][1], 4.0f, kTolerance); // its own aspect
    other.CopyCameraWithAspect(v);
    EXPECT_NEAR(other.GetProjectionMatrix().m[1][1], 4.0f / 3.0f, kTolerance);
}

TEST(ViewportTest, PickRayRectanglePlanesAndGroundCorners)
{
    GViewport v = MakeViewport();
    GRay ray = v.GetPickRay(400, 300);
    ExpectNear(ray.origin, GVector3(0.0f, 0.0f, 0.0f), "origin");
    ExpectNear(ray.direction, GVector3(0.0f, 0.0f, 1.0f), "centre");
    ray = v.GetPickRay(800, 300);
    const float h = 1.0f / std::sqrt(2.0f);
    ExpectNear(ray.direction, GVector3(h, 0.0f, h), "right edge");
    ray = v.GetPickRay(400, 0);
    ExpectNear(ray.direction, GVector3(0.0f, 0.6f, 0.8f), "top edge");

    // Orthographic from above (the overview camera): every pixel looks
    // straight down from the near plane under it, 1 / scale to each edge.
    GViewport above = MakeViewport();
    above.SetOrthoProjection(0.1f, 0.1f, 1.0f, 600.0f);
    above.SetCamera(GVector3(50.0f, 200.0f, 40.0f), 0.0f, 1.5707964f, 0.0f);
    const struct
    {
        int X, Y;
        float WorldX, WorldZ;
    } pixels[] = {{400, 300, 50.0f, 40.0f}, {800, 300, 60.0f, 40.0f}, {400, 0, 50.0f, 50.0f}, {0, 600, 40.0f, 30.0f}};
    for (const auto& p : pixels)
    {
        ray = above.GetPickRay(p.X, p.Y);
        ExpectNear(ray.direction, GVector3(0.0f, -1.0f, 0.0f), "straight down");
        EXPECT_NEAR(ray.origin.x, p.WorldX, 1e-3f) << p.X << "," << p.Y;
        EXPECT_NEAR(ray.origin.z, p.WorldZ, 1e-3f) << p.X << "," << p.Y;
        EXPECT_NEAR(ray.origin.y, 199.0f, 1e-3f) << "on the near plane";
    }

    // Planes of a screen rectangle: a point seen inside it is on the
    // positive side of all four, a point outside one edge on its negative
    // side (left, bottom, right, top).
    const GMatrix4 planes = v.GetRectPlanes(600, 450, 200, 150);
    auto side = [&](int i, const GVector3& p)
    { return planes.m[i][0] * p.x + planes.m[i][1] * p.y + planes.m[i][2] * p.z + planes.m[i][3]; };
    const GVector3 inside(0.0f, 0.0f, 10.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(side(i, inside), 0.0f) << i;
    const GVector3 outside[4] = {GVector3(-8.0f, 0.0f, 10.0f), GVector3(0.0f, -6.0f, 10.0f),
                                 GVector3(8.0f, 0.0f, 10.0f), GVector3(0.0f, 6.0f, 10.0f)};
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(side(i, outside[i]), 0.0f) << i;

    // Looking along +z from height 10: the lower corners meet the ground.
    v.SetCamera(GVector3(0.0f, 10.0f, 0.0f), 0.0f, 0.0f, 0.0f);
    GVector3 corners[4];
    v.GetGroundCorners(0.0f, corners);
    ExpectNear(corners[2], GVector3(40.0f / 3.0f, 0.0f, 40.0f / 3.0f), "bottom right");
    ExpectNear(corners[3], GVector3(-40.0f / 3.0f, 0.0f, 40.0f / 3.0f), "bottom left");
}

TEST(ViewportTest, FrustumPlanesTopFirstFarLast)
{
    GViewport v = MakeViewport();
    v.SetCamera(GVector3(1.0f, 2.0f, 3.0f), 0.7f, 0.0f, 0.0f);
    GArray<GPlane> planes;
    v.GetFrustumPlanes(planes);
    ASSERT_EQ(planes.GetCount(), 6);
    // Points in view space, each outside exactly one plane.
    const GVector3 viewPoints[6] = {GVector3(0.0f, 20.0f, 10.0f), GVector3(0.0f, -20.0f, 10.0f),
                                    GVector3(-20.0f, 0.0f, 10.0f), GVector3(20.0f, 0.0f, 10.0f),
                                    GVector3(0.0f, 0.0f, 0.5f),    GVector3(0.0f, 0.0f, 150.0f)};
    const GVector3 centre = v.GetViewInverse().TransformPoint(GVector3(0.0f, 0.0f, 10.0f));
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_LT(planes[i].GetDistance(centre), 0.0f) << i;
        const GVector3 p = v.GetViewInverse().TransformPoint(viewPoints[i]);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(planes[j].GetDistance(p) > 0.0f, i == j) << "point " << i << " plane " << j;
    }
}

TEST(ViewportTest, ConstantWritersTransposeIntoRegisters)
{
    GViewport v = MakeViewport();
    v.SetCamera(GVector3(1.0f, 2.0f, -3.0f), 0.4f, 0.1f, 0.0f);
    GMatrix3 world;
    world.SetIdentity();
    world.SetTranslation(GVector3(0.5f, 0.0f, 2.0f));
    GRenderBlock block;
    v.SetWorldViewProjConstants(world, block);
    v.SetWorldViewConstants(world, block);
    EXPECT_EQ(block.NumVSConstants, 0u); // the count is the caller's

    const GVector3 p(3.0f, -1.0f, 4.0f);
    const GVector4 expected = v.GetViewProjection().TransformPoint(world.TransformPoint(p));
    EXPECT_NEAR(Register(block, 0, p), expected.x, 1e-3f);
    EXPECT_NEAR(Register(block, 1, p), expected.y, 1e-3f);
    EXPECT_NEAR(Register(block, 2, p), expected.z, 1e-3f);
    EXPECT_NEAR(Register(block, 3, p), expected.w, 1e-3f);
    const GVector3 viewSpace = v.TransformToViewSpace(world.TransformPoint(p));
    EXPECT_NEAR(Register(block, 4, p), viewSpace.x, 1e-3f);
    EXPECT_NEAR(Register(block, 5, p), viewSpace.y, 1e-3f);
    EXPECT_NEAR(Register(block, 6, p), viewSpace.z, 1e-3f);

    // Far: depth equals w for every vertex.
    for (const GVector3& q : {p, GVector3(-7.0f, 2.0f, 30.0f), GVector3(0.0f, 0.0f, 0.0f)})
    {
        v.SetWorldViewProjConstantsFar(world, block);
        EXPECT_NEAR(Register(block, 2, q), Register(block, 3, q), 1e-3f);
    }
    // Biased: only the depth row moves, by bias x view depth.
    GRenderBlock biased;
    v.SetWorldViewProjConstantsBiased(world, biased, 0.25f);
    v.SetWorldViewProjConstants(world, block);
    EXPECT_NEAR(Register(biased, 2, p), Register(block, 2, p) - 0.25f * viewSpace.z, 1e-3f);
    EXPECT_NEAR(Register(biased, 3, p), Register(block, 3, p), 1e-5f);
    v.SetProjectionConstantsBiased(biased, 0.5f);
    EXPECT_NEAR(biased.VSConstants[2][2], v.GetProjectionMatrix().m[2][2] - 0.5f, 1e-6f);
    v.SetProjectionConstants(block);
    EXPECT_EQ(block.VSConstants[3][2], 1.0f); // column 3 of the projection: (0, 0, 1, 0)
    EXPECT_EQ(block.VSConstants[2][3], v.GetProjectionMatrix().m[3][2]);
}
