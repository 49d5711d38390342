#pragma once
// GViewport: a rectangle of a render target with a camera. Built so far:
// the rectangle, its activation on the device and clearing, the stored
// camera and projection parameters, and the draw flags the render target
// reads. The camera matrices, picking and projection to the screen are not
// built yet: those operations stop the program with "... is not available
// yet".

#include "core/geometry/Bounds.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/templates/TypeName.h"
#include "platform/Types.h"

class GRenderTarget;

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

    bool IsActive() const { return Active != 0; }
    bool GetDrawLayout() const { return DrawLayout != 0; }
    bool GetDrawScene() const { return DrawScene != 0; }
    int GetWidth() const { return Width; }
    int GetHeight() const { return Height; }
    uint32 GetSerial() const { return Serial; }

private:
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
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    uint8 DrawLayout = 1;
    uint8 DrawScene = 1;
};
G_TYPE_NAME(GViewport, "class GViewport")
