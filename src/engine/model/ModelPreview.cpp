/*
 * Draws a model prototype into an offscreen Direct3D surface and returns it as an image.
 * CreateModelPreview first gathers world-space triangles per material with CollectBatches, because
 * the box around them decides the view that FitModelPreviewView builds. Each corner is then
 * projected and shaded on the CPU, so the device gets finished screen vertices and needs no
 * matrices or shaders. The device is shared with the rest of the engine: targets, viewport and the
 * listed states are saved before drawing and put back once the picture has been read into memory.
 */
#include "engine/render/SurfaceImage.h"
#include "engine/model/ModelPreview.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/ByteOrder.h"
#include "core/base/Logger.h"
#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/render/BufferTable.h"
#include "engine/resources/Material.h"
#include "engine/resources/Texture.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/PModel.h"
#include "platform/Device.h"

namespace
{
constexpr const char* kModelPreviewSource = "resources/ModelPreview";

// A corner as the built-in pre-transformed stage reads it.
struct GPreviewVertex
{
    // Field order and size must match kPreviewFVF: position with Rhw (16 bytes), colour (4), one
    // texture coordinate pair (8). The 28 bytes are also the stride given to DrawPrimitiveUP.
    float X, Y, Z, Rhw;
    uint32 Diffuse;
    float U, V;
};
constexpr uint32 kPreviewFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct GPreviewCorner
{
    GVector3 Position;
    GVector3 Normal;
    float U, V;
};

// Triangles that share a material, from whichever node or group they come, so that each material
// takes one draw call.
struct GPreviewBatch
{
    uint32 Material = 0;
    std::vector<GPreviewCorner> Corners; // three per triangle
};

// A vector of length zero, or one whose length is NaN, gives straight up instead of a division by
// zero. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
GVector3 Normalised(const GVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? GVector3(v.x / length, v.y / length, v.z / length) : GVector3(0.0f, 1.0f, 0.0f);
}

// Callers pass __LINE__ and the call's name, so the message points at the failing device call and
// not at this helper.
void Check(Platform::GResult result, int line, const char* call)
{
    if (Platform::Failed(result))
    {
        GLogger::SetLocation(kModelPreviewSource, line, "CreateModelPreview");
        GLogger::Panic("%s failed (0x%08X)", call, uint32(result));
    }
}

// The triangles of every drawn group, placed in the world.
void CollectBatches(GEngine& engine, const GPModel& model, std::vector<GPreviewBatch>& batches, GBox3& bounds)
{
    GBufferTable& buffers = engine.GetBufferTable();
    bounds.Reset();
    for (int n = 0; n < model.Nodes.GetCount(); ++n)
    {
        const GPNodeProp& node = model.Nodes[n];
        if (node.Groups.IsEmpty())
            continue;
        // Worked out once per node, since the groups of a node share its placement.
        const GMatrix3 placement = GetModelNodePlacement(model, n);
        for (const GPMeshGroup& group : node.Groups)
        {
            // A group holds positions in the model's own buffer lists; those entries are the
            // handles that the engine's buffer table understands.
            const uint32 vertexBuffer = uint32(model.VertexBuffers[int(group.VertexBuffer)]);
            const uint32 indexBuffer = uint32(model.IndexBuffers[int(group.IndexBuffer)]);
            const uint32 stride = buffers.GetVertexFormatStride(buffers.GetVertexBufferFormat(vertexBuffer));
            // Normal and texture coordinates follow the two tangents in the
            // tangent formats, the position in the others.
            const bool tangents = stride == 56 || stride == 76;
            const uint32 normalAt = tangents ? 36 : 12;
            const uint32 texAt = tangents ? 48 : 24;
            const uint32 vertexCount = buffers.GetVertexBufferNumVertices(vertexBuffer);
            const uint8* vertices = static_cast<const uint8*>(buffers.LockVertexBuffer(vertexBuffer, 1));
            const uint16* indices = buffers.LockIndexBuffer(indexBuffer, 1);
            // The batch is looked up anew for each group, because emplace_back may move the
            // batches and leave an older pointer dangling. Nothing is added to the list while this
            // pointer is in use.
            GPreviewBatch* batch = nullptr;
            for (GPreviewBatch& existing : batches)
                if (existing.Material == uint32(group.Material))
                    batch = &existing;
            if (batch == nullptr)
            {
                batches.emplace_back();
                batch = &batches.back();
                batch->Material = uint32(group.Material);
            }
            // A strip shares corners between neighbours: 4 triangles take 6 indices as a strip
            // (type 5) but 12 as a list. Triangle 3 reads corners 3, 4, 5 of the strip, or 9, 10,
            // 11 of the list.
            const uint32 cornerCount =
                group.PrimitiveType == 5 ? group.PrimitiveCount + 2 : 3 * group.PrimitiveCount;
            for (uint32 t = 0; t < group.PrimitiveCount; ++t)
            {
                GPreviewCorner triangle[3];
                bool inside = true;
                for (uint32 c = 0; c < 3 && inside; ++c)
                {
                    // Strips alternate their winding; the preview draws both sides.
                    const uint32 at = group.PrimitiveType == 5 ? t + c : 3 * t + c;
                    // Stored indices are absolute positions in the vertex buffer, so no base
                    // vertex is added here. An index past the end of the buffer marks the triangle
                    // as outside before any vertex is read.
                    const uint32 index = at < cornerCount ? indices[group.FirstIndex + at] : vertexCount;
                    inside = index < vertexCount;
                    if (!inside)
                        break;
                    const uint8* v = vertices + size_t(index) * stride;
                    GPreviewCorner& corner = triangle[c];
                    corner.Position =
                        placement.TransformPoint(GVector3(LoadFloat(v), LoadFloat(v + 4), LoadFloat(v + 8)));
                    const GVector3 normal(LoadFloat(v + normalAt), LoadFloat(v + normalAt + 4),
                                          LoadFloat(v + normalAt + 8));
                    // The placement carries the model's scale, so the normal has to be brought
                    // back to unit length for Shade.
                    corner.Normal = Normalised(placement.TransformVector(normal));
                    corner.U = LoadFloat(v + texAt);
                    corner.V = LoadFloat(v + texAt + 4);
                }
                if (!inside)
                    continue;
                // Corners are stored when all three proved valid. This keeps the batch a multiple
                // of three and the bounds limited to what is drawn.
                for (const GPreviewCorner& corner : triangle)
                {
                    bounds.Extend(corner.Position);
                    batch->Corners.push_back(corner);
                }
            }
            buffers.UnlockIndexBuffer(indexBuffer);
            buffers.UnlockVertexBuffer(vertexBuffer);
        }
    }
}

uint32 Shade(const GVector3& normal)
{
    // A light from above, the front and the viewer's left; both sides lit.
    static const GVector3 light = Normalised(GVector3(-0.4f, 1.0f, 0.6f));
    // The absolute value lights a face the same from behind, which matters because culling is off.
    // A normal along the light gives level 255, one at right angles to it gives 0.35 * 255,
    // rounded to 89.
    const float lambert = std::fabs(normal.Dot(light));
    const uint32 level = uint32(std::lround(255.0f * (0.35f + 0.65f * lambert)));
    return 0xFF000000u | level << 16 | level << 8 | level;
}
} // namespace

