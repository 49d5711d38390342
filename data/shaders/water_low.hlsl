// Low-detail water surface (vertex stage of the shader-model-1 path; the
// pixel stages are water_low.psh and water_foam_low.psh): the water colour
// lit by the ambient and the sun and thickened by a Fresnel term in the
// vertex colour, whose alpha is what the blend lets through of the scene
// behind; the bump texture scrolled in two directions; the reflection
// vector for the environment cube.
//
// Switches: SHADOW (no shadow term on this path, kept for the table),
// TEXCOORDS (river vertices: ground height and fall, then two scrolled
// pairs), LINEAR_FOG.
// Vertex constants: c0-c3 world x view x projection (columns), c4-c6 world
// x view, c7 camera, c8 the pass vector, c9 (-fog density, water level,
// camera pitch, seconds), c10 water colour, c11 ambient, c12 sun x
// strength, c13 (gloss, refraction scale, reflection scale, opacity), c14
// fog.

struct Interpolants
{
    float4 Position : POSITION;
    float2 Bump : TEXCOORD0;
    float2 Foam : TEXCOORD1;
    float3 Reflect : TEXCOORD3;
    float4 Colour : COLOR0;
    float Fog : FOG;
};

#include "water.h"

float4 WaterColour : register(c10);
float4 Ambient : register(c11);
float4 Sun : register(c12);
float4 Surface : register(c13);
float4 FogParams : register(c14);

Interpolants VertexShader(VertexInput input)
{
    float4 p = float4(input.Position.xyz, 1);
    Interpolants output;
    output.Position = float4(dot(p, WorldViewProj[0]), dot(p, WorldViewProj[1]), dot(p, WorldViewProj[2]),
                             dot(p, WorldViewProj[3]));
    float t = WaterParams.w;
#ifdef TEXCOORDS
    output.Bump = input.Layer0 * 0.25;
    output.Foam = input.Layer1 * 0.25;
    float fall = input.Ground.y;
#else
    output.Bump = p.xz * 0.06 + float2(0.011, 0.007) * t;
    output.Foam = p.zx * 0.045 - float2(0.008, 0.013) * t;
    float fall = 0;
#endif
    float3 eye = normalize(Camera.xyz - p.xyz);
    output.Reflect = reflect(-eye, float3(0, 1, 0));
    float fresnel = 0.05 + 0.95 * pow(1 - saturate(eye.y), 4);
    float depth = max(input.Position.y - input.Ground.x, 0);
    float transmission = exp(WaterParams.x * depth) * (1 - Surface.w);
    float3 lit = WaterColour.rgb * (Ambient.rgb + Sun.rgb);
    // Falling water lets less through: it is foam.
    float through = saturate(transmission * (1 - fresnel) * (1 - fall));
    output.Colour = float4(lit * (1 - through), through);
    float3 view = float3(dot(p, WorldView[0]), dot(p, WorldView[1]), dot(p, WorldView[2]));
#ifdef LINEAR_FOG
    output.Fog = saturate(view.z * FogParams.x + FogParams.y);
#else
    output.Fog = 1;
#endif
    return output;
}
