#include "engine/2d/FramePainter.h"

#include "platform/D3DTypes.h"

namespace FramePainter
{
GVertex2D Vertex(float x, float y, uint32 color, float u, float v)
{
    return GVertex2D{x, y, 0.0f, 1.0f, color, u, v};
}

void Quad(const GVertex2D (&corners)[4], uint32 texture)
{
    GLayout::GetCurrent()->ApplyBlock(texture);
    GLayout::DrawVertices(D3DPT_TRIANGLESTRIP, 2, corners);
}

void Line(const GVertex2D& from, const GVertex2D& to)
{
    GLayout::GetCurrent()->ApplyBlock(0);
    const GVertex2D ends[2] = {from, to};
    GLayout::DrawVertices(D3DPT_LINELIST, 1, ends);
}

void FrameQuad(GVertex2D (&corners)[4], const GPlacement& placement, int width, int height, uint32 color)
{
    const float left = placement.X - 0.5f;
    const float top = placement.Y - 0.5f;
    const float right = left + float(width) * placement.ScaleX;
    const float bottom = top + float(height) * placement.ScaleY;
    corners[0] = Vertex(left, top, color, 0.0f, 0.0f);
    corners[1] = Vertex(left, bottom, color, 0.0f, 1.0f);
    corners[2] = Vertex(right, top, color, 1.0f, 0.0f);
    corners[3] = Vertex(right, bottom, color, 1.0f, 1.0f);
}
} // namespace FramePainter
