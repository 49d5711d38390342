/*
 * Turns positions, sizes and colours into screen-space vertices and sends them to the device
 * through the layout. Quads and lines apply the current layout's render block first, except where
 * a run of quads shares one application.
 */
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
    QuadAsApplied(corners);
}

void QuadAsApplied(const GVertex2D (&corners)[4])
{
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
    // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines the edges
    // up with pixels: X 10, width 4 and scale 1 give 9.5 to 13.5, covering pixels 10 to 13.
    const float left = placement.X - 0.5f;
    const float top = placement.Y - 0.5f;
    RectQuad(corners, left, top, left + float(width) * placement.ScaleX, top + float(height) * placement.ScaleY,
             color);
}

void RectQuad(GVertex2D (&corners)[4], float left, float top, float right, float bottom, uint32 color, float u0,
              float v0, float u1, float v1)
{
    corners[0] = Vertex(left, top, color, u0, v0);
    corners[1] = Vertex(left, bottom, color, u0, v1);
    corners[2] = Vertex(right, top, color, u1, v0);
    corners[3] = Vertex(right, bottom, color, u1, v1);
}
} // namespace FramePainter
