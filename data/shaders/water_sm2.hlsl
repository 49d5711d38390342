// Water surface of lakes and rivers: two scrolling layers of the dot3 bump
// texture ruffle the surface; the reflection (the scene's mirrored buffer,
// or the environment cube on the simple path) and the refraction (the
// scene's buffer below the surface, or the water colour) are mixed by a
// Fresnel term; the water colour thickens with depth; foam lines the
// banks; the sun adds its highlight (SPECULAR).
//
// Switches: SHADOW (shadow buffer darkens the highlight), TEXCOORDS (river
// vertices: ground height and fall, then two scrolled pairs), LINEAR_FOG,
// WATER_REFRACTION_LOW (simple set-up: blended over the scene),
// WATER_REFRACTION (the refraction buffer), CLOUD_SHADOW.
//
// Vertex constants: c0-c3 world x view x projection (columns), c4-c6 world
// x view, c7 camera, c8 the pass vector, c9 (-fog density, water level, 0,
// seconds), c10-c13 the shadow texture matrix (columns), c14 fog, c15-c16
// the cloud texture matrix (columns).
// Pixel constants: c0 -specular x sun (x, z, y), c1 sun colour, c2
// (gloss, 0, 1 - opacity, opacity), c3 water colour, c4 cloud values (the
// clear share of the sky, the contrast; the cloud image is 1 where clear),
// c5 ambient-lit and c6 sun-lit water colour, c7 the water vector (w: 1 when
// the reflection buffer is bound), c8 and c9 the refraction and reflection
// distortion scales.
// Samplers: s0 refraction buffer (WATER_REFRACTION) or environment cube,
// s1 reflection buffer, s2 bump, s4 shadow buffer, s5 clouds.

#if defined(WATER_REFRACTION_LOW) || !defined(WATER_REFRACTION)
#define WATER_ENVIRONMENT
#endif

struct Interpolants
{
    float4 Position : POSITION;
    float4 Screen : TEXCOORD0;   // clip x, y, w, water depth
    float4 Bump : TEXCOORD1;     // two bump layers
    float4 ToEye : TEXCOORD2;    // surface to camera, transmission
    float4 Shadow : TEXCOORD3;   // shadow texture position
    float4 Cloud : TEXCOORD4;    // cloud texture position, fall
    float4 Colour : COLOR0;
    float Fog : FOG;
};

struct PixelInput
{
    float4 Screen : TEXCOORD0;
    float4 Bump : TEXCOORD1;
    float4 ToEye : TEXCOORD2;
    float4 Shadow : TEXCOORD3;
    float4 Cloud : TEXCOORD4;
    float4 Colour : COLOR0;
};

#include "water.h"

float4 ShadowMatrix[4] : register(c10);
float4 FogParams : register(c14);
float4 CloudMatrix[2] : register(c15);

Interpolants VertexShader(VertexInput input)
{
    float4 p = float4(input.Position.xyz, 1);
    Interpolants output;
    output.Position = float4(dot(p, WorldViewProj[0]), dot(p, WorldViewProj[1]), dot(p, WorldViewProj[2]),
                             dot(p, WorldViewProj[3]));
    float depth = max(input.Position.y - input.Ground.x, 0);
    output.Screen = float4(output.Position.x, output.Position.y, output.Position.w, depth);
    float t = WaterParams.w;
#ifdef TEXCOORDS
    output.Bump = float4(input.Layer0 * 0.25, input.Layer1 * 0.25);
    float fall = input.Ground.y;
#else
    output.Bump = float4(p.xz * 0.06 + float2(0.011, 0.007) * t, p.zx * 0.045 - float2(0.008, 0.013) * t);
    float fall = 0;
#endif
    float3 toEye = Camera.xyz - p.xyz;
    // Light through the water column fades with depth.
    output.ToEye = float4(toEye, exp(WaterParams.x * depth));
#ifdef SHADOW
    output.Shadow = float4(dot(p, ShadowMatrix[0]), dot(p, ShadowMatrix[1]), dot(p, ShadowMatrix[2]),
                           dot(p, ShadowMatrix[3]));
#else
    output.Shadow = float4(0, 0, 0, 1);
#endif
    float3 view = float3(dot(p, WorldView[0]), dot(p, WorldView[1]), dot(p, WorldView[2]));
#ifdef CLOUD_SHADOW
    float4 v4 = float4(view, 1);
    output.Cloud = float4(dot(v4, CloudMatrix[0]), dot(v4, CloudMatrix[1]), 0, fall);
#else
    output.Cloud = float4(0, 0, 0, fall);
#endif
    output.Colour = input.Colour;
#ifdef LINEAR_FOG
    output.Fog = saturate(view.z * FogParams.x + FogParams.y);
#else
    output.Fog = 1;
#endif
    return output;
}

