// The plain body of the engine's shaders: transformed (with skinning or
// tweening when asked), textured, lit by the one light (the sun in the
// base pass) unless PLAIN_UNLIT, and fogged. Files whose full drawing
// belongs to later work include it with their own switches:
// PLAIN_TEXTURED (always sample stage 0), PLAIN_UNLIT, PLAIN_COLOURED
// (vertex colour always).

#include "varyings.h"

#define VERTEX_CONSTANTS
#define PIXEL_CONSTANTS
#include "common.h"

struct VertexInput
{
    float4 Position : POSITION0;
    float3 Normal : NORMAL0;
    float2 UV : TEXCOORD0;
#if defined(PER_VERTEX_DIFFUSE_COLOR) || defined(PLAIN_COLOURED)
    float4 Colour : COLOR0;
#endif
#ifdef SKINNING
    float4 Weights : BLENDWEIGHT;
    float4 Indices : BLENDINDICES;
#endif
#ifdef TWEENING
    float4 Position1 : POSITION1;
    float3 Normal1 : NORMAL1;
#endif
};

Interpolants VertexShader(VertexInput input)
{
    float4 position = input.Position;
    float3 normal = input.Normal;
#ifdef SKINNING
    float3 tangent = float3(0, 0, 0), binormal = float3(0, 0, 0);
    SkinVertex(input.Indices, input.Weights, position, normal, tangent, binormal);
#endif
#ifdef TWEENING
    float4 f = TweenFactors();
    position = float4(input.Position.xyz * f.x + input.Position1.xyz * f.y, 1);
    normal = input.Normal * f.x + input.Normal1 * f.y;
#endif
    Interpolants output;
    output.Position = ToClip(position);
    output.UV = TransformUV(input.UV);
    output.Normal = NormalToView(normal);
#if defined(PER_VERTEX_DIFFUSE_COLOR) || defined(PLAIN_COLOURED)
    output.Colour = input.Colour * GlobalColour;
#else
    output.Colour = GlobalColour;
#endif
    output.Fog = FogOf(ToView(position));
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
#if defined(DIFF) || defined(TEXTURE) || defined(PLAIN_TEXTURED)
    float4 base = tex2D(DiffuseMap, input.UV);
#else
    float4 base = float4(1, 1, 1, 1);
#endif
#ifdef PLAIN_UNLIT
    float3 lit = float3(1, 1, 1);
#else
    float3 lit = LightOf(input.Normal);
#endif
    return float4(base.rgb * lit * input.Colour.rgb, base.a * input.Colour.a);
}
