// Registers shared by the plain bodies of the engine's shaders.
// Vertex constants: c0-c3 world x view x projection (register n holds column
// n), c4-c6 world x view, c12 fog, c13-c14 texture transform, c15 colour and
// global alpha, c21 on: tween factors or bone matrices (deform.h).
// Pixel constants: c0 view-space up, c1 ambient, c3 light direction
// (negated) or position, c4 light colour. Stage 0 holds the diffuse texture.

#ifdef VERTEX_CONSTANTS
float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 FogParams : register(c12);
float4 TexTransform[2] : register(c13);
float4 GlobalColour : register(c15);
#include "deform.h"

float4 ToClip(float4 p)
{
    return float4(dot(p, WorldViewProj[0]), dot(p, WorldViewProj[1]), dot(p, WorldViewProj[2]),
                  dot(p, WorldViewProj[3]));
}

float3 ToView(float4 p)
{
    return float3(dot(p, WorldView[0]), dot(p, WorldView[1]), dot(p, WorldView[2]));
}

float3 NormalToView(float3 n)
{
    return normalize(float3(dot(n, WorldView[0].xyz), dot(n, WorldView[1].xyz), dot(n, WorldView[2].xyz)));
}

// Linear fog by view depth: c12 = (-f, end x f, ...).
float FogOf(float3 view)
{
    return saturate(view.z * FogParams.x + FogParams.y);
}

float2 TransformUV(float2 uv)
{
#ifdef TEXTURE_TRANSFORM
    return float2(dot(float4(uv, 1, 0), TexTransform[0]), dot(float4(uv, 1, 0), TexTransform[1]));
#else
    return uv;
#endif
}
#endif

#ifdef PIXEL_CONSTANTS
float4 SkyUp : register(c0);
float4 Ambient : register(c1);
float4 LightVector : register(c3);
float4 LightColour : register(c4);
sampler DiffuseMap : register(s0);

// The sun's (or the one light's) diffuse term with the ambient light.
float3 LightOf(float3 normal)
{
    float3 n = normalize(normal);
    return Ambient.rgb + LightColour.rgb * saturate(dot(n, LightVector.xyz));
}
#endif