float4 SunVector : register(c0);
float4 SunColour : register(c1);
float4 Surface : register(c2);
float4 WaterColour : register(c3);
float4 CloudValues : register(c4);
float4 AmbientWater : register(c5);
float4 SunWater : register(c6);
float4 WaterVector : register(c7);
float4 RefractionScale : register(c8);
float4 ReflectionScale : register(c9);
#ifdef WATER_REFRACTION
sampler RefractionMap : register(s0);
#else
samplerCUBE EnvironmentMap : register(s0);
#endif
sampler ReflectionMap : register(s1);
sampler BumpMap : register(s2);
sampler ShadowMap : register(s4);
sampler CloudMap : register(s5);

float4 PixelShader(PixelInput input) : COLOR
{
    // The normal in bump space (x, z, y): two layers averaged.
    float3 bump = tex2D(BumpMap, input.Bump.xy).rgb + tex2D(BumpMap, input.Bump.zw).rgb - 1;
    float3 normal = normalize(float3(bump.x, bump.z * 0.5 + 1.0, bump.y));
    float3 eye = normalize(input.ToEye.xyz);
    float facing = saturate(dot(normal, eye));
    float fresnel = 0.05 + 0.95 * pow(1 - facing, 4);

    // Where the buffers hold this pixel: the reflection is drawn upside
    // down (its projection's y is negated).
    float2 ndc = input.Screen.xy / input.Screen.z;
    float2 screen = float2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float3 reflection;
    if (WaterVector.w > 0.5)
        reflection = tex2D(ReflectionMap, float2(screen.x, 1 - screen.y) + normal.xz * ReflectionScale.xy * 0.1).rgb;
    else
    {
#ifdef WATER_ENVIRONMENT
        reflection = texCUBE(EnvironmentMap, reflect(-eye, normal)).rgb;
#else
        reflection = tex2D(ReflectionMap, float2(screen.x, 1 - screen.y)).rgb;
#endif
    }

    float transmission = input.ToEye.w;
    float3 body = AmbientWater.rgb + SunWater.rgb;
#ifdef WATER_REFRACTION
    float3 below = tex2D(RefractionMap, screen + normal.xz * RefractionScale.xy * 0.1).rgb;
    // Clear water shows the ground below; deep or opaque water its colour.
    float3 refraction = lerp(body, below, saturate(transmission * (1 - Surface.w) + Surface.z));
#else
    float3 refraction = body;
#endif
    float3 colour = lerp(refraction, reflection, fresnel);

    // Foam where the water is shallow and on falling water.
    float foam = saturate(1 - input.Screen.w * 2.5) + input.Cloud.w * 0.6;
    colour = lerp(colour, float3(0.9, 0.95, 0.95), saturate(foam * (bump.y * 0.5 + 0.5)));

#ifdef SPECULAR
    float3 sun = normalize(SunVector.xzy);
    float highlight = pow(saturate(dot(reflect(-eye, normal), -sun)), Surface.x);
#ifdef SHADOW
    highlight *= tex2Dproj(ShadowMap, input.Shadow).r;
#endif
    colour += SunColour.rgb * highlight;
#endif
#ifdef CLOUD_SHADOW
    colour *= lerp(1, tex2D(CloudMap, input.Cloud.xy).r, saturate((1 - CloudValues.x) * CloudValues.y));
#endif

#ifdef WATER_REFRACTION_LOW
    // Blended as src + dest x alpha: alpha lets the scene through.
    float through = Surface.z * transmission * (1 - fresnel);
    return float4(colour * (1 - through), through);
#else
    return float4(colour, input.Colour.a);
#endif
}
