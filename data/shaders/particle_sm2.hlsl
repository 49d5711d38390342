// Particles of the effects: six vertices a quad (twelve a tape segment),
// every vertex carrying its particle's whole state; this shader places the
// corner. Vertex input: position (world), colour, uv, corner (x, y) of
// ±0.5, (angle, size, depth), direction of travel.
// Vertex constants: c0-c3 projection (register n holds column n), c4-c6
// view, c7-c9 the quad axes (normal, first and second axis of a flat
// quad), c10 fog = (-scale, end x scale, 1 - end value, end value - start
// value), c11.xy one texel of the distance buffer (VOLUMETRIC_RENDERING).
// The shapes:
//   PARTICLE_SPRITE, PARTICLE_CLOUD: facing the camera, turned by the angle;
//   PARTICLE_BILLBOARD: lying in the plane of the second and third axes
//     (ground marks, rings on water), turned by the angle;
//   PARTICLE_TRAIL: facing the camera, stretched along the direction of
//     travel as the camera sees it, depth long and size wide;
//   PARTICLE_TAPE: a ribbon across the direction of travel, size wide,
//     corner x the side (0 the centre line), facing the camera.
// VOLUMETRIC_RENDERING fades a particle where it meets the scene's depth in
// the distance buffer on stage 1 (z / w, as the distance pass stores it).

float4 Projection[4] : register(c0);
float4 View[3] : register(c4);
float4 Axes[3] : register(c7);
float4 FogParams : register(c10);
float4 DistanceTexel : register(c11);
sampler ParticleMap : register(s0);
sampler DistanceMap : register(s1);

struct VertexInput
{
    float4 Position : POSITION0;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
    float2 Corner : TEXCOORD1;
    float3 Shape : TEXCOORD2;
    float3 Axis : TEXCOORD3;
};

struct Interpolants
{
    float4 Position : POSITION;
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
    float4 Screen : TEXCOORD1;
#ifdef LINEAR_FOG
    float Fog : FOG;
#endif
};

struct PixelInput
{
    float4 Colour : COLOR0;
    float2 UV : TEXCOORD0;
    float4 Screen : TEXCOORD1;
};

float3 ToView(float3 world)
{
    float4 p = float4(world, 1);
    return float3(dot(p, View[0]), dot(p, View[1]), dot(p, View[2]));
}

float2 Turn(float2 corner, float angle)
{
    float s = sin(angle);
    float c = cos(angle);
    return float2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
}

Interpolants VertexShader(VertexInput input)
{
    float angle = input.Shape.x;
    float size = input.Shape.y;
    float depth = input.Shape.z;
    float3 v;
#if defined(PARTICLE_BILLBOARD)
    float2 corner = Turn(input.Corner, angle) * size;
    v = ToView(input.Position.xyz + Axes[1].xyz * corner.x + Axes[2].xyz * corner.y);
#elif defined(PARTICLE_TRAIL) || defined(PARTICLE_TAPE)
    v = ToView(input.Position.xyz);
    float2 along = float2(dot(input.Axis, View[0].xyz), dot(input.Axis, View[1].xyz));
    float len = length(along);
    along = len > 0.0001 ? along / len : float2(0, 1);
    float2 across = float2(along.y, -along.x);
#if defined(PARTICLE_TRAIL)
    v.xy += across * (input.Corner.x * size) + along * (input.Corner.y * depth);
#else
    v.xy += across * (input.Corner.x * size);
#endif
#else
    v = ToView(input.Position.xyz);
    v.xy += Turn(input.Corner, angle) * size;
#endif
    float4 p = float4(v, 1);
    Interpolants output;
    output.Position = float4(dot(p, Projection[0]), dot(p, Projection[1]), dot(p, Projection[2]),
                             dot(p, Projection[3]));
    output.Colour = input.Colour;
    output.UV = input.UV;
    // Texture position of the pixel in the distance buffer (projective),
    // and the particle's own z / w.
    float w = output.Position.w;
    output.Screen = float4((output.Position.x + w) * 0.5 + DistanceTexel.x * 0.5 * w,
                           (w - output.Position.y) * 0.5 + DistanceTexel.y * 0.5 * w, output.Position.z, w);
#ifdef LINEAR_FOG
    float f = saturate(v.z * FogParams.x + FogParams.y);
    output.Fog = saturate(FogParams.z + f * FogParams.w);
#endif
    return output;
}

float4 PixelShader(PixelInput input) : COLOR
{
    float4 colour = tex2D(ParticleMap, input.UV) * input.Colour;
#ifdef VOLUMETRIC_RENDERING
    float scene = tex2D(DistanceMap, input.Screen.xy / input.Screen.w).r;
    float own = input.Screen.z / input.Screen.w;
    colour.a *= saturate((scene - own) * 400.0);
#endif
    return colour;
}
