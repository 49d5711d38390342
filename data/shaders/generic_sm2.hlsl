// Lit geometry, one light per pass (the material's per-pixel pass). The
// sun's pass (SKYLIGHT) adds the sky's ambient light, reflection and
// self-illumination; further lights add their own light only.
//
// Vertex constants: c0-c3 world x view x projection, c4-c6 world x view,
// c8 camera (unit pass), c8-c11 view space to shadow-map or projected-image
// space, c12 fog, c13-c14 texture transform, c15 (gradient flip, global
// alpha), c16-c17 underwater, c18-c19 view space to cloud texture, c20
// parcel-fade plane, c21 on bones or tween factors (deform.h).
// Pixel constants: c0 view-space up, c1 ambient, c2 (specular, gloss, bump,
// self-illumination) scales, c3 light direction (towards the light) or
// view-space position, c4 light colour, c5 attenuation (or the underwater
// sun), c6 spot direction (towards the light) or the cloud values (clear
// share of the sky, contrast), c7 cone
// angles, c8-c10 view to world, c11 (reflection, refraction) scales,
// c12-c15 projection, c18 player colour, c19 fade colour, c20 unit colour.
// Stages: 0 diffuse, 1 specular, 2 normal, 3 shadow map or projected
// image, 4 reflection, 5 self-illumination or what refraction sees, 6
// clouds, 7 caustics.

#if defined(POINT_LIGHT) || defined(SPOT_LIGHT) || defined(PROJECTED_SPOT_LIGHT)
#define LOCAL_LIGHT
#endif
#if defined(SHADOW) || defined(PROJECTED_SPOT_LIGHT)
#define LIGHT_SPACE
#endif

struct Interpolants
{
    float4 Position : POSITION;
    float4 UV : TEXCOORD0;       // diffuse uv, cloud uv
    float4 Normal : TEXCOORD1;   // view space; w: parcel-fade distance
    float4 View : TEXCOORD2;     // view-space position; w: underwater amount
    float3 Tangent : TEXCOORD3;  // view space
    float3 Binormal : TEXCOORD4; // view space
    float4 LightSpace : TEXCOORD5;
    float2 CausticsUV : TEXCOORD6;
    float4 Colour : COLOR0;
    float Fog : FOG;
};

float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 LightMatrix[4] : register(c8);
float4 FogParams : register(c12);
float4 TexTransform[2] : register(c13);
float4 GlobalColour : register(c15);
float4 UnderwaterParams : register(c16);
float4 UnderwaterScales : register(c17);
float4 CloudProjection[2] : register(c18);
float4 ParcelPlane : register(c20);

#define GENERIC_TWEEN_NORMALS
#define GENERIC_TANGENTS
#include "deform.h"
#include "generic.h"


float3 ToView(float4 p)
{
    return float3(dot(p, WorldView[0]), dot(p, WorldView[1]), dot(p, WorldView[2]));
}

float3 VectorToView(float3 v)
{
    return float3(dot(v, WorldView[0].xyz), dot(v, WorldView[1].xyz), dot(v, WorldView[2].xyz));
}

