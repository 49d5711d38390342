// The flora body: a model instance placed by its own 4 x 3 transform (three
// rows in TEXCOORD1-3, the instance stream; the world matrix of the block
// is the identity), textured with an alpha cut-out, lit by the one light of
// the pass and fogged. Without INSTANCED_ROWS the model is drawn where it
// stands (the batch path of the older shading keeps its matrices in
// constants and is not drawn through this body).

#include "varyings.h"

#define VERTEX_CONSTANTS
#define PIXEL_CONSTANTS
#include "common.h"

struct VertexInput
{
    float4 Position : POSITION0;
    float3 Normal : NORMAL0;
    float2 UV : TEXCOORD0;
#ifdef INSTANCED_ROWS
    float4 Row0 : TEXCOORD1;
    float4 Row1 : TEXCOORD2;
    float4 Row2 : TEXCOORD3;
#endif
};

Interpolants VertexShader(VertexInput input)
{
    float4 position = float4(input.Position.xyz, 1);
    float3 normal = input.Normal;
#ifdef INSTANCED_ROWS
    position = float4(dot(position, input.Row0), dot(position, input.Row1), dot(position, input.Row2), 1);
    normal = float3(dot(normal, input.Row0.xyz), dot(normal, input.Row1.xyz), dot(normal, input.Row2.xyz));
#endif
    Interpolants output;
    output.Position = ToClip(position);
    output.UV = input.UV;
    output.Normal = NormalToView(normal);
    output.Colour = GlobalColour;
    output.Fog = FogOf(ToView(position));
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
    float4 base = tex2D(DiffuseMap, input.UV);
    // Leaves and blades are lit from either side; the sky's light falls as
    // on the ground (full on a face turned up, half on an upright one).
    float3 n = normalize(input.Normal);
    float3 lit = Ambient.rgb * (1 + abs(dot(n, SkyUp.xyz))) + LightColour.rgb * abs(dot(n, LightVector.xyz));
    return float4(base.rgb * lit * input.Colour.rgb, base.a * input.Colour.a);
}
