// Lit geometry of low detail: the light is worked out per vertex, the
// pixel stage only textures, shadows and fades. One light per pass as in
// the per-pixel pass; the sun's pass (SKYLIGHT) adds the sky's ambient.
//
// Vertex constants: c0-c3 world x view x projection, c4-c6 world x view,
// c8 camera (unit pass), c8-c11 view space to shadow-map space, c12 fog,
// c13-c14 texture transform, c15 global alpha in w, c16 parcel-fade plane,
// c17 (underwater scale, -, -, underwater fog), c18 view-space up, c19
// ambient, c20 (specular, gloss, bump, self-illumination) scales, c21 light
// direction (towards the light) or view-space position, c22 light colour,
// c23 attenuation, c24 spot direction (towards the light), c25 cone
// angles, c26 underwater light scale and water colour, c27 on bones or
// tween factors. Pixel constants: c0 player or unit-pass colour, c1 fade
// colour. Stages: 0 diffuse, 1 specular, 3 shadow map.

#define DEFORM_FROM_C27

#if defined(POINT_LIGHT) || defined(SPOT_LIGHT) || defined(PROJECTED_SPOT_LIGHT)
#define LOCAL_LIGHT
#endif

struct Interpolants
{
    float4 Position : POSITION;
    float2 UV : TEXCOORD0;
    float4 LightSpace : TEXCOORD1;
    float2 Amounts : TEXCOORD2; // parcel-fade distance, underwater amount
    float3 Direct : TEXCOORD3;  // the light's diffuse share, before shadow
    float3 Ambient : TEXCOORD4;
    float4 Water : TEXCOORD5;   // light scale, water colour
    float4 Colour : COLOR0;
    float3 Specular : COLOR1;
    float Fog : FOG;
};

float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 LightMatrix[4] : register(c8);
float4 FogParams : register(c12);
float4 TexTransform[2] : register(c13);
float4 GlobalColour : register(c15);
float4 ParcelPlane : register(c16);
float4 UnderwaterScales : register(c17);
float4 SkyUp : register(c18);
float4 Ambient : register(c19);
float4 Scales : register(c20);
float4 LightVector : register(c21);
float4 LightColour : register(c22);
float4 Attenuation : register(c23);
float4 SpotDirection : register(c24);
float4 Cone : register(c25);
float4 UnderwaterParams : register(c26);

#define GENERIC_TWEEN_NORMALS
#include "deform.h"
#include "generic.h"


#include "light.h"

