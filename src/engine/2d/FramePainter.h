#pragma once
// Drawing helpers of the frame kinds, on the layout's one 2D
// render block: a quad with the texture coordinates of each corner, a line,
// and the quad of a frame's rectangle.
//
// A quad is a triangle strip of its corners in the order (left, top),
// (left, bottom), (right, top), (right, bottom); a line is a line list of
// one line. Each draw binds its texture to stage 0 (0 for none) and applies
// the block first.

#include "engine/2d/Layout.h"

namespace FramePainter
{
// A vertex at a screen position (z 0, rhw 1) with a colour and texture
// coordinates.
GVertex2D Vertex(float x, float y, uint32 color, float u = 0.0f, float v = 0.0f);
void Quad(const GVertex2D (&corners)[4], uint32 texture);
// A quad drawn with the block as last applied: a run of quads on one
// texture (the glyphs of a text) applies it once.
void QuadAsApplied(const GVertex2D (&corners)[4]);
void Line(const GVertex2D& from, const GVertex2D& to);
// The quad of a frame's rectangle: left = X - 0.5, top = Y - 0.5, right =
// left + width x ScaleX, bottom = top + height x ScaleY, texture
// coordinates 0..1, the colour on all four corners.
void FrameQuad(GVertex2D (&corners)[4], const GPlacement& placement, int width, int height, uint32 color);
// The quad of a rectangle with the texture rectangle (u0, v0)-(u1, v1).
void RectQuad(GVertex2D (&corners)[4], float left, float top, float right, float bottom, uint32 color,
              float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
} // namespace FramePainter