GVector3 GModelPreviewView::Project(const GVector3& world) const
{
    // Offsets are measured from Centre, so the centre of the box lands in the middle of the image
    // at depth 0.5. Depth grows along Forward, away from the viewer.
    const GVector3 d(world.x - Centre.x, world.y - Centre.y, world.z - Centre.z);
    return GVector3(ImageCentreX + PixelsPerUnit * d.Dot(Right), ImageCentreY + PixelsPerUnit * d.Dot(Down),
                    0.5f + d.Dot(Forward) / Depth);
}

GMatrix3 GetModelNodePlacement(const GPModel& model, int node)
{
    // The order matters: the node's own transform applies first, then each ancestor going
    // outwards, then the change of axes, and the scale last.
    GMatrix3 placement = model.Nodes[node].Local;
    // Parents come before their children in the file; the walk is bounded
    // by the node count in case one does not.
    int parent = model.Nodes[node].Parent;
    for (int steps = 0; parent >= 0 && parent < model.Nodes.GetCount() && steps < model.Nodes.GetCount();
         ++steps)
    {
        placement.MultiplyInPlace(model.Nodes[parent].Local);
        parent = model.Nodes[parent].Parent;
    }
    placement.MultiplyInPlace(GetModelAxisMatrix(model.NegateZ));
    for (float& value : placement.m)
        value *= model.Scale;
    return placement;
}