Interpolants VertexShader(VertexInput input)
{
    float4 position = float4(input.Position.xyz, 1);
    float3 normal = input.Normal, tangent = float3(0, 0, 0), binormal = float3(0, 0, 0);
    DeformGenericVertex(input, position, normal, tangent, binormal);

    Interpolants output;
    output.Position = ProjectGenericVertex(position);
    output.UV = input.UV;
    output.LightSpace = float4(0, 0, 0, 1);
    output.Amounts = float2(0, 0);
    output.Direct = float3(0, 0, 0);
    output.Ambient = float3(0, 0, 0);
    output.Water = float4(1, 0, 0, 0);
    output.Colour = float4(1, 1, 1, GlobalColour.w);
    output.Specular = float3(0, 0, 0);
    output.Fog = 1;

#ifndef UNITPASS_INVZCOMP
    float3 view = float3(dot(position, WorldView[0]), dot(position, WorldView[1]), dot(position, WorldView[2]));
    float3 n = normalize(float3(dot(normal, WorldView[0].xyz), dot(normal, WorldView[1].xyz),
                                dot(normal, WorldView[2].xyz)));
#ifdef TEXTURE_TRANSFORM
    output.UV = float2(dot(float4(input.UV, 1, 0), TexTransform[0]), dot(float4(input.UV, 1, 0), TexTransform[1]));
#endif
#ifdef PER_VERTEX_DIFFUSE_COLOR
    output.Colour = float4(input.Colour.rgb, input.Colour.a * GlobalColour.w);
#endif

#ifdef LOCAL_LIGHT
    float3 toLight = LightVector.xyz - view;
    float distance = length(toLight);
    toLight /= max(distance, 1e-6);
    float strength = AttenuationAt(distance);
#if defined(SPOT_LIGHT) || defined(PROJECTED_SPOT_LIGHT)
    strength *= ConeAt(toLight);
#endif
#else
    float3 toLight = normalize(LightVector.xyz);
    float strength = 1;
#endif
    float nDotL = saturate(dot(n, toLight));
    output.Direct = LightColour.rgb * (nDotL * strength);
    float3 halfway = normalize(toLight + normalize(-view));
    float highlight = nDotL > 0 ? pow(saturate(dot(n, halfway)), max(Scales.y, 1)) : 0;
    output.Specular = LightColour.rgb * (Scales.x * highlight * strength);
#ifdef SKYLIGHT
    output.Ambient = Ambient.rgb * (1 + dot(n, SkyUp.xyz));
#endif

#ifdef LINEAR_FOG
    output.Fog = FogParams.z + FogParams.w * saturate(view.z * FogParams.x + FogParams.y);
#endif
#ifdef SELECTION_FOG
    output.Fog = 1 - FogParams.w;
#endif
#ifdef SHADOW
    float4 v4 = float4(view, 1);
    output.LightSpace = float4(dot(v4, LightMatrix[0]), dot(v4, LightMatrix[1]), dot(v4, LightMatrix[2]),
                               dot(v4, LightMatrix[3]));
#endif
#ifdef UNDERWATER
    output.Amounts.y = saturate(length(view) * UnderwaterScales.x + UnderwaterScales.w);
    output.Water = UnderwaterParams;
#endif
#ifdef PARCELFADE
    output.Amounts.x = dot(position, ParcelPlane);
#endif
#endif
    return output;
}

float4 PlayerColour : register(c0);
float4 FadeColour : register(c1);

sampler DiffuseMap : register(s0);
sampler SpecularMap : register(s1);
sampler ShadowMap : register(s3);

struct PixelInput
{
    float2 UV : TEXCOORD0;
    float4 LightSpace : TEXCOORD1;
    float2 Amounts : TEXCOORD2;
    float3 Direct : TEXCOORD3;
    float3 Ambient : TEXCOORD4;
    float4 Water : TEXCOORD5;
    float4 Colour : COLOR0;
    float3 Specular : COLOR1;
};

float4 PixelShader(PixelInput input) : COLOR
{
#ifdef UNITPASS_INVZCOMP
    return PlayerColour;
#else
#ifdef DIFF
    float4 diffuse = tex2D(DiffuseMap, input.UV);
#ifdef MULTI_COLOR
    diffuse = float4(diffuse.rgb + PlayerColour.rgb * diffuse.a, 1);
#endif
#ifndef OPACITY
    diffuse.a = 1;
#endif
#else
    float4 diffuse = float4(1, 1, 1, 1);
#endif
    diffuse *= input.Colour;

    float shadow = 1;
#ifdef SHADOW
    // The stored depth nearest the sun against this pixel's.
    float4 shadowAt = input.LightSpace / input.LightSpace.w;
    shadow = shadowAt.z <= tex2D(ShadowMap, shadowAt.xy).r ? 1 : 0;
#endif
    float3 colour = diffuse.rgb * (input.Ambient + input.Direct * shadow);
#ifdef SPEC
    float4 specularMap = tex2D(SpecularMap, input.UV);
#ifdef GLOSS
    colour += specularMap.rgb * input.Specular * (shadow * specularMap.a);
#else
    colour += specularMap.rgb * input.Specular * shadow;
#endif
#endif
#ifdef UNDERWATER
    colour = lerp(colour * input.Water.x, input.Water.yzw, input.Amounts.y);
#endif
#ifdef PARCELFADE
    colour = lerp(colour, FadeColour.rgb, saturate(input.Amounts.x));
#endif
    return float4(colour, diffuse.a);
#endif
}
