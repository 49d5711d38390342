// What both water surfaces (water_sm2.hlsl, water_low.hlsl) take in at the
// vertex stage: the lake or river vertex, and the vertex constants they
// share (c0-c9); each file declares its own from c10 on.

struct VertexInput
{
    float4 Position : POSITION0;
    float4 Colour : COLOR0;
    float2 Ground : TEXCOORD0; // lakes: ground height in x
#ifdef TEXCOORDS
    float2 Layer0 : TEXCOORD1;
    float2 Layer1 : TEXCOORD2;
#endif
};

float4 WorldViewProj[4] : register(c0);
float4 WorldView[3] : register(c4);
float4 Camera : register(c7);
float4 PassVector : register(c8);
float4 WaterParams : register(c9);