Interpolants VertexShader(VertexInput input)
{
    float4 position = float4(input.Position.xyz, 1);
    float3 normal = input.Normal;
#ifdef TWEENING
    float3 tangent = float3(0, 0, 0);
    float3 binormal = float3(0, 0, 0);
#else
    float3 tangent = input.Tangent;
    float3 binormal = input.Binormal;
#endif
    DeformGenericVertex(input, position, normal, tangent, binormal);

    Interpolants output;
    output.Position = ProjectGenericVertex(position);
    float3 view = ToView(position);
    output.View = float4(view, 0);
    output.UV = float4(input.UV, 0, 0);
    output.Normal = float4(0, 0, 1, 0);
    output.Tangent = float3(1, 0, 0);
    output.Binormal = float3(0, 1, 0);
    output.LightSpace = float4(0, 0, 0, 1);
    output.CausticsUV = float2(0, 0);
    output.Colour = float4(1, 1, 1, GlobalColour.w);
    output.Fog = 1;

#ifndef UNITPASS_INVZCOMP
#ifdef TEXTURE_TRANSFORM
    output.UV.xy = float2(dot(float4(input.UV, 1, 0), TexTransform[0]), dot(float4(input.UV, 1, 0), TexTransform[1]));
#endif
    float3 n = normalize(VectorToView(normal));
    // The tangent frame: the vertex's own with true gradients, otherwise
    // the tangent alone with the binormal built from it, turned by the
    // gradient flip of c15 (x 0 and y 1 turn it over).
    float3 t = VectorToView(tangent);
    t = t - n * dot(n, t);
    if (dot(t, t) < 1e-8)
        t = cross(n, abs(n.y) < 0.9 ? float3(0, 1, 0) : float3(1, 0, 0));
    t = normalize(t);
#ifdef TRUE_GRADIENTS
    float3 b = normalize(VectorToView(binormal));
#else
    float3 b = cross(n, t) * (GlobalColour.y > GlobalColour.x ? -1 : 1);
#endif
    output.Normal = float4(n, 0);
    output.Tangent = t;
    output.Binormal = b;
#ifdef PER_VERTEX_DIFFUSE_COLOR
    output.Colour = float4(input.Colour.rgb, input.Colour.a * GlobalColour.w);
#endif
#ifdef LINEAR_FOG
    output.Fog = FogParams.z + FogParams.w * saturate(view.z * FogParams.x + FogParams.y);
#endif
#ifdef SELECTION_FOG
    output.Fog = 1 - FogParams.w;
#endif
#if defined(SHADOW) || defined(PROJECTED_SPOT_LIGHT)
    float4 v4 = float4(view, 1);
    output.LightSpace = float4(dot(v4, LightMatrix[0]), dot(v4, LightMatrix[1]), dot(v4, LightMatrix[2]),
                               dot(v4, LightMatrix[3]));
#endif
#ifdef CLOUD_SHADOW
    output.UV.zw = float2(dot(float4(view, 1), CloudProjection[0]), dot(float4(view, 1), CloudProjection[1]));
#endif
#ifdef UNDERWATER
    // Deeper in view, more water between eye and surface.
    output.View.w = saturate(length(view) * UnderwaterScales.x + UnderwaterScales.w);
#ifdef CAUSTICS
    output.CausticsUV = position.xz * UnderwaterScales.x;
#endif
#endif
#ifdef PARCELFADE
    output.Normal.w = dot(position, ParcelPlane);
#endif
#endif
    return output;
}

float4 SkyUp : register(c0);
float4 Ambient : register(c1);
float4 Scales : register(c2);
float4 LightVector : register(c3);
float4 LightColour : register(c4);
float4 Attenuation : register(c5);
float4 SpotDirection : register(c6);
float4 Cone : register(c7);
float4 ViewToWorld[3] : register(c8);
float4 MapScales : register(c11);
float4 Projection[4] : register(c12);
float4 PlayerColour : register(c18);
float4 FadeColour : register(c19);
float4 UnitColour : register(c20);

sampler DiffuseMap : register(s0);
sampler SpecularMap : register(s1);
sampler NormalMap : register(s2);
sampler LightMap : register(s3);
sampler ReflectionMap : register(s4);
sampler IllumMap : register(s5);
sampler CloudMap : register(s6);
sampler CausticsMap : register(s7);

struct PixelInput
{
    float4 UV : TEXCOORD0;
    float4 Normal : TEXCOORD1;
    float4 View : TEXCOORD2;
    float3 Tangent : TEXCOORD3;
    float3 Binormal : TEXCOORD4;
    float4 LightSpace : TEXCOORD5;
    float2 CausticsUV : TEXCOORD6;
    float4 Colour : COLOR0;
};

#include "light.h"

