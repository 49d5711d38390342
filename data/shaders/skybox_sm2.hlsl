// Sky box: each face textured, drawn at the far plane (the projection in
// c0-c3 pins the depth). LINEAR_FOG (pixel shader) blends the sky towards
// the fog colour: pixel c0 = (fog r, g, b, 1), c1.x = the share of fog.

float4 WorldViewProj[4] : register(c0);
float4 SkyFogColour : register(c0);
float4 SkyFogAmount : register(c1);
sampler SkyMap : register(s0);

struct VertexInput
{
    float4 Position : POSITION0;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
};

struct Interpolants
{
    float4 Position : POSITION;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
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
    output.UV = input.UV;
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
    float4 sky = tex2D(SkyMap, input.UV) * input.Colour;
#ifdef LINEAR_FOG
    sky.rgb = lerp(sky.rgb, SkyFogColour.rgb, saturate(SkyFogAmount.x));
#endif
    return sky;
}
