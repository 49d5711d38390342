// The vertex of the generic model passes and its deformation, after
// deform.h and the pass's WorldViewProj (c0-c3). A pass that lights asks
// before including for the key frames' normals (GENERIC_TWEEN_NORMALS) and
// the tangent frame (GENERIC_TANGENTS, left out when tweening).

struct VertexInput
{
    float4 Position : POSITION0;
    float3 Normal : NORMAL0;
    float2 UV : TEXCOORD0;
#if defined(GENERIC_TANGENTS) && !defined(TWEENING)
    float3 Tangent : TANGENT0;
    float3 Binormal : TANGENT1;
#endif
#ifdef PER_VERTEX_DIFFUSE_COLOR
    float4 Colour : COLOR0;
#endif
#ifdef SKINNING
    float4 Weights : BLENDWEIGHT;
    float4 Indices : BLENDINDICES;
#endif
#ifdef TWEENING
    float4 Position1 : POSITION1;
#ifdef GENERIC_TWEEN_NORMALS
    float3 Normal1 : NORMAL1;
#endif
#endif
#ifdef TWEENING3
    float4 Position2 : POSITION2;
#ifdef GENERIC_TWEEN_NORMALS
    float3 Normal2 : NORMAL2;
#endif
#endif
};

// The vertex skinned by its bones or blended between its key frames (the
// normal too with GENERIC_TWEEN_NORMALS), in model space.
void DeformGenericVertex(VertexInput input, inout float4 position, inout float3 normal, inout float3 tangent,
                         inout float3 binormal)
{
#ifdef SKINNING
    SkinVertex(input.Indices, input.Weights, position, normal, tangent, binormal);
#endif
#ifdef TWEENING
    float4 f = TweenFactors();
    position.xyz = input.Position.xyz * f.x + input.Position1.xyz * f.y;
#ifdef GENERIC_TWEEN_NORMALS
    normal = input.Normal * f.x + input.Normal1 * f.y;
#endif
#ifdef TWEENING3
    position.xyz += input.Position2.xyz * f.z;
#ifdef GENERIC_TWEEN_NORMALS
    normal += input.Normal2 * f.z;
#endif
#endif
#endif
}

float4 ProjectGenericVertex(float4 position)
{
    float4 projected = float4(dot(position, WorldViewProj[0]), dot(position, WorldViewProj[1]),
                              dot(position, WorldViewProj[2]), dot(position, WorldViewProj[3]));
#ifdef UNITPASS_INVZCOMP
    // A hair nearer than the unit's own surface, which the lit pass left in
    // the depth buffer: only what other geometry hides passes the inverted
    // depth test, however this program rounds the position.
    projected.z -= 2e-5 * projected.w;
#endif
    return projected;
}
