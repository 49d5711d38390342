// Unlit geometry given in world space: the scene's lines (vertex colour)
// and, with TEXTURE, textured strips such as wires and the sky box faces
// (vertex colour times stage 0). LINEAR_FOG adds the scene fog; with
// SKY_BOX it blends the sky towards the fog colour in the pixel shader.
// Vertex constants: c0-c3 world x view x projection (register n holds
// column n), c4-c6 world x view, c8 fog = (-scale, end x scale,
// 1 - end value, end value - start value). Sky pixel constants: c0 the fog
// colour, c1.x the share of fog.

#if defined(LINEAR_FOG) && !defined(SKY_BOX)
#define VERTEX_FOG
#endif

float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 FogParams : register(c8);
sampler DiffuseMap : register(s0);
float4 SkyFogColour : register(c0);
float4 SkyFogAmount : register(c1);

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
#ifdef VERTEX_FOG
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
#ifdef VERTEX_FOG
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
    float4 colour = tex2D(DiffuseMap, input.UV) * input.Colour;
#else
    float4 colour = input.Colour;
#endif
#if defined(SKY_BOX) && defined(LINEAR_FOG)
    colour.rgb = lerp(colour.rgb, SkyFogColour.rgb, saturate(SkyFogAmount.x));
#endif
    return colour;
}
