// Flat (unlit) geometry of the material passes: the diffuse texture, the
// vertex colour and the global alpha, transformed and deformed.
//
// Vertex constants: c0-c3 world x view x projection, c13-c14 texture
// transform, c15 global alpha in w, c27 on bones or tween factors.
// Stage 0: the diffuse texture.

#define DEFORM_FROM_C27

struct Interpolants
{
    float4 Position : POSITION;
    float2 UV : TEXCOORD0;
    float4 Colour : COLOR0;
};

float4 WorldViewProj[4] : register(c0);
float4 TexTransform[2] : register(c13);
float4 GlobalColour : register(c15);

#include "deform.h"
#include "generic.h"


Interpolants VertexShader(VertexInput input)
{
    float4 position = float4(input.Position.xyz, 1);
    float3 normal = input.Normal, tangent = float3(0, 0, 0), binormal = float3(0, 0, 0);
    DeformGenericVertex(input, position, normal, tangent, binormal);
    Interpolants output;
    output.Position = float4(dot(position, WorldViewProj[0]), dot(position, WorldViewProj[1]),
                             dot(position, WorldViewProj[2]), dot(position, WorldViewProj[3]));
#ifdef TEXTURE_TRANSFORM
    output.UV = float2(dot(float4(input.UV, 1, 0), TexTransform[0]), dot(float4(input.UV, 1, 0), TexTransform[1]));
#else
    output.UV = input.UV;
#endif
#ifdef PER_VERTEX_DIFFUSE_COLOR
    output.Colour = float4(input.Colour.rgb, input.Colour.a * GlobalColour.w);
#else
    output.Colour = float4(1, 1, 1, GlobalColour.w);
#endif
    return output;
}

sampler DiffuseMap : register(s0);

float4 PixelShader(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
#ifdef DIFF
    float4 diffuse = tex2D(DiffuseMap, uv);
#ifndef OPACITY
    diffuse.a = 1;
#endif
#else
    float4 diffuse = float4(1, 1, 1, 1);
#endif
    return diffuse * colour;
}
