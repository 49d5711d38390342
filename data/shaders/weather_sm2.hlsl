// Weather particles (snow, rain streaks, sandstorm puffs): each particle is
// six vertices sharing one world position; the quad is built here in view
// space. Vertex input: position, colour, uv, corner (x, y), (rotation
// angle, size, lift), axis. The corner is turned by the angle and scaled
// by the size; its y runs along the axis as seen from the camera (rain
// streaks follow their motion), and the centre is lifted along the axis.
// Vertex constants as particle.h says. SOFT fades a particle where it meets
// the scene's depth.

#include "particle.h"

Interpolants VertexShader(VertexInput input)
{
    float3 v = ToView(input.Position.xyz + input.Axis * input.Shape.z);
    float2 up = ScreenAxis(input.Axis);
    float2 right = float2(up.y, -up.x);
    float2 corner = Turn(input.Corner, input.Shape.x);
    v.xy += (corner.x * right + corner.y * up) * input.Shape.y;
    return ProjectCorner(input, v);
}

float4 PixelShader(PixelInput input) : COLOR
{
    float4 colour = tex2D(ParticleMap, input.UV) * input.Colour;
#ifdef SOFT
    colour = FadeAtScene(colour, input.Screen);
#endif
    return colour;
}
