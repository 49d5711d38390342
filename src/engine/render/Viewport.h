#pragma once
// GViewport: a rectangle of a render target with a camera: position and
// three angles, a view matrix, a perspective or orthographic projection, a
// camera-shake offset, and the matrices derived from them (computed once per
// change) for picking, projection to the screen, frustum tests and the
// vertex-shader constants of render blocks. Row-vector convention: a point
// is a row multiplied from the left; matrices are transposed when written
// as shader constants (register n holds column n).

#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/Array.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GRenderTarget;
namespace Platform
{
struct GDeviceRect;
}
struct GRenderBlock;

class GIViewport
{
public:
    // Declaration order is the interface's slot order.
    virtual void SetRect(int x, int y, int width, int height) = 0;
    virtual void GetRect(int& x, int& y, int& width, int& height) = 0;
    virtual void SetViewMatrix(const GMatrix3& view) = 0;
    virtual void SetCamera(const GVector3& position, float yaw, float pitch, float roll) = 0;
    virtual void GetCamera(GVector3& position, float& yaw, float& pitch, float& roll) = 0;
    virtual GVector3 GetPosition() = 0;
    virtual void GetAngles(float& yaw, float& pitch) = 0;
    virtual void ClearShakeOffset() = 0;
    virtual void ScaleShakeOffset(float factor) = 0;
    virtual void AddShakeOffset(const GVector3& offset) = 0;
    virtual void SetProjection(float fov, float nearPlane, float farPlane) = 0;
    virtual void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) = 0;
    virtual void SetOrthoProjectionEx(float scaleX, float scaleY, float offsetX, float offsetY,
                                      float nearPlane, float farPlane) = 0;
    virtual void SetOrthoProjection(float scaleX, float scaleY, float nearPlane, float farPlane) = 0;
    virtual GRay GetPickRay(int x, int y) = 0;
    virtual GMatrix4 GetRectPlanes(int x1, int y1, int x2, int y2) = 0;
    virtual void GetGroundCorners(float height, GVector3 corners[4]) = 0;
    virtual void ProjectToScreen(const GVector3& point, float& x, float& y, float& scale) = 0;
    virtual void SetDrawLayout(bool draw) = 0;
    virtual void SetDrawScene(bool draw) = 0;
    virtual ~GIViewport() = default;
};

class GViewport : public GIViewport
{
public:
    GViewport(GRenderTarget* target, int x, int y, int width, int height);
    ~GViewport() override;

    void SetRect(int x, int y, int width, int height) override;
    void GetRect(int& x, int& y, int& width, int& height) override;
    void SetViewMatrix(const GMatrix3& view) override;
    void SetCamera(const GVector3& position, float yaw, float pitch, float roll) override;
    void GetCamera(GVector3& position, float& yaw, float& pitch, float& roll) override;
    GVector3 GetPosition() override;
    void GetAngles(float& yaw, float& pitch) override;
    void ClearShakeOffset() override;
    void ScaleShakeOffset(float factor) override;
    void AddShakeOffset(const GVector3& offset) override;
    void SetProjection(float fov, float nearPlane, float farPlane) override;
    void GetProjectionParams(float& fov, float& nearPlane, float& farPlane) override;
    void SetOrthoProjectionEx(float scaleX, float scaleY, float offsetX, float offsetY, float nearPlane,
                              float farPlane) override;
    void SetOrthoProjection(float scaleX, float scaleY, float nearPlane, float farPlane) override;
    GRay GetPickRay(int x, int y) override;
    GMatrix4 GetRectPlanes(int x1, int y1, int x2, int y2) override;
    void GetGroundCorners(float height, GVector3 corners[4]) override;
    void ProjectToScreen(const GVector3& point, float& x, float& y, float& scale) override;
    void SetDrawLayout(bool draw) override { DrawLayout = draw ? 1 : 0; }
    void SetDrawScene(bool draw) override { DrawScene = draw ? 1 : 0; }