GModelPreviewView FitModelPreviewView(const GBox3& bounds, uint32 width, uint32 height)
{
    GModelPreviewView view;
    // Turned 35 degrees about the vertical and looking down 30 degrees.
    const float yaw = 0.610865f, pitch = 0.523599f;
    // With these angles Forward is about (0.50, -0.50, -0.71): unit length, and never vertical, so
    // the cross product with the up axis below cannot vanish.
    view.Forward =
        GVector3(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
    view.Right = Normalised(GVector3(0.0f, 1.0f, 0.0f).Cross(view.Forward));
    view.Down = view.Right.Cross(view.Forward);
    view.Centre =
        GVector3((bounds.x0 + bounds.x1) / 2, (bounds.y0 + bounds.y1) / 2, (bounds.z0 + bounds.z1) / 2);
    float halfX = 0.0f, halfY = 0.0f, halfZ = 0.0f;
    // The bits of i choose the box corner: 5 (binary 101) takes x1, y0, z1. The largest offsets
    // along the view axes give half the extent the image has to hold.
    for (int i = 0; i < 8; ++i)
    {
        const GVector3 corner(i & 1 ? bounds.x1 : bounds.x0, i & 2 ? bounds.y1 : bounds.y0,
                              i & 4 ? bounds.z1 : bounds.z0);
        const GVector3 d(corner.x - view.Centre.x, corner.y - view.Centre.y, corner.z - view.Centre.z);
        halfX = std::fmax(halfX, std::fabs(d.Dot(view.Right)));
        halfY = std::fmax(halfY, std::fabs(d.Dot(view.Down)));
        halfZ = std::fmax(halfZ, std::fabs(d.Dot(view.Forward)));
    }
    const float usable = 0.8f;
    // The tighter direction decides, so proportions are kept. For a width of 200 and halfX of 2
    // the horizontal limit is 160 / 4 = 40 pixels per unit, which leaves 20 pixels free on either
    // side. A zero extent falls back to 1 to avoid dividing by zero.
    view.PixelsPerUnit = std::fmin(halfX > 0.0f ? usable * float(width) / (2.0f * halfX) : 1.0f,
                                   halfY > 0.0f ? usable * float(height) / (2.0f * halfY) : 1.0f);
    view.ImageCentreX = float(width) / 2.0f;
    view.ImageCentreY = float(height) / 2.0f;
    // The extra hundredth keeps the nearest and farthest corners off the ends of the depth range:
    // a halfZ of 5 gives 10.1, so depths run from about 0.005 to 0.995. The tiny constant keeps
    // Project from dividing by zero when the extent is zero.
    view.Depth = 2.0f * halfZ * 1.01f + 1e-6f;
    return view;
}

GImage* CreateModelPreview(GEngine& engine, uint32 modelHandle, uint32 width, uint32 height,
                           GModelPreviewView* viewOut)
{
    const GPModel* model = engine.GetModelPrototype(modelHandle);
    Platform::GDevice* device = engine.GetDevice();
    if (model == nullptr || device == nullptr || width == 0 || height == 0)
        return nullptr;
    std::vector<GPreviewBatch> batches;
    GBox3 bounds;
    CollectBatches(engine, *model, batches, bounds);
    size_t corners = 0;
    for (const GPreviewBatch& batch : batches)
        corners += batch.Corners.size();
    // Nothing has been created or changed on the device up to here, so these early returns need no
    // cleanup.
    if (corners == 0)
        return nullptr;
    const GModelPreviewView view = FitModelPreviewView(bounds, width, height);
    if (viewOut != nullptr)
        *viewOut = view;

    // Zero means no surface; the release loop at the end relies on it to skip handles that were
    // not filled.
    Platform::GSurfaceHandle target = 0, depth = 0, copy = 0, oldTarget = 0, oldDepth = 0;
    Check(device->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, 0, 0, false, target), __LINE__,
          "CreateRenderTarget");
    Check(device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, 0, 0, true, depth), __LINE__,
          "CreateDepthStencilSurface");
    Check(device->GetRenderTarget(0, oldTarget), __LINE__, "GetRenderTarget");
    // Not checked, because a device may have no depth surface bound; oldDepth then stays 0 and is
    // set back as such.
    device->GetDepthStencilSurface(oldDepth);
    Platform::GDeviceViewport oldViewport;
    device->GetViewport(oldViewport);

    // The states the preview sets, given back afterwards.
    const uint32 states[][2] = {{D3DRS_ZENABLE, 1},
                                {D3DRS_ZWRITEENABLE, 1},
                                {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                                {D3DRS_CULLMODE, D3DCULL_NONE},
                                {D3DRS_ALPHABLENDENABLE, 0},
                                {D3DRS_ALPHATESTENABLE, 0},
                                {D3DRS_FOGENABLE, 0},
                                {D3DRS_LIGHTING, 0}};
    // Sized from the table, so a state added there is saved and restored without further changes.
    uint32 oldStates[sizeof states / sizeof states[0]];
    const uint32 stages[][2] = {{D3DTSS_COLOROP, D3DTOP_MODULATE},
                                {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                {D3DTSS_COLORARG2, D3DTA_DIFFUSE}};
    uint32 oldStages[sizeof stages / sizeof stages[0]];

    // Direct3D 9 resets the viewport to the whole of the new target here, so the preview sets none
    // itself.
    Check(device->SetRenderTarget(0, target), __LINE__, "SetRenderTarget");
    Check(device->SetDepthStencilSurface(depth), __LINE__, "SetDepthStencilSurface");
    for (size_t i = 0; i < sizeof states / sizeof states[0]; ++i)
    {
        device->GetRenderState(states[i][0], oldStates[i]);
        device->SetRenderState(states[i][0], states[i][1]);
    }
    for (size_t i = 0; i < sizeof stages / sizeof stages[0]; ++i)
    {
        device->GetTextureStageState(0, stages[i][0], oldStages[i]);
        device->SetTextureStageState(0, stages[i][0], stages[i][1]);
    }
    Check(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kModelPreviewBackground, 1.0f, 0),
          __LINE__, "Clear");
    Check(device->BeginScene(), __LINE__, "BeginScene");
    // Without shaders the fixed-function stage runs, and it takes the XYZRHW positions as final
    // screen coordinates.
    device->SetVertexShader(0);
    device->SetPixelShader(0);
    Check(device->SetFVF(kPreviewFVF), __LINE__, "SetFVF");
    std::vector<GPreviewVertex> vertices;
    for (const GPreviewBatch& batch : batches)
    {
        // Set for each batch even when it stays 0, so that a material without a diffuse texture
        // does not inherit the previous batch's.
        Platform::GTextureHandle texture = 0;
        if (const GMaterial* material = engine.GetMaterial(batch.Material))
            if (GBaseTexture* diffuse = engine.GetTextureObject(material->GetDiffuseTexture()))
                texture = diffuse->Texture;
        device->SetTexture(0, texture);
        vertices.clear();
        for (const GPreviewCorner& corner : batch.Corners)
        {
            const GVector3 p = view.Project(corner.Position);
            // Pixel centres are at +0.5: the device puts them at whole
            // numbers, so move by half a pixel.
            vertices.push_back({p.x - 0.5f, p.y - 0.5f, p.z, 1.0f, Shade(corner.Normal), corner.U, corner.V});
        }
        // Rhw is 1 for each vertex, so textures are interpolated without perspective, as an
        // orthographic view needs.
        Check(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32(vertices.size() / 3), vertices.data(),
                                      sizeof(GPreviewVertex)),
              __LINE__, "DrawPrimitiveUP");
    }
    device->SetTexture(0, 0);
    Check(device->EndScene(), __LINE__, "EndScene");

    Check(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, copy),
          __LINE__, "CreateOffscreenPlainSurface");
    // The render target was created as not lockable, so its pixels are copied to a system memory
    // surface of the same size and format, which can be read.
    Check(device->GetRenderTargetData(target, copy), __LINE__, "GetRenderTargetData");
    GImage* image = ReadDirect3DSurface(*device, copy, PF_A8R8G8B8);

    for (size_t i = 0; i < sizeof states / sizeof states[0]; ++i)
        device->SetRenderState(states[i][0], oldStates[i]);
    for (size_t i = 0; i < sizeof stages / sizeof stages[0]; ++i)
        device->SetTextureStageState(0, stages[i][0], oldStages[i]);
    // The viewport comes after the target, because setting a target resets it.
    device->SetRenderTarget(0, oldTarget);
    device->SetDepthStencilSurface(oldDepth);
    device->SetViewport(oldViewport);
    // The old surfaces are released too, since getting them from the device added a reference.
    // This comes after they are bound again, when the preview's own surfaces are no longer in use.
    for (Platform::GSurfaceHandle surface : {oldTarget, oldDepth, target, depth, copy})
        if (surface != 0)
            device->Release(surface);
    return image;
}
