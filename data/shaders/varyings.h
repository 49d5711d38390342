// What the lit bodies (plain.h, flora.h) hand from the vertex to the pixel
// stage: texture coordinates, the view-space normal the pixel lights, the
// colour, and the fog share.

struct Interpolants
{
    float4 Position : POSITION;
    float2 UV : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float4 Colour : COLOR0;
    float Fog : FOG;
};

struct PixelInput
{
    float2 UV : TEXCOORD0;
    float3 Normal : TEXCOORD1;
    float4 Colour : COLOR0;
};