    // Marks the viewport active; with apply also sends its rectangle.
    void Activate(bool apply);
    void Deactivate() { Active = 0; }
    // Only while active: the device viewport becomes the rectangle, depth
    // range 0 to 1.
    void SetViewportRect();
    // Clears the device's current viewport: colour always, depth when the
    // target has a depth format, stencil when that format has stencil bits.
    void Clear(uint32 colour, float depth, uint32 stencil);
    // Clears depth and stencil as Clear does, then fills the rectangle with
    // a float colour by drawing a screen quad through the constant-colour
    // pixel shader (solid even while wireframe is on).
    void ClearEx(const float colour[4], float depth, uint32 stencil);
    // Sets the depth of the target's rectangles (target pixels, clipped to
    // the viewport) to depth; nothing on a target without a depth buffer.
    void ClearDepthRects(const Platform::GDeviceRect* rects, uint32 count, float depth);

    // The other viewport's camera and projection parameters; the aspect
    // stays this viewport's unless taken over too.
    void CopyCamera(const GViewport& other);
    void CopyCameraWithAspect(const GViewport& other);
    void SetProjectionMatrix(const GMatrix4& projection);
    const GMatrix3& GetViewMatrix() const { return View; }
    const GMatrix4& GetProjectionMatrix() const { return Projection; }
    const GMatrix3& GetViewInverse() const { return ViewInverse; }
    const GMatrix4& GetViewProjection() const { return ViewProjection; }
    const GMatrix4& GetViewProjectionScreen() const { return ViewProjectionScreen; }
    const GMatrix4& GetScreenToWorld() const { return ScreenToWorld; }
    float GetPixelsPerUnit() const { return PixelsPerUnit; }
    float GetNearPlane() const { return NearPlane; }
    float GetFarPlane() const { return FarPlane; }
    float GetFov() const { return Fov; }
    GVector3 RotateToViewSpace(const GVector3& v) const { return View.TransformVector(v); }
    GVector3 TransformToViewSpace(const GVector3& p) const { return View.TransformPoint(p); }
    GVector3 TransformToViewSpace(float x, float y, float z) const
    {
        return View.TransformPoint(GVector3(x, y, z));
    }
    // Six world-space planes, top, bottom, left, right, near, far; points
    // inside lie on the negative side of every one.
    void GetFrustumPlanes(GArray<GPlane>& planes) const;

    // Vertex-shader constants of a block: c0-c3 or c4-c6 (the counts are
    // the caller's).
    void SetWorldViewProjConstants(const GMatrix3& world, GRenderBlock& block) const;
    void SetWorldViewConstants(const GMatrix3& world, GRenderBlock& block) const;
    void SetProjectionConstants(GRenderBlock& block) const;
    void SetProjectionConstantsBiased(GRenderBlock& block, float bias) const;
    void SetWorldViewProjConstantsBiased(const GMatrix3& world, GRenderBlock& block, float bias) const;
    // Depth equal to w: every vertex lands on the far plane (sky box).
    void SetWorldViewProjConstantsFar(const GMatrix3& world, GRenderBlock& block) const;

    bool IsActive() const { return Active != 0; }
    bool GetDrawLayout() const { return DrawLayout != 0; }
    bool GetDrawScene() const { return DrawScene != 0; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    uint32 GetSerial() const { return Serial; }

private:
    // After every camera, projection or rectangle change.
    void UpdateDerived();
    GMatrix4 ScreenMatrix() const;
    // (x, y, 0, 1) through ScreenToWorld, not divided by w.
    GVector3 ScreenToWorldPoint(float x, float y) const;
    void WriteWorldViewProj(const GMatrix3& world, const GMatrix4& projection, GRenderBlock& block) const;

    uint32 Serial;
    GRenderTarget* Target;
    uint8 Active = 0;
    float Yaw = 0.0f;
    float Pitch = 0.0f;
    float Roll = 0.0f;
    GVector3 Position{0.0f, 0.0f, 0.0f};
    GVector3 ShakeOffset{0.0f, 0.0f, 0.0f};
    float Fov = 0.0f;
    float NearPlane = 0.0f;
    float FarPlane = 0.0f;
    GMatrix3 View;
    GMatrix4 Projection;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    GMatrix3 ViewInverse;
    GMatrix4 ViewProjection;
    GMatrix4 ViewProjectionScreen;
    GMatrix4 ScreenToWorld;
    float PixelsPerUnit = 0.0f;
    uint8 DrawLayout = 1;
    uint8 DrawScene = 1;
};
G_TYPE_NAME(GViewport, "class GViewport")
