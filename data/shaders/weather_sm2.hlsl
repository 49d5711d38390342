// Weather particles (snow, rain streaks, sandstorm puffs): each particle is
// six vertices sharing one world position; the quad is built here in view
// space. Vertex input: position, colour, uv, corner (x, y), (rotation
// angle, size, lift), axis. The corner is turned by the angle and scaled
// by the size; its y runs along the axis as seen from the camera (rain
// streaks follow their motion), and the centre is lifted along the axis.
// Vertex constants: c0-c3 projection (register n holds column n), c4-c6
// view, c10 fog = (-scale, end x scale, 1 - end value, end value - start
// value), c11.xy one texel of the distance buffer (SOFT).
// SOFT fades a particle where it meets the scene's depth in the distance
// buffer on stage 1 (z / w, as the distance pass stores it).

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

Interpolants VertexShader(VertexInput input)
{
    float4 centre = float4(input.Position.xyz + input.Axis * input.Shape.z, 1);
    float3 v = float3(dot(centre, View[0]), dot(centre, View[1]), dot(centre, View[2]));
    float2 up = float2(dot(input.Axis, View[0].xyz), dot(input.Axis, View[1].xyz));
    float len = length(up);
    up = len > 0.0001 ? up / len : float2(0, 1);
    float2 right = float2(up.y, -up.x);
    float s = sin(input.Shape.x);
    float c = cos(input.Shape.x);
    float2 corner = float2(input.Corner.x * c - input.Corner.y * s, input.Corner.x * s + input.Corner.y * c);
    v.xy += (corner.x * right + corner.y * up) * input.Shape.y;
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
#ifdef SOFT
    float scene = tex2D(DistanceMap, input.Screen.xy / input.Screen.w).r;
    float own = input.Screen.z / input.Screen.w;
    colour.a *= saturate((scene - own) * 400.0);
#endif
    return colour;
}
