// Particles of the effects: six vertices a quad (twelve a tape segment),
// every vertex carrying its particle's whole state; this shader places the
// corner. Vertex input: position (world), colour, uv, corner (x, y) of
// ±0.5, (angle, size, depth), direction of travel.
// Vertex constants as particle.h says, and c7-c9 the quad axes (normal,
// first and second axis of a flat quad).
// The shapes:
//   PARTICLE_SPRITE, PARTICLE_CLOUD: facing the camera, turned by the angle;
//   PARTICLE_BILLBOARD: lying in the plane of the second and third axes
//     (ground marks, rings on water), turned by the angle;
//   PARTICLE_TRAIL: facing the camera, stretched along the direction of
//     travel as the camera sees it, depth long and size wide;
//   PARTICLE_TAPE: a ribbon across the direction of travel, size wide,
//     corner x the side (0 the centre line), facing the camera.
// VOLUMETRIC_RENDERING fades a particle where it meets the scene's depth.

#include "particle.h"

float4 Axes[3] : register(c7);

Interpolants VertexShader(VertexInput input)
{
    float angle = input.Shape.x;
    float size = input.Shape.y;
    float depth = input.Shape.z;
    float3 v;
#if defined(PARTICLE_BILLBOARD)
    float2 corner = Turn(input.Corner, angle) * size;
    v = ToView(input.Position.xyz + Axes[1].xyz * corner.x + Axes[2].xyz * corner.y);
#elif defined(PARTICLE_TRAIL) || defined(PARTICLE_TAPE)
    v = ToView(input.Position.xyz);
    float2 along = ScreenAxis(input.Axis);
    float2 across = float2(along.y, -along.x);
#if defined(PARTICLE_TRAIL)
    v.xy += across * (input.Corner.x * size) + along * (input.Corner.y * depth);
#else
    v.xy += across * (input.Corner.x * size);
#endif
#else
    v = ToView(input.Position.xyz);
    v.xy += Turn(input.Corner, angle) * size;
#endif
    return ProjectCorner(input, v);
}

float4 PixelShader(PixelInput input) : COLOR
{
    float4 colour = tex2D(ParticleMap, input.UV) * input.Colour;
#ifdef VOLUMETRIC_RENDERING
    colour = FadeAtScene(colour, input.Screen);
#endif
    return colour;
}
