// What the effects' particles and the weather's share: six vertices a quad
// carrying the particle's state, the corner placed in view space, the
// projection, fog and the fade against the distance buffer.
// Vertex constants: c0-c3 projection (register n holds column n), c4-c6
// view, c10 fog = (-scale, end x scale, 1 - end value, end value - start
// value), c11.xy one texel of the distance buffer.
// The fade reads the distance buffer on stage 1 (z / w, as the distance
// pass stores it).

float4 Projection[4] : register(c0);
float4 View[3] : register(c4);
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

// The axis as the camera sees it, of length 1 (straight up when it points
// at the camera).
float2 ScreenAxis(float3 axis)
{
    float2 along = float2(dot(axis, View[0].xyz), dot(axis, View[1].xyz));
    float len = length(along);
    return len > 0.0001 ? along / len : float2(0, 1);
}

// The placed corner v (view space) projected, with the particle's colour,
// uv, its place in the distance buffer and its fog.
Interpolants ProjectCorner(VertexInput input, float3 v)
{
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

// The particle's colour faded where it meets the scene's depth.
float4 FadeAtScene(float4 colour, float4 screen)
{
    float scene = tex2D(DistanceMap, screen.xy / screen.w).r;
    float own = screen.z / screen.w;
    colour.a *= saturate((scene - own) * 400.0);
    return colour;
}
