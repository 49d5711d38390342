// Lens flares: one screen-facing quad a flare, six vertices each carrying
// the flare's world position, its colour, the uv of its corner, the corner
// (x, y) of ±0.5 and the size in pixels. The quad keeps its size on the
// screen whatever its distance; its depth is the flare point's.
// Vertex constants: c0-c3 projection (register n holds column n), c4-c6
// view, c7 the effect's up row (kept for the files), c8.xy the viewport's
// width and height in pixels, c9 fog = (-scale, end x scale, 1 - end
// value, end value - start value) with LINEAR_FOG.
// FLARE_OCCLUSION is the visibility test: the same quad, drawn with colour
// writes off, counted by an occlusion query.

float4 Projection[4] : register(c0);
float4 View[3] : register(c4);
float4 FlareUp : register(c7);
float4 ScreenSize : register(c8);
float4 FogParams : register(c9);
sampler FlareMap : register(s0);

struct VertexInput
{
    float4 Position : POSITION0;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
    float3 Corner : TEXCOORD1;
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
    float4 world = float4(input.Position.xyz, 1);
    float4 v = float4(dot(world, View[0]), dot(world, View[1]), dot(world, View[2]), 1);
    float4 clip = float4(dot(v, Projection[0]), dot(v, Projection[1]), dot(v, Projection[2]), dot(v, Projection[3]));
    // Pixels to clip units: two clip units span the screen, scaled by w so
    // the offset survives the perspective divide.
    float2 pixels = input.Corner.xy * input.Corner.z;
    float2 toClip = float2(ScreenSize.x > 0 ? 2.0 / ScreenSize.x : 0.0, ScreenSize.y > 0 ? 2.0 / ScreenSize.y : 0.0);
    clip.xy += pixels * toClip * clip.w;
    Interpolants output;
    output.Position = clip;
    output.Colour = input.Colour;
    output.UV = input.UV;
#ifdef LINEAR_FOG
    float f = saturate(v.z * FogParams.x + FogParams.y);
    output.Fog = saturate(FogParams.z + f * FogParams.w);
#endif
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
#ifdef FLARE_OCCLUSION
    return float4(1, 1, 1, 1);
#else
    return tex2D(FlareMap, input.UV) * input.Colour;
#endif
}
