// Unlit geometry given in world space: the scene's lines (vertex colour)
// and, with TEXTURE, textured strips such as wires (vertex colour times
// stage 0). LINEAR_FOG adds the scene fog.
// Vertex constants: c0-c3 world x view x projection (register n holds
// column n), c4-c6 world x view, c8 fog = (-scale, end x scale,
// 1 - end value, end value - start value).

float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 FogParams : register(c8);
sampler DiffuseMap : register(s0);

struct VertexInput
{
    float4 Position : POSITION0;
    float4 Colour : COLOR0;
#ifdef TEXTURE
    float2 UV : TEXCOORD0;
#endif
};

struct Interpolants
{
    float4 Position : POSITION;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
#ifdef LINEAR_FOG
    float Fog : FOG;
#endif
};

struct PixelInput
{
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
};

Interpolants VertexShader(VertexInput input)
{
    float4 p = float4(input.Position.xyz, 1);
    Interpolants output;
    output.Position = float4(dot(p, WorldViewProj[0]), dot(p, WorldViewProj[1]), dot(p, WorldViewProj[2]),
                             dot(p, WorldViewProj[3]));
    output.Colour = input.Colour;
#ifdef TEXTURE
    output.UV = input.UV;
#else
    output.UV = float2(0, 0);
#endif
#ifdef LINEAR_FOG
    // The fog's strength runs from the start value at the fog start to the
    // end value at its end; FOG is the share of the unfogged colour.
    float depth = dot(p, WorldView[2]);
    float f = saturate(depth * FogParams.x + FogParams.y);
    output.Fog = saturate(FogParams.z + f * FogParams.w);
#endif
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
#ifdef TEXTURE
    return tex2D(DiffuseMap, input.UV) * input.Colour;
#else
    return input.Colour;
#endif
}