float4 PixelShader(PixelInput input) : COLOR
{
#ifdef UNITPASS_INVZCOMP
    return UnitColour;
#else
    float3 eye = normalize(-input.View.xyz);
    float2 uv = input.UV.xy;
    float3 n = normalize(input.Normal.xyz);

#ifdef NORM
#ifdef OFFSET
    // Parallax: the height in the normal map's alpha shifts the lookup
    // along the view direction in texture space.
    float height = tex2D(NormalMap, uv).a;
    float2 eyeTS = float2(dot(eye, input.Tangent), -dot(eye, input.Binormal));
    uv += eyeTS * ((height - 0.5) * 0.04 * Scales.z);
#endif
    float4 packed = tex2D(NormalMap, uv);
#ifdef NORM_DXT5
    float2 nxy = float2(packed.a, packed.g) * 2 - 1;
    float3 nts = float3(nxy, sqrt(saturate(1 - dot(nxy, nxy))));
#else
    float3 nts = packed.rgb * 2 - 1;
#endif
    n = normalize(input.Tangent * nts.x + input.Binormal * nts.y + n * nts.z);
#endif

#ifdef DIFF
    float4 diffuse = tex2D(DiffuseMap, uv);
#ifdef MULTI_COLOR
    // The alpha marks the player-colour area (its brightness).
    diffuse = float4(diffuse.rgb + PlayerColour.rgb * diffuse.a, 1);
#endif
#ifndef OPACITY
    diffuse.a = 1;
#endif
#else
    float4 diffuse = float4(1, 1, 1, 1);
#endif
    diffuse *= input.Colour;

    // The light: direction towards it, its strength at this pixel.
#ifdef LOCAL_LIGHT
    float3 toLight = LightVector.xyz - input.View.xyz;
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
    float3 lightColour = LightColour.rgb;
#ifdef PROJECTED_SPOT_LIGHT
    lightColour *= input.LightSpace.w > 0 ? tex2Dproj(LightMap, input.LightSpace).rgb : float3(0, 0, 0);
#endif
#ifdef SHADOW
    // The stored depth nearest the sun against this pixel's, for depth
    // textures and colour-stored depths alike.
    float4 shadowAt = input.LightSpace / input.LightSpace.w;
    strength *= shadowAt.z <= tex2D(LightMap, shadowAt.xy).r ? 1 : 0;
#endif
#ifdef CLOUD_SHADOW
    // The cloud image is 1 where the sky is clear, darker under clouds; c6
    // holds the clear share of the sky and the contrast: the cloudier the
    // sky, the more of the image's shade falls on the sun's light.
    float cloud = tex2D(CloudMap, input.UV.zw).r;
    strength *= lerp(1, cloud, saturate((1 - SpotDirection.x) * SpotDirection.y));
#endif

    float nDotL = saturate(dot(n, toLight));
    float3 lit = lightColour * (nDotL * strength);
    float3 colour = diffuse.rgb * lit;

#ifdef SKYLIGHT
    // The sky's light from above, none from straight below.
    float3 ambient = Ambient.rgb * (1 + dot(n, SkyUp.xyz));
    colour += diffuse.rgb * ambient;
#endif

#ifdef SPEC
    float4 specularMap = tex2D(SpecularMap, uv);
#ifdef GLOSS
    float gloss = max(Scales.y * specularMap.a, 1);
#else
    float gloss = max(Scales.y, 1);
#endif
    float3 halfway = normalize(toLight + eye);
    float highlight = nDotL > 0 ? pow(saturate(dot(n, halfway)), gloss) : 0;
    colour += specularMap.rgb * lightColour * (Scales.x * highlight * strength);
#if defined(REFLECT) && defined(SKYLIGHT)
    float3 r = reflect(-eye, n);
    float3 world = float3(dot(r, ViewToWorld[0].xyz), dot(r, ViewToWorld[1].xyz), dot(r, ViewToWorld[2].xyz));
    colour += tex2D(ReflectionMap, world.xz * 0.5 + 0.5).rgb * specularMap.rgb * MapScales.x;
#endif
#endif

#ifdef SELF_ILLUMINATION
    colour += tex2D(IllumMap, uv).rgb * Scales.w;
#endif

#ifdef UNDERWATER
    // Underwater: the sun's light scaled, the water's colour in the
    // distance, caustics dancing on what the sun lights.
#ifdef CAUSTICS
    colour += diffuse.rgb * lit * tex2D(CausticsMap, input.CausticsUV).rgb;
#endif
    colour = lerp(colour * Attenuation.rgb, UnderwaterParams.yzw, input.View.w);
#endif

    float alpha = diffuse.a;
#ifdef REFRACT
    // What lies behind, seen bent through the surface, shows where the
    // faded geometry is transparent.
    float4 bent = float4(input.View.xyz + n * MapScales.y, 1);
    float4 clip = float4(dot(bent, Projection[0]), dot(bent, Projection[1]), 0, dot(bent, Projection[3]));
    float2 screen = clip.xy / max(clip.w, 1e-6) * float2(0.5, -0.5) + 0.5;
    colour = lerp(tex2D(IllumMap, screen).rgb, colour, input.Colour.a);
    alpha = 1;
#endif

#ifdef PARCELFADE
    float fade = saturate(input.Normal.w);
    colour = lerp(colour, FadeColour.rgb, fade);
#endif
    return float4(colour, alpha);
#endif
}
