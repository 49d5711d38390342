// The depth of each pixel (z / w) in every channel; with TEXTURE the
// diffuse alpha clips the pixel (ALPHA_TEST, ALPHA_CLIP). Shared by the
// distance pass and shadow-map writing, which store the same value.

#define VERTEX_CONSTANTS
#include "common.h"

sampler DiffuseMap : register(s0);

struct Interpolants
{
    float4 Position : POSITION;
    float2 UV : TEXCOORD0;
    float2 Depth : TEXCOORD1;
};

struct VertexInput
{
    float4 Position : POSITION0;
    float2 UV : TEXCOORD0;
#ifdef SKINNING
    float4 Weights : BLENDWEIGHT;
    float4 Indices : BLENDINDICES;
#endif
#ifdef TWEENING
    float4 Position1 : POSITION1;
#endif
#ifdef TWEENING3
    float4 Position2 : POSITION2;
#endif
};

Interpolants VertexShader(VertexInput input)
{
    float4 position = input.Position;
#ifdef SKINNING
    float3 normal = float3(0, 0, 0), tangent = float3(0, 0, 0), binormal = float3(0, 0, 0);
    SkinVertex(input.Indices, input.Weights, position, normal, tangent, binormal);
#endif
#ifdef TWEENING
    float4 f = TweenFactors();
    position = float4(input.Position.xyz * f.x + input.Position1.xyz * f.y, 1);
#ifdef TWEENING3
    position.xyz += input.Position2.xyz * f.z;
#endif
#endif
    Interpolants output;
    output.Position = ToClip(position);
    output.UV = TransformUV(input.UV);
    output.Depth = output.Position.zw;
    return output;
}

float4 PixelShader(float2 uv : TEXCOORD0, float2 depth : TEXCOORD1) : COLOR
{
#if defined(TEXTURE) && (defined(ALPHA_TEST) || defined(ALPHA_CLIP))
    clip(tex2D(DiffuseMap, uv).a - 0.5);
#endif
    float z = depth.x / depth.y;
    return float4(z, z, z, 1);
}
